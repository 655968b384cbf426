#pragma once
// One chart with its line series, and the series list beside it. Only this
// folder includes qcustomplot.h; the rest of the program speaks of series,
// points, titles, colours and shown flags.
//
// Index arguments out of range throw OrvalisError "List index (%d) out of
// bounds", the list component's own failure.

#include <QWidget>
#include <cstdint>
#include <vector>

class QCustomPlot;
class QCPAbstractPlottable;
class QListWidget;
class QListWidgetItem;
class SeriesListBox;

/// One line series: title, colour, line width, shown flag and its points in
/// the order they were added. Owned by its ResultChart.
class ChartSeries {
public:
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
    QCPAbstractPlottable *plottable() const { return plottable_; }

private:
    friend class ResultChart;
    ChartSeries() = default;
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
public:
    explicit ResultChart(QWidget *parent = nullptr);
    ~ResultChart() override;

    /// Removes and destroys every series; the bound list loses their entries.
    void clearSeries();
    /// Appends a series with its points in the given order; the bound series
    /// list gains a checked entry for it. NaN and infinite values are kept
    /// as points, as given; they are drawn as gaps.
    ChartSeries *addSeries(const QString &title, std::uint32_t bgrColor, int lineWidth,
                           std::vector<double> xs, std::vector<double> ys);
    int seriesCount() const { return static_cast<int>(series_.size()); }
    ChartSeries *series(int i) const;
    /// Position of a series in this chart, -1 when it is not one of ours.
    int indexOf(const ChartSeries *series) const;
    /// Shows or hides series i, fits the axes and queues one replot.
    void setSeriesShown(int i, bool shown);
    /// Fits both axes to the finite points of the shown series and queues a
    /// replot. Leaves the axes alone when nothing finite is shown.
    void rescaleToShown();

    QCustomPlot *plot() const { return plot_; }

private:
    friend class SeriesListBox;
    QCustomPlot *plot_ = nullptr;
    std::vector<ChartSeries *> series_;
    SeriesListBox *list_ = nullptr;
};

/// The series list of one chart: one checkable entry per series, in chart
/// order, with a line sample in the series colour and the title. The check
/// is the series' shown flag. Bound to its chart for life: entries follow
/// the chart's series by themselves.
class SeriesListBox : public QWidget {
public:
    SeriesListBox(ResultChart *chart, QWidget *parent = nullptr);
    ~SeriesListBox() override;

    int count() const;
    bool isChecked(int i) const;
    /// Shows or hides the series of entry i; nothing when already so.
    void setChecked(int i, bool checked);
    /// Title of the series listed at i.
    QString title(int i) const;
    /// The series listed at i.
    ChartSeries *seriesAt(int i) const;
    /// Empties the list (the chart keeps its series until cleared itself).
    void clear();

    QListWidget *listWidget() const { return list_; }

private:
    friend class ResultChart;
    void seriesAdded(ChartSeries *series);
    void seriesRemoved();
    void itemChanged(QListWidgetItem *item);
    QListWidgetItem *entry(int i) const;
    ResultChart *chart_;
    QListWidget *list_;
    bool syncing_ = false;
};
