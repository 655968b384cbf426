// prepareQuantumCharge (poisson.h): the subband charge as a Taylor series in
// the potential change, summed once per Schroedinger solve instead of once per
// Newton iteration; restDensities for the reports of a finished solution.
#include "poisson.h"

#include "fermi.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvalis::solver {

namespace {
// Beyond these nodes a state's |psi|^2 stays below 1e-20 of its peak: its
// charge there is far below rounding of the node's.
constexpr double Tail = 1e-10;

std::pair<std::size_t, std::size_t> support(const std::vector<double> &psi) {
    double peak = 0;
    for (double v : psi) {
        peak = std::max(peak, std::fabs(v));
    }
    std::size_t from = 0, to = psi.size();
    while (from < to && std::fabs(psi[from]) <= Tail * peak) {
        ++from;
    }
    while (to > from && std::fabs(psi[to - 1]) <= Tail * peak) {
        --to;
    }
    return {from, to};
}
} // namespace

void prepareQuantumCharge(const Device &d, QuantumCharge &q) {
    const std::size_t nodes = d.regionLast - d.regionFirst + 1;
    q.electronSeries.assign(nodes, {});
    q.holeSeries.assign(nodes, {});
    const double kT = d.kT;
    // d^j/du^j of ln(1 + e^(eta + u)) at u = 0: L, s, s (1 - s), s (1 - s) (1 - 2 s)
    // with s the logistic; holes see eta - u, which the caller's signs undo.
    std::vector<double> efn(nodes), efp(nodes);
    for (std::size_t k = 0; k < nodes; ++k) {
        const Occupancy o = d.occupancyAt(d.regionFirst + k);
        efn[k] = o.efn;
        efp[k] = o.efp;
    }
    auto add = [&](const std::vector<Subband> &band, bool electron) {
        const std::vector<double> &level = electron ? efn : efp;
        std::vector<std::array<double, 4>> &out = electron ? q.electronSeries : q.holeSeries;
        for (const Subband &b : band) {
            if (!b.carriesCharge) {
                continue;
            }
            const double c = phys::Dos2d * b.mass * b.degeneracy * kT * units::NmPerCm;
            const auto [from, to] = support(b.psi);
            // The occupancy changes only where the quasi-Fermi level does.
            double at = std::numeric_limits<double>::quiet_NaN();
            std::array<double, 4> derivatives{};
            for (std::size_t k = std::max<std::size_t>(from, 1); k < std::min(to, nodes - 1); ++k) {
                if (!(level[k] == at)) {
                    at = level[k];
                    const double eta = electron ? (at - b.energy) / kT : (b.energy - at) / kT;
                    double filled = 0, s = 0;
                    logOnePlusExpAndLogistic(eta, filled, s);
                    const double s1 = s * (1 - s);
                    derivatives = {filled, s, s1, s1 * (1 - 2 * s)};
                }
                const double w = c * b.psi[k] * b.psi[k];
                for (std::size_t j = 0; j < 4; ++j) {
                    out[k][j] += w * derivatives[j];
                }
            }
        }
    };
    for (const BandInfo &band : Bands) {
        add(q.states->of(band.band), band.electron());
    }
    q.prepared = true;
}

RestDensities restDensities(const Device &d, const QuantumCharge &q) {
    const std::size_t nodes = d.regionLast - d.regionFirst + 1;
    RestDensities r{std::vector<double>(nodes, 0.0), std::vector<double>(nodes, 0.0),
                    std::vector<double>(nodes, 0.0), std::vector<double>(nodes, 0.0)};
    for (std::size_t k = 1; k + 1 < nodes; ++k) {
        quantumDensity(d, q, d.regionFirst + k, q.psiRef[k], r.n[k], r.p[k], r.dn[k], r.dp[k]);
    }
    return r;
}

} // namespace orvalis::solver
