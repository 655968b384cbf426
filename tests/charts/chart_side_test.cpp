/*
 * Exercises ChartSide, which loads a tab-delimited table through a reader and turns its columns
 * into series shared by a chart, a list box and a vector. The checked radio button picks the
 * table, the default selection and whether squaring applies, so the tests check a button first,
 * then load, then compare the three views of the series. The first group runs with the loading
 * threshold as it stands. The later fixture lowers it so that loads go to a worker, and then the
 * tests either turn the event loop until no worker runs or force the load to finish before looking
 * at results.
 */
#include "charts/chart_content_panel.h"
#include "charts/chart_side.h"
#include "charts/result_chart.h"
#include "expect_throw_msg.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

/// One chart side on standalone widgets, as the window wires it.
struct SideRig {
    // Declared first, so it is destroyed last: as parent it owns the content panel, chart and list
    // created below with new, and they must outlive side, which works on them. The button pointers
    // are taken from content, so content has to come before them.
    QWidget group;
    ChartContentPanel *content = new ChartContentPanel(1, &group);
    QRadioButton *bands = content->button(ChartContent::Bands);
    QRadioButton *bandsSt = content->button(ChartContent::BandsSt);
    QRadioButton *carriers = content->button(ChartContent::Carriers);
    QRadioButton *field = content->button(ChartContent::Field);
    QRadioButton *wave = content->button(ChartContent::Wave);
    QRadioButton *waveSt = content->button(ChartContent::WaveSt);
    ResultChart *chart = new ResultChart(&group);
    SeriesListBox *list = new SeriesListBox(chart, &group);
    std::unique_ptr<TChDataFile> reader = std::make_unique<TChDataFile>();
    std::vector<ChartSeries *> series;
    // Receives the address of series along with the widgets, so it must stay the last member.
    // Members are destroyed in reverse order, which ends side while the vector, the reader and the
    // widgets still exist.
    ChartSide side{chart, list, &series, content};

    // The reader needs Init before its first load; doing it here covers rigs that tests create on
    // their own as well.
    SideRig() { reader->Init(); }

    // Collects the zero-based list positions whose box is checked, so a test can compare the whole
    // selection with one set. Position i stands for column i + 1 of the table, since column 0 is
    // x.
    std::set<int> checkedEntries() const {
        std::set<int> on;
        for (int i = 0; i < list->count(); ++i) {
            if (list->isChecked(i)) {
                on.insert(i);
            }
        }
        return on;
    }
};

/// Tab-delimited table: labels x, c1 .. c<columns>, then rows of value(r, c);
/// column 0 is x = r.
std::string table(int columns, int rows, const std::function<std::string(int, int)> &value = {}) {
    std::ostringstream out;
    out << "x";
    for (int c = 1; c <= columns; ++c) {
        out << "\tc" << c;
    }
    out << "\r\n";
    for (int r = 0; r < rows; ++r) {
        out << r;
        for (int c = 1; c <= columns; ++c) {
            // Without a value function the cell is c * 100 + r, which makes a swapped row or
            // column visible: column 3, row 2 holds 302.
            out << '\t' << (value ? value(r, c) : std::to_string(c * 100 + r));
        }
        out << "\r\n";
    }
    return out.str();
}

// A fresh folder and one rig per test. path is built from folder and so must follow it, and it
// ends in a slash because the file name is appended to it directly.
struct ChartSideTest : ::testing::Test {
    TempStartFolder folder;
    std::string path = folder.path().toStdString() + "/";
    SideRig rig;

    // The "s" here must match the name handed to side.load below; write("_Out.txt", ...) creates
    // the s_Out.txt that a load with Bands checked opens. Writing the same suffix again replaces
    // the table for the next load.
    void write(const char *suffix, const std::string &text) {
        writeBytes(folder.file(QString("s") + suffix), text);
    }
    // Takes the rig as an argument so that tests with a second rig can load the same folder. reset
    // chooses the content's default selection; with false the new series stay checked.
    void load(SideRig &r, bool reset = true, bool squared = false) {
        r.side.load(*r.reader, reset, path, "s", squared);
    }
    void load(bool reset = true, bool squared = false) { load(rig, reset, squared); }
};

} // namespace

