// Solver runs and the status view.
#include "app/orvalis_main.h"

#include "app/live_output.h"
#include "app/post_processing_panel.h"
#include "app/script_editor.h"
#include "app/show_panel.h"
#include "app/sweep_window.h"
#include "charts/chart_content_panel.h"

#include "charts/chart_side.h"
#include "charts/result_chart.h"
#include "control/solver_files.h"
#include "control/solver_process.h"
#include "control/solver_run.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <cstring>
#include <utility>

QString TForm1::scriptText() const {
    // Block by block: toPlainText() would turn no-break spaces into spaces
    // and line separators into line breaks, which the solver would then see.
    QStringList lines;
    for (QTextBlock b = MemoScript->document()->begin(); b.isValid(); b = b.next()) {
        lines.append(b.text());
    }
    return lines.join(QLatin1Char('\n'));
}

void TForm1::detectResults() {
    WithWaveFunc =
        fileExists(solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Wave));
    WithStates =
        fileExists(solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::StatesStatus));
    if (WithWaveFunc) {
        log(QStringLiteral("#with WaveFunc"));
    }
    if (WithStates) {
        log(QStringLiteral("#with Quantized States"));
    }
}

void TForm1::resetOverlapArea() {
    MemoWFoverlap->clear();
    MemoWFoverlap->appendPlainText(QString::fromUtf8(OverlapHintLine));
}

void TForm1::ButtonRunClick() {
    if (solver_->isRunning()) {
        solver_->stop();
        return;
    }
    startRun(RunKind::Script);
}

void TForm1::ButtonRun2Click() {
    if (solver_->isRunning()) {
        return;
    }
    SaveSeriesSelection();
    startRun(RunKind::Run2);
}

