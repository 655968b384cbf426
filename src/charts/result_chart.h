#pragma once
// One chart with its line series, and the series list beside it. Only this
// folder includes qcustomplot.h; the rest of the program speaks of series,
// points, titles, colours and shown flags.
//
// Ownership: a ResultChart owns its series; callers keep plain ChartSeries
// pointers, valid until the chart's next clearSeries() or its destruction.
// Chart and list know each other only through signals and a guarded
// pointer, so either may be destroyed first.
//
// Index arguments out of range throw OrvalisError "List index (%d) out of
// bounds", the list component's own failure. Nothing else here throws.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

class QCustomPlot;
class QCPAbstractPlottable;
class QListWidget;
class QListWidgetItem;

/// One line series: title, colour, line width, shown flag and its points in
/// the order they were added. Owned by its ResultChart.
class ChartSeries {
public:
    /// A point as drawn: x, y, with NaN where the line has a gap.
    struct Point {
        double x, y;
    };

    QString title() const;
    std::uint32_t color() const { return color_; } ///< 0x00BBGGRR
    int lineWidth() const { return lineWidth_; }
    bool isShown() const;
    int pointCount() const { return static_cast<int>(xs_.size()); }
    /// Point i in insertion order, exactly as given (NaN and infinities too).
    double x(int i) const { return xs_.at(static_cast<std::size_t>(i)); }
    double y(int i) const { return ys_.at(static_cast<std::size_t>(i)); }
    /// True when drawn as a curve (x not ascending), false for a graph.
    bool isCurve() const { return curve_; }

    /// What the chart draws, as opposed to what was given: the pen and the
    /// points the plot holds, in drawing order.
    QColor penColor() const;
    int penWidth() const;
    std::vector<Point> drawnPoints() const;

private:
    friend class ResultChart;
    ChartSeries() = default;
    // Owned by the chart's plot, which outlives every series.
    QCPAbstractPlottable *plottable_ = nullptr;
    std::vector<double> xs_, ys_;
    std::uint32_t color_ = 0;
    int lineWidth_ = 1;
    bool curve_ = false;
    // Finite extent of the points, for fitting the axes to the shown series.
    bool hasExtent_ = false;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

class ResultChart : public QWidget {
    Q_OBJECT
public:
    /// The visible span of one axis.
    struct AxisRange {
        double lower, upper;
    };

    explicit ResultChart(QWidget *parent = nullptr);
    ~ResultChart() override;

    /// Removes and destroys every series, then emits seriesCleared().
    void clearSeries();
    /// Appends a series with its points in the given order and emits
    /// seriesAdded(). NaN and infinite values are kept as points, as given;
    /// they are drawn as gaps.
    ChartSeries *addSeries(const QString &title, std::uint32_t bgrColor, int lineWidth,
                           std::vector<double> xs, std::vector<double> ys);
    int seriesCount() const { return static_cast<int>(series_.size()); }
    ChartSeries *series(int i) const;
    /// Position of a series in this chart, -1 when it is not one of ours.
    int indexOf(const ChartSeries *series) const;
    /// Shows or hides series i, fits the axes, queues one replot and emits
    /// seriesShownChanged(); nothing when already so.
    void setSeriesShown(int i, bool shown);
    /// Fits both axes to the finite points of the shown series and queues a
    /// replot. Leaves the axes alone when nothing finite is shown.
    void rescaleToShown();

    AxisRange xRange() const;
    AxisRange yRange() const;
    /// Lines the plot holds; equal to seriesCount() unless something leaked.
    int drawnSeriesCount() const;
    /// Draws now instead of at the next turn of the event loop.
    void replotNow();
    /// The chart at the given size, as the screen would show it.
    QImage toImage(int width, int height);
    /// False when the file cannot be written.
    bool savePng(const QString &fileName, int width, int height);

signals:
    /// Series `index`, the last one, has just been added.
    void seriesAdded(int index);
    /// Every series is gone (clearSeries() or the chart's destruction).
    void seriesCleared();
    void seriesShownChanged(int index, bool shown);

private:
    QCustomPlot *plot_ = nullptr;
    std::vector<std::unique_ptr<ChartSeries>> series_;
};

/// The series list of one chart: one checkable entry per series, in chart
/// order, with a line sample in the series colour and the title. The check
/// is the series' shown flag: it follows the chart's seriesShownChanged(),
/// and a check by the user or setChecked() shows or hides the series.
/// Entries follow the chart's signals; when the chart is destroyed first,
/// the list empties and stays unbound.
class SeriesListBox : public QWidget {
    Q_OBJECT
public:
    /// chart may be null: an unbound, empty list.
    SeriesListBox(ResultChart *chart, QWidget *parent = nullptr);

    int count() const;
    bool isChecked(int i) const;
    /// Shows or hides the series of entry i; nothing when already so.
    void setChecked(int i, bool checked);
    /// Title of the series listed at i.
    QString title(int i) const;
    /// The series listed at i; null once the chart no longer holds it.
    ChartSeries *seriesAt(int i) const;
    /// Empties the list (the chart keeps its series until cleared itself).
    void clear();

private:
    void onSeriesAdded(int index);
    void onSeriesShownChanged(int index, bool shown);
    void onItemChanged(QListWidgetItem *item);
    QListWidgetItem *entry(int i) const;
    QListWidgetItem *entryOf(const ChartSeries *series) const;
    int chartIndexOf(const QListWidgetItem *item) const;
    QPointer<ResultChart> chart_;
    QListWidget *list_;
    bool syncing_ = false;
};
