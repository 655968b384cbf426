#include "charts/result_chart.h"
#include "platform/orvalis_error.h"

#include <QListWidget>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct BoundChart : ::testing::Test {
    ResultChart chart;
    SeriesListBox list{&chart};

    BoundChart() { chart.resize(400, 300); }
};

} // namespace

TEST_F(BoundChart, ListFollowsTheChartsSeries) {
    chart.addSeries("A", 0x0000FF, 3, {0, 1}, {0, 1});
    chart.addSeries("B \xC3\xA9", 0xFF0000, 3, {0, 1}, {1, 2});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.title(0), "A");
    EXPECT_EQ(list.title(1), QString::fromUtf8("B \xC3\xA9"));
    EXPECT_TRUE(list.isChecked(0));
    EXPECT_TRUE(list.isChecked(1));
    EXPECT_EQ(list.seriesAt(1), chart.series(1));
    EXPECT_FALSE(list.listWidget()->item(0)->icon().isNull());

    chart.clearSeries();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(chart.seriesCount(), 0);
    EXPECT_EQ(chart.plot()->plottableCount(), 0);

    // Cleared list, series kept: new series still map to their own entries.
    chart.addSeries("C", 0, 3, {0}, {0});
    list.clear();
    chart.addSeries("D", 0, 3, {0}, {0});
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.seriesAt(0), chart.series(1));
    list.setChecked(0, false);
    EXPECT_TRUE(chart.series(0)->isShown());
    EXPECT_FALSE(chart.series(1)->isShown());
}

TEST_F(BoundChart, CheckShowsAndHidesItsSeries) {
    chart.addSeries("A", 0, 3, {0, 1}, {0, 1});
    chart.addSeries("B", 0, 3, {0, 1}, {0, 1});
    list.setChecked(1, false);
    EXPECT_TRUE(chart.series(0)->isShown());
    EXPECT_FALSE(chart.series(1)->isShown());
    EXPECT_FALSE(chart.series(1)->plottable()->visible());
    list.setChecked(1, false); // already so: nothing
    EXPECT_FALSE(list.isChecked(1));

    // A user's click changes the item's check state directly.
    list.listWidget()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(chart.series(0)->isShown());
    list.listWidget()->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(chart.series(0)->isShown());
}

TEST_F(BoundChart, IndexOutOfRangeIsTheListIndexError) {
    chart.addSeries("A", 0, 3, {0}, {0});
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
}

TEST_F(BoundChart, SeriesStyleFromBgrColour) {
    ChartSeries *s = chart.addSeries("teal", 0x808000, 3, {0, 1}, {0, 1});
    EXPECT_EQ(s->color(), 0x808000u);
    EXPECT_EQ(s->lineWidth(), 3);
    EXPECT_EQ(s->plottable()->pen().color(), QColor(0, 128, 128));
    EXPECT_EQ(s->plottable()->pen().width(), 3);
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
        EXPECT_EQ(s->isCurve(), c.curve);
        ASSERT_EQ(s->pointCount(), 4);
        for (int i = 0; i < 4; ++i) {
            if (!std::isnan(c.xs[static_cast<std::size_t>(i)])) {
                EXPECT_EQ(s->x(i), c.xs[static_cast<std::size_t>(i)]);
            }
            EXPECT_EQ(s->y(i), ys[static_cast<std::size_t>(i)]);
        }
        // What is drawn keeps the same order.
        if (auto *curve = qobject_cast<QCPCurve *>(s->plottable())) {
            auto it = curve->data()->constBegin();
            EXPECT_EQ(it->value, 10);
            EXPECT_EQ((it + 3)->value, 13);
        }
    }
}

namespace {
// The value axis keeps a small margin around the data.
void expectValueRange(const ResultChart &chart, double lo, double hi) {
    const QCPRange r = chart.plot()->yAxis->range();
    EXPECT_LT(r.lower, lo);
    EXPECT_GT(r.lower, lo - 0.1 * (hi - lo));
    EXPECT_GT(r.upper, hi);
    EXPECT_LT(r.upper, hi + 0.1 * (hi - lo));
}
} // namespace

TEST_F(BoundChart, AxesFollowTheShownSeries) {
    chart.addSeries("small", 0, 3, {0, 1, 2}, {0, 0.5, 1});
    chart.addSeries("big", 0, 3, {-5, 10}, {-100, 100});
    EXPECT_EQ(chart.plot()->xAxis->range(), QCPRange(-5, 10));
    expectValueRange(chart, -100, 100);
    chart.setSeriesShown(1, false);
    EXPECT_EQ(chart.plot()->xAxis->range(), QCPRange(0, 2));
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
    expectValueRange(chart, 1, 2);
    chart.addSeries("c", 0, 3, {3, Inf, -Inf, 0}, {0, 1, 2, 3});
    // A single finite point still gives the axis a usable width.
    chart.addSeries("p", 0, 3, {7}, {7});
    chart.setSeriesShown(0, false);
    chart.setSeriesShown(1, false);
    EXPECT_GT(chart.plot()->xAxis->range().size(), 0);
    chart.setSeriesShown(0, true);
    chart.setSeriesShown(1, true);
    const QPixmap pm = chart.plot()->toPixmap(400, 300);
    EXPECT_FALSE(pm.isNull());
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
    chart2.addSeries("B", 0, 3, {0}, {0});
    EXPECT_EQ(chart2.seriesCount(), 1);
}
