#include "schrodinger.h"

#include "input_error.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>

namespace orvalis::solver {

namespace {
constexpr double kChargeWindow = 15.0; // states beyond Ef + 15 kT carry < 1e-6 of a subband

// Stands in for a zero pivot of the Sturm count, so that it counts as just below.
constexpr double kZeroPivot = -1e-300;

// Number of eigenvalues of the symmetric tridiagonal (d, e) below x (Sturm count).
std::size_t countBelow(const std::vector<double> &d, const std::vector<double> &e, double x) {
    std::size_t count = 0;
    double q = 1.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        q = d[i] - x - (i > 0 ? e[i - 1] * e[i - 1] / q : 0.0);
        if (q == 0.0)
            q = kZeroPivot;
        if (q < 0)
            ++count;
    }
    return count;
}
} // namespace

std::vector<Subband> solveTridiagonal(const std::vector<double> &x, const std::vector<double> &m,
                                      const std::vector<double> &v, double maxEnergy,
                                      std::size_t maxCount) {
    const std::size_t nodes = x.size();
    if (nodes < 3)
        return {};
    const std::size_t n = nodes - 2; // interior unknowns
    // Box scheme: A psi = E B psi with B the nodes' mesh shares; symmetrised by
    // phi = sqrt(B) psi so that the matrix stays tridiagonal and symmetric.
    std::vector<double> box(nodes), d(n), e(n > 1 ? n - 1 : 1, 0.0);
    for (std::size_t i = 1; i + 1 < nodes; ++i)
        box[i] = 0.5 * (x[i + 1] - x[i - 1]);
    auto coupling = [&](std::size_t cell) {
        return phys::kHbar2Over2m0 / (m[cell] * (x[cell + 1] - x[cell]));
    };
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = k + 1;
        d[k] = (coupling(i - 1) + coupling(i)) / box[i] + v[i];
        if (k + 1 < n)
            e[k] = -coupling(i) / std::sqrt(box[i] * box[i + 1]);
    }
    const std::size_t count = std::min({countBelow(d, e, maxEnergy), maxCount, n});
    if (count == 0)
        return {};
    std::vector<double> w(n), z(n * count), dw = d, ew = e;
    std::vector<lapack_int> support(2 * count);
    lapack_int found = 0;
    const lapack_int info =
        LAPACKE_dstevr(LAPACK_COL_MAJOR, 'V', 'I', static_cast<lapack_int>(n), dw.data(), ew.data(),
                       0.0, 0.0, 1, static_cast<lapack_int>(count), 0.0, &found, w.data(), z.data(),
                       static_cast<lapack_int>(n), support.data());
    if (info != 0)
        throw SolveError("Error: the eigensolver failed (LAPACK dstevr info " +
                         std::to_string(info) + ")");
    std::vector<Subband> out(static_cast<std::size_t>(found));
    for (std::size_t s = 0; s < out.size(); ++s) {
        Subband &b = out[s];
        b.energy = w[s];
        b.psi.assign(nodes, 0.0);
        double mass = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = k + 1;
            b.psi[i] = z[s * n + k] / std::sqrt(box[i]);
            const double share = b.psi[i] * b.psi[i];
            // Node mass: the mesh-weighted mean of the two neighbouring cells.
            const double mNode =
                (m[i - 1] * (x[i] - x[i - 1]) + m[i] * (x[i + 1] - x[i])) / (x[i + 1] - x[i - 1]);
            mass += share * box[i] * mNode;
        }
        b.mass = mass;
        // A fixed sign convention keeps the tables stable from run to run.
        const auto peak = std::max_element(b.psi.begin(), b.psi.end(), [](double a, double c) {
            return std::fabs(a) < std::fabs(c);
        });
        if (*peak < 0)
            for (double &p : b.psi)
                p = -p;
    }
    return out;
}

States solveStates(const Device &d, const std::vector<double> &psi, bool chargeWindow) {
    States st;
    const std::size_t first = d.regionFirst, last = d.regionLast;
    std::vector<double> x(d.x.begin() + static_cast<std::ptrdiff_t>(first),
                          d.x.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    for (Band band : {Band::Electron, Band::HeavyHole, Band::LightHole}) {
        const bool electron = band == Band::Electron;
        std::vector<double> m(x.size() - 1), v(x.size());
        for (std::size_t c = 0; c + 1 < x.size(); ++c) {
            const Layer &l = d.layers[static_cast<std::size_t>(d.cellLayer[first + c])];
            m[c] = electron ? l.me : band == Band::HeavyHole ? l.mhh : l.mlh;
        }
        // Holes are solved as particles in -Ev, so every band has its minimum at the bottom.
        for (std::size_t k = 0; k < x.size(); ++k) {
            const std::size_t i = first + k;
            double sum = 0, w = 0;
            for (auto [layer, h] : {std::pair{d.leftLayer(i), d.halfLeft(i)},
                                    std::pair{d.rightLayer(i), d.halfRight(i)}}) {
                if (layer < 0)
                    continue;
                const Layer &l = d.layers[static_cast<std::size_t>(layer)];
                sum += h * (electron ? l.ec0 - psi[i] : -(l.ev0 - psi[i]));
                w += h;
            }
            v[k] = sum / w;
        }
        const double boundCut = std::min(v.front(), v.back());
        // Holes are solved in -E, so their window ends at -Efp + 15 kT.
        const double chargeCut = (electron ? d.efn : -d.efp) + kChargeWindow * d.kT;
        const double cut = chargeWindow ? std::max(boundCut, chargeCut) : boundCut;
        std::vector<Subband> s = solveTridiagonal(x, m, v, cut, kMaxStatesPerBand);
        for (Subband &b : s) {
            b.bound = b.energy < boundCut;
            if (!electron)
                b.energy = -b.energy;
        }
        (electron ? st.el : band == Band::HeavyHole ? st.hh : st.lh) = std::move(s);
    }
    return st;
}

} // namespace orvalis::solver
