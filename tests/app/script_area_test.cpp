// The script area's help with scripts: the line a failed run names is
// marked and the cursor put there, words are highlighted, find and find
// again, Alt+letter types nothing; the area keeps its place, wrapping and
// undo.
#include "fake_solver.h"
#include "test_support.h"
#include "window_state.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

class ScriptAreaTest : public WindowTest {
protected:
    void showWindow() {
        form->window().show();
        QApplication::setActiveWindow(&form->window());
        form->MemoScript->setFocus(Qt::OtherFocusReason);
    }
    /// The highlighting of the character at pos of line (from 0).
    QTextCharFormat formatAt(int line, int pos) {
        const QTextBlock block = form->MemoScript->document()->findBlockByNumber(line);
        for (const QTextLayout::FormatRange &r : block.layout()->formats()) {
            if (pos >= r.start && pos < r.start + r.length) {
                return r.format;
            }
        }
        return {};
    }
};

// A script of 20 lines, some long enough to wrap in the area.
QString twentyLines() {
    QStringList lines;
    for (int i = 1; i <= 20; ++i) {
        lines << (i % 4 == 0 ? QString("layer GaAs 10 Nd 1e17 # a long comment that wraps round "
                                       "in the script area %1")
                                   .arg(i)
                             : QString("layer GaAs %1").arg(i));
    }
    return lines.join('\n');
}

} // namespace

TEST_F(ScriptAreaTest, AFailedRunMarksTheLineItNamesAndPutsTheCursorThere) {
    const struct {
        const char *what;
        const char *report;
        int marked;               ///< 0: nothing marked
        const char *extraLogLine; ///< after the run's own line; "" for none
    } cases[] = {
        {"a script line", "Error: line 15: unknown material \"GaAz\" (known names: GaAs)", 15, ""},
        {"materials.txt", "Error: materials.txt line 3: unknown parameter \"Eg\"", 0,
         "materials.txt, line 3, not in the script"},
        {"a line beyond the script", "Error: line 99: the script defines no layer", 0, ""},
        {"no line", "Error: cannot read \"materials.txt\"", 0, ""},
    };
    start("cat report.txt > \"$1_status.txt\"\nexit 1\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder.file("Output/report.txt"), c.report);
        form->MemoScript->setPlainText(twentyLines());
        form->MemoScript->markErrorLine(2); // an earlier run's mark goes
        const auto before = logLines(*form).size();
        clickAndWait(form->ButtonRun);
        const QStringList added = newLogLines(before);
        ASSERT_GE(added.size(), 1);
        EXPECT_EQ(added[0], "#1dpoi.exe ended with exit code 1");
        if (*c.extraLogLine) {
            ASSERT_EQ(added.size(), 2);
            EXPECT_TRUE(added[1].endsWith(c.extraLogLine)) << added[1].toStdString();
        } else {
            EXPECT_EQ(added.size(), 1);
        }
        EXPECT_EQ(form->MemoScript->markedLine(), c.marked);
        EXPECT_EQ(form->MemoScript->extraSelections().size(), c.marked ? 1 : 0);
        if (c.marked) {
            EXPECT_EQ(form->MemoScript->textCursor().blockNumber(), c.marked - 1);
            EXPECT_EQ(form->MemoScript->extraSelections()[0].cursor.blockNumber(), c.marked - 1);
        }
        // The run changed nothing of the text, so undo still has the text before.
        EXPECT_EQ(form->MemoScript->toPlainText(), twentyLines());
    }
    // A successful run leaves no mark behind.
    writeShellScript(folder.file("Output/1dpoi.exe"), plainSolver());
    form->MemoScript->markErrorLine(4);
    clickAndWait(form->ButtonRun);
    EXPECT_EQ(form->MemoScript->markedLine(), 0);
    EXPECT_TRUE(form->MemoScript->extraSelections().isEmpty());
}