TEST_F(ChartSideTest, EightLabelsGiveSevenSeries) {
    write("_Out.txt", table(7, 5));
    rig.bands->setChecked(true);
    load(false);
    const std::uint32_t colours[] = {0x000000, 0x0000FF, 0x008000, 0xFF0000,
                                     0x800000, 0x800080, 0x808000};
    ASSERT_EQ(rig.chart->seriesCount(), 7);
    ASSERT_EQ(rig.series.size(), 7u);
    ASSERT_EQ(rig.list->count(), 7);
    // The chart, the list and the vector must hold the same series objects in the same order, so
    // both the pointers and the titles are compared. Series i comes from column i + 1, hence the
    // title c1 and the value 100 at i = 0, r = 0.
    for (int i = 0; i < 7; ++i) {
        ChartSeries *s = rig.series[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(s, rig.chart->series(i));
        EXPECT_EQ(s, rig.list->seriesAt(i));
        EXPECT_EQ(s->title(), QString("c%1").arg(i + 1));
        EXPECT_EQ(rig.list->title(i), s->title());
        EXPECT_EQ(s->color(), colours[i]);
        EXPECT_EQ(s->lineWidth(), 3);
        ASSERT_EQ(s->pointCount(), 5);
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(s->x(r), r);
            EXPECT_EQ(s->y(r), (i + 1) * 100 + r);
        }
    }
}

// The palette has 22 entries and is indexed by series position modulo 22: series 21 takes the last
// colour, and series 22 starts again at the first because 22 % 22 is 0.
TEST_F(ChartSideTest, ColoursRepeatAfterTwentyTwo) {
    write("_Out.txt", table(23, 2));
    rig.field->setChecked(true);
    load();
    ASSERT_EQ(rig.chart->seriesCount(), 23);
    EXPECT_EQ(rig.series[21]->color(), 0xF0CAA6u);
    EXPECT_EQ(rig.series[22]->color(), 0x000000u);
    EXPECT_EQ(rig.series[22]->pointCount(), 2);
}

TEST_F(ChartSideTest, OnlyPositiveInfinityLeavesAGap) {
    // Row 1 puts one special value in each column. Series a loses its +Inf point and keeps only
    // row 0, while b and c keep both points because -Inf and NaN are plotted.
    write("_Out.txt", "x\ta\tb\tc\n0\t1\t2\t3\n1\tInf\t-Inf\tNan\n2\t5\t6\n");
    rig.bands->setChecked(true);
    load(false);
    // Row 2 is short under FillNoValue false: dropped by the reader.
    ASSERT_EQ(rig.series.size(), 3u);
    EXPECT_EQ(rig.series[0]->pointCount(), 1);
    ASSERT_EQ(rig.series[1]->pointCount(), 2);
    EXPECT_EQ(rig.series[1]->y(1), -Inf);
    ASSERT_EQ(rig.series[2]->pointCount(), 2);
    EXPECT_TRUE(std::isnan(rig.series[2]->y(1)));

    // Short rows completed with the +Inf filler lose just those points.
    write("_Out.txt", "x\ta\tb\tc\n0\t1\t2\n1\t4\t5\t6\n");
    load(false);
    // Row 0 has no third cell, so only series c loses a point there. Its single remaining point
    // comes from row 1, which is why its x is 1.
    EXPECT_EQ(rig.series[0]->pointCount(), 2);
    EXPECT_EQ(rig.series[1]->pointCount(), 2);
    ASSERT_EQ(rig.series[2]->pointCount(), 1);
    EXPECT_EQ(rig.series[2]->x(0), 1);
}

