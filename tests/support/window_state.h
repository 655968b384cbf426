#pragma once
// Checks a table of expected control states against the window.

#include "test_support.h"
#include "window_access.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

/// -1: not checked by this row.
struct ControlState {
    const char *name;
    int enabled = -1; ///< the control's own state, whatever its group box says
    int visible = -1; ///< not explicitly hidden
    int checked = -1;
    const char *caption = nullptr; ///< button caption
};

inline void expectState(WindowAccess &form, const ControlState &row) {
    SCOPED_TRACE(row.name);
    auto *w = form.window().findChild<QWidget *>(row.name);
    ASSERT_NE(w, nullptr);
    if (row.enabled >= 0) {
        EXPECT_EQ(w->isEnabledTo(w->parentWidget()), row.enabled == 1);
    }
    if (row.visible >= 0) {
        EXPECT_EQ(!w->isHidden(), row.visible == 1);
    }
    auto *b = qobject_cast<QAbstractButton *>(w);
    if (row.checked >= 0) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isChecked(), row.checked == 1);
    }
    if (row.caption) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(row.caption));
    }
}

inline void expectStates(WindowAccess &form, std::initializer_list<ControlState> rows) {
    for (const ControlState &row : rows) {
        expectState(form, row);
    }
}

inline QStringList logLines(WindowAccess &form) {
    const QString text = form.MemoLog->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

/// A window started in a fresh start folder whose Output holds a fake
/// solver with the given shell body.
class WindowTest : public ::testing::Test {
protected:
    TempStartFolder folder;
    FakeUiServices ui;
    std::unique_ptr<WindowAccess> form;
    void start(const std::string &solver) {
        makeWorkspace(folder, solver);
        form = std::make_unique<WindowAccess>(ui);
    }
    /// The log lines after the first `before` ones.
    QStringList newLogLines(qsizetype before) { return logLines(*form).mid(before); }
    /// The bytes of a file in the solver folder.
    std::string output(const char *name) {
        return readBytes(folder.file(QString("Output/") + name));
    }
    /// Clicks a button and, when that started a run, lets the event loop
    /// run until the run has ended (the run button reads "Run Script"
    /// again). Fails the test after timeoutMs.
    void clickAndWait(QPushButton *button, int timeoutMs = 30000) {
        button->click();
        waitForRunEnd(timeoutMs);
    }
    void waitForRunEnd(int timeoutMs = 30000) {
        if (!support::waitUntil(
                [this] { return form->ButtonRun->text() == QStringLiteral("Run Script"); },
                timeoutMs)) {
            ADD_FAILURE() << "the run did not end within " << timeoutMs << " ms";
        }
    }
};