TEST_F(ScriptAreaTest, HighlightsWordsMaterialsOfTheFileNumbersAndComments) {
    makeWorkspace(folder);
    writeBytes(folder.file("Output/materials.txt"),
               "# comment\nmaterial GaAs Eg0 1.5\nalloy AlGaAs AlAs GaAs\n");
    form = std::make_unique<WindowAccess>(ui);
    form->MemoScript->setPlainText("LAYER AlGaAs 10 x 0.3 # barrier\nlayer InP 1e2\nbias -0.5\n"
                                   "layer {w} 3");
    const QTextCharFormat statement = formatAt(0, 0), material = formatAt(0, 7),
                          number = formatAt(0, 13), option = formatAt(0, 16),
                          comment = formatAt(0, 24);
    EXPECT_EQ(statement.fontWeight(), QFont::Bold); // case-insensitive, as the solver reads it
    EXPECT_TRUE(comment.fontItalic());
    const QList<QBrush> colours = {statement.foreground(), material.foreground(),
                                   number.foreground(), option.foreground(), comment.foreground()};
    for (int i = 0; i < colours.size(); ++i) {
        EXPECT_NE(colours[i].style(), Qt::NoBrush) << i;
        for (int j = i + 1; j < colours.size(); ++j) {
            EXPECT_NE(colours[i], colours[j]) << i << " " << j;
        }
    }
    EXPECT_EQ(formatAt(1, 11).foreground(), number.foreground()); // 1e2
    EXPECT_EQ(formatAt(2, 5).foreground(), number.foreground());  // -0.5
    // InP is not in this materials.txt; a word inside the comment is no word.
    EXPECT_EQ(formatAt(1, 7).foreground().style(), Qt::NoBrush);
    EXPECT_EQ(formatAt(0, 26), comment);
    EXPECT_NE(formatAt(3, 7).foreground().style(), Qt::NoBrush); // {w}, a sweep's value

    // Fixed pitch, line numbers inside the area's own frame, wrapping kept.
    EXPECT_TRUE(QFontInfo(form->MemoScript->font()).fixedPitch());
    EXPECT_TRUE(QFontInfo(form->MemoStatus->font()).fixedPitch()); // the report's tables too
    EXPECT_GT(form->MemoScript->gutterWidth(), 0);
    EXPECT_EQ(form->MemoScript->viewport()->x(),
              form->MemoScript->gutterWidth() + form->MemoScript->frameWidth());
    EXPECT_EQ(form->MemoScript->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // A hundred lines widen the gutter, and its numbers get the room.
    const int twoDigits = form->MemoScript->gutterWidth();
    form->MemoScript->setPlainText(QString("layer GaAs 1\n").repeated(120));
    EXPECT_GT(form->MemoScript->gutterWidth(), twoDigits);
    auto *gutter = form->MemoScript->findChild<QWidget *>("ScriptLineNumbers");
    ASSERT_NE(gutter, nullptr);
    EXPECT_EQ(gutter->width(), form->MemoScript->gutterWidth());
    EXPECT_EQ(form->MemoScript->geometry(), QRect(96, 16, 304, 488));
}

TEST_F(ScriptAreaTest, CtrlFFindsF3FindsAgainAndAltLetterTypesNothing) {
    start("exit 0\n");
    showWindow();
    form->MemoScript->setPlainText("layer GaAs 10\nlayer AlAs 5\nlayer GaAs 20");
    ui.textAnswers = {QString("gaas")};
    QTest::keyClick(form->MemoScript, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(ui.textRequests.size(), 1);
    EXPECT_EQ(form->MemoScript->textCursor().selectedText(), "GaAs");
    EXPECT_EQ(form->MemoScript->textCursor().blockNumber(), 0);
    QTest::keyClick(form->MemoScript, Qt::Key_F3);
    EXPECT_EQ(form->MemoScript->textCursor().blockNumber(), 2);
    QTest::keyClick(form->MemoScript, Qt::Key_F3); // round to the top
    EXPECT_EQ(form->MemoScript->textCursor().blockNumber(), 0);
    EXPECT_EQ(ui.textRequests.size(), 1); // F3 asked nothing
    ui.textAnswers = {QString("InSb")};
    QTest::keyClick(form->MemoScript, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(ui.messages.last(), "\"InSb\" is not in the script.");
    ui.textAnswers = {std::nullopt}; // cancelled: nothing found, nothing said
    const auto said = ui.messages.size();
    QTest::keyClick(form->MemoScript, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(ui.messages.size(), said);

    const QString before = form->MemoScript->toPlainText();
    QTest::keyClick(form->MemoScript, Qt::Key_L, Qt::AltModifier, 0);
    QTest::keyClick(form->MemoScript, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->MemoScript->toPlainText(), before);
    // Plain typing and undo are the editor's own.
    form->MemoScript->moveCursor(QTextCursor::End);
    QTest::keyClicks(form->MemoScript, " x");
    EXPECT_EQ(form->MemoScript->toPlainText(), before + " x");
    form->MemoScript->undo();
    EXPECT_EQ(form->MemoScript->toPlainText(), before);
}
