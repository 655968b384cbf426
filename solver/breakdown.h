#pragma once
// The solved structure's peak field against its materials' breakdown fields:
// a line for the status report, and a warning for a layer whose field lies
// beyond breakdown over a potential drop of at least 1.5 Eg, the threshold
// energy a carrier needs for impact ionisation (Sze and Ng, chapter 1):
// a few nm above the critical field under a gate break nothing down. An
// insulator warns wherever its field passes its breakdown field. Bias is
// not limited beforehand; what breaks down is decided by the solution.

#include "solve.h"

#include <string>

namespace orvalis::solver {

struct PeakField {
    double field = 0;       ///< largest |E| over the cells [V/cm]
    double x = 0;           ///< where (the cell's middle) [nm]
    int layer = -1;         ///< its layer
    double ratio = 0;       ///< highest |E| / breakdown field of a layer beyond it
    int criticalLayer = -1; ///< that layer, -1 when none is beyond breakdown
};

PeakField peakField(const Device &d, const Solution &s);

/// "Peak field: ..." and, when a layer is beyond breakdown, a "Warning: ..."
/// line; each ends in CR LF.
std::string breakdownReport(const Device &d, const Solution &s,
                            const std::vector<LayerSpec> &layers);

} // namespace orvalis::solver
