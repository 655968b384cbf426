#include "app/orvalis_main.h"

#include "app/live_output.h"
#include "app/post_processing_panel.h"
#include "app/script_editor.h"
#include "app/show_panel.h"
#include "charts/chart_content_panel.h"
#include "charts/chart_side.h"
#include "charts/result_chart.h"
#include "platform/error_guard.h"
#include "platform/ui_services.h"
#include "platform/widget_place.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

const char *const VERSION =
    "Orvalis: front end for the 1dpoi Poisson\u2013Schr\u00f6dinger solver, 23.10.2016 "
    "(the Orvalis authors)";
const char *const OverlapHintLine =
    "Button O2: square of the overlap of electron and hole wave functions";

using namespace widget_place;

TForm1::TForm1(UiServices &services, QWidget *parent)
    : QWidget(parent), services_(services), dispatcher_(services, this) {
    createControls();
    side1_ = std::make_unique<ChartSide>(Chart1, ChartListbox1, &Chart1Series, GroupBoxChart1);
    side2_ = std::make_unique<ChartSide>(Chart2, ChartListbox2, &Chart2Series, GroupBoxChart2);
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
    liveOutput_ = std::make_unique<LiveOutput>(MemoStatus);
    solver_->onOutput([this](const QByteArray &chunk) { liveOutput_->append(chunk); });
    solver_->onFinished([this](const RunOutcome &outcome) {
        guarded(services_, this, [this, outcome] { solverEnded(outcome); });
    });
    resize(1100, 677);
    bindOperations();
    createShortcuts();
    setToolTips();
    createSweepAction();
    createSpectraAction();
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
    MemoScript = place(setUpMemo(new ScriptEditor(this), "Script"), "MemoScript", 96, 16, 304, 488);
    ButtonLoad = place(newButton(this, "Load Script"), "ButtonLoad", 8, 16, 75, 25);
    ButtonSave = place(newButton(this, "Save Script"), "ButtonSave", 8, 48, 75, 25);
    ButtonRun = place(newButton(this, "Run Script"), "ButtonRun", 8, 80, 75, 25);
    ButtonExit = place(newButton(this, "Exit"), "ButtonExit", 8, 640, 75, 25);
    MemoStatus = place(newMemo(this, "Status report"), "MemoStatus", 408, 16, 688, 649);
    // The report's tables line up only in a fixed-pitch font.
    MemoStatus->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Chart2 = place(new ResultChart(this), "Chart2", 408, 345, 568, 320);
    Chart2->setAccessibleName(QStringLiteral("Chart 2"));
    Chart1 = place(new ResultChart(this), "Chart1", 408, 16, 568, 320);
    Chart1->setAccessibleName(QStringLiteral("Chart 1"));
    MemoLog = place(newMemo(this, "Log"), "MemoLog", 95, 513, 303, 152);
    ChartListbox1 = place(new SeriesListBox(Chart1, this), "ChartListbox1", 976, 24, 120, 288);
    ChartListbox1->setAccessibleName(QStringLiteral("Chart 1 curves"));
    ChartListbox2 = place(new SeriesListBox(Chart2, this), "ChartListbox2", 976, 352, 120, 288);
    ChartListbox2->setAccessibleName(QStringLiteral("Chart 2 curves"));

    GroupBoxShow = place(new ShowPanel(this), "GroupBoxShow", 8, 112, 80, 88);
    GroupBoxChart1 = place(new ChartContentPanel(1, this), "GroupBoxChart1", 8, 208, 80, 152);
    GroupBoxChart2 = place(new ChartContentPanel(2, this), "GroupBoxChart2", 8, 368, 81, 152);
    ButtonDocu = place(newButton(this, "Docu"), "ButtonDocu", 8, 608, 75, 25);
    ButtonRun2 = place(newButton(this, "Run2"), "ButtonRun2", 8, 520, 75, 25);
    ButtonExpand =
        place(new QPushButton(QStringLiteral(">>"), this), "ButtonExpand", 8, 552, 75, 25);

    GroupWF2 = place(new PostProcessingPanel(this), "GroupWF2", 272, 16, 281, 649);

    // The layout's names of the panels' controls.
    RadioButtonShowStatus = GroupBoxShow->button(ShowChoice::Status);
    RadioButtonShowStatusSt = GroupBoxShow->button(ShowChoice::StatusSt);
    RadioButtonShowCharts = GroupBoxShow->button(ShowChoice::Charts);
    const auto content = [](ChartContentPanel *panel,
                            std::array<QRadioButton **, ChartContentCount> names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            *names[i] = panel->button(static_cast<ChartContent>(i));
        }
    };
    content(GroupBoxChart1, {&RadioButtonCh1Bands, &RadioButtonCh1BandsSt, &RadioButtonCh1Carriers,
                             &RadioButtonCh1Field, &RadioButtonCh1Wave, &RadioButtonCh1WaveSt});
    content(GroupBoxChart2, {&RadioButtonCh2Bands, &RadioButtonCh2BandsSt, &RadioButtonCh2Carriers,
                             &RadioButtonCh2Field, &RadioButtonCh2Wave, &RadioButtonCh2WaveSt});
    CheckBoxWF2 = GroupWF2->squareBox();
    MemoWFoverlap = GroupWF2->report();
    ButtonWFoverlap2 = GroupWF2->overlapButton();

    setTabChain();
}

