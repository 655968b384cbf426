#include "breakdown.h"

#include "units.h"

#include <cmath>
#include <cstdio>

namespace orvalis::solver {

PeakField peakField(const Device &d, const Solution &s) {
    PeakField p;
    for (std::size_t c = 0; c + 1 < d.nodes(); ++c) {
        const int layer = d.cellLayer[c];
        // The cell's mean field; within a cell it changes by q rho h / eps,
        // a few hundred V/cm at most on the mesh steps a script may use.
        const double field =
            std::fabs(s.psi[c + 1] - s.psi[c]) / (d.x[c + 1] - d.x[c]) * units::kNmPerCm;
        if (field > p.field) {
            p.field = field;
            p.x = 0.5 * (d.x[c] + d.x[c + 1]);
            p.layer = layer;
        }
        const double limit = d.layers[static_cast<std::size_t>(layer)].breakdownField;
        if (limit > 0 && field / limit > p.ratio) {
            p.ratio = field / limit;
            p.criticalLayer = layer;
        }
    }
    return p;
}

std::string breakdownReport(const Device &d, const Solution &s,
                            const std::vector<LayerSpec> &layers) {
    const PeakField p = peakField(d, s);
    if (p.layer < 0)
        return {};
    char line[400];
    const auto peak = static_cast<std::size_t>(p.layer);
    std::snprintf(line, sizeof line,
                  "Peak field: %.4E V/cm at %.3f nm in layer %zu (%s, breakdown field %.3E V/cm)",
                  p.field, p.x, peak + 1, layers[peak].material.name.c_str(),
                  d.layers[peak].breakdownField);
    std::string out = line;
    out += "\r\n";
    if (p.ratio > 1) {
        const auto k = static_cast<std::size_t>(p.criticalLayer);
        std::snprintf(line, sizeof line,
                      "Warning: layer %zu (%s) holds %.3g times its breakdown field of %.3E "
                      "V/cm: the device breaks down before this bias",
                      k + 1, layers[k].material.name.c_str(), p.ratio, d.layers[k].breakdownField);
        out += line;
        out += "\r\n";
    }
    return out;
}

} // namespace orvalis::solver
