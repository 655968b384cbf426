// A Windows solver (a file with the "MZ" header) runs through wine, found on
// the PATH; without wine the user is told what is missing.
#include "charts/result_chart.h"
#include "test_support.h"
#include "window_state.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// Provides a workspace whose solver looks like a Windows program, and a separate folder that a
// test can put on the PATH to control whether wine is found.
class WineTest : public WindowTest {
protected:
    TempDir binDir; ///< where a stand-in wine goes
    // Has to be declared after binDir, because members are initialised in order of declaration and
    // this one reads the path of the folder.
    const QString bin = QString::fromStdString(binDir.path());
    void startWithWindowsSolver() {
        makeWorkspace(folder, "");
        // The length is given because the bytes include NULs. Without it the string would end at
        // the first one, after three bytes.
        writeBytes(folder.file("Output/1dpoi.exe"), std::string("MZ\x90\0\3\0\0\0", 8));
        // The window is created last, since it inspects the solver file at start-up and logs what
        // it finds.
        form = std::make_unique<WindowAccess>(ui);
    }
};

} // namespace

TEST_F(WineTest, WithoutWineStartUpAndTheRunSayWhatIsMissing) {
    // The PATH consists of an empty folder, so no wine is found even on a machine that has it. It
    // must be set before the window opens, because the start-up log already depends on it.
    PathOverride path(bin.toStdString());
    startWithWindowsSolver();
    EXPECT_EQ(logLines(*form),
              QStringList({"#Found: 1dpoi.exe",
                           "#1dpoi.exe is a Windows program: Wine is needed to run it",
                           "#Found: materials.txt"}));
    clickAndWait(form->ButtonRun);
    // The missing program is explained in the log and the status box, not through an error
    // message.
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    EXPECT_EQ(logLines(*form).last(), "#1dpoi.exe needs Wine");
    const QString status = form->MemoStatus->toPlainText();
    EXPECT_TRUE(status.contains("needs Wine")) << status.toStdString();
    EXPECT_TRUE(status.contains("apt-get install wine")) << status.toStdString();
}

TEST_F(WineTest, WineGetsTheSolverAndTheScriptNameAsArguments) {
    // A stand-in wine that records how it was started, then acts as the solver.
    writeShellScript(bin + "/wine",
                     "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > wine-args.log\n"
                     "echo \"$WINEDEBUG\" > wine-env.log\npwd > wine-cwd.log\n"
                     "printf 'report' > \"$2_status.txt\"\n");
    PathOverride path((bin + ":" + QString::fromLocal8Bit(qgetenv("PATH"))).toStdString());
    startWithWindowsSolver();
    EXPECT_EQ(logLines(*form).mid(0, 2),
              QStringList({"#Found: 1dpoi.exe", "#1dpoi.exe is a Windows program: it runs through "
                                                "Wine (" +
                                                    bin + "/wine)"}));
    form->MemoScript->setPlainText("layer GaAs 10");
    clickAndWait(form->ButtonRun);
    EXPECT_EQ(output("wine-args.log"),
              "2\n[" + folder.file("Output/1dpoi.exe").toStdString() + "]\n[noname]\n");
    // The value -all switches off Wine's debug output.
    EXPECT_EQ(output("wine-env.log"), "-all\n");
    EXPECT_EQ(output("wine-cwd.log"), folder.file("Output").toStdString() + "\n");
    EXPECT_EQ(form->MemoStatus->toPlainText(), "report");
}

#if defined(ORVALIS_WIN_FAKE_SOLVER) && defined(ORVALIS_WINE_PREFIX)
TEST_F(WineTest, AWindowsSolverRunsThroughWineEndToEnd) {
    // One prefix for every run of the tests: Wine's first start sets it up
    // once, which takes a while.
    QDir().mkpath(ORVALIS_WINE_PREFIX);
    // Set in the test's own environment, from which the started wine inherits it.
    qputenv("WINEPREFIX", ORVALIS_WINE_PREFIX);
    makeWorkspace(folder, "");
    // QFile::copy does not overwrite an existing file, so the one made by makeWorkspace has to go
    // first.
    QFile::remove(folder.file("Output/1dpoi.exe"));
    ASSERT_TRUE(QFile::copy(ORVALIS_WIN_FAKE_SOLVER, folder.file("Output/1dpoi.exe")));
    form = std::make_unique<WindowAccess>(ui);
    // value(1) gives an empty string when the log is too short, so the check fails with the log
    // printed instead of reading past the end.
    ASSERT_TRUE(logLines(*form).value(1).startsWith("#1dpoi.exe is a Windows program: it runs"))
        << logLines(*form).join("|").toStdString();
    form->MemoScript->setPlainText("layer GaAs 10");
    // The longer wait leaves room for Wine's first start, which sets up the prefix.
    clickAndWait(form->ButtonRun, 170000);
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    EXPECT_EQ(output("noname.txt"), "layer GaAs 10");
    // This solver writes wave functions but no quantized states, so only the first of the two
    // detection lines follows the run line.
    EXPECT_EQ(logLines(*form).mid(logLines(*form).size() - 2),
              QStringList({"#Run Skrip: noname", "#with WaveFunc"}))
        << form->MemoStatus->toPlainText().toStdString();
    EXPECT_EQ(form->MemoStatus->toPlainText(), "windows report\nline 2");
    EXPECT_EQ(form->Chart1->seriesCount(), 7);
    EXPECT_EQ(form->Chart1Series[3]->y(1), 4);
    form->ButtonExpand->click();
    form->ButtonWFoverlap2->click();
    // el1 and hh1 at x = 0, 1, 2: 1 × (0.5 × 0.25) + 1 × (0.5 × 0.25) = 0.25, squared.
    EXPECT_TRUE(form->MemoWFoverlap->toPlainText().contains("6.2500000E-02"))
        << form->MemoWFoverlap->toPlainText().toStdString();
}
#endif
