#include "charts/result_chart.h"

#include "platform/orvalis_error.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace {

QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                  static_cast<int>((bgr >> 16) & 0xFFu));
}

// QCustomPlot draws NaN as a gap; an infinity would pull the line to the
// pixel range's end, so it becomes a gap too. The series keeps the value.
double drawable(double v) {
    return std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

QIcon lineSample(std::uint32_t bgr, int width) {
    QPixmap pm(28, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(fromBgr(bgr), std::clamp(width, 1, 6), Qt::SolidLine, Qt::FlatCap));
    p.drawLine(2, pm.height() / 2, pm.width() - 2, pm.height() / 2);
    return QIcon(pm);
}

// A range the axis accepts (QCustomPlot ignores ranges of zero width),
// widened by margin times its size on each side.
QCPRange padded(double lo, double hi, double margin) {
    if (hi > lo) {
        const double pad = (hi - lo) * margin;
        return QCPRange(lo - pad, hi + pad);
    }
    const double half = lo == 0 ? 1.0 : std::abs(lo) * 0.05;
    return QCPRange(lo - half, hi + half);
}

constexpr double ValueMargin = 0.03;

constexpr int SeriesRole = Qt::UserRole + 1;

// Antialiased wide lines cost about three times as much to draw; the
// solver's tables have a few hundred rows, where that is nothing, but 44
// curves of 10,000 points would make every show/hide sluggish.
constexpr std::size_t AntialiasLimit = 2000;

} // namespace

QString ChartSeries::title() const {
    return plottable_->name();
}

bool ChartSeries::isShown() const {
    return plottable_->visible();
}

