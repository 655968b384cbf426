#pragma once
// The solved structure's peak field against its materials' breakdown fields:
// a line for the status report, a warning when a layer is beyond it. Bias
// is not limited beforehand; what breaks down is decided by the solution.

#include "solve.h"

#include <string>

namespace orvalis::solver {

struct PeakField {
    double field = 0;       ///< largest |E| over the cells [V/cm]
    double x = 0;           ///< where (the cell's middle) [nm]
    int layer = -1;         ///< its layer
    double ratio = 0;       ///< highest |E| / breakdown field of any layer
    int criticalLayer = -1; ///< the layer of that ratio
};

PeakField peakField(const Device &d, const Solution &s);

/// "Peak field: ..." and, when a layer is beyond breakdown, a "Warning: ..."
/// line; each ends in CR LF.
std::string breakdownReport(const Device &d, const Solution &s,
                            const std::vector<LayerSpec> &layers);

} // namespace orvalis::solver
