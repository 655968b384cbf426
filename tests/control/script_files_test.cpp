/*
 * Checks how scripts are loaded and saved through the file dialogs, and how the script's name
 * follows from the chosen path. Dialog answers are queued in ui.openAnswers and ui.saveAnswers
 * before a click, and the requests the window made are read back afterwards. The name taken from a
 * path is the link between the parts: it is offered in the next save dialog, names the copy in
 * Output and is passed to the solver. Cancelled or failed dialogs have to leave name, log and text
 * alone.
 */
#include "charts/result_chart.h"
#include "control/solver_files.h"
#include "fake_solver.h"
#include "test_support.h"
#include "window_state.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

// The name starts after the last slash, backslash or colon and ends before the last dot that
// follows it. So "run.1.txt" gives "run.1", and the dot in "/home/u/data.old/stack" belongs to the
// folder and cuts nothing. A path ending in a separator, or a name that is only an extension,
// gives an empty result.
TEST(ExtractFileNameEx, BaseNameWithoutFolderAndLastExtension) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"/home/u/Input/test.txt", "test"},
        {"/home/u/Input/run.1.txt", "run.1"},
        {"/home/u/Input/stack", "stack"},
        {"/home/u/Input/.txt", ""},
        {"/home/u/data.old/stack", "stack"},
        {"C:\\data.old\\well.txt", "well"},
        {"C:well.txt", "well"},
        {"plain", "plain"},
        {"", ""},
        {"/folder/", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExtractFileNameEx(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

namespace {

class ScriptFilesTest : public WindowTest {
protected:
    // The full solver lets a test fill charts, flags and states first, so that loading a script
    // has something to clear.
    void SetUp() override { start(fullSolver()); }
};

} // namespace

TEST_F(ScriptFilesTest, LoadReplacesTextNamesTheScriptAndResetsTheWindow) {
    clickAndWait(form->ButtonRun);
    form->RadioButtonShowCharts->click();
    form->ButtonExpand->click();
    ASSERT_FALSE(form->GroupWF2->isHidden());
    // Mixes CR LF, a lone CR and LF. In the text box all three become plain line breaks, and the
    // one at the end of the file adds no empty line.
    writeBytes(folder.file("Input/run.1.txt"), "a\r\nb\rc\n");
    ui.openAnswers.push_back(folder.file("Input/run.1.txt"));
    form->ButtonLoadClick();
    ASSERT_EQ(ui.openRequests.size(), 1u);
    EXPECT_EQ(ui.openRequests[0].initialFolder, folder.path() + "/Input/");
    EXPECT_EQ(form->MemoScript->toPlainText(), "a\nb\nc");
    EXPECT_EQ(logLines(*form).last(), "#Scrip Load: " + folder.file("Input/run.1.txt"));
    EXPECT_EQ(form->ScriptName, "run.1");
    EXPECT_TRUE(form->WithStates); // kept until the next run
    // Loading disables what depends on results but keeps the chosen view: Charts stays checked and
    // visible, only empty.
    expectStates(*form, {{"ButtonRun2", 0},
                         {"ButtonExpand", 0, -1, -1, ">>"},
                         {"GroupBoxShow", 0},
                         {"GroupBoxChart1", 0},
                         {"GroupBoxChart2", 0},
                         {"GroupWF2", -1, 0},
                         {"RadioButtonShowCharts", -1, -1, 1},
                         {"Chart1", -1, 1},
                         {"MemoStatus", -1, 0}});
    EXPECT_TRUE(form->MemoStatus->toPlainText().isEmpty());
    EXPECT_EQ(form->Chart1->seriesCount(), 0);
    EXPECT_EQ(form->ChartListbox1->count(), 0);
    EXPECT_EQ(form->Chart2->seriesCount(), 0);
    EXPECT_EQ(form->ChartListbox2->count(), 0);

    // The next run writes run.1.txt into the solver folder and passes run.1.
    clickAndWait(form->ButtonRun);
    // The copy is written from the text box, so its line ends are uniform, whereas the loaded file
    // keeps its original bytes.
    EXPECT_EQ(readBytes(folder.file("Output/run.1.txt")), "a\r\nb\r\nc");
    EXPECT_EQ(readBytes(folder.file("Output/args.log")), "1\n[run.1]\n");
    EXPECT_EQ(readBytes(folder.file("Input/run.1.txt")), "a\r\nb\rc\n");
}

TEST_F(ScriptFilesTest, CancelledDialogsChangeNothing) {
    form->MemoScript->setPlainText("text");
    const QStringList logBefore = logLines(*form);
    // An empty optional stands for a dialog closed without a choice.
    ui.openAnswers.push_back(std::nullopt);
    ui.saveAnswers.push_back(std::nullopt);
    form->ButtonLoad->click();
    form->ButtonSave->click();
    EXPECT_EQ(logLines(*form), logBefore);
    EXPECT_EQ(form->ScriptName, "noname");
    EXPECT_EQ(form->MemoScript->toPlainText(), "text");
    EXPECT_TRUE(ui.errorMessages.isEmpty());
}

TEST_F(ScriptFilesTest, LoadingAMissingFileChangesNothing) {
    form->MemoScript->setPlainText("text");
    const QStringList logBefore = logLines(*form);
    // A path typed into the dialog need not exist, so the failure appears only when the file is
    // opened.
    ui.openAnswers.push_back(folder.file("Input/typed.txt"));
    form->ButtonLoad->click();
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith("Unable to open file \"" +
                                               folder.file("Input/typed.txt") + "\"."));
    EXPECT_EQ(logLines(*form), logBefore);
    EXPECT_EQ(form->ScriptName, "noname");
    EXPECT_EQ(form->MemoScript->toPlainText(), "text");
}

TEST_F(ScriptFilesTest, SaveWritesExactlyTheChosenNameAndReplacesWithoutAsking) {
    form->MemoScript->setPlainText("first\nsecond");
    clickAndWait(form->ButtonRun);
    // The old content is 26 bytes and the new one 13, so a write that did not cut the file would
    // leave a tail behind.
    writeBytes(folder.file("Input/stack"), "old content that is longer");
    ui.saveAnswers.push_back(folder.file("Input/stack"));
    form->ButtonSave->click();
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].initialFolder, folder.path() + "/Input/");
    EXPECT_EQ(ui.saveRequests[0].fileName, "noname");
    EXPECT_EQ(readBytes(folder.file("Input/stack")), "first\r\nsecond");
    // No extension is added to a name chosen without one.
    EXPECT_FALSE(QFileInfo::exists(folder.file("Input/stack.txt")));
    EXPECT_EQ(logLines(*form).last(), "#Script Save as: " + folder.file("Input/stack"));
    EXPECT_EQ(form->ScriptName, "stack");
    // Saving changes no control.
    expectStates(*form, {{"ButtonRun2", 1}, {"GroupBoxShow", 1}});
    EXPECT_EQ(form->Chart1->seriesCount(), 7);

    ui.saveAnswers.push_back(folder.file("Input/stack"));
    form->ButtonSave->click();
    // The second dialog offers the name set by the first save instead of "noname".
    EXPECT_EQ(ui.saveRequests[1].fileName, "stack");
}

TEST_F(ScriptFilesTest, FailedSaveKeepsLogNameAndOldFile) {
    const QStringList logBefore = logLines(*form);
    // The folder does not exist, so the file cannot be created. Log and name are updated only
    // after a successful write.
    ui.saveAnswers.push_back(folder.file("nofolder/x.txt"));
    form->ButtonSave->click();
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith("Unable to create file \"" +
                                               folder.file("nofolder/x.txt") + "\"."));
    EXPECT_EQ(logLines(*form), logBefore);
    EXPECT_EQ(form->ScriptName, "noname");
}
