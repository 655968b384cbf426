/*
 * Drives the main window through script runs with a shell script in place of the solver, and
 * checks what a run leaves on disk, in the log and on screen. A test prepares the workspace and
 * opens the window with start, then clicks a run button and waits for the run to end. The fake
 * solver records its arguments and working folder in files under Output, which the tests read back
 * afterwards. Errors shown to the user collect in ui.errorMessages, so an empty list means the run
 * raised none.
 */
#include "charts/result_chart.h"
#include "fake_solver.h"
#include "test_support.h"
#include "window_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using RunTest = WindowTest;

} // namespace

TEST_F(RunTest, RunScriptWritesTheCopyAndStartsTheSolverInItsFolder) {
    start(plainSolver());
    form->MemoScript->setPlainText("layer GaAs 10\nend");
    // The log already holds start-up lines, so the later check looks only at what is added after
    // this count.
    const auto before = logLines(*form).size();
    clickAndWait(form->ButtonRun);
    ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    // The text box separates lines with a bare newline. The copy for the solver has CR LF between
    // lines and nothing after the last one.
    EXPECT_EQ(output("noname.txt"), "layer GaAs 10\r\nend");
    // The first line is the number of arguments, followed by each argument in brackets. A name
    // split in two would show up as 2 here.
    EXPECT_EQ(output("args.log"), "1\n[noname]\n");
    // The solver works inside Output while the window's own process stays in the workspace folder,
    // which the next check confirms.
    EXPECT_EQ(output("cwd.log"), folder.file("Output").toStdString() + "\n");
    EXPECT_EQ(QDir::currentPath(), folder.path());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(newLogLines(before), QStringList({"#Run Skrip: noname"}));
    EXPECT_FALSE(form->WithWaveFunc);
    EXPECT_FALSE(form->WithStates);
    EXPECT_EQ(form->MemoStatus->toPlainText(), "plain report\nline 2");
    EXPECT_EQ(form->MemoWFoverlap->toPlainText(), QString::fromUtf8(OverlapHintLine));
    // This solver leaves no wave function or state files, so the choices that need them stay
    // disabled. The charts are filled but hidden behind the status view.
    expectStates(*form, {
                            {"ButtonRun2", 1},
                            {"ButtonExpand", 1, -1, -1, ">>"},
                            {"GroupBoxShow", 1},
                            {"RadioButtonShowStatus", 1, -1, 1},
                            {"RadioButtonShowStatusSt", 0, -1, 0},
                            {"RadioButtonShowCharts", 1, -1, 0},
                            {"GroupBoxChart1", 1},
                            {"GroupBoxChart2", 1},
                            {"RadioButtonCh1Bands", 1, -1, 1},
                            {"RadioButtonCh2Carriers", 1, -1, 1},
                            {"RadioButtonCh1Wave", 0},
                            {"RadioButtonCh2Wave", 0},
                            {"RadioButtonCh1BandsSt", 0},
                            {"RadioButtonCh1WaveSt", 0},
                            {"RadioButtonCh2BandsSt", 0},
                            {"RadioButtonCh2WaveSt", 0},
                            {"CheckBoxWF2", -1, -1, 0},
                            {"MemoStatus", -1, 1},
                            {"Chart1", -1, 0},
                            {"GroupWF2", -1, 0},
                        });
    EXPECT_EQ(form->Chart1->seriesCount(), 7);
    EXPECT_EQ(form->Chart2->seriesCount(), 7);
}

// The flags must describe the latest run, so the same window runs twice: first with all result
// files, then without those for wave functions and states.
TEST_F(RunTest, DetectionFlagsAndLogLinesFollowTheFilesOfEachRun) {
    // The solver writes everything unless a file named "plain" exists.
    start("if [ -f plain ]; then\n" + plainSolver() + "else\n" + fullSolver() + "fi\n");
    auto before = logLines(*form).size();
    clickAndWait(form->ButtonRun);
    EXPECT_EQ(newLogLines(before),
              QStringList({"#Run Skrip: noname", "#with WaveFunc", "#with Quantized States"}));
    EXPECT_TRUE(form->WithWaveFunc);
    EXPECT_TRUE(form->WithStates);
    expectStates(*form, {{"RadioButtonShowStatusSt", 1, -1, 0},
                         {"RadioButtonCh1Wave", 1},
                         {"RadioButtonCh1BandsSt", 1},
                         {"RadioButtonCh2WaveSt", 1}});

    // Stale results stay: nothing is deleted before a run, so remove them.
    for (const char *f : {"noname_Wave.txt", "noname_st_status.txt"}) {
        QFile::remove(folder.file(QString("Output/") + f));
    }
    // The solver is started inside Output, so its relative test for "plain" looks for the file
    // here.
    writeBytes(folder.file("Output/plain"), "");
    // Counted again because the first run has added lines of its own.
    before = logLines(*form).size();
    clickAndWait(form->ButtonRun);
    EXPECT_EQ(newLogLines(before), QStringList({"#Run Skrip: noname"}));
    EXPECT_FALSE(form->WithWaveFunc);
    EXPECT_FALSE(form->WithStates);
    expectStates(*form, {{"RadioButtonShowStatusSt", 0}, {"RadioButtonCh1Wave", 0}});
}

