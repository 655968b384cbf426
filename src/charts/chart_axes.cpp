// The chart's axes: fitting the ranges to the shown series, the detail of
// big graphs for the visible range, titles and the log scale of y, which
// the chart keeps per content.
#include "charts/result_chart.h"

#include "charts/series_store.h"

#include <QAction>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace {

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

// A log axis fitted to the shown values starts this many decades below the
// largest: densities that fall to 1e-100 deep in a barrier would otherwise
// squeeze the useful decades into the top of the chart. Values below are
// clipped at the axis, not moved.
constexpr double LogDecadesShown = 12;

// The log counterpart of padded(): a margin of the same share of the decades.
QCPRange paddedLog(double lo, double hi, double margin) {
    if (hi > lo) {
        const double factor = std::pow(hi / lo, margin);
        return QCPRange(lo / factor, hi * factor);
    }
    return QCPRange(lo / 2, hi * 2);
}

} // namespace

void ResultChart::rescaleToShown() {
    if (batch_ > 0) {
        rescalePending_ = true;
        return;
    }
    rescalePending_ = false;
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
    if (logY_) {
        y0 = std::max(y0, y1 * std::pow(10.0, -LogDecadesShown));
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
