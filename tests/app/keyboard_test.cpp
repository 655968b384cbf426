// The keyboard: each shortcut presses its button, so it does what the
// button does, with the button's guards and texts, and nothing while the
// button is disabled; every button and choice says what it does.
#include "fake_solver.h"
#include "test_support.h"
#include "window_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KeyboardTest : public WindowTest {
protected:
    void showWindow() {
        form->window().show();
        QApplication::setActiveWindow(&form->window());
        form->MemoScript->setFocus(Qt::OtherFocusReason);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &form->window(), k, m);
    }
    bool running() { return form->ButtonRun->text() == QStringLiteral("Stop"); }
};

} // namespace

TEST_F(KeyboardTest, ShortcutsPressTheirButtons) {
    start(plainSolver());
    showWindow();
    form->MemoScript->setPlainText("layer GaAs 10");
    writeBytes(folder.file("Input/a.txt"), "layer AlAs 5");

    ui.openAnswers = {folder.file("Input/a.txt")};
    key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(ui.openRequests.size(), 1u);
    EXPECT_EQ(form->MemoScript->toPlainText(), "layer AlAs 5");
    EXPECT_EQ(logLines(*form).last(), "#Scrip Load: " + folder.file("Input/a.txt"));

    ui.saveAnswers = {folder.file("Input/b.txt")};
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].fileName, "a");
    EXPECT_EQ(readBytes(folder.file("Input/b.txt")), "layer AlAs 5");

    for (const auto k : {Qt::Key_F5, Qt::Key_R}) {
        const auto before = logLines(*form).size();
        key(k, k == Qt::Key_R ? Qt::ControlModifier : Qt::NoModifier);
        support::waitUntil([this] { return !running(); });
        EXPECT_EQ(newLogLines(before).value(0), "#Run Skrip: b") << k;
    }

    key(Qt::Key_F1);
    EXPECT_EQ(ui.openedDocuments.size(), 1);

    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->window().isVisible());
}

TEST_F(KeyboardTest, WhileARunGoesOnlyEscActsAndStopsIt) {
    start("echo started\nexec sleep 30\n");
    showWindow();
    form->MemoScript->setPlainText("layer GaAs 10");
    key(Qt::Key_Escape); // no run: Esc does nothing
    EXPECT_FALSE(running());
    key(Qt::Key_F5);
    ASSERT_TRUE(running());
    showWindow(); // the status area took the focus's place
    // Disabled buttons take no shortcut; F5 and Ctrl+R do not stop.
    key(Qt::Key_O, Qt::ControlModifier);
    key(Qt::Key_S, Qt::ControlModifier);
    key(Qt::Key_F1);
    key(Qt::Key_F5);
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(ui.openRequests.empty());
    EXPECT_TRUE(ui.saveRequests.empty());
    EXPECT_TRUE(ui.openedDocuments.isEmpty() && ui.detachedStarts.empty());
    EXPECT_TRUE(running());
    const auto before = logLines(*form).size();
    key(Qt::Key_Escape);
    EXPECT_TRUE(support::waitUntil([this] { return !running(); }, 10000));
    EXPECT_EQ(newLogLines(before), QStringList({"#Run stopped"}));
}

TEST_F(KeyboardTest, EveryButtonAndChoiceHasATooltipNamingItsShortcut) {
    start("exit 0\n");
    for (QAbstractButton *b : form->window().findChildren<QAbstractButton *>()) {
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    }
    const struct {
        QWidget *control;
        QStringList keys;
    } named[] = {
        {form->ButtonLoad, {"Ctrl+O"}},
        {form->ButtonSave, {"Ctrl+S"}},
        {form->ButtonRun, {"F5", "Ctrl+R", "Esc"}},
        {form->ButtonExit, {"Ctrl+Q"}},
        {form->ButtonDocu, {"F1"}},
        {form->MemoScript, {"Ctrl+F", "F3"}},
    };
    for (const auto &n : named) {
        for (const QString &k : n.keys) {
            EXPECT_TRUE(n.control->toolTip().contains(k))
                << n.control->objectName().toStdString() << " " << k.toStdString();
        }
    }
}
