#include "charts/chart_contents.h"
#include "test_support.h"
#include "window_access.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct Placed {
    const char *name;
    const char *caption; // "" for controls without one
    const char *accessibleName;
    int left, top, width, height; // relative to the window, or to the group box's client area
    const char *group;            // "" when placed on the window
};

// Group boxes have a 2 px frame and a 23 px title above their client area.
constexpr int ClientLeft = 2, ClientTop = 23;

const Placed layout[] = {
    {"MemoScript", "", "Script", 96, 16, 304, 488, ""},
    {"ButtonLoad", "Load Script", "Load Script", 8, 16, 75, 25, ""},
    {"ButtonSave", "Save Script", "Save Script", 8, 48, 75, 25, ""},
    {"ButtonRun", "Run Script", "Run Script", 8, 80, 75, 25, ""},
    {"ButtonExit", "Exit", "Exit", 8, 640, 75, 25, ""},
    {"MemoStatus", "", "Status report", 408, 16, 688, 649, ""},
    {"Chart2", "", "Chart 2", 408, 345, 568, 320, ""},
    {"Chart1", "", "Chart 1", 408, 16, 568, 320, ""},
    {"MemoLog", "", "Log", 95, 513, 303, 152, ""},
    {"ChartListbox1", "", "Chart 1 curves", 976, 24, 120, 288, ""},
    {"ChartListbox2", "", "Chart 2 curves", 976, 352, 120, 288, ""},
    {"GroupBoxShow", "Show", "Show", 8, 112, 80, 88, ""},
    {"GroupBoxChart1", "Chart 1", "Chart 1", 8, 208, 80, 152, ""},
    {"GroupBoxChart2", "Chart 2", "Chart 2", 8, 368, 81, 152, ""},
    {"ButtonDocu", "Docu", "Docu", 8, 608, 75, 25, ""},
    {"ButtonRun2", "Run2", "Run2", 8, 520, 75, 25, ""},
    {"ButtonExpand", ">>", ">>", 8, 552, 75, 25, ""},
    {"GroupWF2", "Post-processing", "Post-processing", 272, 16, 281, 649, ""},
    {"RadioButtonShowStatus", "Status", "Status", 3, 3, 64, 24, "GroupBoxShow"},
    {"RadioButtonShowStatusSt", "Status.st", "Status.st", 3, 23, 78, 24, "GroupBoxShow"},
    {"RadioButtonShowCharts", "Charts", "Charts", 3, 43, 65, 24, "GroupBoxShow"},
    {"RadioButtonCh1Bands", "Bands", "Bands", 3, 3, 64, 24, "GroupBoxChart1"},
    {"RadioButtonCh1BandsSt", "Bands.st", "Bands.st", 3, 23, 78, 24, "GroupBoxChart1"},
    {"RadioButtonCh1Carriers", "Carriers", "Carriers", 3, 43, 74, 24, "GroupBoxChart1"},
    {"RadioButtonCh1Field", "Field", "Field", 3, 63, 56, 24, "GroupBoxChart1"},
    {"RadioButtonCh1Wave", "WaveF", "WaveF", 3, 83, 68, 24, "GroupBoxChart1"},
    {"RadioButtonCh1WaveSt", "WaveF.st", "WaveF.st", 2, 103, 82, 24, "GroupBoxChart1"},
    {"RadioButtonCh2Bands", "Bands", "Bands", 3, 3, 64, 24, "GroupBoxChart2"},
    {"RadioButtonCh2BandsSt", "Bands.st", "Bands.st", 3, 23, 78, 24, "GroupBoxChart2"},
    {"RadioButtonCh2Carriers", "Carriers", "Carriers", 3, 43, 74, 24, "GroupBoxChart2"},
    {"RadioButtonCh2Field", "Field", "Field", 3, 63, 56, 24, "GroupBoxChart2"},
    {"RadioButtonCh2Wave", "WaveF", "WaveF", 3, 83, 68, 24, "GroupBoxChart2"},
    {"RadioButtonCh2WaveSt", "Wave.st", "Wave.st", 2, 103, 75, 24, "GroupBoxChart2"},
    {"CheckBoxWF2", "plot WF^2", "plot WF^2", 8, 8, 94, 24, "GroupWF2"},
    {"MemoWFoverlap", "", "Overlap report", 40, 40, 230, 163, "GroupWF2"},
    {"ButtonWFoverlap2", "O2", "O2", 8, 40, 32, 163, "GroupWF2"},
};

