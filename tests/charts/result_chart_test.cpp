#include "charts/result_chart.h"
#include "platform/orvalis_error.h"

#include <QListWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Declaration order matters: chart must exist before list takes its address, and the reverse order
// of destruction takes the list down first. Tests of other lifetimes build their own objects.
struct BoundChart : ::testing::Test {
    ResultChart chart;
    SeriesListBox list{&chart};

    BoundChart() { chart.resize(400, 300); }
};

/// The list's own widget, where a user's clicks land.
QListWidget *entries(const SeriesListBox &list) {
    // Changing an item through this widget bypasses SeriesListBox::setChecked, so the tests can
    // check that the list notices changes made in the view itself.
    QListWidget *w = list.findChild<QListWidget *>();
    EXPECT_NE(w, nullptr);
    return w;
}

/// Everything a chart announces, in order, for as long as the recorder lives.
struct Recorder {
    // Serves as the receiver of the connections below. When the recorder is destroyed, Qt drops
    // them with this object, so the lambdas cannot run on a dead `this`.
    QObject context;
    std::vector<std::string> events;

    explicit Recorder(ResultChart &chart) {
        QObject::connect(&chart, &ResultChart::seriesAdded, &context,
                         [this](int i) { events.push_back("added " + std::to_string(i)); });
        QObject::connect(&chart, &ResultChart::seriesCleared, &context,
                         [this] { events.push_back("cleared"); });
        QObject::connect(&chart, &ResultChart::seriesShownChanged, &context,
                         [this](int i, bool shown) {
                             // The flag and the index are folded into one string, for example
                             // "hidden 1", so one vector comparison checks kind, index and order
                             // together.
                             events.push_back((shown ? "shown " : "hidden ") + std::to_string(i));
                         });
    }
};

} // namespace

TEST_F(BoundChart, ListFollowsTheChartsSeries) {
    chart.addSeries("A", 0x0000FF, 3, {0, 1}, {0, 1});
    // The two escaped bytes are the UTF-8 form of é. The title must be decoded as UTF-8 on its way
    // into the list; read as Latin-1 it would become two characters.
    chart.addSeries("B \xC3\xA9", 0xFF0000, 3, {0, 1}, {1, 2});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.title(0), "A");
    EXPECT_EQ(list.title(1), QString::fromUtf8("B \xC3\xA9"));
    EXPECT_TRUE(list.isChecked(0));
    EXPECT_TRUE(list.isChecked(1));
    EXPECT_EQ(list.seriesAt(1), chart.series(1));
    EXPECT_FALSE(entries(list)->item(0)->icon().isNull());

    chart.clearSeries();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(chart.seriesCount(), 0);
    EXPECT_EQ(chart.drawnSeriesCount(), 0);

    // Cleared list, series kept: new series still map to their own entries.
    chart.addSeries("C", 0, 3, {0}, {0});
    // Empties the list only. C stays in the chart at index 0, so D becomes chart series 1 but list
    // row 0, and an entry must therefore remember its series instead of using its row as the chart
    // index.
    list.clear();
    chart.addSeries("D", 0, 3, {0}, {0});
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.seriesAt(0), chart.series(1));
    list.setChecked(0, false);
    EXPECT_TRUE(chart.series(0)->isShown());
    EXPECT_FALSE(chart.series(1)->isShown());
    // Still 2 although D is hidden: hiding a series keeps it among those counted here, unlike
    // clearSeries above, which brings the count to 0.
    EXPECT_EQ(chart.drawnSeriesCount(), 2);
}

TEST_F(BoundChart, ListOnAFilledChartListsItsSeries) {
    chart.addSeries("A", 0, 3, {0}, {0});
    chart.addSeries("B", 0, 3, {0}, {0});
    chart.setSeriesShown(0, false);
    // Bound after the fact, this list has to take over titles and shown flags from series that
    // already exist, including the hidden A. The fixture's own list is bound to the same chart at
    // the same time.
    SeriesListBox late(&chart);
    ASSERT_EQ(late.count(), 2);
    EXPECT_EQ(late.title(1), "B");
    EXPECT_FALSE(late.isChecked(0));
    EXPECT_TRUE(late.isChecked(1));
    EXPECT_EQ(late.seriesAt(0), chart.series(0));
}

TEST_F(BoundChart, CheckShowsAndHidesItsSeries) {
    chart.addSeries("A", 0, 3, {0, 1}, {0, 1});
    chart.addSeries("B", 0, 3, {0, 1}, {0, 1});
    list.setChecked(1, false);
    EXPECT_TRUE(chart.series(0)->isShown());
    EXPECT_FALSE(chart.series(1)->isShown());
    list.setChecked(1, false); // already so: nothing
    EXPECT_FALSE(list.isChecked(1));

    // A user's click changes the item's check state directly.
    entries(list)->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(chart.series(0)->isShown());
    entries(list)->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(chart.series(0)->isShown());
}

