// Solver runs and the status view.
#include "app/orvalis_main.h"

#include "charts/result_chart.h"
#include "control/launch_program.h"
#include "control/solver_files.h"
#include "platform/text_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The busy cursor for as long as the solver runs, restored on every path.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The solver folder is current only around the solver start; the previous
// folder comes back on every path, failures included.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString &folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    CurrentFolder(const CurrentFolder &) = delete;
    CurrentFolder &operator=(const CurrentFolder &) = delete;

private:
    QString previous_;
};

} // namespace

// Script copy and solver start, shared by both runs; each then writes its
// own run line before the detection.
static void runSolver(TForm1 &form) {
    writeWholeText(solverFileName(form.PoissonPath, form.ScriptName, SolverFiles::ScriptCopy),
                   form.MemoScript->toPlainText());
    CurrentFolder inSolverFolder(form.PoissonPath);
    BusyCursor busy;
    // The solver by its full name, the script name as one argument: a name
    // with blanks or shell characters reaches it unchanged.
    LaunchProgram(form.PoissonPath + form.PoissonExe, {form.ScriptName},
                  form.PoissonExe + QLatin1Char(' ') + form.ScriptName);
}

static void detectResults(TForm1 &form) {
    form.WithWaveFunc =
        fileExists(solverFileName(form.PoissonPath, form.ScriptName, SolverFiles::Wave));
    form.WithStates =
        fileExists(solverFileName(form.PoissonPath, form.ScriptName, SolverFiles::StatesStatus));
    if (form.WithWaveFunc)
        form.log(QStringLiteral("#with WaveFunc"));
    if (form.WithStates)
        form.log(QStringLiteral("#with Quantized States"));
}

static void resetOverlapArea(TForm1 &form) {
    form.MemoWFoverlap->clear();
    form.MemoWFoverlap->appendPlainText(QString::fromUtf8(OverlapHintLine));
}

void TForm1::ButtonRunClick() {
    runSolver(*this);
    log(QStringLiteral("#Run Skrip: ") + ScriptName);
    detectResults(*this);

    // The results state.
    MemoStatus->show();
    ButtonRun2->setEnabled(true);
    ButtonExpand->setEnabled(true);
    GroupBoxShow->setEnabled(true);
    setCheckedNotify(RadioButtonShowStatus, true);
    RadioButtonShowCharts->setEnabled(true);
    setCheckedNotify(CheckBoxWF2, false);
    resetOverlapArea(*this);
    GroupBoxChart1->setEnabled(true);
    setCheckedNotify(RadioButtonCh1Bands, true);
    RadioButtonCh1BandsSt->setEnabled(WithStates);
    RadioButtonCh1Wave->setEnabled(WithWaveFunc);
    RadioButtonCh1WaveSt->setEnabled(WithStates);
    GroupBoxChart2->setEnabled(true);
    RadioButtonCh2BandsSt->setEnabled(WithStates);
    setCheckedNotify(RadioButtonCh2Carriers, true);
    RadioButtonCh2Wave->setEnabled(WithWaveFunc);
    RadioButtonCh2WaveSt->setEnabled(WithStates);

    LoadStatus();
    LoadCharts1(true);
    LoadCharts2(true);
}

void TForm1::ButtonRun2Click() {
    SaveSeriesSelection();
    runSolver(*this);
    log(QStringLiteral("#Run2 Skrip"));
    detectResults(*this);
    resetOverlapArea(*this);
    LoadStatus();
    LoadCharts1(false);
    LoadCharts2(false);
    RestoreSeriesSelection();
}

void TForm1::LoadStatus() {
    const QString status = solverFileName(PoissonPath, ScriptName, SolverFiles::Status);
    const QString statesStatus = solverFileName(PoissonPath, ScriptName, SolverFiles::StatesStatus);
    RadioButtonShowStatus->setEnabled(fileExists(status));
    RadioButtonShowStatusSt->setEnabled(fileExists(statesStatus));
    MemoStatus->clear();
    // The button's own enabled state: the Show group may be disabled as a whole.
    if (RadioButtonShowStatusSt->isEnabledTo(GroupBoxShow) && RadioButtonShowStatusSt->isChecked())
        MemoStatus->setPlainText(readWholeText(statesStatus));
    else if (RadioButtonShowStatus->isEnabledTo(GroupBoxShow) && RadioButtonShowStatus->isChecked())
        MemoStatus->setPlainText(readWholeText(status));
}

void TForm1::RadioButtonShowStatusChange() {
    MemoStatus->show();
    Chart1->hide();
    ChartListbox1->hide();
    Chart2->hide();
    ChartListbox2->hide();
    LoadStatus();
}

void TForm1::RadioButtonShowStatusStChange() { RadioButtonShowStatusChange(); }

void TForm1::RadioButtonShowChartsChange() {
    MemoStatus->hide();
    Chart1->show();
    ChartListbox1->show();
    Chart2->show();
    ChartListbox2->show();
}
