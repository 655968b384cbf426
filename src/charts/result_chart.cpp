#include "charts/result_chart.h"

#include "charts/series_store.h"
#include "platform/orvalis_error.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>
#include <stdexcept>

namespace {

QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                  static_cast<int>((bgr >> 16) & 0xFFu));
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

// The log counterpart of padded(): a margin of the same share of the decades.
QCPRange paddedLog(double lo, double hi, double margin) {
    if (hi > lo) {
        const double factor = std::pow(hi / lo, margin);
        return QCPRange(lo / factor, hi * factor);
    }
    return QCPRange(lo / 2, hi * 2);
}

// How close to a point, in pixels, the cursor must come for the readout.
constexpr double ReadoutReach = 12;
// Most points the readout looks at per series and mouse move.
constexpr int ReadoutBudget = 4096;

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

QColor ChartSeries::penColor() const {
    return plottable_->pen().color();
}

int ChartSeries::penWidth() const {
    return plottable_->pen().width();
}

int ChartSeries::pointCount() const {
    return points_.store_->size();
}

bool ChartSeries::isCurve() const {
    return points_.store_->curve;
}

int ChartSeries::checked(int i) const {
    if (i < 0 || i >= pointCount()) {
        throw std::out_of_range("ChartSeries: no point " + std::to_string(i));
    }
    return i;
}

double ChartSeries::x(int i) const {
    return points_.store_->x(checked(i));
}

double ChartSeries::y(int i) const {
    return points_.store_->y(checked(i));
}

std::vector<ChartSeries::Point> ChartSeries::drawnPoints() const {
    std::vector<Point> out;
    const SeriesPoints::Store &s = *points_.store_;
    out.reserve(static_cast<std::size_t>(s.size()));
    // All points, whichever copy the graph draws from now.
    if (s.curve) {
        for (auto it = s.curveData->constBegin(); it != s.curveData->constEnd(); ++it) {
            out.push_back({it->key, it->value});
        }
    } else {
        for (auto it = s.graphData->constBegin(); it != s.graphData->constEnd(); ++it) {
            out.push_back({it->key, it->value});
        }
    }
    return out;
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
    // Pictures get a legend of the shown series only, built when needed.
    plot_->setAutoAddPlottableToLegend(false);
    plot_->legend->setBrush(QColor(255, 255, 255, 230));
    plot_->selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));
    plot_->selectionRect()->setBrush(QColor(0, 0, 255, 30));

    // The chart, not the plot inside, takes the focus, so that its
    // shortcuts and the Menu key reach it.
    setFocusPolicy(Qt::StrongFocus);
    plot_->setFocusPolicy(Qt::NoFocus);
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);

    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) {
        // QCustomPlot reads the mode right after this signal: Ctrl+drag
        // draws a rubber band to zoom into, a plain drag pans.
        plot_->setSelectionRectMode(
            event->modifiers().testFlag(Qt::ControlModifier) ? QCP::srmZoom : QCP::srmNone);
        hideReadout();
    });
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *) { showAll(); });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent *event) {
        if (event->buttons() == Qt::NoButton) {
            showReadout(event->position());
        }
    });
    connect(plot_, &QCustomPlot::beforeReplot, this, &ResultChart::chooseDetail);
    auto userRange = [this] {
        if (!fitting_) {
            zoomed_ = true;
        }
    };
    connect(plot_->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, userRange);
    connect(plot_->yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, userRange);

    // The readout lives on a buffered layer of its own: a mouse move redraws
    // that layer, never the curves.
    plot_->addLayer(QStringLiteral("readout"), plot_->layer(QStringLiteral("overlay")),
                    QCustomPlot::limAbove);
    overlay_ = plot_->layer(QStringLiteral("readout"));
    overlay_->setMode(QCPLayer::lmBuffered);
    tracer_ = new QCPItemTracer(plot_);
    tracer_->setLayer(overlay_);
    tracer_->setStyle(QCPItemTracer::tsCircle);
    tracer_->setSize(9);
    tracer_->setVisible(false);
    readoutLabel_ = new QCPItemText(plot_);
    readoutLabel_->setLayer(overlay_);
    readoutLabel_->position->setType(QCPItemPosition::ptAxisRectRatio);
    readoutLabel_->position->setCoords(0.01, 0.01);
    readoutLabel_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    readoutLabel_->setTextAlignment(Qt::AlignLeft);
    readoutLabel_->setPadding(QMargins(4, 2, 4, 2));
    readoutLabel_->setBrush(QColor(255, 255, 255, 230));
    readoutLabel_->setPen(QPen(Qt::gray));
    readoutLabel_->setVisible(false);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ResultChart::openMenu);
    createActions();
}

ResultChart::~ResultChart() {
    // The series go before the plot (a child, deleted by ~QWidget) and its
    // plottables; listeners hear of it while this is still a ResultChart.
    series_.clear();
    emit seriesCleared();
}