QString captionOf(QWidget *w) {
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        return b->text();
    }
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
        return g->title();
    }
    return {};
}

// The layout's tab order: the window's controls by their tab index, each
// group's children by theirs.
const QStringList &tabOrderExpected() {
    static const QStringList order = {"MemoScript",
                                      "ButtonLoad",
                                      "ButtonSave",
                                      "ButtonRun",
                                      "ButtonExit",
                                      "MemoStatus",
                                      "MemoLog",
                                      "ChartListbox1",
                                      "ChartListbox2",
                                      "RadioButtonShowStatusSt",
                                      "RadioButtonShowStatus",
                                      "RadioButtonShowCharts",
                                      "RadioButtonCh1Bands",
                                      "RadioButtonCh1Carriers",
                                      "RadioButtonCh1Wave",
                                      "RadioButtonCh1WaveSt",
                                      "RadioButtonCh1Field",
                                      "RadioButtonCh1BandsSt",
                                      "RadioButtonCh2Bands",
                                      "RadioButtonCh2Carriers",
                                      "RadioButtonCh2Wave",
                                      "RadioButtonCh2WaveSt",
                                      "RadioButtonCh2Field",
                                      "RadioButtonCh2BandsSt",
                                      "ButtonDocu",
                                      "ButtonRun2",
                                      "ButtonExpand",
                                      "CheckBoxWF2",
                                      "MemoWFoverlap",
                                      "ButtonWFoverlap2"};
    return order;
}

class LayoutTest : public ::testing::Test {
protected:
    TempStartFolder folder;
    FakeUiServices ui;
    std::unique_ptr<WindowAccess> form;
    void SetUp() override {
        makeWorkspace(folder);
        form = std::make_unique<WindowAccess>(ui);
    }
};

} // namespace

TEST_F(LayoutTest, EveryControlWithGeometryCaptionAndAccessibleName) {
    for (const Placed &p : layout) {
        SCOPED_TRACE(p.name);
        auto *w = form->window().findChild<QWidget *>(p.name);
        ASSERT_NE(w, nullptr);
        const bool inGroup = *p.group != '\0';
        EXPECT_EQ(w->parentWidget()->objectName(), inGroup ? QString(p.group) : "Form1");
        const QRect expected =
            inGroup ? QRect(ClientLeft + p.left, ClientTop + p.top, p.width, p.height)
                    : QRect(p.left, p.top, p.width, p.height);
        if (std::string(p.name) != "GroupWF2") { // moved over the script area when shown
            EXPECT_EQ(w->geometry(), expected);
        }
        EXPECT_EQ(captionOf(w), QString::fromUtf8(p.caption));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(p.accessibleName));
    }
    EXPECT_EQ(form->window().size(), QSize(1100, 677));
}

TEST_F(LayoutTest, CreationOrderIsStackingOrder) {
    QStringList windowChildren;
    for (QObject *o : form->window().children()) {
        if (o->isWidgetType()) {
            windowChildren << o->objectName();
        }
    }
    QStringList expected;
    for (const Placed &p : layout) {
        if (*p.group == '\0') {
            expected << p.name;
        }
    }
    EXPECT_EQ(windowChildren, expected);
}

