#include "charts/series_store.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// QCustomPlot draws NaN as a gap; an infinity would pull the line to the
// pixel range's end, so it becomes a gap too.
double drawable(double v) {
    return std::isfinite(v) ? v : NaN;
}

// Asks for the whole 2 MB pages inside [data, data + bytes) as huge pages:
// a fault then brings 2 MB instead of 4 kB (millions of points are millions
// of faults otherwise). Only a hint, and Linux's: Windows gives large pages
// only to programs with the right to lock memory, not on advice.
void adviseHugePages([[maybe_unused]] const void *data, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (at + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t last = (at + bytes) & ~(Huge - 1);
    if (last > first) {
        madvise(static_cast<char *>(const_cast<void *>(data)) + (first - at), last - first,
                MADV_HUGEPAGE);
    }
#endif
}

// Points per bucket of the coarse copies: each bucket keeps its lowest and
// highest point in their order, so a view with more than a bucket per pixel
// draws the same extremes per pixel column (give or take one column).
constexpr std::size_t DetailBuckets[] = {8, 64, 512, 4096};

// One coarse copy of full: the extremes of each bucket, in their order. A
// bucket with a gap is kept whole, so that gaps stay where they are.
QSharedPointer<QCPGraphDataContainer> coarseCopy(const QCPGraphDataContainer &full,
                                                 std::size_t bucket) {
    const auto n = static_cast<std::size_t>(full.size());
    const auto at = [&full](std::size_t i) { return full.constBegin() + static_cast<int>(i); };
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(n / bucket) * 2 + 2);
    for (std::size_t first = 0; first < n; first += bucket) {
        const std::size_t last = std::min(n, first + bucket);
        std::size_t low = first, high = first;
        bool gap = false;
        for (std::size_t i = first; i < last && !gap; ++i) {
            const double v = at(i)->value;
            gap = std::isnan(v);
            if (v < at(low)->value) {
                low = i;
            }
            if (v > at(high)->value) {
                high = i;
            }
        }
        if (gap) {
            for (std::size_t i = first; i < last; ++i) {
                points.push_back(*at(i));
            }
            continue;
        }
        points.push_back(*at(std::min(low, high)));
        if (low != high) {
            points.push_back(*at(std::max(low, high)));
        }
    }
    auto level = QSharedPointer<QCPGraphDataContainer>::create();
    level->set(points, /*alreadySorted=*/true);
    return level;
}

} // namespace

double ExactValues::at(int index, double drawn) const {
    const auto it = std::lower_bound(index_.begin(), index_.end(), index);
    if (it == index_.end() || *it != index) {
        return drawn;
    }
    return value_[static_cast<std::size_t>(it - index_.begin())];
}

