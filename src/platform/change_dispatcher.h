#pragma once
// One dispatcher for the change operations of radio buttons and check boxes.
//
// The window relies on an exact order: an operation runs only when the state
// really changes, the button losing the check is notified before the one
// gaining it, and both states are final before the first call. Code sets
// states only through setCheckedNotify(), which changes the states with
// signals blocked and then calls the operations itself, so a failure unwinds
// through our frames only. User input arrives as Qt's toggled() signal (mouse,
// space bar, arrow keys in a group, the accessible Toggle action), is
// compared with the last known states of the group, and is dispatched in the
// same order inside the error guard.

#include <QHash>
#include <functional>

class QAbstractButton;
class QWidget;
class UiServices;

class ChangeDispatcher {
public:
    ChangeDispatcher(UiServices &services, QWidget *window);

    /// Registers a radio button or check box with its change operation
    /// (which may be empty: the button still takes part in its group).
    void bind(QAbstractButton *button, std::function<void()> changeOperation);

    /// Sets the checked state from code and runs the change operations of
    /// every button whose state changed, loser first. Failures propagate.
    void setCheckedNotify(QAbstractButton *button, bool checked);

private:
    struct Binding {
        std::function<void()> operation;
        bool lastKnown = false;
    };
    QList<QAbstractButton *> groupOf(QAbstractButton *button) const;
    void dispatchChanges(const QList<QAbstractButton *> &group);
    void userChanged(QAbstractButton *button);

    UiServices &services_;
    QWidget *window_;
    QHash<QAbstractButton *, Binding> bindings_;
};
