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
// bounds", the list component's own failure. The file writes throw
// "Unable to create file "%s""; the context menu's actions run them inside
// the general error guard. Nothing else here throws.
//
// The context menu (right click, Menu key, Shift+F10) offers: Save picture…
// (PNG at 1x, 2x or a chosen size, PDF, SVG), Copy picture, Save data…,
// Copy data, Log y axis, Show all. Pictures carry the axis titles and a
// legend of the shown series; the screen shows the series list instead.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QAction;
class QCustomPlot;
class QCPAbstractPlottable;
class QCPItemText;
class QCPItemTracer;
class QCPLayer;
class QListWidget;
class QListWidgetItem;
class QMenu;
class UiServices;

/// The points of one series in the order given, made ready for a chart
/// before the chart takes them: built on any thread (by one at a time),
/// then handed to ResultChart::addSeries, which keeps them as the series'
/// one copy of its points; the plot draws from them. NaN and infinities are
/// kept exactly as given (drawn as gaps). Throws std::bad_alloc only.
class SeriesPoints {
public:
    SeriesPoints();
    /// The points (xs[i], ys[i]) of the shorter length.
    SeriesPoints(const std::vector<double> &xs, const std::vector<double> &ys);
    ~SeriesPoints();
    SeriesPoints(SeriesPoints &&) noexcept;
    SeriesPoints &operator=(SeriesPoints &&) noexcept;

    /// Room for count points: appending then never moves them.
    void reserve(std::size_t count);
    /// Appends a point; not after finish().
    void append(double x, double y);
    std::size_t size() const;
    /// Ends the appending and prepares the drawing (for a big graph, its
    /// coarse copies for wide views). addSeries() does it when not done.
    void finish();

    /// How the points are kept; internal to the charts.
    struct Store;

private:
    friend class ChartSeries;
    friend class ResultChart;
    std::unique_ptr<Store> store_;
};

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
    int pointCount() const;
    /// Point i in insertion order, exactly as given (NaN and infinities too).
    /// Throws std::out_of_range when there is no point i.
    double x(int i) const;
    double y(int i) const;
    /// True when drawn as a curve (x not ascending), false for a graph.
    bool isCurve() const;

    /// What the chart draws, as opposed to what was given: the pen and the
    /// points the plot holds, in drawing order.
    QColor penColor() const;
    int penWidth() const;
    std::vector<Point> drawnPoints() const;