void ResultChart::clearSeries() {
    hideReadout();
    zoomed_ = false; // a new load fits again
    plot_->clearPlottables();
    series_.clear();
    emit seriesCleared();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

ChartSeries *ResultChart::addSeries(const QString &title, std::uint32_t bgrColor, int lineWidth,
                                    const std::vector<double> &xs, const std::vector<double> &ys) {
    return addSeries(title, bgrColor, lineWidth, SeriesPoints(xs, ys));
}

ChartSeries *ResultChart::addSeries(const QString &title, std::uint32_t bgrColor, int lineWidth,
                                    SeriesPoints points) {
    points.finish();
    std::unique_ptr<ChartSeries> s(new ChartSeries);
    s->color_ = bgrColor;
    s->lineWidth_ = lineWidth;
    const SeriesPoints::Store &store = *points.store_;
    // The plottable shares the prepared container: no copy of the points.
    if (store.curve) {
        auto *curve = new QCPCurve(plot_->xAxis, plot_->yAxis);
        curve->setData(store.curveData);
        s->plottable_ = curve;
    } else {
        auto *graph = new QCPGraph(plot_->xAxis, plot_->yAxis);
        graph->setData(store.graphData);
        s->plottable_ = graph;
    }
    QPen pen(fromBgr(bgrColor));
    pen.setWidth(lineWidth);
    s->plottable_->setPen(pen);
    s->plottable_->setName(title);
    s->plottable_->setAntialiased(static_cast<std::size_t>(store.size()) <= AntialiasLimit);
    s->plottable_->setVisible(true);
    s->points_ = std::move(points);
    if (logY_) {
        fillValues(*s);
    }

    series_.push_back(std::move(s));
    emit seriesAdded(seriesCount() - 1);
    rescaleToShown();
    return series_.back().get();
}

ChartSeries *ResultChart::series(int i) const {
    if (i < 0 || i >= seriesCount()) {
        throw listIndexError(i);
    }
    return series_[static_cast<std::size_t>(i)].get();
}

int ResultChart::indexOf(const ChartSeries *series) const {
    const auto it = std::find_if(series_.begin(), series_.end(),
                                 [series](const auto &s) { return s.get() == series; });
    return it == series_.end() ? -1 : static_cast<int>(it - series_.begin());
}

void ResultChart::setSeriesShown(int i, bool shown) {
    ChartSeries *s = series(i);
    if (s->isShown() == shown) {
        return;
    }
    s->plottable_->setVisible(shown);
    if (zoomed_) {
        plot_->replot(QCustomPlot::rpQueuedReplot); // the user's zoom stays
    } else {
        rescaleToShown();
    }
    emit seriesShownChanged(i, shown);
}

void ResultChart::rescaleToShown() {
    bool anyX = false, anyY = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const auto &s : series_) {
        const SeriesExtent &e = s->points_.store_->extent;
        if (!e.any || !s->isShown()) {
            continue;
        }
        if (!anyX) {
            x0 = e.minX, x1 = e.maxX;
            anyX = true;
        } else {
            x0 = std::min(x0, e.minX), x1 = std::max(x1, e.maxX);
        }
        const bool has = logY_ ? e.anyPositive : true;
        const double lo = logY_ ? e.minPosY : e.minY;
        const double hi = logY_ ? e.maxPosY : e.maxY;
        if (!has) {
            continue;
        }
        if (!anyY) {
            y0 = lo, y1 = hi;
            anyY = true;
        } else {
            y0 = std::min(y0, lo), y1 = std::max(y1, hi);
        }
    }
    if (anyX && anyY) {
        setFitRanges(x0, x1, y0, y1);
    }
    // Queued: a batch of changes (a load, a selection restore) costs one
    // replot when control returns to the event loop.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ResultChart::setFitRanges(double x0, double x1, double y0, double y1) {
    fitting_ = true;
    // x spans the structure exactly; y keeps flat band edges at the
    // extremes off the axis lines.
    plot_->xAxis->setRange(padded(x0, x1, 0));
    plot_->yAxis->setRange(logY_ ? paddedLog(y0, y1, ValueMargin) : padded(y0, y1, ValueMargin));
    fitting_ = false;
}

void ResultChart::chooseDetail() {
    const double pixels = std::max(1, plot_->axisRect()->width());
    const QCPRange r = plot_->xAxis->range();
    for (const auto &s : series_) {
        SeriesPoints::Store *d = s->points_.store_.get();
        if (d->levels.empty() || !s->isShown()) {
            continue;
        }
        const QCPGraphDataContainer &full = *d->graphData;
        const auto first = full.findBegin(r.lower, /*expandedRange=*/false);
        const auto last = full.findEnd(r.upper, /*expandedRange=*/false);
        const double perPixel = static_cast<double>(last - first) / pixels;
        std::size_t bucket = 0;
        QSharedPointer<QCPGraphDataContainer> data = d->graphData;
        for (const auto &[size, level] : d->levels) {
            if (static_cast<double>(size) <= perPixel) {
                bucket = size;
                data = level;
            }
        }
        if (bucket != d->inUse) {
            static_cast<QCPGraph *>(s->plottable_)->setData(data);
            d->inUse = bucket;
        }
    }
}