void TForm1::setTabChain() {
    // Tab order: the window's controls by their layout tab index, each
    // group box's children by theirs.
    QList<QWidget *> chain = {MemoScript,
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
                              RadioButtonShowCharts};
    chain << GroupBoxChart1->tabChain() << GroupBoxChart2->tabChain();
    chain << QList<QWidget *>{ButtonDocu,  ButtonRun2,    ButtonExpand,
                              CheckBoxWF2, MemoWFoverlap, ButtonWFoverlap2};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        setTabOrder(chain[i], chain[i + 1]);
    }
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
    connect(GroupWF2, &PostProcessingPanel::overlapRequested, this,
            [this] { guarded(services_, this, [this] { ButtonWFoverlap2Click(); }); });

    bindPanelChanges();
}

void TForm1::bindPanelChanges() {
    // The panels report each change in the dispatcher's order; the window
    // runs the layout's change operation for it.
    GroupBoxShow->bindChanges(dispatcher_, [this](ShowChoice choice) {
        switch (choice) {
        case ShowChoice::Status:
            return RadioButtonShowStatusChange();
        case ShowChoice::StatusSt:
            return RadioButtonShowStatusStChange();
        case ShowChoice::Charts:
            return RadioButtonShowChartsChange();
        }
    });
    GroupBoxChart1->bindChanges(dispatcher_, [this](ChartContent content) {
        switch (content) {
        case ChartContent::Bands:
            return RadioButtonCh1BandsChange();
        case ChartContent::BandsSt:
            return RadioButtonCh1BandsStChange();
        case ChartContent::Carriers:
            return RadioButtonCh1CarriersChange();
        case ChartContent::Field:
            return; // none: the other button of the change reloads
        case ChartContent::Wave:
            return RadioButtonCh1WaveChange();
        case ChartContent::WaveSt:
            return RadioButtonCh1WaveStChange();
        }
    });
    GroupBoxChart2->bindChanges(dispatcher_, [this](ChartContent content) {
        switch (content) {
        case ChartContent::Bands:
            return RadioButtonCh2BandsChange();
        case ChartContent::BandsSt:
            return RadioButtonCh2BandsStChange();
        case ChartContent::Carriers:
            return RadioButtonCh2CarriersChange();
        case ChartContent::Field:
            return RadioButtonCh2FieldChange();
        case ChartContent::Wave:
            return RadioButtonCh2WaveChange();
        case ChartContent::WaveSt:
            return RadioButtonCh2WaveStChange();
        }
    });
    GroupWF2->bindChanges(dispatcher_, [this] { CheckBoxWF2Change(); });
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
        GroupWF2->cover(QRect(script.left() - 1, script.top() - 1, script.width() + 2,
                              script.height() + MemoLog->height() + 10));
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
    if (viewerInfo.isFile() && viewerInfo.isExecutable()) {
        services_.startDetached(viewer, {manual});
    } else {
        services_.openWithDefaultViewer(manual);
    }
}

void TForm1::ButtonExitClick() {
    exiting_ = true;
    close();
}
