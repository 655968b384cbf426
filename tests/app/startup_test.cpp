/*
 * Starts the main window on a temporary start folder and checks what start-up leaves behind:
 * messages, log lines, paths, created folders, memo text, placement and control states.
 * Constructing WindowAccess runs the start-up, so the folder's files and the fake UI's settings
 * must be in place before that line. The expectations after it read three places: the messages the
 * fake recorded, the window's own fields, and the disk.
 */
#include "test_support.h"
#include "window_state.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

TEST(StartUp, AllPresent) {
    TempStartFolder folder;
    makeWorkspace(folder);
    FakeUiServices ui;
    WindowAccess form(ui);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.errorMessages.isEmpty());
    // The lists are compared whole and in order, so an extra log line or materials.txt logged
    // before the solver fails here.
    EXPECT_EQ(logLines(form), QStringList({"#Found: 1dpoi.exe", "#Found: materials.txt"}));
    EXPECT_EQ(form.PoissonPath, folder.path() + "/Output/");
    EXPECT_EQ(form.OutputPath, form.PoissonPath);
    EXPECT_EQ(form.ScriptPath, folder.path() + "/Input/");
    EXPECT_EQ(form.DocuPath, folder.path() + "/Docu/");
    EXPECT_EQ(form.PoissonExe, "1dpoi.exe");
    EXPECT_EQ(form.ScriptName, "noname");
    EXPECT_FALSE(form.WithStates);
    EXPECT_FALSE(form.WithWaveFunc);
    EXPECT_EQ(form.MemoStatus->toPlainText(), "Read me\nsecond line");
    EXPECT_TRUE(form.MemoScript->toPlainText().isEmpty());
    EXPECT_TRUE(QFileInfo(folder.file("Input")).isDir());
    ASSERT_NE(form.Chart1Data, nullptr);
    ASSERT_NE(form.Chart2Data, nullptr);
    EXPECT_EQ(form.window().windowTitle(), QString::fromUtf8(VERSION));
    EXPECT_TRUE(form.window().windowTitle().contains("23.10.2016"));
}

TEST(StartUp, NoOutputFolder) {
    TempStartFolder folder;
    FakeUiServices ui;
    WindowAccess form(ui);
    // The start folder was left empty, so both files are missing; each gets its own message, the
    // solver's first.
    EXPECT_EQ(ui.messages, QStringList({"Fatal Error: 1dpoi.exe not found",
                                        "Fatal Error: materials.txt not found"}));
    EXPECT_TRUE(logLines(form).isEmpty());
    // The test made none of these folders. Output and Input exist only because start-up created
    // them, while Docu is not created.
    EXPECT_TRUE(QFileInfo(folder.file("Output")).isDir());
    EXPECT_TRUE(QFileInfo(folder.file("Input")).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder.file("Docu")));
    // The missing ReadMe is the one failure; start-up still completes.
    ASSERT_EQ(ui.errorMessages.size(), 1);
    // Only the beginning is compared, up to the blank line; the text that follows it is left open.
    EXPECT_TRUE(ui.errorMessages[0].startsWith("Unable to open file \"" + folder.path() +
                                               "/Docu/ReadMe.txt\".\n\n"));
    EXPECT_TRUE(form.GroupWF2->isHidden());
    EXPECT_EQ(form.window().windowTitle(), QString::fromUtf8(VERSION));
}

TEST(StartUp, OnlyMaterialsAndFoldersCountNotAsFiles) {
    TempStartFolder folder;
    makeWorkspace(folder, "", true);
    QDir().mkpath(folder.file("Output/1dpoi.exe")); // a folder of that name is no solver
    FakeUiServices ui;
    WindowAccess form(ui);
    EXPECT_EQ(ui.messages, QStringList({"Fatal Error: 1dpoi.exe not found"}));
    EXPECT_EQ(logLines(form), QStringList({"#Found: materials.txt"}));
}