void TForm1::startRun(RunKind kind) {
    const SolverRun run{PoissonPath, PoissonExe, ScriptName};
    const QString clash = overwrittenSolverFile(run);
    if (!clash.isEmpty()) {
        services_.messageBox(this, QStringLiteral("The script name \"%1\" would overwrite the "
                                                  "solver's file %2. Save the script under "
                                                  "another name and run it again.")
                                       .arg(ScriptName, clash));
        return;
    }
    MemoScript->clearErrorMark();
    writeScriptCopy(run, scriptText());
    statusBefore_ =
        FileStamp::of(solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Status));
    runKind_ = kind;
    liveOutput_->reset();
    const SolverCommand command = solverCommand(PoissonPath + PoissonExe);
    if (command.kind == SolverCommand::Kind::WineMissing) {
        log(QStringLiteral("#") + PoissonExe + QStringLiteral(" needs Wine"));
        endFailedRun(wineMissingMessage(PoissonExe));
        return;
    }
    const int error = LaunchProgram(*solver_, command, run);
    if (error != 0) {
        const QString message =
            QString::fromStdString(executeError(run.commandLine().toStdString(), error).what());
        log(QStringLiteral("#") + message);
        endFailedRun(message + QStringLiteral("\n") + QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    enterRunningState();
}

void TForm1::enterRunningState() {
    // Everything that starts an operation waits for the end of the run; the
    // text areas, charts and series lists stay readable.
    enabledBeforeRun_.clear();
    for (QWidget *w : std::initializer_list<QWidget *>{
             ButtonLoad, ButtonSave, ButtonRun2, ButtonExpand, ButtonDocu, GroupBoxShow,
             GroupBoxChart1, GroupBoxChart2, CheckBoxWF2, ButtonWFoverlap2}) {
        enabledBeforeRun_.emplace_back(w, w->isEnabled() && w->isEnabledTo(w->parentWidget()));
        w->setEnabled(false);
    }
    ButtonRun->setText(QStringLiteral("Stop"));
    ButtonRun->setAccessibleName(QStringLiteral("Stop"));
    chartsShownBeforeRun_ = !Chart1->isHidden();
    showStatusArea(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    liveOutput_->start(PoissonExe, ScriptName);
}

void TForm1::leaveRunningState() {
    liveOutput_->stop();
    QApplication::restoreOverrideCursor();
    for (const auto &[widget, enabled] : enabledBeforeRun_) {
        widget->setEnabled(enabled);
    }
    enabledBeforeRun_.clear();
    ButtonRun->setText(QStringLiteral("Run Script"));
    ButtonRun->setAccessibleName(QStringLiteral("Run Script"));
}

void TForm1::solverEnded(const RunOutcome &outcome) {
    leaveRunningState();
    refreshMaterialNames(); // the user may have edited materials.txt meanwhile
    if (!outcome.succeeded()) {
        log(QStringLiteral("#") + outcomeText(outcome));
        const QString status =
            solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Status);
        const FileStamp now = FileStamp::of(status);
        endFailedRun(now.exists && now != statusBefore_ ? readWholeText(status)
                                                        : liveOutput_->text());
        return;
    }
    if (runKind_ == RunKind::Script) {
        finishRunScript();
    } else {
        finishRun2();
    }
}

QString TForm1::outcomeText(const RunOutcome &outcome) const {
    switch (outcome.kind) {
    case RunOutcome::Kind::Stopped:
        return QStringLiteral("Run stopped");
    case RunOutcome::Kind::Crashed:
        return QStringLiteral("%1 crashed (signal %2)").arg(PoissonExe).arg(outcome.value);
    case RunOutcome::Kind::FailedToStart:
    case RunOutcome::Kind::Exited:
        break;
    }
    return QStringLiteral("%1 ended with exit code %2").arg(PoissonExe).arg(outcome.value);
}

void TForm1::endFailedRun(const QString &diagnosis) {
    // Nothing of an earlier run may stay on screen as if it were this one's.
    WithWaveFunc = false;
    WithStates = false;
    side1_->clear();
    side2_->clear();
    disableUntilRun();
    GroupWF2->hide();
    ButtonExpand->setText(QStringLiteral(">>"));
    showStatusArea(true);
    MemoStatus->setPlainText(diagnosis);
    markScriptError(diagnosis);
    clearSpectra(QStringLiteral("The last run failed: no spectra."));
}

void TForm1::finishRunScript() {
    log(QStringLiteral("#Run Skrip: ") + ScriptName);
    detectResults();
    // The diagnosis first: a chart table that cannot be loaded below must
    // not hide the status report.
    MemoStatus->show();
    LoadStatus();

    // The results state. The contents change before the check box is
    // cleared, so that clearing it reloads the new contents, never a wave
    // table this run may not have written.
    ButtonRun2->setEnabled(true);
    ButtonExpand->setEnabled(true);
    GroupBoxShow->setEnabled(true);
    setCheckedNotify(RadioButtonShowStatus, true);
    RadioButtonShowCharts->setEnabled(true);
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
    setCheckedNotify(CheckBoxWF2, false);

    LoadStatus();
    refreshSpectra();
    LoadCharts1(true);
    LoadCharts2(true);
}

void TForm1::finishRun2() {
    log(QStringLiteral("#Run2 Skrip"));
    detectResults();
    resetOverlapArea();
    // Back to the view chosen before the run, which showed the live output.
    if (chartsShownBeforeRun_) {
        RadioButtonShowChartsChange();
    }
    LoadStatus();
    refreshSpectra();
    LoadCharts1(false);
    LoadCharts2(false);
    RestoreSeriesSelection();
}

void TForm1::closeEvent(QCloseEvent *event) {
    // A running sweep is asked about, or (Exit acts without questions)
    // stopped with its table written; a Slurm one is left to run.
    const bool exiting = std::exchange(exiting_, false);
    for (SweepWindow *sweep : findChildren<SweepWindow *>()) {
        if (exiting) {
            sweep->endWithoutAsking();
        } else if (!sweep->confirmClose()) {
            event->ignore();
            return;
        }
    }
    // Closing during a run ends the solver and its children first.
    if (solver_->isRunning()) {
        solver_->stopAndWait();
        leaveRunningState();
    }
    QWidget::closeEvent(event);
}

void TForm1::LoadStatus() {
    const QString status = solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Status);
    const QString statesStatus =
        solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::StatesStatus);
    RadioButtonShowStatus->setEnabled(fileExists(status));
    RadioButtonShowStatusSt->setEnabled(fileExists(statesStatus));
    MemoStatus->clear();
    // The button's own enabled state: the Show group may be disabled as a whole.
    if (RadioButtonShowStatusSt->isEnabledTo(GroupBoxShow) &&
        RadioButtonShowStatusSt->isChecked()) {
        MemoStatus->setPlainText(readWholeText(statesStatus));
    } else if (RadioButtonShowStatus->isEnabledTo(GroupBoxShow) &&
               RadioButtonShowStatus->isChecked()) {
        MemoStatus->setPlainText(readWholeText(status));
    }
}

void TForm1::RadioButtonShowStatusChange() {
    showStatusArea(true);
    LoadStatus();
}

void TForm1::RadioButtonShowStatusStChange() {
    RadioButtonShowStatusChange();
}

void TForm1::RadioButtonShowChartsChange() {
    showStatusArea(false);
}

void TForm1::showStatusArea(bool status) {
    MemoStatus->setVisible(status);
    for (QWidget *w :
         std::initializer_list<QWidget *>{Chart1, ChartListbox1, Chart2, ChartListbox2}) {
        w->setVisible(!status);
    }
}