void ResultChart::showAll() {
    zoomed_ = false;
    rescaleToShown();
}

void ResultChart::zoomTo(AxisRange x, AxisRange y) {
    plot_->xAxis->setRange(x.lower, x.upper);
    plot_->yAxis->setRange(y.lower, y.upper);
    zoomed_ = true;
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ResultChart::setAxisTitles(const QString &x, const QString &y) {
    plot_->xAxis->setLabel(x);
    plot_->yAxis->setLabel(y);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

QString ResultChart::xAxisTitle() const {
    return plot_->xAxis->label();
}

QString ResultChart::yAxisTitle() const {
    return plot_->yAxis->label();
}

void ResultChart::setContentKey(const QString &key) {
    contentKey_ = key;
    const auto it = logByContent_.find(key);
    setLogY(it != logByContent_.end() && it->second);
}

void ResultChart::setLogY(bool on) {
    logByContent_[contentKey_] = on;
    if (on == logY_) {
        return;
    }
    logY_ = on;
    if (on) {
        plot_->yAxis->setScaleType(QCPAxis::stLogarithmic);
        plot_->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        plot_->yAxis->setNumberFormat(QStringLiteral("eb"));
        plot_->yAxis->setNumberPrecision(0);
    } else {
        plot_->yAxis->setScaleType(QCPAxis::stLinear);
        plot_->yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        plot_->yAxis->setNumberFormat(QStringLiteral("gbd"));
        plot_->yAxis->setNumberPrecision(6);
    }
    for (const auto &s : series_) {
        fillValues(*s);
    }
    // y must be fitted anew (a linear range may hold no positive value); a
    // zoom of the user's along x stays.
    const QCPRange x = plot_->xAxis->range();
    rescaleToShown();
    if (zoomed_) {
        fitting_ = true;
        plot_->xAxis->setRange(x);
        fitting_ = false;
    }
    if (QAction *log = action(Action::LogY)) {
        log->setChecked(on);
    }
}

void ResultChart::fillValues(ChartSeries &s) {
    SeriesPoints::Store &store = *s.points_.store_;
    store.setLog(logY_);
    if (auto *graph = qobject_cast<QCPGraph *>(s.plottable_)) {
        graph->setData(store.graphData);
    }
}

ResultChart::AxisRange ResultChart::xRange() const {
    const QCPRange r = plot_->xAxis->range();
    return {r.lower, r.upper};
}

ResultChart::AxisRange ResultChart::yRange() const {
    const QCPRange r = plot_->yAxis->range();
    return {r.lower, r.upper};
}

int ResultChart::drawnSeriesCount() const {
    return plot_->plottableCount();
}

void ResultChart::replotNow() {
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

QImage ResultChart::toImage(int width, int height) {
    return plot_->toPixmap(width, height).toImage();
}

bool ResultChart::savePng(const QString &fileName, int width, int height) {
    return plot_->savePng(fileName, width, height);
}

ResultChart::Readout ResultChart::readoutAt(QPointF pos) const {
    Readout best;
    double bestDistance = ReadoutReach * ReadoutReach;
    const QCPAxis *xAxis = plot_->xAxis, *yAxis = plot_->yAxis;
    auto consider = [&](int series, double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y) || (logY_ && !(y > 0))) {
            return;
        }
        const double dx = xAxis->coordToPixel(x) - pos.x();
        const double dy = yAxis->coordToPixel(y) - pos.y();
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = {series, x, y};
        }
    };
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const ChartSeries &s = *series_[i];
        const SeriesPoints::Store &store = *s.points_.store_;
        if (!s.isShown() || store.size() == 0) {
            continue;
        }
        int first = 0, last = store.size();
        if (!store.curve) {
            // Ascending x: only the points within reach along x, by bisection;
            // on dense data the cursor's pixel column alone.
            const QCPGraphDataContainer &data = *store.graphData;
            auto window = [&](double pixels) {
                const double a = xAxis->pixelToCoord(pos.x() - pixels);
                const double b = xAxis->pixelToCoord(pos.x() + pixels);
                first = static_cast<int>(data.findBegin(std::min(a, b), false) - data.constBegin());
                last = static_cast<int>(data.findEnd(std::max(a, b), false) - data.constBegin());
            };
            window(ReadoutReach);
            if (last - first > ReadoutBudget) {
                window(1);
            }
        }
        // Beyond the budget (a curve, or a graph denser than 4096 points per
        // pixel) every step-th point stands for its neighbours. The drawn
        // values serve: they are the given ones wherever consider() looks.
        const int step = std::max(1, (last - first) / ReadoutBudget);
        for (int k = first; k < last; k += step) {
            if (store.curve) {
                const auto p = store.curveData->at(k);
                consider(static_cast<int>(i), p->key, p->value);
            } else {
                const auto p = store.graphData->at(k);
                consider(static_cast<int>(i), p->key, p->value);
            }
        }
    }
    return best;
}

