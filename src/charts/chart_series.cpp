// The points of one chart series as the chart keeps them: counts, exact
// values and the points drawn (see series_store.h).
#include "charts/result_chart.h"

#include "charts/series_store.h"

#include <qcustomplot.h>
#include <stdexcept>
#include <string>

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
