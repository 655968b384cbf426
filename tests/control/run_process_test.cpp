// Runs that fail or take long: the window stays alive, Stop ends the solver
// and its children, a failed run shows its own diagnosis and nothing older.
#include "charts/result_chart.h"
#include "fake_solver.h"
#include "test_support.h"
#include "window_state.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Adds two probes for runs in progress to the shared window fixture: one waits for files written
// by the solver script, the other reads the run state from the window.
class RunProcessTest : public WindowTest {
protected:
    /// The file exists and its writer has finished the line.
    bool fileEndsWithLine(const char *name) {
        // The shell creates the file before echo has written to it, so existence alone could yield
        // an empty or partial process id. The newline comes last and marks the line as complete.
        return QFileInfo::exists(folder.file(name)) &&
               readBytes(folder.file(name)).find('\n') != std::string::npos;
    }
    // The same button starts and stops a run, so its caption tells which of the two a click would
    // do.
    bool running() { return form->ButtonRun->text() == QStringLiteral("Stop"); }
};

/// True while a process of that id exists and is not a zombie.
bool processAlive(const QString &pid) {
    // The id comes from a file written by echo, so its newline is trimmed. If the process is gone
    // the file cannot be opened, and the empty result counts as not alive.
    const QByteArray stat = [&] {
        QFile f("/proc/" + pid.trimmed() + "/stat");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    if (stat.isEmpty()) {
        return false;
    }
    // The command name stands in parentheses and may itself contain spaces or brackets, so the
    // last ')' is the reliable mark. In "123 (sleep) S 1" the state letter follows two characters
    // after it; Z means ended but not yet collected by its parent.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

} // namespace

TEST_F(RunProcessTest, FailedRunsShowTheirOwnDiagnosisAndNothingOlder) {
    // The status text depends on what the failed solver left: its status report if it wrote one,
    // otherwise its console output, whether that went to standard output or to standard error.
    const struct {
        const char *what;
        std::string solver;
        const char *logLine;
        QString status;
    } cases[] = {
        {"typo: a status report and exit code 1",
         "printf 'Error: line 3: unknown keyword \"lyer\"' > \"$1_status.txt\"\nexit 1\n",
         "#1dpoi.exe ended with exit code 1", "Error: line 3: unknown keyword \"lyer\""},
        {"crash without a report", "echo 'step 1'\nkill -SEGV $$\n",
         "#1dpoi.exe crashed (signal 11)", "step 1\n"},
        {"nothing written", "echo 'no licence' >&2\nexit 2\n", "#1dpoi.exe ended with exit code 2",
         "no licence\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start(fullSolver());
        clickAndWait(form->ButtonRun);
        // A good run with the charts in view comes first, so the failing run has old series and
        // result files that it could wrongly show, and has to bring the status text back to the
        // front.
        form->RadioButtonShowCharts->click();
        ASSERT_EQ(form->Chart1->seriesCount(), 7);
        writeShellScript(folder.file("Output/1dpoi.exe"), c.solver);
        // Marks the end of the log so that the later check sees just the lines of the failing run.
        const auto before = logLines(*form).size();
        clickAndWait(form->ButtonRun);
        EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
        EXPECT_EQ(newLogLines(before), QStringList({c.logLine}));
        EXPECT_EQ(form->MemoStatus->toPlainText(), c.status);
        EXPECT_FALSE(form->WithWaveFunc);
        EXPECT_FALSE(form->WithStates);
        EXPECT_EQ(form->Chart1->seriesCount(), 0);
        EXPECT_EQ(form->Chart2->seriesCount(), 0);
        EXPECT_EQ(form->ChartListbox1->count(), 0);
        EXPECT_TRUE(form->Chart1Series.empty());
        // After each name come enabled, shown and checked, then the caption; -1 leaves a property
        // out of the comparison.
        expectStates(*form, {{"MemoStatus", -1, 1},
                             {"Chart1", -1, 0},
                             {"ButtonRun", 1, -1, -1, "Run Script"},
                             {"ButtonLoad", 1},
                             {"ButtonSave", 1},
                             {"ButtonRun2", 0},
                             {"GroupBoxChart1", 0}});
        // A wait cursor set for the run must be taken back on the failure path too, since Qt keeps
        // override cursors on an application-wide stack.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        form.reset();
    }
}

TEST_F(RunProcessTest, WhileRunningTheWindowAnswersShowsOutputAndStartsNothingElse) {
    // Each start appends one line to starts.log, which makes the file a count of launches. The
    // pause keeps the run going long enough to look at the window in the middle of it.
    start("echo x >> starts.log\necho 'iteration 1 residual 0.5'\nsleep 1\necho 'iteration 2'\n" +
          plainSolver());
    // A plain click, without waiting for the end, has to return while the solver is still running.
    form->ButtonRun->click();
    ASSERT_TRUE(running());
    expectStates(*form, {{"ButtonLoad", 0},
                         {"ButtonSave", 0},
                         {"ButtonRun2", 0},
                         {"ButtonDocu", 0},
                         {"GroupBoxShow", 0},
                         {"GroupBoxChart1", 0},
                         {"ButtonExit", 1}});
    EXPECT_EQ(form->ButtonRun->accessibleName(), "Stop");
    // The first line must appear during the sleep, which shows that output is passed on as it
    // arrives and not collected until the end.
    EXPECT_TRUE(support::waitUntil(
        [&] { return form->MemoStatus->toPlainText().contains("iteration 1 residual 0.5"); }));
    EXPECT_TRUE(form->MemoStatus->toPlainText().startsWith("Running 1dpoi.exe noname"));
    // Clicks on what is disabled start nothing, now or later.
    form->ButtonRun2->click();
    form->ButtonLoad->click();
    waitForRunEnd();
    EXPECT_TRUE(ui.errorMessages.isEmpty());
    EXPECT_TRUE(ui.openRequests.empty());
    // Delivers whatever the clicks on disabled buttons might have queued, so that a delayed second
    // start would still show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(output("starts.log"), "x\n");
    // Once the run ends, the solver's report replaces the console output shown until then.
    EXPECT_EQ(form->MemoStatus->toPlainText(), "plain report\nline 2");
    expectStates(*form,
                 {{"ButtonRun2", 1}, {"ButtonLoad", 1}, {"ButtonRun", 1, -1, -1, "Run Script"}});
    EXPECT_EQ(form->ButtonRun->accessibleName(), "Run Script");
}

// An empty trap makes the shell ignore TERM, and that setting survives exec. Since exec also keeps
// the process id, child.pid names the sleep itself, which a TERM signal cannot end.
TEST_F(RunProcessTest, StopEndsTheSolverAndItsChildrenPromptly) {
    // A child that ignores the polite request, and a solver that waits for it.
    start("sh -c 'trap \"\" TERM; echo $$ > child.pid; exec sleep 30' &\nsleep 30\n");
    form->ButtonRun->click();
    ASSERT_TRUE(support::waitUntil([&] { return fileEndsWithLine("Output/child.pid"); }));
    const QString child = QString::fromStdString(output("child.pid"));
    ASSERT_TRUE(processAlive(child)) << child.toStdString();
    const auto before = logLines(*form).size();
    QElapsedTimer clock;
    clock.start();
    form->ButtonRun->click(); // Stop
    waitForRunEnd(10000);
    EXPECT_TRUE(support::waitUntil([&] { return !processAlive(child); }, 5000));
    // Measured from the click on Stop until the child is gone. The waits above allow more than 3
    // seconds, so a slow stop is caught here, well before the 30 second sleeps would end by
    // themselves.
    EXPECT_LT(clock.elapsed(), 3000);
    // A run ended by the user gets its own log line, with no exit code or crash message beside it.
    EXPECT_EQ(newLogLines(before), QStringList({"#Run stopped"}));
    EXPECT_TRUE(ui.errorMessages.isEmpty());
}

TEST_F(RunProcessTest, ClosingTheWindowDuringARunEndsTheSolver) {
    start("echo $$ > solver.pid\nsleep 30\n");
    form->window().show();
    form->ButtonRun->click();
    ASSERT_TRUE(support::waitUntil([&] { return fileEndsWithLine("Output/solver.pid"); }));
    const QString solver = QString::fromStdString(output("solver.pid"));
    QElapsedTimer clock;
    clock.start();
    form->ButtonExit->click();
    EXPECT_FALSE(form->window().isVisible());
    EXPECT_LT(clock.elapsed(), 3000);
    // Checked without waiting: by the time the click on Exit returns, the solver must already have
    // ended.
    EXPECT_FALSE(processAlive(solver));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RunProcessTest, PlotSquaredOnAWaveChartDoesNotFailARunWithoutWaveTable) {
    start(fullSolver());
    clickAndWait(form->ButtonRun);
    form->RadioButtonShowCharts->click();
    form->RadioButtonCh1Wave->click();
    // Squaring applies to the wave chart, so this leaves the window in a state that depends on a
    // wave table.
    form->CheckBoxWF2->click();
    ASSERT_TRUE(form->CheckBoxWF2->isChecked());
    writeShellScript(folder.file("Output/1dpoi.exe"), plainSolver());
    // The table of the first run would otherwise still be there and hide the fact that the second
    // solver writes none.
    QFile::remove(folder.file("Output/noname_Wave.txt"));
    clickAndWait(form->ButtonRun);
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    EXPECT_EQ(form->MemoStatus->toPlainText(), "plain report\nline 2");
    EXPECT_EQ(form->Chart1->seriesCount(), 7);
    // Without a wave table the window falls back to the band chart and clears the squared option;
    // the run itself still counts as a success.
    expectStates(*form, {{"RadioButtonCh1Bands", -1, -1, 1}, {"CheckBoxWF2", -1, -1, 0}});
}

TEST_F(RunProcessTest, TheAccessibleToggleActionRunsTheChangeOperation) {
    start(plainSolver());
    clickAndWait(form->ButtonRun);
    // Assistive tools act through this interface and not through mouse events. The ASSERT lines
    // return from the lambda only, not from the test.
    auto toggle = [](QWidget *w) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->actionInterface(), nullptr);
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle(form->RadioButtonShowCharts);
    EXPECT_TRUE(form->RadioButtonShowCharts->isChecked());
    // A changed radio button alone is not enough; the views must have been switched as they are
    // after a click.
    expectStates(*form, {{"MemoStatus", -1, 0}, {"Chart1", -1, 1}});
    toggle(form->RadioButtonCh2Field);
    EXPECT_TRUE(form->RadioButtonCh2Field->isChecked());
    // Field shows the field column alone.
    EXPECT_TRUE(form->ChartListbox2->isChecked(2));
    EXPECT_FALSE(form->ChartListbox2->isChecked(4));
    toggle(form->RadioButtonShowStatus);
    expectStates(*form, {{"MemoStatus", -1, 1}, {"Chart1", -1, 0}});
    EXPECT_EQ(form->MemoStatus->toPlainText(), "plain report\nline 2");
}

TEST_F(RunProcessTest, AScriptNamedLikeTheSolversOwnFilesIsRefused) {
    // The second spelling checks that the name is compared without regard to case.
    for (const char *name : {"materials", "MATERIALS"}) {
        SCOPED_TRACE(name);
        start("echo x >> starts.log\n" + plainSolver());
        const std::string materials = output("materials.txt");
        // Queues the answer to the save dialog. Saving gives the script its name, and a run writes
        // the script as <name>.txt into the solver's folder, where it would meet materials.txt.
        ui.saveAnswers.push_back(folder.file(QString("Input/") + name + ".txt"));
        form->ButtonSave->click();
        ASSERT_EQ(form->ScriptName, name);
        form->MemoScript->setPlainText("layer GaAs 10");
        clickAndWait(form->ButtonRun);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].contains("materials.txt"));
        EXPECT_EQ(output("materials.txt"), materials);
        // The refusal comes before the launch: the solver would have created this file as its
        // first act.
        EXPECT_FALSE(QFileInfo::exists(folder.file("Output/starts.log")));
        EXPECT_TRUE(ui.errorMessages.isEmpty());
        form.reset();
        ui.messages.clear();
    }
}

