#include "device.h"

#include "fermi.h"

#include <algorithm>
#include <cmath>

namespace orvalis::solver {

namespace {
constexpr double kDonorDegeneracy = 2.0;
constexpr double kAcceptorDegeneracy = 4.0;

// 2 (m kT / (2 pi hbar^2))^{3/2} in cm^-3.
double effectiveDos(double mass, double kT) {
    const double perNm2 = mass * kT / (2.0 * 3.14159265358979323846 * 2.0 * phys::kHbar2Over2m0);
    return 2.0 * perNm2 * std::sqrt(perNm2) * 1e21;
}

// Appends nodes from a to b (a already present) with a step of at most h.
void fill(std::vector<double> &x, double a, double b, double h) {
    const int cells = std::max(1, static_cast<int>(std::ceil((b - a) / h - 1e-9)));
    for (int k = 1; k <= cells; ++k)
        x.push_back(k == cells ? b : a + (b - a) * k / cells);
}
} // namespace

Device buildDevice(const Script &s) {
    Device d;
    d.temperature = s.temperature;
    d.kT = phys::kBoltzmann * s.temperature;
    d.surface = s.surface;
    d.barrier = s.barrier;
    d.bias = s.bias;
    d.substrate = s.substrate;
    d.hasRegion = s.hasRegion;

    std::vector<double> bounds{0.0};
    for (const LayerSpec &ls : s.layers) {
        bounds.push_back(bounds.back() + ls.thickness);
        Layer l;
        const Material &m = ls.material;
        l.ev0 = m.vbo;
        l.ec0 = m.vbo + m.eg;
        l.me = m.me;
        l.mhh = m.mhh;
        l.mlh = m.mlh;
        l.nc = effectiveDos(m.me, d.kT);
        // Both hole bands share the valence-band edge: add their densities of states.
        l.nv = effectiveDos(m.mhh, d.kT) + effectiveDos(m.mlh, d.kT);
        l.eps = m.eps;
        l.ed = m.ed;
        l.ea = m.ea;
        l.nd = ls.nd;
        l.na = ls.na;
        d.layers.push_back(l);
    }
    std::vector<double> breaks = bounds;
    if (s.hasRegion) {
        breaks.push_back(s.regionFrom);
        breaks.push_back(s.regionTo);
    }
    std::sort(breaks.begin(), breaks.end());
    // Merge break points closer than a rounding error, so no cell is degenerate.
    std::vector<double> uniq;
    for (double b : breaks)
        if (uniq.empty() || b - uniq.back() > 1e-9)
            uniq.push_back(b);
        else
            uniq.back() = std::max(uniq.back(), b);

    d.x.push_back(uniq.front());
    for (std::size_t k = 0; k + 1 < uniq.size(); ++k) {
        const double a = uniq[k], b = uniq[k + 1];
        const double mid = 0.5 * (a + b);
        const bool inRegion = s.hasRegion && mid > s.regionFrom && mid < s.regionTo;
        fill(d.x, a, b, inRegion ? s.regionStep : s.meshStep);
    }
    d.cellLayer.resize(d.x.size() - 1);
    std::size_t layer = 0;
    for (std::size_t i = 0; i + 1 < d.x.size(); ++i) {
        const double mid = 0.5 * (d.x[i] + d.x[i + 1]);
        while (layer + 1 < s.layers.size() && mid > bounds[layer + 1])
            ++layer;
        d.cellLayer[i] = static_cast<int>(layer);
    }
    if (s.hasRegion) {
        auto nearest = [&](double v) {
            const auto it = std::lower_bound(d.x.begin(), d.x.end(), v - 1e-9);
            return static_cast<std::size_t>(std::min<std::ptrdiff_t>(
                it - d.x.begin(), static_cast<std::ptrdiff_t>(d.x.size()) - 1));
        };
        d.regionFirst = nearest(s.regionFrom);
        d.regionLast = nearest(s.regionTo);
    }
    return d;
}

LocalCharge localCharge(const Layer &l, double psi, double kT) {
    LocalCharge c;
    double f, df;
    fermiHalfAndDerivative((psi - l.ec0) / kT, f, df);
    c.n = l.nc * f;
    c.dn = l.nc * df / kT;
    fermiHalfAndDerivative((l.ev0 - psi) / kT, f, df);
    c.p = l.nv * f;
    c.dp = -l.nv * df / kT;
    if (l.nd > 0) {
        // Ionised fraction 1 / (1 + g exp((Ef - Ed_level) / kT)), Ed_level = Ec - Ed.
        const double s = logistic(-((psi - l.ec0 + l.ed) / kT + std::log(kDonorDegeneracy)));
        c.ndPlus = l.nd * s;
        c.dNd = -l.nd * s * (1 - s) / kT;
    }
    if (l.na > 0) {
        const double s = logistic(-((l.ev0 + l.ea - psi) / kT + std::log(kAcceptorDegeneracy)));
        c.naMinus = l.na * s;
        c.dNa = l.na * s * (1 - s) / kT;
    }
    return c;
}

double neutralPotential(const Layer &l, double kT) {
    // rho falls monotonically with psi; bisection is slow but certain.
    double lo = l.ev0 - 3.0, hi = l.ec0 + 3.0;
    for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (localCharge(l, mid, kT).rho() > 0)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace orvalis::solver
