// Solver runs and the status view.
#include "app/orvalis_main.h"

#include "charts/result_chart.h"
#include "control/solver_files.h"
#include "control/solver_run.h"
#include "platform/text_file.h"

#include <QApplication>
#include <QCheckBox>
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

} // namespace

// Script copy and solver start, shared by both runs; each then writes its
// own run line before the detection.
void TForm1::runSolverOnScript() {
    BusyCursor busy;
    runSolver(SolverRun{PoissonPath, PoissonExe, ScriptName}, MemoScript->toPlainText());
}

void TForm1::detectResults() {
    WithWaveFunc = fileExists(solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Wave));
    WithStates =
        fileExists(solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::StatesStatus));
    if (WithWaveFunc)
        log(QStringLiteral("#with WaveFunc"));
    if (WithStates)
        log(QStringLiteral("#with Quantized States"));
}

void TForm1::resetOverlapArea() {
    MemoWFoverlap->clear();
    MemoWFoverlap->appendPlainText(QString::fromUtf8(OverlapHintLine));
}

void TForm1::ButtonRunClick() {
    runSolverOnScript();
    log(QStringLiteral("#Run Skrip: ") + ScriptName);
    detectResults();

    // The results state.
    MemoStatus->show();
    ButtonRun2->setEnabled(true);
    ButtonExpand->setEnabled(true);
    GroupBoxShow->setEnabled(true);
    setCheckedNotify(RadioButtonShowStatus, true);
    RadioButtonShowCharts->setEnabled(true);
    setCheckedNotify(CheckBoxWF2, false);
    resetOverlapArea();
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
    runSolverOnScript();
    log(QStringLiteral("#Run2 Skrip"));
    detectResults();
    resetOverlapArea();
    LoadStatus();
    LoadCharts1(false);
    LoadCharts2(false);
    RestoreSeriesSelection();
}

void TForm1::LoadStatus() {
    const QString status = solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Status);
    const QString statesStatus = solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::StatesStatus);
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