TEST_F(RunProcessTest, TheScriptIsWrittenExactlyAsTheAreaHoldsIt) {
    start(plainSolver());
    // Qt's toPlainText() turns a no-break space into an ordinary one and U+2028 into a newline, so
    // text taken that way would not match the bytes below.
    const QString text = QString::fromUtf8("layer GaAs\u00A010\u2028Nd 1e17\nµm \uFFFC end");
    form->MemoScript->setPlainText(text);
    // Only the real newline becomes CR LF; the line separator keeps its three UTF-8 bytes. The
    // literal is split after \xA0 because the digits of "10" would otherwise be read as part of
    // the hex escape.
    const std::string bytes = "layer GaAs\xC2\xA0"
                              "10\xE2\x80\xA8Nd 1e17\r\n\xC2\xB5m \xEF\xBF\xBC end";
    clickAndWait(form->ButtonRun);
    EXPECT_EQ(output("noname.txt"), bytes);
    // Saving must give the same bytes as the copy written for the run.
    ui.saveAnswers.push_back(folder.file("Input/kept.txt"));
    form->ButtonSave->click();
    EXPECT_EQ(readBytes(folder.file("Input/kept.txt")), bytes);
}

TEST_F(RunProcessTest, StartUpThatStoppedEarlyLeavesAWindowThatWorks) {
    // No solver at start: the message box fails, so start-up stops there.
    makeWorkspace(folder, "");
    ui.failingMessage = "start-up ended";
    form = std::make_unique<WindowAccess>(ui);
    ASSERT_EQ(ui.errorMessages.size(), 1);
    ui.failingMessage.clear();
    ui.errorMessages.clear();
    // Start-up stopped before this was created, so the later steps have to work from a
    // half-prepared window.
    EXPECT_EQ(form->Chart1Data, nullptr);

    // With a solver now in place, a run has to make up for what start-up skipped, enough for the
    // second run and the overlap button to work as well.
    writeShellScript(folder.file("Output/1dpoi.exe"), fullSolver());
    clickAndWait(form->ButtonRun);
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    EXPECT_EQ(form->Chart1->seriesCount(), 7);
    clickAndWait(form->ButtonRun2);
    form->ButtonWFoverlap2->click();
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    EXPECT_GT(form->ChartListbox1->count(), 0);
}

