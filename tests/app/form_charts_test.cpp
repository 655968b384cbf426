// The window's chart operations as a user reaches them: "plot WF^2" and Run2
// keep the shown series by position, and a failed reload stops the rest.
#include "charts/chart_side.h"
#include "charts/result_chart.h"
#include "fake_solver.h"
#include "platform/ui_services.h"
#include "test_support.h"
#include "window_state.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

std::set<int> checkedEntries(const SeriesListBox *list) {
    std::set<int> on;
    for (int i = 0; i < list->count(); ++i) {
        if (list->isChecked(i)) {
            on.insert(i);
        }
    }
    return on;
}

void setEntries(SeriesListBox *list, const std::set<int> &on) {
    for (int i = 0; i < list->count(); ++i) {
        list->setChecked(i, on.count(i) == 1);
    }
}

/// A run of the fake solver, then chart 1 on "WaveF" and chart 2 on
/// "Carriers" with a chosen selection: entries 0, 2 and 1, 3.
struct FormChartsTest : WindowTest {
    void SetUp() override {
        start(fullSolver());
        clickAndWait(form->ButtonRun);
        ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
        form->RadioButtonCh1Wave->click();
        ASSERT_EQ(form->ChartListbox1->count(), 7);
        ASSERT_EQ(form->ChartListbox2->count(), 7);
        setEntries(form->ChartListbox1, {0, 2});
        setEntries(form->ChartListbox2, {1, 3});
    }

    std::string outFile(const char *suffix) const {
        return (form->PoissonPath + form->ScriptName + suffix).toStdString();
    }
};

} // namespace

TEST_F(FormChartsTest, PlotSquaredKeepsSelectionAndSquaresWaveChartsOnly) {
    for (bool squared : {true, false}) {
        SCOPED_TRACE(squared);
        form->CheckBoxWF2->click();
        ASSERT_EQ(form->CheckBoxWF2->isChecked(), squared);
        EXPECT_EQ(checkedEntries(form->ChartListbox1), (std::set<int>{0, 2}));
        EXPECT_EQ(checkedEntries(form->ChartListbox2), (std::set<int>{1, 3}));
        EXPECT_FALSE(form->Chart1Series[1]->isShown());
        // Column 3 holds 3: squared on the wave chart only.
        EXPECT_EQ(form->Chart1Series[2]->y(0), squared ? 9 : 3);
        EXPECT_EQ(form->Chart2Series[2]->y(0), 3);
    }
    EXPECT_TRUE(ui.errorMessages.isEmpty());
}

TEST_F(FormChartsTest, Run2KeepsSelectionByPositionWhenTablesChangeWidth) {
    // The next run writes a wider wave table and a narrower result table.
    // Their rows keep 8 numbers (the wider table's last column stays empty,
    // the narrower table's rows are dropped): only the widths matter here.
    writeShellScript(
        folder.file("Output/1dpoi.exe"),
        RecordStart + writeStatus("_status.txt", "again") + writeStatus("_st_status.txt", "again") +
            writeTable("_Out.txt", "x\tEc\tEv\tF\tEf\tn\tp") + writeTable("_st_Out.txt") +
            writeTable("_Wave.txt", "x\tel1\tel2\thh1\tlh1\tx5\tx6\tx7\tx8") +
            writeTable("_st_Wave.txt"));
    clickAndWait(form->ButtonRun2);
    ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    ASSERT_EQ(form->ChartListbox1->count(), 8);
    ASSERT_EQ(form->ChartListbox2->count(), 6);
    EXPECT_EQ(checkedEntries(form->ChartListbox1), (std::set<int>{0, 2})); // the new entry 7 hidden
    EXPECT_FALSE(form->Chart1Series[7]->isShown());
    EXPECT_EQ(checkedEntries(form->ChartListbox2), (std::set<int>{1, 3}));
}