private:
    friend class ResultChart;
    ChartSeries() = default;
    int checked(int i) const;
    // Owned by the chart's plot, which outlives every series.
    QCPAbstractPlottable *plottable_ = nullptr;
    // The plottable draws from the containers in here.
    SeriesPoints points_;
    std::uint32_t color_ = 0;
    int lineWidth_ = 1;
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
                           SeriesPoints points);
    /// The same for the points (xs[i], ys[i]) of the shorter length.
    ChartSeries *addSeries(const QString &title, std::uint32_t bgrColor, int lineWidth,
                           const std::vector<double> &xs, const std::vector<double> &ys);
    int seriesCount() const { return static_cast<int>(series_.size()); }
    ChartSeries *series(int i) const;
    /// Position of a series in this chart, -1 when it is not one of ours.
    int indexOf(const ChartSeries *series) const;
    /// Shows or hides series i, fits the axes unless the user has zoomed,
    /// queues one replot and emits seriesShownChanged(); nothing when
    /// already so.
    void setSeriesShown(int i, bool shown);
    /// Fits both axes to the finite points of the shown series (positive y
    /// only on a log axis) and queues a replot. Leaves the axes alone when
    /// nothing drawable is shown. Within a Batch: once, at its end.
    void rescaleToShown();
    /// For its lifetime, the chart's fits (each added, shown or hidden series
    /// asks for one) wait and are done once at the end: a load or selection
    /// of thousands of series costs one pass over them, not one per series.
    /// Batches nest.
    class Batch {
    public:
        explicit Batch(ResultChart &chart) : chart_(chart) { ++chart_.batch_; }
        ~Batch() {
            if (--chart_.batch_ == 0 && chart_.rescalePending_) {
                chart_.rescaleToShown();
            }
        }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ResultChart &chart_;
    };
    /// Forgets the user's zoom and fits again (double-click, "Show all").
    void showAll();
    /// Sets the visible ranges as a user's zoom would: kept across show/hide
    /// until showAll() or clearSeries().
    void zoomTo(AxisRange x, AxisRange y);
    /// True while a zoom of the user's (wheel, drag, rubber band) is kept.
    bool isZoomed() const { return zoomed_; }

    /// Axis titles, on the screen and in every picture.
    void setAxisTitles(const QString &x, const QString &y);
    QString xAxisTitle() const;
    QString yAxisTitle() const;

    /// Names what the chart shows (e.g. "Carriers"). The log-axis choice is
    /// remembered per content for the chart's life; a content not seen
    /// before starts linear. Also the proposed name of saved files.
    void setContentKey(const QString &key);
    QString contentKey() const { return contentKey_; }
    /// Logarithmic y axis for the current content. Non-positive values are
    /// left out of a log plot (drawn as gaps), never drawn at a stand-in.
    void setLogY(bool on);
    bool isLogY() const { return logY_; }

    /// The services that show the file dialogs and the general error box
    /// (not owned; null: the menu's save and copy actions do nothing).
    void setUiServices(UiServices *services) { services_ = services; }
    /// The folder the file dialogs start in.
    void setDialogFolder(const QString &folder) { dialogFolder_ = folder; }

    enum class PictureFormat { Png, Pdf, Svg };
    /// The chart with axis titles and a legend of the shown series, on
    /// white, at width x height pixels (PDF and SVG: their size at the
    /// screen's resolution), PNG rendered at scale times that. Written atomically: on failure the
    /// old file stays and OrvalisError "Unable to create file" is thrown.
    void savePicture(const QString &fileName, PictureFormat format, int width, int height,
                     double scale = 1.0);
    /// The same picture as an image, for the clipboard.
    QImage picture(int width, int height, double scale = 1.0);
    /// The shown series as a table text (see dataTableText), UTF-8.
    QByteArray dataText(char delimiter) const;
    /// Writes dataText() atomically: comma separated for a ".csv" name, tab
    /// separated otherwise. Throws "Unable to create file" on failure.
    void saveData(const QString &fileName) const;

    /// The context-menu actions (also reachable by their shortcuts while the
    /// chart has the focus), and the menu itself.
    enum class Action { SavePicture, CopyPicture, SaveData, CopyData, LogY, ShowAll };
    QAction *action(Action which) const;
    QMenu *contextMenu() const { return menu_; }

    /// The hover readout: the shown series nearest to a point of the widget
    /// and its data point nearest to it. Graphs (ascending x) are searched
    /// by bisection near the cursor's x; curves point by point.
    struct Readout {
        int series = -1; ///< -1: nothing within reach
        double x = 0, y = 0;
    };
    Readout readoutAt(QPointF pos) const;
    /// Where a data point lies on the widget.
    QPointF pixelOf(double x, double y) const;
    /// The readout the chart shows now; empty when none.
    QString readoutText() const;

    AxisRange xRange() const;
    AxisRange yRange() const;
    /// Lines the plot holds; equal to seriesCount() unless something leaked.
    int drawnSeriesCount() const;
    /// Draws now instead of at the next turn of the event loop.
    void replotNow();
    /// The chart at the given size, as the screen would show it.
    QImage toImage(int width, int height);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    /// Series `index`, the last one, has just been added.
    void seriesAdded(int index);
    /// Every series is gone (clearSeries() or the chart's destruction).
    void seriesCleared();
    void seriesShownChanged(int index, bool shown);

private:
    void createActions();
    void openMenu(QPoint pos);
    void savePictureAsked();
    void saveDataAsked();
    void copyPicture();
    void copyData();
    /// Runs a menu operation inside the error guard when there are services.
    void runGuarded(const std::function<void()> &operation);
    /// The plot's values of series s for the current axis (log: non-positive
    /// ones become gaps); the graph draws all its points until the next
    /// chooseDetail().
    void fillValues(ChartSeries &s);
    void setFitRanges(double x0, double x1, double y0, double y1);
    /// Gives each big graph the coarsest copy of its points that still has
    /// several points per pixel of the current view (before each replot).
    void chooseDetail();
    void showReadout(QPointF pos);
    void hideReadout();
    /// Prepares the plot for a picture (legend, white, no readout) for the
    /// lifetime of the returned object.
    struct PictureLook;

    QCustomPlot *plot_ = nullptr;
    std::vector<std::unique_ptr<ChartSeries>> series_;
    /// Position of each series in series_ (indexOf() of a wide table).
    std::unordered_map<const ChartSeries *, int> indexes_;
    int batch_ = 0;
    bool rescalePending_ = false;
    bool zoomed_ = false;
    bool fitting_ = false; // our own range changes are no user zoom
    bool logY_ = false;
    QString contentKey_;
    std::map<QString, bool> logByContent_;
    UiServices *services_ = nullptr;
    QString dialogFolder_;
    QMenu *menu_ = nullptr;
    std::vector<QAction *> actions_;
    QCPLayer *overlay_ = nullptr;
    QCPItemTracer *tracer_ = nullptr;
    QCPItemText *readoutLabel_ = nullptr;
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
    /// The entry of each listed series (entryOf() of a wide table).
    std::unordered_map<const ChartSeries *, QListWidgetItem *> entries_;
    bool syncing_ = false;
};