// The status box is filled from disk at the moment a report is chosen and emptied when the charts
// take its place, so it does not serve as a cache.
TEST_F(RunTest, StatusViewShowsTheReportOfTheCheckedChoice) {
    start(fullSolver());
    clickAndWait(form->ButtonRun);
    EXPECT_EQ(form->MemoStatus->toPlainText(), "plain report\nline 2");
    form->RadioButtonShowStatusSt->click();
    EXPECT_EQ(form->MemoStatus->toPlainText(), "states report");
    form->RadioButtonShowCharts->click();
    EXPECT_TRUE(form->MemoStatus->isHidden());
    EXPECT_TRUE(form->MemoStatus->toPlainText().isEmpty());
    EXPECT_FALSE(form->Chart1->isHidden());
    EXPECT_FALSE(form->ChartListbox2->isHidden());
    // Freshly read when Status is chosen again.
    writeBytes(folder.file("Output/noname_status.txt"), "changed");
    form->RadioButtonShowStatus->click();
    EXPECT_FALSE(form->MemoStatus->isHidden());
    EXPECT_TRUE(form->Chart1->isHidden());
    EXPECT_EQ(form->MemoStatus->toPlainText(), "changed");
    // A second Run Script while Charts is chosen returns to the status view.
    form->RadioButtonShowCharts->click();
    clickAndWait(form->ButtonRun);
    expectStates(*form,
                 {{"RadioButtonShowStatus", -1, -1, 1}, {"MemoStatus", -1, 1}, {"Chart1", -1, 0}});
}

// Run2 repeats the run with the same script name but, unlike Run Script, leaves the chosen view
// and chart kind as they are. Both are moved away from the state after Run Script first, so that a
// reset would be noticed.
TEST_F(RunTest, Run2KeepsTheWindowStateAndLogsWithoutName) {
    start(fullSolver());
    clickAndWait(form->ButtonRun);
    form->RadioButtonShowCharts->click();
    form->RadioButtonCh1Field->click();
    // Any overlap report belongs to the previous results, so the new run has to replace this text
    // with the hint line.
    form->MemoWFoverlap->setPlainText("old report");
    const auto before = logLines(*form).size();
    // Without this the file of the first run would satisfy the check below even if Run2 started
    // nothing.
    QFile::remove(folder.file("Output/args.log"));
    clickAndWait(form->ButtonRun2);
    ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    EXPECT_EQ(output("args.log"), "1\n[noname]\n");
    EXPECT_EQ(newLogLines(before),
              QStringList({"#Run2 Skrip", "#with WaveFunc", "#with Quantized States"}));
    EXPECT_EQ(form->MemoWFoverlap->toPlainText(), QString::fromUtf8(OverlapHintLine));
    expectStates(*form, {{"RadioButtonShowCharts", -1, -1, 1},
                         {"RadioButtonCh1Field", -1, -1, 1},
                         {"MemoStatus", -1, 0},
                         {"Chart1", -1, 1}});
}

TEST_F(RunTest, ScriptNamesReachTheSolverAsOneArgumentUnchanged) {
    // Names that a shell would split, cut short, expand or unquote. "two words" must arrive as "1"
    // and "[two words]", not as two arguments, and "-leading" must not lose its dash.
    const QString names[] = {"two words", "semi;colon", "$(touch pwned)",
                             "quote'\"s", "-leading",   QString::fromUtf8("Schrödinger µ")};
    start(plainSolver());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // Saving under a name is what sets ScriptName, so the dialog answer is queued before the
        // click.
        ui.saveAnswers.push_back(folder.file("Input/" + name + ".txt"));
        form->ButtonSave->click();
        ASSERT_EQ(form->ScriptName, name);
        clickAndWait(form->ButtonRun);
        ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
        EXPECT_EQ(output("args.log"), "1\n[" + name.toStdString() + "]\n");
        EXPECT_TRUE(QFileInfo(folder.file("Output/" + name + ".txt")).isFile());
        // The report is found only if the window looks for the result files under the same
        // unchanged name that the solver received.
        EXPECT_EQ(form->MemoStatus->toPlainText(), "plain report\nline 2");
    }
    // Had a shell expanded "$(touch pwned)", the file would be in the solver's folder or in the
    // window's current folder, so both are checked.
    EXPECT_FALSE(QFileInfo::exists(folder.file("Output/pwned")));
    EXPECT_FALSE(QFileInfo::exists(folder.file("pwned")));
}

