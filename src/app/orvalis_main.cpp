#include "app/orvalis_main.h"

#include "charts/chart_side.h"
#include "charts/result_chart.h"
#include "platform/error_guard.h"
#include "platform/ui_services.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <array>

const char *const VERSION =
    "Orvalis: front end for the 1dpoi Poisson\u2013Schr\u00f6dinger solver, 23.10.2016 "
    "(the Orvalis authors)";
const char *const OverlapHintLine =
    "Button O2: square of the overlap of electron and hole wave functions";

namespace {

// The layout gives group-box children relative to the box's client area,
// which lies inside the frame (2 px) and below the title (23 px).
constexpr int GroupClientLeft = 2;
constexpr int GroupClientTop = 23;

template <class W> W *place(W *w, const char *name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

template <class W>
W *placeInGroup(W *w, const char *name, int left, int top, int width, int height) {
    return place(w, name, GroupClientLeft + left, GroupClientTop + top, width, height);
}

QPlainTextEdit *newMemo(QWidget *parent, const char *accessibleName) {
    auto *memo = new QPlainTextEdit(parent);
    memo->setAccessibleName(QString::fromUtf8(accessibleName));
    return memo;
}

QPushButton *newButton(QWidget *parent, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setAccessibleName(b->text());
    return b;
}

QRadioButton *newRadio(QWidget *parent, const char *caption) {
    auto *b = new QRadioButton(QString::fromUtf8(caption), parent);
    b->setAccessibleName(b->text());
    return b;
}

QGroupBox *newGroup(QWidget *parent, const char *caption) {
    auto *g = new QGroupBox(QString::fromUtf8(caption), parent);
    g->setAccessibleName(g->title());
    return g;
}

} // namespace

TForm1::TForm1(UiServices &services, QWidget *parent)
    : QWidget(parent), services_(services), dispatcher_(services, this) {
    createControls();
    side1_ = std::make_unique<ChartSide>(
        Chart1, ChartListbox1, &Chart1Series,
        ChartContentButtons{RadioButtonCh1Bands, RadioButtonCh1BandsSt, RadioButtonCh1Carriers,
                            RadioButtonCh1Field, RadioButtonCh1Wave, RadioButtonCh1WaveSt});
    side2_ = std::make_unique<ChartSide>(
        Chart2, ChartListbox2, &Chart2Series,
        ChartContentButtons{RadioButtonCh2Bands, RadioButtonCh2BandsSt, RadioButtonCh2Carriers,
                            RadioButtonCh2Field, RadioButtonCh2Wave, RadioButtonCh2WaveSt});
    for (ChartSide *side : {side1_.get(), side2_.get()}) {
        // A large table loads on a worker; its failure is reported as a
        // load here would have been.
        side->setLoadFailureHandler([this](const std::exception_ptr &failure) {
            guarded(services_, this, [failure] { std::rethrow_exception(failure); });
        });
    }
    for (ResultChart *chart : {Chart1, Chart2}) {
        chart->setUiServices(&services_); // its menu's dialogs and error box
        chart->setDialogFolder(QDir::currentPath() + QStringLiteral("/Output/"));
    }
    solver_ = std::make_unique<SolverProcess>();
    solver_->onOutput([this](const QByteArray &chunk) { appendLiveOutput(chunk); });
    solver_->onFinished([this](const RunOutcome &outcome) {
        guarded(services_, this, [this, outcome] { solverEnded(outcome); });
    });
    runTicker_ = new QTimer(this);
    runTicker_->setInterval(100);
    connect(runTicker_, &QTimer::timeout, this, [this] { showLiveOutput(); });
    resize(1100, 677);
    bindOperations();
    createSweepAction();
    guarded(services_, this, [this] { FormCreate(); });
}

TForm1::~TForm1() {
    // A window destroyed during a run leaves no solver and no busy cursor.
    if (solver_ && solver_->isRunning()) {
        solver_->stopAndWait();
        leaveRunningState();
    }
}

void TForm1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    // Creation order is stacking order: later controls lie above earlier ones.
    MemoScript = place(newMemo(this, "Script"), "MemoScript", 96, 16, 304, 488);
    ButtonLoad = place(newButton(this, "Load Script"), "ButtonLoad", 8, 16, 75, 25);
    ButtonSave = place(newButton(this, "Save Script"), "ButtonSave", 8, 48, 75, 25);
    ButtonRun = place(newButton(this, "Run Script"), "ButtonRun", 8, 80, 75, 25);
    ButtonExit = place(newButton(this, "Exit"), "ButtonExit", 8, 640, 75, 25);
    MemoStatus = place(newMemo(this, "Status report"), "MemoStatus", 408, 16, 688, 649);
    Chart2 = place(new ResultChart(this), "Chart2", 408, 345, 568, 320);
    Chart2->setAccessibleName(QStringLiteral("Chart 2"));
    Chart1 = place(new ResultChart(this), "Chart1", 408, 16, 568, 320);
    Chart1->setAccessibleName(QStringLiteral("Chart 1"));
    MemoLog = place(newMemo(this, "Log"), "MemoLog", 95, 513, 303, 152);
    ChartListbox1 = place(new SeriesListBox(Chart1, this), "ChartListbox1", 976, 24, 120, 288);
    ChartListbox1->setAccessibleName(QStringLiteral("Chart 1 curves"));
    ChartListbox2 = place(new SeriesListBox(Chart2, this), "ChartListbox2", 976, 352, 120, 288);
    ChartListbox2->setAccessibleName(QStringLiteral("Chart 2 curves"));

