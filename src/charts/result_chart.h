#pragma once
// One chart with its line series, and the series list beside it. Only this
// folder includes qcustomplot.h; the rest of the program speaks of series,
// points, titles, colours and shown flags.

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
    std::uint32_t color() const; ///< 0x00BBGGRR
    int lineWidth() const;
    bool isShown() const;
    int pointCount() const;
    double x(int i) const; ///< point i in insertion order
    double y(int i) const;
    QCPAbstractPlottable *plottable() const { return plottable_; }

private:
    friend class ResultChart;
    ChartSeries() = default;
    QCPAbstractPlottable *plottable_ = nullptr;
    std::vector<double> xs_, ys_;
    std::uint32_t color_ = 0;
    int lineWidth_ = 1;
};

class ResultChart : public QWidget {
public:
    explicit ResultChart(QWidget *parent = nullptr);
    ~ResultChart() override;

    /// Removes and destroys every series (and empties the bound list).
    void clearSeries();
    /// Appends a series with its points in the given order; the bound series
    /// list gains a checked entry for it. NaN and infinite values are kept
    /// as points, as given.
    ChartSeries *addSeries(const QString &title, std::uint32_t bgrColor, int lineWidth,
                           std::vector<double> xs, std::vector<double> ys);
    int seriesCount() const;
    ChartSeries *series(int i) const;
    /// Shows or hides series i and queues one replot.
    void setSeriesShown(int i, bool shown);
    /// Fits both axes to the shown series and queues a replot.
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
/// is the series' shown flag.
class SeriesListBox : public QWidget {
public:
    SeriesListBox(ResultChart *chart, QWidget *parent = nullptr);

    int count() const;
    bool isChecked(int i) const;
    /// Shows or hides the series of entry i; nothing when already so.
    void setChecked(int i, bool checked);
    /// Title of the series listed at i.
    QString title(int i) const;
    /// Empties the list (the chart keeps its series until cleared itself).
    void clear();

private:
    friend class ResultChart;
    void seriesAdded(ChartSeries *series);
    ResultChart *chart_;
    QListWidget *list_;
    bool syncing_ = false;
};