TEST_F(RunTest, UnwritableScriptCopyStopsBeforeTheSolverAndCanBeRetried) {
    start(plainSolver());
    const QStringList logBefore = logLines(*form);
    // Removed after start-up, so that writing the script copy is the first step of the run to
    // fail.
    QDir(folder.file("Output")).removeRecursively();
    clickAndWait(form->ButtonRun);
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith("Unable to create file \"" + folder.path() +
                                               "/Output/noname.txt\".\n\n"));
    // The run line is logged only after the copy has been written, so a failure at this point
    // leaves the log as it was.
    EXPECT_EQ(logLines(*form), logBefore);
    expectStates(*form, {{"ButtonRun2", 0}, {"GroupBoxShow", 0}});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    makeWorkspace(folder, plainSolver());
    clickAndWait(form->ButtonRun);
    // The list still holds the message of the first attempt. A size of 1 therefore means that the
    // retry added none.
    EXPECT_EQ(ui.errorMessages.size(), 1);
    EXPECT_EQ(logLines(*form).mid(logBefore.size()), QStringList({"#Run Skrip: noname"}));
}

// A start failure is reported in the log and the status box, not as an error message, and the
// results of the good run before it must disappear from the window.
TEST_F(RunTest, SolverThatCannotBeStartedEndsAsAFailedRunWithTheSystemErrorNumber) {
    start(fullSolver());
    clickAndWait(form->ButtonRun); // a good run first: nothing of it may stay on screen
    ASSERT_TRUE(form->WithStates);
    const struct {
        const char *what;
        std::function<void()> breakIt;
        // The system's errno value at the end of the message: 2 is "no such file" and 13 is
        // "permission denied".
        int errorNumber;
    } cases[] = {
        {"missing", [&] { QFile::remove(folder.file("Output/1dpoi.exe")); }, 2},
        {"not executable",
         [&] {
             writeBytes(folder.file("Output/1dpoi.exe"), "#!/bin/sh\n");
             // Read and write rights without the execute right make the start fail although the
             // file exists.
             QFile::setPermissions(folder.file("Output/1dpoi.exe"),
                                   QFile::ReadOwner | QFile::WriteOwner);
         },
         13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        const QStringList logBefore = logLines(*form);
        clickAndWait(form->ButtonRun);
        EXPECT_TRUE(ui.errorMessages.isEmpty());
        const QString message =
            QString("Failed to execute 1dpoi.exe noname : %1").arg(c.errorNumber);
        // Exactly one new line is expected, so the usual run line must not appear beside the
        // failure.
        EXPECT_EQ(newLogLines(logBefore.size()), QStringList({"#" + message}));
        EXPECT_TRUE(form->MemoStatus->toPlainText().startsWith(message));
        // The files of the good run are still in Output. The flags must be cleared all the same,
        // because a failed run has produced nothing.
        EXPECT_FALSE(form->WithStates);
        EXPECT_FALSE(form->WithWaveFunc);
        EXPECT_EQ(form->Chart1->seriesCount(), 0);
        EXPECT_EQ(form->ChartListbox2->count(), 0);
        // Run Script is usable again under its normal caption, while Run2 stays disabled until a
        // run succeeds.
        expectStates(*form, {{"ButtonRun", 1, 1, -1, "Run Script"}, {"ButtonRun2", 0}});
        EXPECT_EQ(QDir::currentPath(), folder.path());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Fixed: the next attempt works.
    writeShellScript(folder.file("Output/1dpoi.exe"), fullSolver());
    clickAndWait(form->ButtonRun);
    EXPECT_TRUE(ui.errorMessages.isEmpty());
    EXPECT_EQ(logLines(*form).last(), "#with Quantized States");
}

TEST_F(RunTest, MissingResultTableEndsTheRunAtTheChartLoad) {
    // The solver writes a status report but no result table, so the run itself ends normally and
    // the failure comes when the charts are loaded.
    start(RecordStart + writeStatus("_status.txt", "report"));
    clickAndWait(form->ButtonRun);
    // Checking Bands already loads chart 1 and fails; later steps do not happen.
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith("Unable to open file \"" + folder.path() +
                                               "/Output/noname_Out.txt\"."));
    // Bands is already checked because that click triggered the load, while the group of the
    // second chart was not reached and stays disabled.
    expectStates(*form, {{"RadioButtonCh1Bands", -1, -1, 1}, {"GroupBoxChart2", 0}});
    EXPECT_EQ(form->Chart1->seriesCount(), 0);
    // The diagnosis came first.
    EXPECT_EQ(form->MemoStatus->toPlainText(), "report");
}