TEST_F(ChartSideTest, SquaringFollowsTheChartsOwnContent) {
    const std::string wave = "x\ta\tb\n0\t-0.5\tInf\n1\t-Inf\t3\n";
    for (const char *suffix : {"_Out.txt", "_st_Out.txt", "_Wave.txt", "_st_Wave.txt"}) {
        write(suffix, wave);
    }
    // A pointer to member names the button, so the table can be built without a particular rig. y0
    // is the expected first value of column a: -0.5 as read, or 0.25 once squared.
    struct Case {
        QRadioButton *SideRig::*button;
        bool squared;
        double y0;
    };
    const Case cases[] = {
        {&SideRig::bands, true, -0.5},    {&SideRig::bandsSt, true, -0.5},
        {&SideRig::carriers, true, -0.5}, {&SideRig::field, true, -0.5},
        {&SideRig::wave, true, 0.25},     {&SideRig::waveSt, true, 0.25},
        {&SideRig::wave, false, -0.5},    {&SideRig::waveSt, false, -0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((rig.*c.button)->text().toStdString() + (c.squared ? " squared" : " plain"));
        (rig.*c.button)->setChecked(true);
        load(false, c.squared);
        ASSERT_EQ(rig.series.size(), 2u);
        ASSERT_EQ(rig.series[0]->pointCount(), 2);
        EXPECT_EQ(rig.series[0]->y(0), c.y0);
        // The reader's copy holds what was plotted.
        EXPECT_EQ(rig.reader->DataBuf[0][1], c.y0);
        // +Inf stays out either way; -Inf squares to +Inf after the test.
        EXPECT_EQ(rig.series[1]->pointCount(), 1);
        // y0 is positive only in the cases that squared, so its sign tells which infinity row 1
        // must show: -Inf as read, or +Inf as its square.
        EXPECT_EQ(rig.series[0]->y(1), c.y0 > 0 ? Inf : -Inf);
    }

    // One check box, two charts: each squares by its own content only.
    SideRig other;
    // Both rigs load with squared set. The wave rig gives 0.25 and the band rig still gives -0.5,
    // so the flag alone does not square anything.
    rig.wave->setChecked(true);
    other.bands->setChecked(true);
    load(rig, false, true);
    load(other, false, true);
    EXPECT_EQ(rig.series[0]->y(0), 0.25);
    EXPECT_EQ(other.series[0]->y(0), -0.5);
}

TEST_F(ChartSideTest, ResetChecksTheContentsDefaults) {
    for (const char *suffix : {"_Out.txt", "_st_Out.txt", "_Wave.txt", "_st_Wave.txt"}) {
        write(suffix, table(7, 3));
    }
    struct Case {
        QRadioButton *SideRig::*button;
        std::set<int> on;
    };
    const Case cases[] = {
        {&SideRig::bands, {0, 1, 3}},    {&SideRig::bandsSt, {0, 1, 3}},
        {&SideRig::carriers, {4, 5, 6}}, {&SideRig::field, {2}},
        {&SideRig::wave, {0}},           {&SideRig::waveSt, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((rig.*c.button)->text().toStdString());
        (rig.*c.button)->setChecked(true);
        load(true);
        EXPECT_EQ(rig.checkedEntries(), c.on);
        for (int i = 0; i < 7; ++i) {
            // The check box and the visibility of the series must agree, so isShown is compared
            // with the same expected set as the list.
            EXPECT_EQ(rig.series[static_cast<std::size_t>(i)]->isShown(), c.on.count(i) == 1);
        }
        // Without a reset the defaults are not applied, and the newly made series all remain
        // checked.
        load(false);
        EXPECT_EQ(rig.checkedEntries(), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    }
}

// With two series only positions 0 and 1 exist. The Carriers defaults 4, 5 and 6 all fall outside
// and nothing is checked, while the Bands defaults 0, 1 and 3 shrink to 0 and 1.
TEST_F(ChartSideTest, DefaultsBeyondTheSeriesAreIgnored) {
    write("_Out.txt", table(2, 3));
    rig.carriers->setChecked(true);
    load(true);
    EXPECT_EQ(rig.checkedEntries(), std::set<int>{});
    rig.bands->setChecked(true);
    load(true);
    EXPECT_EQ(rig.checkedEntries(), (std::set<int>{0, 1}));
}

TEST_F(ChartSideTest, ReloadReplacesTheSeries) {
    write("_Out.txt", table(7, 4));
    rig.bands->setChecked(true);
    load(true);
    load(true);
    ASSERT_EQ(rig.chart->seriesCount(), 7);
    // Counts the drawn series separately from the registered ones: if the first load's series were
    // left behind in the drawing, this would exceed 7.
    EXPECT_EQ(rig.chart->drawnSeriesCount(), 7);
    EXPECT_EQ(rig.list->count(), 7);
    EXPECT_EQ(rig.series[6]->pointCount(), 4);
    // Bands to Field: the same table, other defaults.
    rig.field->setChecked(true);
    load(true);
    EXPECT_EQ(rig.reader->FileName, path + "s_Out.txt");
    EXPECT_EQ(rig.series[6]->pointCount(), 4);
    EXPECT_EQ(rig.checkedEntries(), std::set<int>{2});
}

TEST_F(ChartSideTest, UnsortedXKeepsRowOrder) {
    // The x values run 2, 0, 1. The points must stay in file order, so that the line is drawn from
    // row to row and not sorted by x.
    write("_Wave.txt", "x\ta\n2\t20\n0\t0\n1\t10\n");
    rig.wave->setChecked(true);
    load(true);
    ChartSeries *s = rig.series.at(0);
    ASSERT_EQ(s->pointCount(), 3);
    EXPECT_EQ(s->x(0), 2);
    EXPECT_EQ(s->x(1), 0);
    EXPECT_EQ(s->x(2), 1);
    EXPECT_EQ(s->y(0), 20);
    EXPECT_TRUE(s->isCurve());
}

TEST_F(ChartSideTest, TableChoiceByContent) {
    const std::pair<QRadioButton * SideRig::*, const char *> cases[] = {
        {&SideRig::bands, "_Out.txt"}, {&SideRig::carriers, "_Out.txt"},
        {&SideRig::field, "_Out.txt"}, {&SideRig::bandsSt, "_st_Out.txt"},
        {&SideRig::wave, "_Wave.txt"}, {&SideRig::waveSt, "_st_Wave.txt"},
    };
    // With no button checked there is no table to name, and the result is empty without a folder
    // or base name in it.
    EXPECT_EQ(rig.side.dataFileName("/p/", "s"), "");
    for (const auto &[button, suffix] : cases) {
        (rig.*button)->setChecked(true);
        EXPECT_EQ(rig.side.dataFileName("/p/", "s"), std::string("/p/s") + suffix);
    }
    // Several checked (not exclusive): the last test that holds decides.
    rig.bands->setAutoExclusive(false);
    rig.bands->setChecked(true);
    EXPECT_EQ(rig.side.dataFileName("/p/", "s"), "/p/s_st_Wave.txt");
}

TEST_F(ChartSideTest, MissingTableLeavesTheChartEmpty) {
    write("_Out.txt", table(7, 3));
    rig.bands->setChecked(true);
    // A good load first, so that the empty chart after the failure shows that the old series were
    // removed before the open error reached the caller.
    load(true);
    rig.waveSt->setChecked(true);
    EXPECT_THROW_MSG(load(true), "Unable to open file \"" + path + "s_st_Wave.txt\"");
    EXPECT_EQ(rig.chart->seriesCount(), 0);
    EXPECT_EQ(rig.list->count(), 0);
    EXPECT_TRUE(rig.series.empty());
}

TEST_F(ChartSideTest, NoContentCheckedIsTheOpenErrorForTheEmptyName) {
    EXPECT_THROW_MSG(load(true), "Unable to open file \"\"");
}

TEST_F(ChartSideTest, TablesWithoutSeries) {
    rig.bands->setChecked(true);
    // The reader's channel count and the number of series differ when there is no label line: a
    // count of -1 has to give zero series, not a negative loop bound or size.
    struct Case {
        const char *text;
        int yChannels;
        int series;
    };
    const Case cases[] = {
        {"\n\n", -1, 0},     // no label line: the reader's count is negative
        {"x\n1\n2\n", 0, 0}, // a lone label
        {"x\ta\n", 1, 1},    // no rows but a filler row: a series without points
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        write("_Out.txt", c.text);
        load(true);
        EXPECT_EQ(rig.reader->YChannels, c.yChannels);
        EXPECT_EQ(rig.chart->seriesCount(), c.series);
        EXPECT_EQ(rig.list->count(), c.series);
        EXPECT_EQ(rig.series.size(), static_cast<std::size_t>(c.series));
        if (c.series > 0) {
            EXPECT_EQ(rig.series[0]->pointCount(), 0);
        }
    }
}

// Calls the reader and initSeries directly, without side.load, to separate the two steps:
// initSeries makes titled, checked series from the labels but adds no points, even though the
// table has two rows.
TEST_F(ChartSideTest, InitSeriesMakesEmptyCheckedSeries) {
    write("_Out.txt", table(3, 2));
    rig.reader->LoadFromFile(path + "s_Out.txt", "\t", DetectByHeader, 0);
    rig.side.initSeries(*rig.reader);
    ASSERT_EQ(rig.series.size(), 3u);
    EXPECT_EQ(rig.series[2]->title(), "c3");
    EXPECT_EQ(rig.series[2]->pointCount(), 0);
    EXPECT_EQ(rig.checkedEntries(), (std::set<int>{0, 1, 2}));
}

TEST_F(ChartSideTest, FiftyColumns) {
    write("_Out.txt", table(50, 10));
    rig.bands->setChecked(true);
    load(true);
    ASSERT_EQ(rig.chart->seriesCount(), 50);
    // 44 is twice 22, so series 44 is back at the first colour, and 49 % 22 gives 5.
    EXPECT_EQ(rig.series[44]->color(), SeriesColors[0]);
    EXPECT_EQ(rig.series[49]->color(), SeriesColors[5]);
    EXPECT_EQ(rig.series[49]->pointCount(), 10);
    EXPECT_EQ(rig.checkedEntries(), (std::set<int>{0, 1, 3}));

    rig.list->setChecked(48, true);
    // Starts shorter than the list on purpose: saveSelection must grow the vector from 45 to 50,
    // or entry 48 would have no place to be stored.
    std::vector<bool> memory(45, false);
    rig.side.saveSelection(memory);
    ASSERT_EQ(memory.size(), 50u);
    EXPECT_TRUE(memory[48]);
    // Loading without a reset checks all fifty entries, so the restore has to clear boxes as well
    // as set them to get back to the four saved ones.
    load(false);
    rig.side.restoreSelection(memory);
    EXPECT_EQ(rig.checkedEntries(), (std::set<int>{0, 1, 3, 48}));
}

// Selections are matched by position and not by title. Going from 7 to 6 series drops saved entry
// 6 and leaves 1 and 3; going from 6 upwards adds nothing that was not saved.
TEST_F(ChartSideTest, SelectionSurvivesReloadsByPosition) {
    struct Case {
        int before, after;
        std::set<int> checked, expected;
    };
    const Case cases[] = {
        {7, 7, {0, 2}, {0, 2}},
        {7, 8, {0, 2, 6}, {0, 2, 6}}, // the new last entry is hidden
        {7, 6, {1, 3, 6}, {1, 3}},
        {7, 7, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
        write("_Out.txt", table(c.before, 3));
        rig.bands->setChecked(true);
        load(true);
        for (int i = 0; i < c.before; ++i) {
            // Sets the unchecked entries too, because the load above has already applied the Bands
            // defaults 0, 1 and 3.
            rig.list->setChecked(i, c.checked.count(i) == 1);
        }
        std::vector<bool> memory(45, true); // save clears what was there
        rig.side.saveSelection(memory);
        EXPECT_EQ(memory.size(), 45u);
        write("_Out.txt", table(c.after, 3));
        load(false);
        rig.side.restoreSelection(memory);
        EXPECT_EQ(rig.checkedEntries(), c.expected);
        for (int i = 0; i < c.after; ++i) {
            EXPECT_EQ(rig.series[static_cast<std::size_t>(i)]->isShown(), c.expected.count(i) == 1);
        }
    }
}

TEST_F(ChartSideTest, PlotSquaredOnAndOffKeepsValuesAndSelection) {
    // Negative values make squaring visible. Series 2 is column 3, so its row 1 holds -(3 + 1) =
    // -4, and 16 when squared.
    write("_Wave.txt", table(3, 2, [](int r, int c) { return std::to_string(-(c + r)); }));
    rig.wave->setChecked(true);
    load(true);
    rig.list->setChecked(2, true);
    // Repeats the sequence a caller needs around a reload: save, load without reset, restore. The
    // second pass must return to -4, so the values have to come from the file again and not from
    // squared data.
    for (bool squared : {true, false}) {
        std::vector<bool> memory(45, false);
        rig.side.saveSelection(memory);
        load(false, squared);
        rig.side.restoreSelection(memory);
        EXPECT_EQ(rig.checkedEntries(), (std::set<int>{0, 2}));
        EXPECT_EQ(rig.series[2]->y(1), squared ? 16 : -4);
    }
}

namespace {

/// Every table loads on a worker from minBytes on; the default comes back
/// after the test.
struct ChartSideBackgroundTest : ChartSideTest {
    // The threshold is static and shared by all chart sides, so it is read while the fixture is
    // built, before a test body can change it, and TearDown puts it back for the tests that
    // follow.
    const std::size_t before = ChartSide::backgroundLoadMinBytes();
    void TearDown() override { ChartSide::setBackgroundLoadMinBytes(before); }

    // The wait has to turn the event loop, since timers and results meant for this thread are
    // handled there. The limit keeps a stuck worker from hanging the run.
    void waitForWorkers(SideRig &r) {
        EXPECT_TRUE(support::waitUntil([&r] { return r.side.workersRunning() == 0; }, 60000))
            << "workers still running after 60 s";
    }
};

} // namespace

TEST_F(ChartSideBackgroundTest, LoadsOnAWorkerWhileTheEventLoopTurnsAndTheLatestLoadWins) {
    // Seven columns of a band table, then a three-column wave table chosen
    // while the first still loads: large or small, the wave table shows.
    write("_Out.txt", table(7, 20000));
    // With the threshold at 4096 bytes the 20000-row wave table goes to a worker, while the 5-row
    // table, about 72 bytes, loads within the call. The small one therefore finishes while the
    // band table may still be being read, and that late result must be discarded.
    for (const int waveRows : {20000, 5}) {
        SCOPED_TRACE(waveRows);
        write("_Wave.txt", table(3, waveRows, [](int r, int c) { return std::to_string(-c - r); }));
        ChartSide::setBackgroundLoadMinBytes(4096);
        QStringList added;
        // Records the title of each series as it is added, which would reveal band series that
        // appeared briefly and were replaced. The final chart alone could not show that.
        const auto connection = QObject::connect(rig.chart, &ResultChart::seriesAdded, [&](int i) {
            added << rig.chart->series(i)->title();
        });
        rig.bands->setChecked(true);
        load(true);
        // The old series go as soon as the load starts, not when the new ones arrive. In the
        // second round the chart still holds the three wave series from the first until this load.
        EXPECT_TRUE(rig.side.isLoading());
        EXPECT_EQ(rig.chart->seriesCount(), 0);
        EXPECT_EQ(rig.list->count(), 0);

        int ticksWhileLoading = 0;
        QTimer ticker;
        // An interval of zero fires on each pass of the event loop, so a tick during loading shows
        // that the loop was not blocked by the read.
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!rig.side.isLoading()) {
                return;
            }
            // Only the first tick switches to the wave table; starting a load on later ticks would
            // keep replacing the pending one.
            if (++ticksWhileLoading == 1) {
                rig.wave->setChecked(true);
                load(true);
            }
        });
        ticker.start();
        waitForWorkers(rig);
        ticker.stop();
        // The slot refers to added, which ends with this round, while the chart lives on and emits
        // seriesAdded again in the next.
        QObject::disconnect(connection);

        EXPECT_GE(ticksWhileLoading, 1);
        EXPECT_FALSE(rig.side.isLoading());
        EXPECT_EQ(added, QStringList({"c1", "c2", "c3"})); // nothing of the band table
        ASSERT_EQ(rig.series.size(), 3u);
        ASSERT_EQ(rig.series[2]->pointCount(), waveRows);
        // Checks the last row to show that the whole table arrived: with 20000 rows, column 3 ends
        // at -3 - 19999 = -20002.
        EXPECT_EQ(rig.series[2]->y(waveRows - 1), -3 - (waveRows - 1));
        EXPECT_EQ(rig.checkedEntries(), std::set<int>{0});
        EXPECT_EQ(rig.chart->yAxisTitle(), "Wave function");
        EXPECT_EQ(rig.reader->FileName, path + "s_Wave.txt");
        EXPECT_EQ(rig.reader->YChannels, 3);
        // A table read on the worker is not kept twice: the reader lets its
        // lines and rows go once the series hold the points. A small one
        // stays, as before.
        const bool onWorker = waveRows > 5;
        EXPECT_EQ(rig.reader->DataBuf.empty(), onWorker);
        EXPECT_EQ(rig.reader->TextBuffer.empty(), onWorker);
    }
}

TEST_F(ChartSideBackgroundTest, SelectionIsPutAsideUntilTheSeriesArrive) {
    ChartSide::setBackgroundLoadMinBytes(0);
    write("_Wave.txt", table(7, 3, [](int r, int c) { return std::to_string(-c - r); }));
    rig.wave->setChecked(true);
    load(true);
    waitForWorkers(rig);
    EXPECT_EQ(rig.checkedEntries(), std::set<int>{0});
    rig.list->setChecked(2, true);

    // Plot squared on a loading chart, twice over: the second save finds
    // the first restore's selection put aside.
    std::vector<bool> memory(45, false);
    // The first pass saves from the finished chart. The second saves while the first reload is
    // still pending, when there are no series to read, so the answer 0 and 2 must come from the
    // selection put aside by restoreSelection.
    for (bool squared : {true, false}) {
        rig.side.saveSelection(memory);
        EXPECT_TRUE(memory[0] && memory[2] && !memory[1]);
        load(false, squared);
        rig.side.restoreSelection(memory);
        EXPECT_TRUE(rig.side.isLoading());
    }
    waitForWorkers(rig);
    EXPECT_EQ(rig.checkedEntries(), (std::set<int>{0, 2}));
    // The last load was the plain one, so -4 shows that its result was used and not the squared 16
    // of the load it replaced.
    EXPECT_EQ(rig.series[2]->y(1), -4);

    // A save with nothing put aside waits for the load.
    load(true, true);
    // This load asked for a reset and no restore followed, so the selection is not known until the
    // series exist. saveSelection therefore completes the load itself, and the stale entry 2 in
    // memory is cleared.
    rig.side.saveSelection(memory);
    EXPECT_FALSE(rig.side.isLoading());
    EXPECT_EQ(rig.checkedEntries(), std::set<int>{0});
    EXPECT_TRUE(memory[0] && !memory[2]);
    EXPECT_EQ(rig.series[2]->y(1), 16);
    waitForWorkers(rig);
    EXPECT_EQ(rig.chart->seriesCount(), 7); // the worker's call finds nothing left to do
}

TEST_F(ChartSideBackgroundTest, FailuresReachTheHandlerOrTheWaiter) {
    ChartSide::setBackgroundLoadMinBytes(0); // a missing file counts as 0 bytes
    std::vector<std::string> failures;
    // Turns the stored exception back into its message. Only OrvalisError is caught, so a failure
    // of another type would leave the handler unrecorded.
    rig.side.setLoadFailureHandler([&](const std::exception_ptr &failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const OrvalisError &e) {
            failures.emplace_back(e.what());
        }
    });
    write("_Out.txt", table(7, 3));
    write("_st_Out.txt", "");
    rig.bands->setChecked(true);
    load(true);
    waitForWorkers(rig);
    // Seven series are in place before the failing cases, so the first of them also shows that a
    // failed load empties a filled chart.
    ASSERT_EQ(rig.chart->seriesCount(), 7);

    struct Case {
        QRadioButton *SideRig::*button;
        std::string message;
    };
    const Case cases[] = {
        {&SideRig::wave, "Unable to open file \"" + path + "s_Wave.txt\""},
        {&SideRig::bandsSt, "List index (0) out of bounds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        (rig.*c.button)->setChecked(true);
        failures.clear();
        load(true);
        waitForWorkers(rig);
        EXPECT_EQ(failures, std::vector<std::string>{c.message});
        EXPECT_EQ(rig.chart->seriesCount(), 0);
        EXPECT_EQ(rig.list->count(), 0);
        EXPECT_TRUE(rig.series.empty());

        // The same failure by the other route: finishLoading throws it to its caller, and the
        // handler must stay silent, so that one failure is not reported twice.
        failures.clear();
        load(true);
        EXPECT_THROW_MSG(rig.side.finishLoading(), c.message);
        waitForWorkers(rig);
        EXPECT_TRUE(failures.empty());
    }
}

TEST_F(ChartSideBackgroundTest, ClearDropsTheLoadAndTheSideWaitsForItsWorkers) {
    ChartSide::setBackgroundLoadMinBytes(0);
    write("_Out.txt", table(7, 20000));
    rig.bands->setChecked(true);
    load(true);
    // Clearing ends the pending load at once, though its worker may still be reading. After the
    // worker has finished, the chart and the list must still be empty.
    rig.side.clear();
    EXPECT_FALSE(rig.side.isLoading());
    waitForWorkers(rig);
    EXPECT_EQ(rig.chart->seriesCount(), 0);
    EXPECT_EQ(rig.list->count(), 0);

    // Gone while its worker reads: the worker is waited for, its result
    // never delivered.
    auto other = std::make_unique<SideRig>();
    other->bands->setChecked(true);
    load(*other, true);
    EXPECT_TRUE(other->side.isLoading());
    // Destroys the side while its load is pending, so its destructor has to wait for the worker,
    // which would otherwise outlive the objects it works with.
    other.reset();
    // Runs whatever is still queued for this thread; a result delivered now would reach a rig that
    // no longer exists.
    QCoreApplication::processEvents();
}
