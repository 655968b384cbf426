#pragma once
// Internal to src/charts: how a series keeps its points. The plot's own
// containers are the only copy of the points. Where the plot must hold
// another value than the one given (NaN for a gap: a NaN or an infinity
// given, or a value a log axis cannot show), the given value is kept beside
// it, so that a point reads back exactly as given.

#include "charts/result_chart.h"

#include <qcustomplot.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/// The colour of a series as the reader gives it: 0x00BBGGRR.
inline QColor colorFromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                  static_cast<int>((bgr >> 16) & 0xFFu));
}

/// Given values by point index, ascending, for the points whose drawn value
/// is NaN.
class ExactValues {
public:
    void append(int index, double value) {
        index_.push_back(index);
        value_.push_back(value);
    }
    /// The value kept for point index, or drawn when none is kept.
    double at(int index, double drawn) const;
    std::size_t size() const { return index_.size(); }
    int indexAt(std::size_t k) const { return index_[k]; }
    double valueAt(std::size_t k) const { return value_[k]; }
    void swap(ExactValues &other) noexcept {
        index_.swap(other.index_);
        value_.swap(other.value_);
    }

private:
    std::vector<int> index_;
    std::vector<double> value_;
};

/// The finite extent of a series' points, and of their positive y values
/// alone (for a log axis).
struct SeriesExtent {
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool anyPositive = false;
    double minPosY = 0, maxPosY = 0;
    void add(double x, double y);
};

struct SeriesPoints::Store {
    // While points are appended: a graph's points as long as x is finite
    // and ascending, a curve's from the first point where it is not.
    QVector<QCPGraphData> graphPoints;
    QVector<QCPCurveData> curvePoints;
    std::size_t reserved = 0;
    bool curve = false;
    bool finished = false;
    // After finish(): the container the plottable draws (graph or curve).
    QSharedPointer<QCPGraphDataContainer> graphData;
    QSharedPointer<QCPCurveDataContainer> curveData;
    ExactValues exactX, exactY;
    SeriesExtent extent;
    // A big graph's coarser copies for wide views: (bucket size, points),
    // finest first, and the bucket size the graph draws now (0: all).
    std::vector<std::pair<std::size_t, QSharedPointer<QCPGraphDataContainer>>> levels;
    std::size_t inUse = 0;

    int size() const;
    /// Point i as given, after finish(); i < size().
    double x(int i) const;
    double y(int i) const;
    void toCurve();
    /// The drawn values for a linear or a log axis (non-positive values
    /// become gaps there), the kept values to match, and new coarse copies.
    void setLog(bool log);
    void buildLevels();
};

/// A graph's points that many, or more, get coarser copies for wide views.
constexpr std::size_t DetailMinPoints = 65536;
