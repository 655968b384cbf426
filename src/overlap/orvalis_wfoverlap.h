#pragma once
// The overlap integral of one electron and one hole wave function. No Qt:
// a wave function is read through TWFSeries, which the window adapts to its
// chart series and tests implement over plain vectors.

#include <vector>

/// One point of a wave function.
struct TXYvalue {
    double X; ///< position
    double Y; ///< wave-function value
};

/// Read access to one wave function's points in their stored order (no
/// sorting). Indices run from 0 to Count() - 1.
class TWFSeries {
public:
    virtual ~TWFSeries() = default;
    virtual int Count() const = 0;
    virtual double XValue(int i) const = 0;
    virtual double YValue(int i) const = 0;
};

class TWF_Overlap {
public:
    /// Sum over the electron grid's intervals of width × mean(electron) ×
    /// mean(hole); the hole's x values are not used. Exactly 0 when the point
    /// counts differ or there are fewer than two points. Not normalised,
    /// not squared. Never fails.
    static double CalcWF_Overlap(const TWFSeries &WFeSer, const TWFSeries &WFhSer);
};

/// The instance the report calls through; it holds no state.
extern TWF_Overlap WF_Overlap;