TEST_F(BoundChart, CheckFollowsTheChartsShownFlag) {
    chart.addSeries("A", 0, 3, {0, 1}, {0, 1});
    chart.addSeries("B", 0, 3, {0, 1}, {0, 1});
    // The opposite direction to the previous test: the chart's flag changes first and the check
    // mark has to follow.
    chart.setSeriesShown(1, false);
    EXPECT_TRUE(list.isChecked(0));
    EXPECT_FALSE(list.isChecked(1));
    chart.setSeriesShown(1, true);
    EXPECT_TRUE(list.isChecked(1));
}

TEST_F(BoundChart, ChartAnnouncesEachChangeOnce) {
    Recorder rec(chart);
    chart.addSeries("A", 0, 3, {0, 1}, {0, 1});
    chart.addSeries("B", 0, 3, {0, 1}, {0, 1});
    chart.setSeriesShown(1, false);
    chart.setSeriesShown(1, false); // already so: silent
    // A check change reaches the chart, whose announcement comes back to the list. That round trip
    // must end there: the expected record holds a single "hidden 0" for this call.
    list.setChecked(0, false);
    entries(list)->item(0)->setCheckState(Qt::Checked);
    chart.clearSeries();
    const std::vector<std::string> expected{"added 0",  "added 1", "hidden 1",
                                            "hidden 0", "shown 0", "cleared"};
    EXPECT_EQ(rec.events, expected);

    // Its end clears too, so a listener never keeps a series that is gone.
    auto doomed = std::make_unique<ResultChart>();
    Recorder last(*doomed);
    doomed->addSeries("A", 0, 3, {0}, {0});
    // The recorder outlives this chart and must still receive "cleared". Qt cuts connections in
    // the QObject base destructor, so the signal has to be sent earlier, while the object is still
    // a ResultChart.
    doomed.reset();
    EXPECT_EQ(last.events, (std::vector<std::string>{"added 0", "cleared"}));
}

TEST_F(BoundChart, IndexOutOfRangeIsTheListIndexError) {
    chart.addSeries("A", 0, 3, {0}, {0});
    // With one series the valid index is 0, so these are the nearest values on either side of the
    // range.
    for (int i : {-1, 1}) {
        try {
            list.setChecked(i, true);
            ADD_FAILURE() << "no error for " << i;
        } catch (const OrvalisError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "List index (" + std::to_string(i) + ") out of bounds");
        }
    }
    EXPECT_THROW(list.isChecked(1), OrvalisError);
    EXPECT_THROW(chart.series(1), OrvalisError);
    EXPECT_THROW(chart.setSeriesShown(1, true), OrvalisError);
}

TEST_F(BoundChart, SeriesStyleFromBgrColour) {
    ChartSeries *s = chart.addSeries("teal", 0x808000, 3, {0, 1}, {0, 1});
    EXPECT_EQ(s->color(), 0x808000u);
    EXPECT_EQ(s->lineWidth(), 3);
    // The colour value carries blue in the high byte and red in the low one: 0x808000 splits into
    // blue 0x80, green 0x80, red 0x00, which is QColor(0, 128, 128).
    EXPECT_EQ(s->penColor(), QColor(0, 128, 128));
    EXPECT_EQ(s->penWidth(), 3);
    EXPECT_EQ(s->title(), "teal");
}

TEST_F(BoundChart, PointsKeepInsertionOrder) {
    struct Case {
        std::vector<double> xs;
        bool curve;
    };
    const Case cases[] = {
        {{0, 1, 1, 2}, false},  // ascending with a repeat: a graph
        {{2, 0, 1, 3}, true},   // unsorted: a curve, never sorted
        {{3, 2, 1, 0}, true},   // descending
        {{0, NaN, 2, 3}, true}, // a NaN key cannot be ordered
    };
    for (const Case &c : cases) {
        chart.clearSeries();
        const std::vector<double> ys{10, 11, 12, 13};
        ChartSeries *s = chart.addSeries("s", 0, 3, c.xs, ys);
        // The kind follows from the keys alone. Keys that never fall make a graph, and equal
        // neighbours such as 1, 1 still qualify; a single step down, such as 2 to 0, makes a
        // curve.
        EXPECT_EQ(s->isCurve(), c.curve);
        ASSERT_EQ(s->pointCount(), 4);
        // What is drawn keeps the same order.
        const std::vector<ChartSeries::Point> drawn = s->drawnPoints();
        ASSERT_EQ(drawn.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // NaN compares unequal to itself, so EXPECT_EQ would fail on a key that was kept
            // correctly.
            if (std::isnan(c.xs[k])) {
                EXPECT_TRUE(std::isnan(drawn[k].x));
            } else {
                EXPECT_EQ(s->x(i), c.xs[k]);
                EXPECT_EQ(drawn[k].x, c.xs[k]);
            }
            EXPECT_EQ(s->y(i), ys[k]);
            EXPECT_EQ(drawn[k].y, ys[k]);
        }
    }
}