TEST_F(FormChartsTest, FailedReloadStopsBeforeChartTwoAndTheRestore) {
    // Chart 1 shows the wave table; without it the first reload fails.
    QFile::remove(QString::fromStdString(outFile("_Wave.txt")));
    form->CheckBoxWF2->click();
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith(
        QString::fromStdString("Unable to open file \"" + outFile("_Wave.txt") + "\".")));
    EXPECT_EQ(form->Chart1->seriesCount(), 0);
    EXPECT_EQ(form->ChartListbox1->count(), 0);
    EXPECT_TRUE(form->Chart1Series.empty());
    // Chart 2 was neither reloaded (all checked) nor restored.
    EXPECT_EQ(checkedEntries(form->ChartListbox2), (std::set<int>{1, 3}));
    // What the save remembered stays for the next save to overwrite.
    EXPECT_TRUE(form->ChartListBoxSelected1[0]);
    EXPECT_TRUE(form->ChartListBoxSelected1[2]);
    EXPECT_FALSE(form->ChartListBoxSelected1[1]);
}

TEST_F(FormChartsTest, ContentChangeReloadsWithDefaults) {
    form->RadioButtonCh2Field->click();
    EXPECT_EQ(checkedEntries(form->ChartListbox2), std::set<int>{2});
    form->RadioButtonCh2Bands->click();
    EXPECT_EQ(checkedEntries(form->ChartListbox2), (std::set<int>{0, 1, 3}));
    EXPECT_EQ(checkedEntries(form->ChartListbox1),
              (std::set<int>{0, 2})); // the other chart untouched
}

TEST_F(FormChartsTest, AxisTitlesAndTheLogChoiceFollowTheContent) {
    // The fake solver's labels carry no units.
    EXPECT_EQ(form->Chart2->xAxisTitle(), "x");
    EXPECT_EQ(form->Chart2->yAxisTitle(), "Density");
    EXPECT_EQ(form->Chart1->yAxisTitle(), "Wave function");
    form->CheckBoxWF2->click();
    EXPECT_EQ(form->Chart1->yAxisTitle(), "Wave function squared");

    form->Chart2->action(ResultChart::Action::LogY)->trigger();
    form->RadioButtonCh2Field->click();
    EXPECT_EQ(form->Chart2->yAxisTitle(), "Electric field");
    EXPECT_FALSE(form->Chart2->isLogY());
    form->RadioButtonCh2Carriers->click();
    EXPECT_TRUE(form->Chart2->isLogY());
    EXPECT_FALSE(form->Chart1->isLogY()); // each chart has its own
    clickAndWait(form->ButtonRun2);
    EXPECT_TRUE(form->Chart2->isLogY());
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
}

TEST_F(FormChartsTest, ChartMenuSavesTheShownSeriesFromTheOutputFolder) {
    ui.typedSaveAnswers.push_back(SaveChoice{folder.file("Output/chart2.csv"), 1});
    form->Chart2->action(ResultChart::Action::SaveData)->trigger();
    ASSERT_EQ(ui.typedSaveRequests.size(), 1u);
    EXPECT_EQ(ui.typedSaveRequests[0].initialFolder, form->PoissonPath);
    EXPECT_EQ(form->PoissonPath, folder.file("Output/"));
    EXPECT_EQ(ui.typedSaveRequests[0].fileName, "Carriers.txt");
    // Entries 1 and 3 are shown: columns Ev and Ef.
    EXPECT_EQ(readBytes(folder.file("Output/chart2.csv")), "x,Ev,Ef\r\n0,2,4\r\n1,2,4\r\n2,2,4");
    EXPECT_TRUE(ui.errorMessages.isEmpty());
}

namespace {

/// The same window with every table loaded on a worker from here on.
struct FormChartsOnWorkersTest : FormChartsTest {
    const std::size_t before = ChartSide::backgroundLoadMinBytes();
    void SetUp() override {
        FormChartsTest::SetUp();
        ChartSide::setBackgroundLoadMinBytes(0);
    }
    void TearDown() override { ChartSide::setBackgroundLoadMinBytes(before); }

