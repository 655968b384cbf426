// orvalis-screenshot OUTDIR: run in a ready start folder (scripts/screenshot
// makes one); drives the window like a user through load, run, charts and
// the overlap report and saves a PNG of each state into OUTDIR. It finds the
// controls by the layout's object names, as a user's tool would.
#include "app/main_window.h"
#include "app/sweep_dialog.h"
#include "app/sweep_window.h"
#include "charts/result_chart.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIODevice>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

namespace {

// Answers the open dialog from a queue; boxes go to stderr.
class ScriptedUi : public QtUiServices {
public:
    std::deque<QString> openAnswers;
    std::optional<QString> openFileDialog(QWidget *, const QString &) override {
        if (openAnswers.empty()) {
            return std::nullopt;
        }
        QString f = openAnswers.front();
        openAnswers.pop_front();
        return f;
    }
    void messageBox(QWidget *, const QString &text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool generalErrorBox(QWidget *, const QString &, const QString &text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        return true;
    }
    int screenWidth() override { return 1100; }
    void startDetached(const QString &, const QStringList &) override {}
    void openWithDefaultViewer(const QString &) override {}
};

/// The window's controls by their names in the layout.
struct Window {
    QWidget &form;
    template <class W> W *find(const char *name) const {
        W *w = form.findChild<W *>(QString::fromLatin1(name));
        if (w == nullptr) {
            std::fprintf(stderr, "no control %s\n", name);
            std::exit(1);
        }
        return w;
    }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }
    QRadioButton *radio(const char *name) const { return find<QRadioButton>(name); }
    QPlainTextEdit *memo(const char *name) const { return find<QPlainTextEdit>(name); }
    ResultChart *chart(const char *name) const { return find<ResultChart>(name); }
    SeriesListBox *list(const char *name) const { return find<SeriesListBox>(name); }
};

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// Through the one atomic write: a short write (a full disk) is a failure,
// not a truncated picture.
bool writePng(const QPixmap &picture, const QString &file) {
    try {
        writeFileAtomically(file, [&picture](QIODevice &out) { return picture.save(&out, "PNG"); });
        return true;
    } catch (const OrvalisError &) {
        return false;
    }
}

bool save(QWidget &form, const QString &dir, const char *name) {
    settle();
    const QString file = dir + '/' + QLatin1String(name) + ".png";
    const bool ok = writePng(form.grab(), file);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

// Runs the loaded script and lets the event loop work until the solver has
// ended and its results are shown. With a name, the window is also saved
// once while the solver runs, as soon as it has printed a step.
static bool runToEnd(const Window &w, const QString &out = QString(),
                     const char *runningName = nullptr) {
    bool ok = true;
    QPushButton *run = w.button("ButtonRun");
    run->click();
    while (run->text() != QStringLiteral("Run Script")) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (runningName && run->text() == QStringLiteral("Stop") &&
            w.memo("MemoStatus")->toPlainText().contains(QStringLiteral("Mesh:"))) {
            ok = save(w.form, out, runningName);
            runningName = nullptr;
        }
    }
    return ok;
}

// "Sweep this value…" on the well width of the loaded quantum-well sample:
// the dialog, then the sweep window with the curves of the lowest levels.
static bool sweepWellWidth(const Window &w, const QString &out) {
    QWidget &form = w.form;
    QPlainTextEdit *script = w.memo("MemoScript");
    const auto at = static_cast<int>(script->toPlainText().indexOf(QStringLiteral("10\n")));
    QTextCursor cursor(script->document());
    cursor.setPosition(at);
    cursor.setPosition(at + 2, QTextCursor::KeepAnchor);
    script->setTextCursor(cursor);
    script->findChild<QAction *>(QStringLiteral("ActionSweep"))->trigger();
    auto *dialog = form.findChild<SweepDialog *>();
    if (!dialog) {
        return false;
    }
    settle();
    bool ok = writePng(dialog->grab(), out + "/08-sweep-dialog.png");
    dialog->findChild<QPushButton *>(QStringLiteral("SweepStart"))->click();
    auto *window = form.findChild<SweepWindow *>();
    if (!window) {
        return false;
    }
    while (!window->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle();
    ok &= writePng(window->grab(), out + "/08-sweep.png");
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out + "/08-sweep.png"));
    window->close();
    return ok;
}