    GroupBoxShow = place(newGroup(this, "Show"), "GroupBoxShow", 8, 112, 80, 88);
    RadioButtonShowStatus =
        placeInGroup(newRadio(GroupBoxShow, "Status"), "RadioButtonShowStatus", 3, 3, 64, 24);
    RadioButtonShowStatusSt =
        placeInGroup(newRadio(GroupBoxShow, "Status.st"), "RadioButtonShowStatusSt", 3, 23, 78, 24);
    RadioButtonShowCharts =
        placeInGroup(newRadio(GroupBoxShow, "Charts"), "RadioButtonShowCharts", 3, 43, 65, 24);

    // The two content groups differ only in the last caption and box width.
    auto makeContentGroup = [this](QGroupBox *&group, const char *name, const char *caption,
                                   int top, int width, char digit, const char *waveStCaption,
                                   int waveStWidth, std::array<QRadioButton **, 6> buttons) {
        group = place(newGroup(this, caption), name, 8, top, width, 152);
        const struct {
            const char *caption, *suffix;
            int left, top, width;
        } rows[6] = {
            {"Bands", "Bands", 3, 3, 64},        {"Bands.st", "BandsSt", 3, 23, 78},
            {"Carriers", "Carriers", 3, 43, 74}, {"Field", "Field", 3, 63, 56},
            {"WaveF", "Wave", 3, 83, 68},        {waveStCaption, "WaveSt", 2, 103, waveStWidth}};
        for (int i = 0; i < 6; ++i) {
            const QByteArray n = QByteArray("RadioButtonCh") + digit + rows[i].suffix;
            *buttons[i] = placeInGroup(newRadio(group, rows[i].caption), n.constData(),
                                       rows[i].left, rows[i].top, rows[i].width, 24);
        }
    };
    makeContentGroup(GroupBoxChart1, "GroupBoxChart1", "Chart 1", 208, 80, '1', "WaveF.st", 82,
                     {&RadioButtonCh1Bands, &RadioButtonCh1BandsSt, &RadioButtonCh1Carriers,
                      &RadioButtonCh1Field, &RadioButtonCh1Wave, &RadioButtonCh1WaveSt});
    makeContentGroup(GroupBoxChart2, "GroupBoxChart2", "Chart 2", 368, 81, '2', "Wave.st", 75,
                     {&RadioButtonCh2Bands, &RadioButtonCh2BandsSt, &RadioButtonCh2Carriers,
                      &RadioButtonCh2Field, &RadioButtonCh2Wave, &RadioButtonCh2WaveSt});

    ButtonDocu = place(newButton(this, "Docu"), "ButtonDocu", 8, 608, 75, 25);
    ButtonRun2 = place(newButton(this, "Run2"), "ButtonRun2", 8, 520, 75, 25);
    ButtonExpand =
        place(new QPushButton(QStringLiteral(">>"), this), "ButtonExpand", 8, 552, 75, 25);

    GroupWF2 = place(newGroup(this, "Post-processing"), "GroupWF2", 272, 16, 281, 649);
    GroupWF2->setAutoFillBackground(true); // it covers the script and log areas
    CheckBoxWF2 = placeInGroup(new QCheckBox(QStringLiteral("plot WF^2"), GroupWF2), "CheckBoxWF2",
                               8, 8, 94, 24);
    CheckBoxWF2->setAccessibleName(CheckBoxWF2->text());
    MemoWFoverlap =
        placeInGroup(newMemo(GroupWF2, "Overlap report"), "MemoWFoverlap", 40, 40, 230, 163);
    ButtonWFoverlap2 = placeInGroup(newButton(GroupWF2, "O2"), "ButtonWFoverlap2", 8, 40, 32, 163);

    setTabChain();
}