    void waitForCharts() {
        EXPECT_TRUE(support::waitUntil([this] {
            return form->ChartListbox1->count() > 0 && form->ChartListbox2->count() > 0;
        })) << "the charts were not filled within 30 s";
    }
};

} // namespace

TEST_F(FormChartsOnWorkersTest, OperationsGiveTheSameChartsAsLoadsInPlace) {
    // Plot squared: the charts empty at once, then fill with the selection
    // kept by position.
    form->CheckBoxWF2->click();
    EXPECT_EQ(form->Chart1->seriesCount(), 0);
    EXPECT_EQ(form->ChartListbox2->count(), 0);
    waitForCharts();
    EXPECT_EQ(checkedEntries(form->ChartListbox1), (std::set<int>{0, 2}));
    EXPECT_EQ(checkedEntries(form->ChartListbox2), (std::set<int>{1, 3}));
    EXPECT_EQ(form->Chart1Series[2]->y(0), 9);

    // Two contents in a row: the second wins with its defaults.
    form->RadioButtonCh2Field->click();
    form->RadioButtonCh2Bands->click();
    waitForCharts();
    EXPECT_EQ(checkedEntries(form->ChartListbox2), (std::set<int>{0, 1, 3}));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Chart2->seriesCount(), 7);

    // The overlap report switches both charts to the waves and reads them
    // at once: it waits for the loads.
    form->ButtonExpand->click();
    form->ButtonWFoverlap2->click();
    EXPECT_EQ(form->ChartListbox1->count(), 7);
    EXPECT_EQ(checkedEntries(form->ChartListbox1), (std::set<int>{0, 1}));
    EXPECT_EQ(form->MemoWFoverlap->toPlainText().split('\n').value(0), "<el1: ");
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
}

TEST_F(FormChartsOnWorkersTest, AFailedLoadIsReportedAsInPlaceAndClosingWaits) {
    QFile::remove(QString::fromStdString(outFile("_Wave.txt")));
    form->CheckBoxWF2->click();
    EXPECT_TRUE(ui.errorMessages.isEmpty()); // not yet: the worker reports it
    EXPECT_TRUE(support::waitUntil([this] { return !ui.errorMessages.isEmpty(); }));
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith(
        QString::fromStdString("Unable to open file \"" + outFile("_Wave.txt") + "\".")));
    EXPECT_EQ(form->Chart1->seriesCount(), 0);
    EXPECT_TRUE(form->Chart1Series.empty());

    // Closed and gone while both charts load: nothing is left running.
    form->RadioButtonCh1Bands->click();
    form->RadioButtonCh2Bands->click();
    form->window().close();
    form.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.errorMessages.size(), 1);
}

// The series creation the loads use, by its own name: one titled series
// per y column of the reader's table in the colour table's order, line
// width 3, each with a checked list entry.
TEST(FormCharts, InitChartsCreatesOneSeriesPerColumnOfTheReadTable) {
    TempStartFolder folder;
    makeWorkspace(folder);
    FakeUiServices ui;
    WindowAccess form(ui);
    writeBytes(folder.file("t.txt"), "x\ta (eV)\tb\n0\t1\t2\n1\t3\t4\n");
    form.Chart2Data->LoadFromFile(folder.file("t.txt").toStdString(), "\t", DetectByHeader, 0);
    form.InitCharts2();
    ASSERT_EQ(form.Chart2Series.size(), 2u);
    EXPECT_EQ(form.Chart2->seriesCount(), 2);
    EXPECT_EQ(form.ChartListbox2->count(), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        const ChartSeries *s = form.Chart2Series[i];
        EXPECT_EQ(s->title(), i == 0 ? "a (eV)" : "b");
        EXPECT_EQ(s->color(), SeriesColors[i]);
        EXPECT_EQ(s->lineWidth(), 3);
        EXPECT_TRUE(form.ChartListbox2->isChecked(static_cast<int>(i)));
    }
    EXPECT_EQ(form.Chart1->seriesCount(), 0); // the twin's chart is untouched
}