TEST_F(RunProcessTest, OurSolverReportsATypoAndRefusesARunawayScriptAtOnce) {
    start("");
    ASSERT_TRUE(installOurSolver(folder, ORVALIS_SOLVER_EXE, ORVALIS_WORKSPACE_DIR));
    // The status is compared as a prefix, so a message may go on after the text given here, as the
    // one about the thin layer does.
    const struct {
        const char *script;
        const char *status;
    } cases[] = {
        {"mesh 0.5\nlayer GaAs 10\nlyer GaAs 10", "Error: line 3: unknown keyword \"lyer\""},
        {"mesh 1\nlayer GaAs 150000\nschrodinger 0 150000 0.1",
         "Error: line 3: Schroedinger region too large"},
        {"mesh 0.5\nlayer GaAs 1e-12", "Error: line 2: layer thinner than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        form->MemoScript->setPlainText(c.script);
        const auto before = logLines(*form).size();
        // The limit gives the solver 10 seconds; an oversized script has to be turned down before
        // the calculation starts to take its time.
        clickAndWait(form->ButtonRun, 10000);
        EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
        EXPECT_EQ(newLogLines(before), QStringList({"#1dpoi.exe ended with exit code 1"}));
        EXPECT_TRUE(form->MemoStatus->toPlainText().startsWith(c.status))
            << form->MemoStatus->toPlainText().toStdString();
    }
}

TEST_F(RunProcessTest, ConsoleOutputKeepsSplitCharactersAndLosesCarriageReturns) {
    // A Windows-style line end, a lone CR of a counter, and a UTF-8
    // character written in two pieces.
    start(
        "printf 'a\\r\\nstep 1\\rstep 2\\r\\nb\\302'\nsleep 0.3\nprintf '\\265m\\r\\n'\nexit 1\n");
    clickAndWait(form->ButtonRun);
    // CR LF becomes one newline and the lone CR also becomes one, so "step 1\rstep 2" gives two
    // lines. The pause splits µm after the byte \302, which the decoder must hold until \265
    // arrives. No status report is written, so the failed run shows this console text.
    EXPECT_EQ(form->MemoStatus->toPlainText(), QString::fromUtf8("a\nstep 1\nstep 2\nbµm\n"));
}

TEST_F(RunProcessTest, AWindowDestroyedDuringARunLeavesNoSolverBehind) {
    start("echo $$ > solver.pid\nsleep 30\n");
    form->ButtonRun->click();
    ASSERT_TRUE(support::waitUntil([&] { return fileEndsWithLine("Output/solver.pid"); }));
    const QString solver = QString::fromStdString(output("solver.pid"));
    // Here the window is destroyed without being closed first, so its destructor has to end the
    // solver and restore the cursor before it returns.
    form.reset();
    EXPECT_FALSE(processAlive(solver));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