namespace {
// The value axis keeps a small margin around the data.
void expectValueRange(const ResultChart &chart, double lo, double hi) {
    // The margin must be above zero but under a tenth of the span on each side. For data from 0 to
    // 1, the lower end lies between -0.1 and 0 and the upper end between 1 and 1.1.
    const ResultChart::AxisRange r = chart.yRange();
    EXPECT_LT(r.lower, lo);
    EXPECT_GT(r.lower, lo - 0.1 * (hi - lo));
    EXPECT_GT(r.upper, hi);
    EXPECT_LT(r.upper, hi + 0.1 * (hi - lo));
}

// Unlike the value axis, the key axis has no margin and ends exactly on the outermost keys.
void expectKeyRange(const ResultChart &chart, double lo, double hi) {
    EXPECT_EQ(chart.xRange().lower, lo);
    EXPECT_EQ(chart.xRange().upper, hi);
}
} // namespace

TEST_F(BoundChart, AxesFollowTheShownSeries) {
    chart.addSeries("small", 0, 3, {0, 1, 2}, {0, 0.5, 1});
    chart.addSeries("big", 0, 3, {-5, 10}, {-100, 100});
    expectKeyRange(chart, -5, 10);
    expectValueRange(chart, -100, 100);
    // "big" encloses "small" on both axes, so hiding it must shrink them to 0..2 and about 0..1. A
    // range that could only grow would stay at -5..10.
    chart.setSeriesShown(1, false);
    expectKeyRange(chart, 0, 2);
    expectValueRange(chart, 0, 1);
    chart.setSeriesShown(1, true);
    expectValueRange(chart, -100, 100);
}

TEST_F(BoundChart, NonFiniteValuesAreKeptAndDrawnAsGaps) {
    // Infinities and NaN must neither widen the axes nor upset the renderer.
    ChartSeries *s = chart.addSeries("g", 0, 3, {0, 1, 2, 3, 4}, {1, -Inf, NaN, Inf, 2});
    EXPECT_EQ(s->y(1), -Inf);
    EXPECT_TRUE(std::isnan(s->y(2)));
    EXPECT_EQ(s->y(3), Inf);
    const std::vector<ChartSeries::Point> g = s->drawnPoints();
    ASSERT_EQ(g.size(), 5u);
    // The accessors above return the infinities as given, while the drawn copy holds NaN in their
    // place, which leaves a gap in the line.
    for (std::size_t i : {1, 2, 3}) {
        EXPECT_TRUE(std::isnan(g[i].y)) << i;
    }
    EXPECT_EQ(g[4].y, 2);
    // Only the finite values 1 and 2 count towards the range.
    expectValueRange(chart, 1, 2);
    ChartSeries *c = chart.addSeries("c", 0, 3, {3, Inf, -Inf, 0}, {0, 1, 2, 3});
    EXPECT_EQ(c->x(1), Inf);
    const std::vector<ChartSeries::Point> cp = c->drawnPoints();
    ASSERT_EQ(cp.size(), 4u);
    EXPECT_TRUE(std::isnan(cp[1].x));
    EXPECT_TRUE(std::isnan(cp[2].x));
    EXPECT_EQ(cp[3].x, 0);
    // A single finite point still gives the axis a usable width.
    chart.addSeries("p", 0, 3, {7}, {7});
    // Leaves the point (7, 7) as the one shown series. Its keys span 7..7, a width of zero, which
    // the axis must widen.
    chart.setSeriesShown(0, false);
    chart.setSeriesShown(1, false);
    EXPECT_GT(chart.xRange().upper - chart.xRange().lower, 0);
    // Brings the series with gaps back so that the rendering below has to cope with them.
    chart.setSeriesShown(0, true);
    chart.setSeriesShown(1, true);
    const QImage image = chart.toImage(400, 300);
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(400, 300));
}