TEST_F(LayoutTest, TabOrderFollowsTheLayout) {
    const QStringList &expected = tabOrderExpected();
    // Walk the focus chain from the script area, naming each named control
    // (or the named control a focus proxy belongs to) once.
    QStringList seen;
    QWidget *w = form->MemoScript;
    for (int guard = 0; guard < 500 && seen.size() < expected.size(); ++guard) {
        QWidget *named = w;
        while (named &&
               (named->objectName().isEmpty() || !expected.contains(named->objectName()))) {
            named = named->parentWidget();
        }
        if (named && (seen.isEmpty() || seen.last() != named->objectName()) &&
            !seen.contains(named->objectName()) && (w->focusPolicy() & Qt::TabFocus)) {
            seen << named->objectName();
        }
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(LayoutTest, PanelOpensOverScriptAndLogAndCloses) {
    form->ButtonExpand->setEnabled(true);
    form->ButtonExpand->click();
    EXPECT_FALSE(form->GroupWF2->isHidden());
    EXPECT_EQ(form->GroupWF2->geometry(), QRect(95, 15, 306, 650));
    EXPECT_EQ(form->MemoWFoverlap->width(), 256);
    EXPECT_EQ(form->ButtonExpand->text(), "<<");
    form->ButtonExpand->click();
    EXPECT_TRUE(form->GroupWF2->isHidden());
    EXPECT_EQ(form->ButtonExpand->text(), ">>");
    EXPECT_FALSE(form->MemoScript->isHidden());
}

// Tab and Shift+Tab leave every text area for the neighbours in the tab
// order, as from a button, and type nothing. Disabled and hidden controls
// are passed over: at start the charts, the Show and chart groups, Run2
// and >> are out of reach, so Docu follows the log area.
TEST_F(LayoutTest, TabLeavesEveryTextArea) {
    QWidget &window = form->window();
    window.show();
    QApplication::setActiveWindow(&window);
    form->ButtonExpand->setEnabled(true);
    form->ButtonExpand->click(); // the post-processing panel with its report
    const struct {
        QWidget *area, *next, *previous;
    } cases[] = {
        {form->MemoScript, form->ButtonLoad, form->ButtonWFoverlap2},
        {form->MemoStatus, form->MemoLog, form->ButtonExit},
        {form->MemoLog, form->ButtonDocu, form->MemoStatus},
        {form->MemoWFoverlap, form->ButtonWFoverlap2, form->CheckBoxWF2},
    };
    const auto press = [](QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.area->objectName().toStdString());
        auto *text = qobject_cast<QPlainTextEdit *>(c.area);
        ASSERT_NE(text, nullptr);
        text->setPlainText(QStringLiteral("x"));
        c.area->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.area);
        press(c.area, Qt::Key_Tab, Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.next);
        c.area->setFocus(Qt::OtherFocusReason);
        press(c.area, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.previous);
        EXPECT_EQ(text->toPlainText(), QStringLiteral("x"));
    }
}

// The content table that the panels and the chart loads read says what the
// layout says: each content's button on both charts, its caption, its place
// and its tab position within the group.
TEST_F(LayoutTest, ChartContentTableAgreesWithTheLayout) {
    const auto row = [](const QString &name) -> const Placed * {
        for (const Placed &p : layout) {
            if (name == p.name) {
                return &p;
            }
        }
        return nullptr;
    };
    for (int chart = 1; chart <= 2; ++chart) {
        const QString group = QString("GroupBoxChart%1").arg(chart);
        int placed = 0;
        for (const Placed &p : layout) {
            placed += group == p.group ? 1 : 0;
        }
        EXPECT_EQ(placed, static_cast<int>(ChartContentCount));
        QStringList tabOrder(static_cast<int>(ChartContentCount));
        for (const ChartContentInfo &c : ChartContents) {
            const QString name = QString("RadioButtonCh%1%2").arg(chart).arg(c.nameSuffix);
            SCOPED_TRACE(name.toStdString());
            const Placed *p = row(name);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(group, p->group);
            const auto side = static_cast<std::size_t>(chart - 1);
            EXPECT_STREQ(c.caption[side], p->caption);
            EXPECT_EQ(QRect(c.left, c.top, c.width[side], 24),
                      QRect(p->left, p->top, p->width, p->height));
            tabOrder[c.tabIndex] = name;
        }
        // Within the window's tab order the group's buttons follow each other.
        const QStringList &all = tabOrderExpected();
        const auto first = all.indexOf(tabOrder[0]);
        ASSERT_GE(first, 0);
        EXPECT_EQ(all.mid(first, tabOrder.size()), tabOrder);
    }
}
