#include "platform/change_dispatcher.h"
#include "platform/orvalis_error.h"
#include "test_support.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Three radio buttons in one parent and a check box, each recording its
// change calls together with the states of all buttons at call time.
struct Group {
    FakeUiServices ui;
    QWidget window;
    QWidget box{&window};
    QRadioButton a{"A", &box}, b{"B", &box}, c{"C", &box};
    QCheckBox check{"check", &window};
    ChangeDispatcher dispatcher{ui, &window};
    QStringList calls;

    QString states() const {
        return QString("%1%2%3").arg(a.isChecked()).arg(b.isChecked()).arg(c.isChecked());
    }
    Group() {
        dispatcher.bind(&a, [this] { calls << "A:" + states(); });
        dispatcher.bind(&b, [this] { calls << "B:" + states(); });
        dispatcher.bind(&c, {}); // bound without an operation
        dispatcher.bind(&check, [this] { calls << QString("check:%1").arg(check.isChecked()); });
    }
};

} // namespace

TEST(SetCheckedNotify, LoserBeforeGainerWithBothStatesFinal) {
    Group g;
    g.dispatcher.setCheckedNotify(&g.a, true);
    EXPECT_EQ(g.calls, QStringList({"A:100"}));
    g.calls.clear();
    g.dispatcher.setCheckedNotify(&g.b, true);
    EXPECT_EQ(g.calls, QStringList({"A:010", "B:010"}));
}

TEST(SetCheckedNotify, NoCallWhenTheStateDoesNotChange) {
    Group g;
    g.dispatcher.setCheckedNotify(&g.check, false);
    g.dispatcher.setCheckedNotify(&g.a, true);
    g.calls.clear();
    g.dispatcher.setCheckedNotify(&g.a, true);
    EXPECT_TRUE(g.calls.isEmpty());
}

TEST(SetCheckedNotify, MoveToAButtonWithoutOperationNotifiesOnlyTheLoser) {
    Group g;
    g.dispatcher.setCheckedNotify(&g.a, true);
    g.calls.clear();
    g.dispatcher.setCheckedNotify(&g.c, true);
    EXPECT_EQ(g.calls, QStringList({"A:001"}));
}

TEST(SetCheckedNotify, CheckBoxBothWaysAndUncheckingARadioButton) {
    Group g;
    g.dispatcher.setCheckedNotify(&g.check, true);
    g.dispatcher.setCheckedNotify(&g.check, false);
    EXPECT_EQ(g.calls, QStringList({"check:1", "check:0"}));
    g.dispatcher.setCheckedNotify(&g.b, true);
    g.calls.clear();
    g.dispatcher.setCheckedNotify(&g.b, false);
    EXPECT_FALSE(g.b.isChecked());
    EXPECT_EQ(g.calls, QStringList({"B:000"}));
}

TEST(SetCheckedNotify, UserClickIsDispatchedInTheSameOrder) {
    Group g;
    g.dispatcher.setCheckedNotify(&g.a, true);
    g.calls.clear();
    g.b.click();
    EXPECT_EQ(g.calls, QStringList({"A:010", "B:010"}));
    g.calls.clear();
    g.b.click(); // already checked: no change, no call
    EXPECT_TRUE(g.calls.isEmpty());
    g.check.click();
    EXPECT_EQ(g.calls, QStringList({"check:1"}));
}

TEST(SetCheckedNotify, NestedFailureEndsTheOuterOperationAndReachesTheGuardOnce) {
    Group g;
    int afterNested = 0;
    // The check box's operation sets a radio button whose operation fails.
    ChangeDispatcher &d = g.dispatcher;
    QRadioButton failing{"F", &g.window};
    d.bind(&failing, [] { throw openError("/x/missing.txt"); });
    QCheckBox outer{"outer", &g.window};
    d.bind(&outer, [&] {
        d.setCheckedNotify(&failing, true);
        ++afterNested;
    });
    outer.click(); // user input: runs inside the guard
    EXPECT_EQ(afterNested, 0);
    EXPECT_EQ(g.ui.errorMessages.size(), 1);
    EXPECT_TRUE(failing.isChecked()); // what happened before the failure stays
    // The widgets still notify afterwards.
    g.calls.clear();
    g.check.click();
    EXPECT_EQ(g.calls, QStringList({"check:1"}));
}