namespace {

// Compares representations, because == treats -0.0 and 0.0 as equal and a NaN as different from
// itself. Copying with memcpy avoids the undefined behaviour of a pointer cast.
std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double fromBits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

} // namespace

TEST_F(BoundChart, PointsReadBackBitExactOnEitherAxis) {
    // The plot holds NaN wherever it cannot draw the value given (a NaN, an
    // infinity, on a log axis anything not positive); the series still
    // reads every value back bit for bit, however often the axis changes.
    const std::vector<double> ys{
        1.5, -0.0, 0.0, -2.5, fromBits(0xFFF8000000000123), NaN, Inf, -Inf, 5e-324, -5e-324, 1e300};
    // There are 11 values, so ascending runs 0, 1, ... 10 and gives a graph, while mixed runs 11,
    // 10, ... 1 and gives a curve.
    std::vector<double> ascending(ys.size()), mixed(ys.size());
    for (std::size_t i = 0; i < ys.size(); ++i) {
        ascending[i] = static_cast<double>(i);
        mixed[i] = static_cast<double>(ys.size() - i);
    }
    // Keys have to survive as exactly as values, so the curve also gets an infinite key and a NaN
    // key with its own bit pattern.
    mixed[3] = -Inf;
    mixed[7] = fromBits(0x7FF8000000000042);
    struct Case {
        const char *name;
        const std::vector<double> *xs;
        bool logFirst;       ///< the axis is logarithmic before the series comes
        bool builtElsewhere; ///< the points are made ready on another thread
    };
    const Case cases[] = {
        {"graph", &ascending, false, false},
        {"graph on a log axis", &ascending, true, false},
        {"curve", &mixed, false, false},
        {"curve on a log axis", &mixed, true, true},
        {"graph built on a thread", &ascending, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chart.clearSeries();
        chart.setLogY(c.logFirst);
        SeriesPoints points;
        auto build = [&] {
            for (std::size_t i = 0; i < ys.size(); ++i) {
                points.append((*c.xs)[i], ys[i]);
            }
            points.finish();
        };
        if (c.builtElsewhere) {
            // join() returns after the thread has ended, so the points are complete before they
            // are moved into the chart and need no lock.
            std::thread(build).join();
        } else {
            build();
        }
        ChartSeries *s = chart.addSeries("s", 0, 1, std::move(points));
        EXPECT_EQ(s->isCurve(), c.xs == &mixed);
        // Visits the starting mode, the other one, and the first again. A series that rebuilt its
        // values from the drawn copy would lose -2.5 on the log axis and fail on the way back to
        // linear.
        for (bool log : {c.logFirst, !c.logFirst, c.logFirst}) {
            chart.setLogY(log);
            SCOPED_TRACE(log ? "log" : "linear");
            ASSERT_EQ(s->pointCount(), static_cast<int>(ys.size()));
            const std::vector<ChartSeries::Point> drawn = s->drawnPoints();
            for (int i = 0; i < s->pointCount(); ++i) {
                const auto k = static_cast<std::size_t>(i);
                EXPECT_EQ(bitsOf(s->x(i)), bitsOf((*c.xs)[k])) << i;
                EXPECT_EQ(bitsOf(s->y(i)), bitsOf(ys[k])) << i;
                // Says what can be drawn: -2.5 appears on the linear axis but is a gap on the log
                // axis, while 5e-324 is positive and appears on both.
                const bool shown = std::isfinite(ys[k]) && (!log || ys[k] > 0);
                EXPECT_EQ(std::isnan(drawn[k].y), !shown) << i;
            }
        }
        // A bad point index raises the standard exception, whereas a bad series index raises
        // OrvalisError.
        EXPECT_THROW(s->x(s->pointCount()), std::out_of_range);
        EXPECT_THROW(s->y(-1), std::out_of_range);
    }
}

TEST(SeriesListBox, OutlivesOrPrecedesItsChart) {
    // The window's children are destroyed in creation order: charts first.
    auto *chart = new ResultChart;
    SeriesListBox list(chart);
    chart->addSeries("A", 0, 3, {0}, {0});
    delete chart;
    EXPECT_EQ(list.count(), 0);

    ResultChart chart2;
    { SeriesListBox gone(&chart2); }
    // The list bound to this chart has already gone; adding a series must not reach for it.
    chart2.addSeries("B", 0, 3, {0}, {0});
    EXPECT_EQ(chart2.seriesCount(), 1);
}

TEST(SeriesListBox, EitherSideMayGoFirst) {
    // Siblings under one parent, destroyed by it in creation order, and each
    // side alone destroyed while the other still has work to do.
    for (const bool chartFirst : {true, false}) {
        SCOPED_TRACE(chartFirst ? "chart created first" : "list created first");
        auto parent = std::make_unique<QWidget>();
        ResultChart *chart = nullptr;
        SeriesListBox *list = nullptr;
        if (chartFirst) {
            chart = new ResultChart(parent.get());
            list = new SeriesListBox(chart, parent.get());
        } else {
            // The list binds to a chart that is not yet anyone's child.
            chart = new ResultChart;
            // The list becomes the parent's child here and the chart only afterwards, so the
            // parent deletes the list first. In the other branch the chart goes first.
            list = new SeriesListBox(chart, parent.get());
            chart->setParent(parent.get());
        }
        chart->addSeries("A", 0, 3, {0, 1}, {0, 1});
        chart->addSeries("B", 0, 3, {1, 0}, {0, 1});
        list->setChecked(0, false);
        // Nothing is asserted after this; the step passes if both children can be deleted in this
        // order without touching each other.
        parent.reset();
    }

    auto chart = std::make_unique<ResultChart>();
    auto list = std::make_unique<SeriesListBox>(chart.get());
    chart->addSeries("A", 0, 3, {0}, {0});
    list.reset();
    // Showing, clearing and adding each notify listeners, so each is tried once the list is gone.
    chart->setSeriesShown(0, false);
    chart->clearSeries();
    chart->addSeries("B", 0, 3, {0}, {0});
    EXPECT_EQ(chart->seriesCount(), 1);

    list = std::make_unique<SeriesListBox>(chart.get());
    chart.reset();
    EXPECT_EQ(list->count(), 0);
    // Losing its chart leaves the list usable but empty, so index 0 is now out of range and
    // clear() has nothing to remove.
    EXPECT_THROW(list->setChecked(0, false), OrvalisError);
    list->clear();
}

TEST(SeriesListBox, UnboundListIsEmpty) {
    SeriesListBox list(nullptr);
    EXPECT_EQ(list.count(), 0);
    EXPECT_THROW(list.seriesAt(0), OrvalisError);
}

// A wide table's series: each is found by its own entry and index (hash
// look-ups), and a batch of changes fits the axes once, to what is shown at
// its end.
TEST_F(BoundChart, WideChartFindsEverySeriesAndFitsOncePerBatch) {
    constexpr int Count = 500;
    {
        const ResultChart::Batch batch(chart);
        for (int i = 0; i < Count; ++i) {
            // Series i spans x in [i, i + 1] and y in [10 i, 10 i + 5].
            chart.addSeries(QString::number(i), 0, 1, {double(i), i + 1.0},
                            {10.0 * i, 10.0 * i + 5});
        }
        {
            const ResultChart::Batch inner(chart); // batches nest
            for (int i = 0; i < Count; ++i) {
                chart.setSeriesShown(i, i == 123);
            }
        }
        EXPECT_EQ(chart.xRange().lower, 0); // no fit before the outer batch ends
    }
    EXPECT_EQ(chart.xRange().lower, 123);
    EXPECT_EQ(chart.xRange().upper, 124);
    EXPECT_LT(chart.yRange().lower, 1230);
    EXPECT_GT(chart.yRange().lower, 1220);
    EXPECT_GT(chart.yRange().upper, 1235);
    EXPECT_LT(chart.yRange().upper, 1240);

    ASSERT_EQ(list.count(), Count);
    for (int i = 0; i < Count; ++i) {
        ASSERT_EQ(chart.indexOf(chart.series(i)), i);
        ASSERT_EQ(list.seriesAt(i), chart.series(i));
        ASSERT_EQ(list.isChecked(i), i == 123) << i;
    }
    // Shown flags set on the chart reach the right entries, and back.
    chart.setSeriesShown(Count - 1, true);
    EXPECT_TRUE(list.isChecked(Count - 1));
    list.setChecked(7, true);
    EXPECT_TRUE(chart.series(7)->isShown());
    EXPECT_EQ(chart.xRange().lower, 7); // a change outside a batch fits at once
    EXPECT_EQ(chart.xRange().upper, Count);

    ResultChart other;
    const ChartSeries *foreign = other.addSeries("F", 0, 1, {0}, {0});
    EXPECT_EQ(chart.indexOf(foreign), -1);
    EXPECT_EQ(chart.indexOf(nullptr), -1);
    chart.clearSeries();
    chart.addSeries("again", 0, 1, {0, 1}, {0, 1});
    EXPECT_EQ(chart.indexOf(chart.series(0)), 0);
    EXPECT_EQ(list.seriesAt(0), chart.series(0));
}
