// The readout: the point nearest the cursor, its values in a small box
// beside it, drawn on the chart's overlay layer.
#include "charts/result_chart.h"

#include "charts/series_store.h"

#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace {

// How close to a point, in pixels, the cursor must come for the readout.
constexpr double ReadoutReach = 12;
// Most points the readout looks at per series and mouse move.
constexpr int ReadoutBudget = 4096;

} // namespace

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