TEST(StartUp, ExistingInputIsLeftUntouched) {
    TempStartFolder folder;
    makeWorkspace(folder);
    // The CR LF makes a rewrite with converted line ends show up as changed bytes.
    writeBytes(folder.file("Input/mine.txt"), "keep\r\nme");
    FakeUiServices ui;
    WindowAccess form(ui);
    EXPECT_EQ(readBytes(folder.file("Input/mine.txt")), "keep\r\nme");
    // The exact list also rules out that start-up put a file of its own into Input.
    EXPECT_EQ(QDir(folder.file("Input")).entryList(QDir::Files), QStringList({"mine.txt"}));
}

TEST(StartUp, StatusChoiceFollowsTheNonameStatusFile) {
    for (bool present : {false, true}) {
        // Each pass gets its own folder and window, so the status file of one pass cannot reach
        // the other.
        TempStartFolder folder;
        makeWorkspace(folder);
        if (present) {
            writeBytes(folder.file("Output/noname_status.txt"), "old report");
        }
        FakeUiServices ui;
        WindowAccess form(ui);
        // The bool becomes the first number of the row: 0 without the status file, 1 with it. The
        // last number stays 1 in both passes.
        expectStates(form, {{"RadioButtonShowStatus", present, -1, 1}});
        EXPECT_EQ(form.MemoStatus->toPlainText(), "Read me\nsecond line"); // ReadMe comes last
    }
}

TEST(StartUp, WindowPlacement) {
    // The left edge is (screen - 1100) / 2 in whole numbers, cut towards zero: 1920 gives 820 / 2
    // = 410, 1101 gives 1 / 2 = 0, and 999 gives -101 / 2 = -50, not -51. A screen narrower than
    // the window therefore puts its left edge off the screen.
    const struct {
        int screen, left;
    } cases[] = {{1920, 410}, {1100, 0}, {1000, -50}, {1101, 0}, {999, -50}};
    for (const auto &c : cases) {
        TempStartFolder folder;
        makeWorkspace(folder);
        FakeUiServices ui;
        ui.screen = c.screen;
        WindowAccess form(ui);
        EXPECT_EQ(form.window().pos(), QPoint(c.left, 5)) << c.screen;
        EXPECT_EQ(form.window().width(), 1100);
    }
}

TEST(StartUp, ControlStatesAfterStart) {
    TempStartFolder folder;
    makeWorkspace(folder);
    FakeUiServices ui;
    WindowAccess form(ui);
    // No noname_status.txt was written, so RadioButtonShowStatus has 0 as its first number, as in
    // the test of that file. Its last number is still 1, and the other two show choices have 0
    // there.
    expectStates(form, {
                           {"ButtonLoad", 1, 1},
                           {"ButtonSave", 1, 1},
                           {"ButtonRun", 1, 1},
                           {"ButtonDocu", 1, 1},
                           {"ButtonExit", 1, 1},
                           {"ButtonRun2", 0, 1},
                           {"ButtonExpand", 0, 1, -1, ">>"},
                           {"GroupWF2", -1, 0},
                           {"GroupBoxShow", 0, 1},
                           {"RadioButtonShowStatus", 0, 1, 1},
                           {"RadioButtonShowStatusSt", 0, 1, 0},
                           {"RadioButtonShowCharts", 0, 1, 0},
                           {"GroupBoxChart1", 0, 1},
                           {"GroupBoxChart2", 0, 1},
                           {"RadioButtonCh1Bands", 1, 1, 0},
                           {"RadioButtonCh2Carriers", 1, 1, 0},
                           {"RadioButtonCh1Wave", 1, 1, 0},
                           {"RadioButtonCh2Wave", 1, 1, 0},
                           {"RadioButtonCh1BandsSt", 1, 1, 0},
                           {"RadioButtonCh1WaveSt", 1, 1, 0},
                           {"RadioButtonCh2BandsSt", 1, 1, 0},
                           {"RadioButtonCh2WaveSt", 1, 1, 0},
                           {"CheckBoxWF2", 1, 1, 0},
                           {"MemoStatus", -1, 1},
                           {"Chart1", -1, 0},
                           {"ChartListbox1", -1, 0},
                           {"Chart2", -1, 0},
                           {"ChartListbox2", -1, 0},
                       });
    EXPECT_TRUE(form.MemoWFoverlap->toPlainText().isEmpty());
}
