// orvalis-screenshot OUTDIR: run in a ready start folder (scripts/screenshot
// makes one); drives the window like a user through load, run, charts and
// the overlap report and saves a PNG of each state into OUTDIR.
#include "app/orvalis_main.h"
#include "app/sweep_dialog.h"
#include "app/sweep_window.h"
#include "charts/result_chart.h"
#include "platform/ui_services.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <deque>

namespace {

// Answers the open dialog from a queue; boxes go to stderr.
class ScriptedUi : public QtUiServices {
public:
    std::deque<QString> openAnswers;
    std::optional<QString> openFileDialog(QWidget *, const QString &) override {
        if (openAnswers.empty())
            return std::nullopt;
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

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool save(TForm1 &form, const QString &dir, const char *name) {
    settle();
    const QString file = dir + '/' + QLatin1String(name) + ".png";
    const bool ok = form.grab().save(file);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

// Runs the loaded script and lets the event loop work until the solver has
// ended and its results are shown. With a name, the window is also saved
// once while the solver runs, as soon as it has printed a step.
static bool runToEnd(TForm1 &form, const QString &out = QString(),
                     const char *runningName = nullptr) {
    bool ok = true;
    form.ButtonRun->click();
    while (form.ButtonRun->text() != QStringLiteral("Run Script")) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (runningName && form.ButtonRun->text() == QStringLiteral("Stop") &&
            form.MemoStatus->toPlainText().contains(QStringLiteral("Mesh:"))) {
            ok = save(form, out, runningName);
            runningName = nullptr;
        }
    }
    return ok;
}

// "Sweep this value…" on the well width of the loaded quantum-well sample:
// the dialog, then the sweep window with the curves of the lowest levels.
static bool sweepWellWidth(TForm1 &form, const QString &out) {
    const auto at =
        static_cast<int>(form.MemoScript->toPlainText().indexOf(QStringLiteral("10\n")));
    QTextCursor cursor(form.MemoScript->document());
    cursor.setPosition(at);
    cursor.setPosition(at + 2, QTextCursor::KeepAnchor);
    form.MemoScript->setTextCursor(cursor);
    form.MemoScript->findChild<QAction *>(QStringLiteral("ActionSweep"))->trigger();
    auto *dialog = form.findChild<SweepDialog *>();
    if (!dialog)
        return false;
    settle();
    bool ok = dialog->grab().save(out + "/08-sweep-dialog.png");
    dialog->findChild<QPushButton *>(QStringLiteral("SweepStart"))->click();
    auto *window = form.findChild<SweepWindow *>();
    if (!window)
        return false;
    while (!window->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
    ok &= window->grab().save(out + "/08-sweep.png");
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out + "/08-sweep.png"));
    window->close();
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
    TForm1 form(ui);
    form.show();
    bool ok = save(form, out, "01-start");

    ui.openAnswers.push_back(form.ScriptPath + "quantum_well.txt");
    form.ButtonLoad->click();
    runToEnd(form);
    ok &= save(form, out, "02-run-status");

    form.RadioButtonShowCharts->click();
    ok &= save(form, out, "03-charts-bands-carriers");

    // The band picture: every level and |psi|^2 column ticked beside the edges.
    for (int i = 7; i < form.ChartListbox1->count(); ++i)
        form.ChartListbox1->setChecked(i, true);
    ok &= save(form, out, "03-bands-levels");
    for (int i = 7; i < form.ChartListbox1->count(); ++i)
        form.ChartListbox1->setChecked(i, false);

    // Chart 2 (Carriers) on a log axis, as a vector picture, and its menu.
    form.Chart2->setLogY(true);
    form.Chart2->savePicture(out + "/03-carriers-log.svg", ResultChart::PictureFormat::Svg, 800,
                             450);
    std::printf("wrote %s\n", qPrintable(out + "/03-carriers-log.svg"));
    form.Chart2->contextMenu()->popup(form.Chart2->mapToGlobal(QPoint(200, 120)));
    QCoreApplication::processEvents();
    ok &= form.Chart2->contextMenu()->grab().save(out + "/03-chart-menu.png");
    form.Chart2->contextMenu()->hide();
    form.Chart2->setLogY(false);

    form.RadioButtonCh1Wave->click();
    form.RadioButtonCh2Field->click();
    ok &= save(form, out, "04-charts-wave-field");

    form.ButtonExpand->click();
    form.ButtonWFoverlap2->click();
    ok &= save(form, out, "05-overlap-panel");

    ui.openAnswers.push_back(form.ScriptPath + "modulation_doped.txt");
    form.ButtonLoad->click();
    ok &= runToEnd(form, out, "06-running");
    form.RadioButtonShowCharts->click();
    form.RadioButtonCh1BandsSt->click();
    form.RadioButtonCh2WaveSt->click();
    ok &= save(form, out, "07-quantized-states");

    ui.openAnswers.push_back(form.ScriptPath + "quantum_well.txt");
    form.ButtonLoad->click();
    runToEnd(form);
    ok &= sweepWellWidth(form, out);
    return ok ? 0 : 1;
}