void SeriesExtent::add(double x, double y) {
    if (!any) {
        minX = maxX = x;
        minY = maxY = y;
        any = true;
    } else {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (y <= 0) {
        return;
    }
    if (!anyPositive) {
        minPosY = maxPosY = y;
        anyPositive = true;
    } else {
        minPosY = std::min(minPosY, y);
        maxPosY = std::max(maxPosY, y);
    }
}

int SeriesPoints::Store::size() const {
    if (finished) {
        return curve ? curveData->size() : graphData->size();
    }
    return static_cast<int>(curve ? curvePoints.size() : graphPoints.size());
}

double SeriesPoints::Store::x(int i) const {
    const double drawn = curve ? curveData->at(i)->key : graphData->at(i)->key;
    return std::isnan(drawn) ? exactX.at(i, drawn) : drawn;
}

double SeriesPoints::Store::y(int i) const {
    const double drawn = curve ? curveData->at(i)->value : graphData->at(i)->value;
    return std::isnan(drawn) ? exactY.at(i, drawn) : drawn;
}

void SeriesPoints::Store::toCurve() {
    // Once: the points so far become a curve's, in their order.
    curvePoints.reserve(
        std::max(static_cast<qsizetype>(reserved), static_cast<qsizetype>(graphPoints.size() + 1)));
    for (qsizetype k = 0; k < graphPoints.size(); ++k) {
        curvePoints.append(
            QCPCurveData(static_cast<double>(k), graphPoints[k].key, graphPoints[k].value));
    }
    graphPoints = QVector<QCPGraphData>();
    curve = true;
}

void SeriesPoints::Store::setLog(bool log) {
    ExactValues kept;
    std::size_t next = 0;
    auto redraw = [&](int i, double &value) {
        double given = value;
        if (std::isnan(value) && next < exactY.size() && exactY.indexAt(next) == i) {
            given = exactY.valueAt(next++);
        }
        value = log && !(given > 0) ? NaN : drawable(given);
        if (std::isnan(value)) {
            kept.append(i, given);
        }
    };
    // The containers hold the points in series order; only values change.
    int i = 0;
    if (curve) {
        for (auto it = curveData->begin(); it != curveData->end(); ++it, ++i) {
            redraw(i, it->value);
        }
    } else {
        for (auto it = graphData->begin(); it != graphData->end(); ++it, ++i) {
            redraw(i, it->value);
        }
        buildLevels();
    }
    exactY.swap(kept);
}

void SeriesPoints::Store::buildLevels() {
    levels.clear();
    inUse = 0;
    const auto n = static_cast<std::size_t>(graphData->size());
    if (n < DetailMinPoints) {
        return; // the solver's own tables draw exactly as given
    }
    for (std::size_t bucket : DetailBuckets) {
        if (n / bucket < 64) {
            break;
        }
        levels.emplace_back(bucket, coarseCopy(*graphData, bucket));
    }
}

SeriesPoints::SeriesPoints() : store_(std::make_unique<Store>()) {}

SeriesPoints::SeriesPoints(const std::vector<double> &xs, const std::vector<double> &ys)
    : SeriesPoints() {
    const std::size_t n = std::min(xs.size(), ys.size());
    reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        append(xs[i], ys[i]);
    }
}

SeriesPoints::~SeriesPoints() = default;
SeriesPoints::SeriesPoints(SeriesPoints &&) noexcept = default;
SeriesPoints &SeriesPoints::operator=(SeriesPoints &&) noexcept = default;

void SeriesPoints::reserve(std::size_t count) {
    Store &s = *store_;
    s.reserved = count;
    if (s.curve) {
        s.curvePoints.reserve(static_cast<qsizetype>(count));
        adviseHugePages(s.curvePoints.constData(), count * sizeof(QCPCurveData));
    } else {
        s.graphPoints.reserve(static_cast<qsizetype>(count));
        adviseHugePages(s.graphPoints.constData(), count * sizeof(QCPGraphData));
    }
}

void SeriesPoints::append(double x, double y) {
    Store &s = *store_;
    const int i = s.size();
    // A graph keeps its fast point reduction but only for ascending x;
    // anything else is a curve, which draws in insertion order. The graph
    // must never sort, or the points would no longer be in insertion order.
    if (!s.curve &&
        !(std::isfinite(x) && (s.graphPoints.isEmpty() || !(x < s.graphPoints.constLast().key)))) {
        s.toCurve();
    }
    const double drawnY = drawable(y);
    if (std::isnan(drawnY)) {
        s.exactY.append(i, y);
    }
    if (s.curve) {
        const double drawnX = drawable(x);
        if (std::isnan(drawnX)) {
            s.exactX.append(i, x);
        }
        s.curvePoints.append(QCPCurveData(static_cast<double>(i), drawnX, drawnY));
    } else {
        s.graphPoints.append(QCPGraphData(x, drawnY));
    }
    if (std::isfinite(x) && std::isfinite(y)) {
        s.extent.add(x, y);
    }
}

std::size_t SeriesPoints::size() const {
    return static_cast<std::size_t>(store_->size());
}

void SeriesPoints::finish() {
    Store &s = *store_;
    if (s.finished) {
        return;
    }
    // The containers take the vectors over (shared, then ours let go): no
    // copy of the points.
    if (s.curve) {
        s.curveData = QSharedPointer<QCPCurveDataContainer>::create();
        s.curveData->set(s.curvePoints, /*alreadySorted=*/true);
        s.curvePoints = QVector<QCPCurveData>();
    } else {
        s.graphData = QSharedPointer<QCPGraphDataContainer>::create();
        s.graphData->set(s.graphPoints, /*alreadySorted=*/true);
        s.graphPoints = QVector<QCPGraphData>();
    }
    s.finished = true;
    if (!s.curve) {
        s.buildLevels();
    }
}