QPointF ResultChart::pixelOf(double x, double y) const {
    return QPointF(plot_->xAxis->coordToPixel(x), plot_->yAxis->coordToPixel(y));
}

QString ResultChart::readoutText() const {
    return readoutLabel_->visible() ? readoutLabel_->text() : QString();
}

void ResultChart::showReadout(QPointF pos) {
    const Readout r = readoutAt(pos);
    if (r.series < 0) {
        hideReadout();
        return;
    }
    const ChartSeries &s = *series_[static_cast<std::size_t>(r.series)];
    tracer_->position->setCoords(r.x, r.y);
    tracer_->setPen(QPen(s.penColor(), 2));
    readoutLabel_->setText(
        QStringLiteral("%1\nx = %2\ny = %3")
            .arg(s.title(), QString::number(r.x, 'g', 7), QString::number(r.y, 'g', 7)));
    tracer_->setVisible(true);
    readoutLabel_->setVisible(true);
    overlay_->replot();
}

void ResultChart::hideReadout() {
    if (!tracer_->visible()) {
        return;
    }
    tracer_->setVisible(false);
    readoutLabel_->setVisible(false);
    overlay_->replot();
}

bool ResultChart::eventFilter(QObject *watched, QEvent *event) {
    if (watched == plot_ && event->type() == QEvent::Leave) {
        hideReadout();
    }
    if (watched == plot_ && event->type() == QEvent::ContextMenu) {
        // The right click lands on the plot inside; the menu is the chart's.
        openMenu(plot_->mapTo(this, static_cast<QContextMenuEvent *>(event)->pos()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResultChart::keyPressEvent(QKeyEvent *event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        openMenu(rect().center());
        return;
    }
    QWidget::keyPressEvent(event);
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
    if (chart != nullptr) {
        // Direct connections with this as context: they end with either side.
        connect(chart, &ResultChart::seriesAdded, this, &SeriesListBox::onSeriesAdded);
        connect(chart, &ResultChart::seriesCleared, this, &SeriesListBox::clear);
        connect(chart, &ResultChart::seriesShownChanged, this,
                &SeriesListBox::onSeriesShownChanged);
        for (int i = 0; i < chart->seriesCount(); ++i) {
            onSeriesAdded(i);
        }
    }
    connect(list_, &QListWidget::itemChanged, this, &SeriesListBox::onItemChanged);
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

// Entries keep the address of their series only to compare it with the
// chart's live ones; it is never followed, so a gone series cannot be reached.
int SeriesListBox::chartIndexOf(const QListWidgetItem *item) const {
    if (chart_.isNull()) {
        return -1;
    }
    return chart_->indexOf(
        static_cast<const ChartSeries *>(item->data(SeriesRole).value<void *>()));
}

QListWidgetItem *SeriesListBox::entryOf(const ChartSeries *series) const {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem *item = list_->item(i);
        if (item->data(SeriesRole).value<void *>() == series) {
            return item;
        }
    }
    return nullptr;
}

ChartSeries *SeriesListBox::seriesAt(int i) const {
    const int index = chartIndexOf(entry(i));
    return index >= 0 ? chart_->series(index) : nullptr;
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
    const int index = chartIndexOf(item);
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

// The slots below run inside Qt's signal delivery: they check their indices
// instead of letting series() throw through it.
void SeriesListBox::onSeriesAdded(int index) {
    if (chart_.isNull() || index < 0 || index >= chart_->seriesCount()) {
        return;
    }
    ChartSeries *series = chart_->series(index);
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

void SeriesListBox::onSeriesShownChanged(int index, bool shown) {
    if (chart_.isNull() || index < 0 || index >= chart_->seriesCount()) {
        return;
    }
    QListWidgetItem *item = entryOf(chart_->series(index));
    if (item == nullptr || (item->checkState() == Qt::Checked) == shown) {
        return;
    }
    syncing_ = true;
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
}

void SeriesListBox::onItemChanged(QListWidgetItem *item) {
    if (syncing_) {
        return;
    }
    // A click on the check box: the entry's new state is the series' state.
    const int index = chartIndexOf(item);
    if (index >= 0) {
        chart_->setSeriesShown(index, item->checkState() == Qt::Checked);
    }
}
