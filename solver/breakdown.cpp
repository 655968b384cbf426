#include "breakdown.h"

#include "units.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace orvalis::solver {

namespace {
// Threshold energy of impact ionisation in units of the gap (Sze and Ng, chapter 1).
constexpr double ThresholdPerGap = 1.5;
} // namespace

PeakField peakField(const Device &d, const Solution &s) {
    PeakField p;
    std::vector<double> ratio(d.layers.size(), 0.0), drop(d.layers.size(), 0.0);
    for (std::size_t c = 0; c + 1 < d.nodes(); ++c) {
        const auto layer = static_cast<std::size_t>(d.cellLayer[c]);
        // The cell's mean field; within a cell it changes by q rho h / eps,
        // a few hundred V/cm at most on the mesh steps a script may use.
        const double step = std::fabs(s.potential[c + 1] - s.potential[c]); // [V]
        const double field = step / (d.x[c + 1] - d.x[c]) * units::NmPerCm;
        if (field > p.field) {
            p.field = field;
            p.x = 0.5 * (d.x[c] + d.x[c + 1]);
            p.layer = static_cast<int>(layer);
        }
        const double limit = d.layers[layer].breakdownField;
        if (limit > 0 && field > limit) {
            ratio[layer] = std::max(ratio[layer], field / limit);
            drop[layer] += step;
        }
    }
    for (std::size_t l = 0; l < d.layers.size(); ++l) {
        // An insulator breaks down by its field alone (no avalanche to build up).
        const double gap = d.layers[l].ec0 - d.layers[l].ev0;
        const bool beyond = d.layers[l].insulator ? drop[l] > 0 : drop[l] >= ThresholdPerGap * gap;
        if (beyond && ratio[l] > p.ratio) {
            p.ratio = ratio[l];
            p.criticalLayer = static_cast<int>(l);
        }
    }
    return p;
}

std::string breakdownReport(const Device &d, const Solution &s,
                            const std::vector<LayerSpec> &layers) {
    const PeakField p = peakField(d, s);
    if (p.layer < 0) {
        return {};
    }
    char line[400];
    const auto peak = static_cast<std::size_t>(p.layer);
    std::snprintf(line, sizeof line,
                  "Peak field: %.4E V/cm at %.3f nm in layer %zu (%s, breakdown field %.3E V/cm)",
                  p.field, p.x, peak + 1, layers[peak].material.name.c_str(),
                  d.layers[peak].breakdownField);
    std::string out = line;
    out += "\r\n";
    if (p.criticalLayer >= 0) {
        const auto k = static_cast<std::size_t>(p.criticalLayer);
        std::snprintf(line, sizeof line,
                      "Warning: layer %zu (%s) holds up to %.3g times its breakdown field of "
                      "%.3E V/cm%s: the device breaks down before this bias",
                      k + 1, layers[k].material.name.c_str(), p.ratio, d.layers[k].breakdownField,
                      d.layers[k].insulator ? "" : " over more than 1.5 Eg");
        out += line;
        out += "\r\n";
    }
    return out;
}

} // namespace orvalis::solver
