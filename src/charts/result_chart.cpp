#include "charts/result_chart.h"

#include "charts/series_store.h"
#include "platform/orvalis_error.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <qcustomplot.h>

namespace {

// Antialiased wide lines cost about three times as much to draw; the
// solver's tables have a few hundred rows, where that is nothing, but 44
// curves of 10,000 points would make every show/hide sluggish.
constexpr std::size_t AntialiasLimit = 2000;

} // namespace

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
    indexes_.clear();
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
    QPen pen(colorFromBgr(bgrColor));
    pen.setWidth(lineWidth);
    s->plottable_->setPen(pen);
    s->plottable_->setName(title);
    s->plottable_->setAntialiased(static_cast<std::size_t>(store.size()) <= AntialiasLimit);
    s->plottable_->setVisible(true);
    s->points_ = std::move(points);
    if (logY_) {
        fillValues(*s);
    }

    indexes_.emplace(s.get(), seriesCount());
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
    const auto it = indexes_.find(series);
    return it == indexes_.end() ? -1 : it->second;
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

int ResultChart::drawnSeriesCount() const {
    return plot_->plottableCount();
}

void ResultChart::replotNow() {
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

QImage ResultChart::toImage(int width, int height) {
    return plot_->toPixmap(width, height).toImage();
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