void TForm1::setTabChain() {
    // Tab order: the window's controls by their layout tab index, each
    // group box's children by theirs.
    const QList<QWidget *> chain = {MemoScript,
                                    ButtonLoad,
                                    ButtonSave,
                                    ButtonRun,
                                    ButtonExit,
                                    MemoStatus,
                                    MemoLog,
                                    ChartListbox1,
                                    ChartListbox2,
                                    RadioButtonShowStatusSt,
                                    RadioButtonShowStatus,
                                    RadioButtonShowCharts,
                                    RadioButtonCh1Bands,
                                    RadioButtonCh1Carriers,
                                    RadioButtonCh1Wave,
                                    RadioButtonCh1WaveSt,
                                    RadioButtonCh1Field,
                                    RadioButtonCh1BandsSt,
                                    RadioButtonCh2Bands,
                                    RadioButtonCh2Carriers,
                                    RadioButtonCh2Wave,
                                    RadioButtonCh2WaveSt,
                                    RadioButtonCh2Field,
                                    RadioButtonCh2BandsSt,
                                    ButtonDocu,
                                    ButtonRun2,
                                    ButtonExpand,
                                    CheckBoxWF2,
                                    MemoWFoverlap,
                                    ButtonWFoverlap2};
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

void TForm1::connectClick(QPushButton *button, void (TForm1::*operation)()) {
    connect(button, &QPushButton::clicked, this, [this, operation] {
        guarded(services_, this, [this, operation] { (this->*operation)(); });
    });
}

void TForm1::bindOperations() {
    connectClick(ButtonLoad, &TForm1::ButtonLoadClick);
    connectClick(ButtonSave, &TForm1::ButtonSaveClick);
    connectClick(ButtonRun, &TForm1::ButtonRunClick);
    connectClick(ButtonExit, &TForm1::ButtonExitClick);
    connectClick(ButtonDocu, &TForm1::ButtonDocuClick);
    connectClick(ButtonRun2, &TForm1::ButtonRun2Click);
    connectClick(ButtonExpand, &TForm1::ButtonExpandClick);
    connectClick(ButtonWFoverlap2, &TForm1::ButtonWFoverlap2Click);

    auto bind = [this](QAbstractButton *b, void (TForm1::*op)()) {
        dispatcher_.bind(b, op ? std::function<void()>([this, op] { (this->*op)(); })
                               : std::function<void()>());
    };
    bind(RadioButtonShowStatus, &TForm1::RadioButtonShowStatusChange);
    bind(RadioButtonShowStatusSt, &TForm1::RadioButtonShowStatusStChange);
    bind(RadioButtonShowCharts, &TForm1::RadioButtonShowChartsChange);
    bind(RadioButtonCh1Bands, &TForm1::RadioButtonCh1BandsChange);
    bind(RadioButtonCh1BandsSt, &TForm1::RadioButtonCh1BandsStChange);
    bind(RadioButtonCh1Carriers, &TForm1::RadioButtonCh1CarriersChange);
    bind(RadioButtonCh1Field, nullptr); // the other button of the change reloads
    bind(RadioButtonCh1Wave, &TForm1::RadioButtonCh1WaveChange);
    bind(RadioButtonCh1WaveSt, &TForm1::RadioButtonCh1WaveStChange);
    bind(RadioButtonCh2Bands, &TForm1::RadioButtonCh2BandsChange);
    bind(RadioButtonCh2BandsSt, &TForm1::RadioButtonCh2BandsStChange);
    bind(RadioButtonCh2Carriers, &TForm1::RadioButtonCh2CarriersChange);
    bind(RadioButtonCh2Field, &TForm1::RadioButtonCh2FieldChange);
    bind(RadioButtonCh2Wave, &TForm1::RadioButtonCh2WaveChange);
    bind(RadioButtonCh2WaveSt, &TForm1::RadioButtonCh2WaveStChange);
    bind(CheckBoxWF2, &TForm1::CheckBoxWF2Change);
}

void TForm1::setCheckedNotify(QAbstractButton *button, bool checked) {
    dispatcher_.setCheckedNotify(button, checked);
}

void TForm1::log(const QString &line) {
    MemoLog->appendPlainText(line);
}

void TForm1::ButtonExpandClick() {
    if (GroupWF2->isHidden()) {
        const QRect script = MemoScript->geometry();
        GroupWF2->setGeometry(script.left() - 1, script.top() - 1, script.width() + 2,
                              script.height() + MemoLog->height() + 10);
        // The report's left edge within the panel's client area.
        const int reportLeft = MemoWFoverlap->x() - GroupClientLeft;
        MemoWFoverlap->resize(GroupWF2->width() - reportLeft - 10, MemoWFoverlap->height());
        GroupWF2->show();
        GroupWF2->raise();
        ButtonExpand->setText(QStringLiteral("<<"));
    } else {
        GroupWF2->hide();
        ButtonExpand->setText(QStringLiteral(">>"));
    }
}

void TForm1::ButtonDocuClick() {
    const QString viewer = DocuPath + QStringLiteral("SumatraPDF.exe");
    const QString manual = DocuPath + QStringLiteral("1Z Idadaze Manual.pdf");
    const QFileInfo viewerInfo(viewer);
    // Neither start is waited for or reported.
    if (viewerInfo.isFile() && viewerInfo.isExecutable())
        services_.startDetached(viewer, {manual});
    else
        services_.openWithDefaultViewer(manual);
}

void TForm1::ButtonExitClick() {
    close();
}