// A typo in a layer's material: the failed run marks the line the status
// report names and puts the cursor there.
static bool scriptErrorShot(const Window &w, const QString &out) {
    QPlainTextEdit *script = w.memo("MemoScript");
    QString text = script->toPlainText();
    const auto layer = text.indexOf(QStringLiteral("layer GaAs"));
    if (layer < 0) {
        return false;
    }
    text.replace(layer, 10, QStringLiteral("layer GaAz"));
    script->setPlainText(text);
    runToEnd(w);
    return save(w.form, out, "09-script-error");
}

// Both start from the loaded quantum-well sample after its run.
static bool sweepAndScriptErrorShots(const Window &w, const QString &out) {
    bool ok = sweepWellWidth(w, out);
    ok &= scriptErrorShot(w, out);
    return ok;
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalis"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvalis-screenshot OUTDIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    ScriptedUi ui;
    const std::unique_ptr<QWidget> window = createMainWindow(ui);
    QWidget &form = *window;
    const Window w{form};
    // The window's script folder: Input/ of the start folder, the current one.
    const QString scripts = QDir::currentPath() + QStringLiteral("/Input/");
    form.show();
    bool ok = save(form, out, "01-start");

    ui.openAnswers.push_back(scripts + "quantum_well.txt");
    w.button("ButtonLoad")->click();
    runToEnd(w);
    ok &= save(form, out, "02-run-status");

    w.radio("RadioButtonShowCharts")->click();
    ok &= save(form, out, "03-charts-bands-carriers");

    // The band picture: every level and |psi|^2 column ticked beside the edges.
    SeriesListBox *list1 = w.list("ChartListbox1");
    for (int i = 7; i < list1->count(); ++i) {
        list1->setChecked(i, true);
    }
    ok &= save(form, out, "03-bands-levels");
    for (int i = 7; i < list1->count(); ++i) {
        list1->setChecked(i, false);
    }

    // Chart 2 (Carriers) on a log axis, as a vector picture, and its menu.
    ResultChart *chart2 = w.chart("Chart2");
    chart2->setLogY(true);
    chart2->savePicture(out + "/03-carriers-log.svg", ResultChart::PictureFormat::Svg, 800, 450);
    std::printf("wrote %s\n", qPrintable(out + "/03-carriers-log.svg"));
    chart2->contextMenu()->popup(chart2->mapToGlobal(QPoint(200, 120)));
    QCoreApplication::processEvents();
    ok &= writePng(chart2->contextMenu()->grab(), out + "/03-chart-menu.png");
    chart2->contextMenu()->hide();
    chart2->setLogY(false);

    w.radio("RadioButtonCh1Wave")->click();
    w.radio("RadioButtonCh2Field")->click();
    ok &= save(form, out, "04-charts-wave-field");

    w.button("ButtonExpand")->click();
    w.button("ButtonWFoverlap2")->click();
    ok &= save(form, out, "05-overlap-panel");

    ui.openAnswers.push_back(scripts + "modulation_doped.txt");
    w.button("ButtonLoad")->click();
    ok &= runToEnd(w, out, "06-running");
    w.radio("RadioButtonShowCharts")->click();
    w.radio("RadioButtonCh1BandsSt")->click();
    w.radio("RadioButtonCh2WaveSt")->click();
    ok &= save(form, out, "07-quantized-states");

    ui.openAnswers.push_back(scripts + "quantum_well.txt");
    w.button("ButtonLoad")->click();
    runToEnd(w);
    ok &= sweepAndScriptErrorShots(w, out);
    return ok ? 0 : 1;
}