ResultChart::ResultChart(QWidget *parent) : QWidget(parent), plot_(new QCustomPlot(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setBackground(palette().button());
    plot_->legend->setVisible(false);
    plot_->xAxis->setVisible(true);
    plot_->yAxis->setVisible(true);
    plot_->xAxis->setTickLabels(true);
    plot_->yAxis->setTickLabels(true);
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // Users zoom with the wheel and pan by dragging; a reload fits the data again.
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
}

ResultChart::~ResultChart() {
    if (list_ != nullptr) {
        list_->seriesRemoved();
        list_->chart_ = nullptr;
    }
    for (ChartSeries *s : series_) {
        delete s;
    }
}

void ResultChart::clearSeries() {
    plot_->clearPlottables();
    for (ChartSeries *s : series_) {
        delete s;
    }
    series_.clear();
    if (list_ != nullptr) {
        list_->seriesRemoved();
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

ChartSeries *ResultChart::addSeries(const QString &title, std::uint32_t bgrColor, int lineWidth,
                                    std::vector<double> xs, std::vector<double> ys) {
    const std::size_t n = std::min(xs.size(), ys.size());
    xs.resize(n);
    ys.resize(n);

    auto *s = new ChartSeries;
    s->color_ = bgrColor;
    s->lineWidth_ = lineWidth;

    // One pass: the plot's copies of the points and the extent of the
    // finite ones, which the axes follow.
    QVector<double> keys(static_cast<qsizetype>(n)), values(static_cast<qsizetype>(n));
    bool finiteKeys = true;
    for (std::size_t i = 0; i < n; ++i) {
        const auto q = static_cast<qsizetype>(i);
        keys[q] = xs[i];
        values[q] = drawable(ys[i]);
        finiteKeys = finiteKeys && std::isfinite(xs[i]);
        if (std::isfinite(xs[i]) && std::isfinite(ys[i])) {
            if (!s->hasExtent_) {
                s->minX_ = s->maxX_ = xs[i];
                s->minY_ = s->maxY_ = ys[i];
                s->hasExtent_ = true;
            } else {
                s->minX_ = std::min(s->minX_, xs[i]);
                s->maxX_ = std::max(s->maxX_, xs[i]);
                s->minY_ = std::min(s->minY_, ys[i]);
                s->maxY_ = std::max(s->maxY_, ys[i]);
            }
        }
    }
    // A graph keeps its fast point reduction but only for ascending x;
    // anything else is a curve, which draws in insertion order. The graph
    // must never sort, or the points would no longer be in insertion order.
    if (finiteKeys && std::is_sorted(xs.begin(), xs.end())) {
        auto *graph = new QCPGraph(plot_->xAxis, plot_->yAxis);
        graph->setData(keys, values, /*alreadySorted=*/true);
        s->plottable_ = graph;
    } else {
        auto *curve = new QCPCurve(plot_->xAxis, plot_->yAxis);
        QVector<double> t(static_cast<qsizetype>(n));
        for (qsizetype i = 0; i < t.size(); ++i) {
            t[i] = static_cast<double>(i);
            keys[i] = drawable(keys[i]);
        }
        curve->setData(t, keys, values, /*alreadySorted=*/true);
        s->plottable_ = curve;
        s->curve_ = true;
    }
    QPen pen(fromBgr(bgrColor));
    pen.setWidth(lineWidth);
    s->plottable_->setPen(pen);
    s->plottable_->setName(title);
    s->plottable_->setAntialiased(n <= AntialiasLimit);
    s->plottable_->setVisible(true);
    s->xs_ = std::move(xs);
    s->ys_ = std::move(ys);

    series_.push_back(s);
    if (list_ != nullptr) {
        list_->seriesAdded(s);
    }
    rescaleToShown();
    return s;
}

ChartSeries *ResultChart::series(int i) const {
    if (i < 0 || i >= seriesCount()) {
        throw listIndexError(i);
    }
    return series_[static_cast<std::size_t>(i)];
}

int ResultChart::indexOf(const ChartSeries *series) const {
    const auto it = std::find(series_.begin(), series_.end(), series);
    return it == series_.end() ? -1 : static_cast<int>(it - series_.begin());
}

void ResultChart::setSeriesShown(int i, bool shown) {
    ChartSeries *s = series(i);
    if (s->isShown() == shown) {
        return;
    }
    s->plottable_->setVisible(shown);
    rescaleToShown();
}

void ResultChart::rescaleToShown() {
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const ChartSeries *s : series_) {
        if (!s->hasExtent_ || !s->isShown()) {
            continue;
        }
        if (!any) {
            x0 = s->minX_, x1 = s->maxX_, y0 = s->minY_, y1 = s->maxY_;
            any = true;
        } else {
            x0 = std::min(x0, s->minX_), x1 = std::max(x1, s->maxX_);
            y0 = std::min(y0, s->minY_), y1 = std::max(y1, s->maxY_);
        }
    }
    if (any) {
        // x spans the structure exactly; y keeps flat band edges at the
        // extremes off the axis lines.
        plot_->xAxis->setRange(padded(x0, x1, 0));
        plot_->yAxis->setRange(padded(y0, y1, ValueMargin));
    }
    // Queued: a batch of changes (a load, a selection restore) costs one
    // replot when control returns to the event loop.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

SeriesListBox::SeriesListBox(ResultChart *chart, QWidget *parent)
    : QWidget(parent), chart_(chart), list_(new QListWidget(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setIconSize(QSize(28, 14));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is narrow: long titles end in an ellipsis (full text in the
    // tooltip) rather than costing a scroll bar's height.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    if (chart_ != nullptr) {
        chart_->list_ = this;
        for (ChartSeries *s : chart_->series_) {
            seriesAdded(s);
        }
    }
    connect(list_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { itemChanged(item); });
}

SeriesListBox::~SeriesListBox() {
    if (chart_ != nullptr) {
        chart_->list_ = nullptr;
    }
}

int SeriesListBox::count() const {
    return list_->count();
}

QListWidgetItem *SeriesListBox::entry(int i) const {
    if (i < 0 || i >= list_->count()) {
        throw listIndexError(i);
    }
    return list_->item(i);
}

ChartSeries *SeriesListBox::seriesAt(int i) const {
    return static_cast<ChartSeries *>(entry(i)->data(SeriesRole).value<void *>());
}

bool SeriesListBox::isChecked(int i) const {
    return entry(i)->checkState() == Qt::Checked;
}

void SeriesListBox::setChecked(int i, bool checked) {
    QListWidgetItem *item = entry(i);
    if ((item->checkState() == Qt::Checked) == checked) {
        return;
    }
    syncing_ = true;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
    ChartSeries *s = seriesAt(i);
    const int index = chart_ != nullptr ? chart_->indexOf(s) : -1;
    if (index >= 0) {
        chart_->setSeriesShown(index, checked);
    }
}

QString SeriesListBox::title(int i) const {
    return entry(i)->text();
}

void SeriesListBox::clear() {
    syncing_ = true;
    list_->clear();
    syncing_ = false;
}

void SeriesListBox::seriesAdded(ChartSeries *series) {
    syncing_ = true;
    auto *item =
        new QListWidgetItem(lineSample(series->color(), series->lineWidth()), series->title());
    item->setToolTip(series->title()); // the list is narrower than long titles
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(series->isShown() ? Qt::Checked : Qt::Unchecked);
    item->setData(SeriesRole, QVariant::fromValue(static_cast<void *>(series)));
    list_->addItem(item);
    syncing_ = false;
}

void SeriesListBox::seriesRemoved() {
    // Every entry refers to a series that no longer exists.
    clear();
}

void SeriesListBox::itemChanged(QListWidgetItem *item) {
    if (syncing_ || chart_ == nullptr) {
        return;
    }
    // A click on the check box: the entry's new state is the series' state.
    const auto *s = static_cast<const ChartSeries *>(item->data(SeriesRole).value<void *>());
    const int index = chart_->indexOf(s);
    if (index >= 0) {
        chart_->setSeriesShown(index, item->checkState() == Qt::Checked);
    }
}
