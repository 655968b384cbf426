#include "device.h"

#include "fermi.h"
#include "quasi_fermi.h"
#include "units.h"

#include <algorithm>
#include <cmath>

namespace orvalis::solver {

namespace {
constexpr double DonorDegeneracy = 2.0;
constexpr double AcceptorDegeneracy = 4.0;
// A span within this fraction of a cell of a whole number of steps takes that
// number of cells, so rounding adds no sliver cell.
constexpr double CellCountSlack = 1e-9;
// First guess of how far outside the band edges neutrality lies [eV]; the
// bracket doubles until it holds the sign change (degenerate doping lies further).
constexpr double NeutralBracket = 3.0;
constexpr int MaxBracketDoublings = 20;
// Bisection for neutrality: at most this many halvings, down to this width [V].
constexpr int MaxBisections = 200;
constexpr double NeutralWidth = 1e-15;

// 2 (m kT / (2 pi hbar^2))^{3/2} in cm^-3.
double effectiveDos(double mass, double kT) {
    const double perNm2 = mass * kT / (2.0 * phys::Pi * 2.0 * phys::Hbar2Over2m0);
    return 2.0 * perNm2 * std::sqrt(perNm2) * units::Nm3PerCm3;
}

// Appends nodes from a to b (a already present) with a step of at most h.
void fill(std::vector<double> &x, double a, double b, double h) {
    const int cells = std::max(1, static_cast<int>(std::ceil((b - a) / h - CellCountSlack)));
    for (int k = 1; k <= cells; ++k) {
        x.push_back(k == cells ? b : a + (b - a) * k / cells);
    }
}

// Temperature and contacts, as the script sets them.
Device conditions(const Script &s) {
    Device d;
    d.temperature = s.temperature;
    d.kT = phys::Boltzmann * s.temperature;
    d.surface = s.surface;
    d.barrier = s.barrier;
    d.bias = s.bias;
    d.substrate = s.substrate;
    d.hasRegion = s.hasRegion;
    assignQuasiFermiLevels(s, d);
    return d;
}

Layer layerAt(const LayerSpec &ls, double kT, bool fullIonisation, const Strain &strain) {
    Layer l;
    const Material &m = ls.material;
    l.evHH0 = m.vbo + strain.dEhh;
    l.evLH0 = m.vbo + strain.dElh;
    l.ev0 = std::max(l.evHH0, l.evLH0);
    l.ec0 = m.vbo + m.eg + strain.dEc;
    l.me = m.me;
    l.mhh = m.mhh;
    l.mlh = m.mlh;
    l.nc = effectiveDos(electronDosMass(m), kT);
    l.nvHH = effectiveDos(m.mhh, kT);
    l.nvLH = effectiveDos(m.mlh, kT);
    // Unstrained, both hole bands share the valence-band edge: add their densities of states.
    l.nv = l.nvHH + l.nvLH;
    if (m.mdosH > 0) {
        // The measured total; strain splits it as the band masses would.
        const double total = effectiveDos(m.mdosH, kT);
        l.nvHH *= total / l.nv;
        l.nvLH = total - l.nvHH;
        l.nv = total;
    }
    l.eps = m.eps;
    l.ed = ionisationEnergy(m.ed, ls.nd, m.ndCrit);
    l.ea = ionisationEnergy(m.ea, ls.na, m.naCrit);
    l.donorsFull = fullIonisation || ls.nd >= m.ndCrit;
    l.acceptorsFull = fullIonisation || ls.na >= m.naCrit;
    l.nd = ls.nd;
    l.na = ls.na;
    l.valleys = conductionValleys(m);
    l.alphaNP = m.alphaNP;
    if (m.alphaNP > 0) {
        l.kane = NonparabolicDos::forBeta(m.alphaNP * kT);
    }
    l.insulator = m.insulator;
    l.breakdownField = m.breakdownField;
    l.ep = m.ep;
    l.nr = m.nr;
    if (l.insulator) {
        l.nc = l.nv = l.nvHH = l.nvLH = 0;
    }
    return l;
}

// Depths of the layer boundaries [nm], the surface (0) first.
std::vector<double> layerBounds(const Script &s) {
    std::vector<double> bounds{0.0};
    for (const LayerSpec &ls : s.layers) {
        bounds.push_back(bounds.back() + ls.thickness);
    }
    return bounds;
}

// The points every mesh must hit: layer boundaries and the region's ends,
// the sheets, ascending. Points closer than a rounding error merge, so no cell
// is degenerate.
std::vector<double> meshBreaks(const Script &s, const Device &d,
                               const std::vector<double> &bounds) {
    std::vector<double> breaks = bounds;
    for (const SheetCharge &sh : d.sheets) {
        breaks.push_back(sh.x);
    }
    if (s.hasRegion) {
        breaks.push_back(s.regionFrom);
        breaks.push_back(s.regionTo);
    }
    std::sort(breaks.begin(), breaks.end());
    std::vector<double> uniq;
    for (double b : breaks) {
        if (uniq.empty() || b - uniq.back() > units::PositionTolerance) {
            uniq.push_back(b);
        } else {
            uniq.back() = std::max(uniq.back(), b);
        }
    }
    return uniq;
}

// Nodes from break to break: the region's step inside the region, the mesh step elsewhere.
std::vector<double> meshNodes(const Script &s, const std::vector<double> &breaks) {
    std::vector<double> x{breaks.front()};
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double a = breaks[k], b = breaks[k + 1];
        const double mid = 0.5 * (a + b);
        const bool inRegion = s.hasRegion && mid > s.regionFrom && mid < s.regionTo;
        fill(x, a, b, inRegion ? s.regionStep : s.meshStep);
    }
    return x;
}

// The layer of every cell, found from the cell's midpoint.
std::vector<int> cellLayers(const std::vector<double> &x, const std::vector<double> &bounds) {
    const std::size_t layerCount = bounds.size() - 1;
    std::vector<int> cellLayer(x.size() - 1);
    std::size_t layer = 0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        const double mid = 0.5 * (x[i] + x[i + 1]);
        while (layer + 1 < layerCount && mid > bounds[layer + 1]) {
            ++layer;
        }
        cellLayer[i] = static_cast<int>(layer);
    }
    return cellLayer;
}

// The first node at v or beyond it (within rounding), the last node at most.
std::size_t nodeAt(const std::vector<double> &x, double v) {
    const auto it = std::lower_bound(x.begin(), x.end(), v - units::PositionTolerance);
    return static_cast<std::size_t>(
        std::min<std::ptrdiff_t>(it - x.begin(), static_cast<std::ptrdiff_t>(x.size()) - 1));
}
} // namespace

Device buildDevice(const Script &s) {
    Device d = conditions(s);
    std::vector<double> polarization;
    for (const LayerSpec &ls : s.layers) {
        d.strain.push_back(strainOf(ls.material, s.lattice));
        polarization.push_back(d.strain.back().polarization);
        d.layers.push_back(layerAt(ls, d.kT, s.fullIonisation, d.strain.back()));
    }
    for (const SheetSpec &sh : s.sheets) {
        d.sheets.push_back({sh.x, sh.charge});
    }
    const std::vector<double> bounds = layerBounds(s);
    d.polarization = polarizationCharges(bounds, polarization);
    for (const PolarizationCharge &pc : d.polarization) {
        d.sheets.push_back({pc.x, pc.charge});
    }
    d.x = meshNodes(s, meshBreaks(s, d, bounds));
    d.cellLayer = cellLayers(d.x, bounds);
    if (s.hasRegion) {
        d.regionFirst = nodeAt(d.x, s.regionFrom);
        d.regionLast = nodeAt(d.x, s.regionTo);
    }
    return d;
}

std::vector<double> nodeSheetCharges(const Device &d) {
    std::vector<double> q(d.nodes(), 0.0);
    for (const SheetCharge &sh : d.sheets) {
        const std::size_t i = nodeAt(d.x, sh.x);
        const bool previousNearer = i > 0 && sh.x - d.x[i - 1] < d.x[i] - sh.x;
        q[previousNearer ? i - 1 : i] += sh.charge;
    }
    return q;
}

double ionisationEnergy(double e0, double n, double nCrit) {
    if (!(n < nCrit)) {
        return 0;
    }
    return e0 * (1 - std::cbrt(n / nCrit));
}

LocalCharge dopantCharge(const Layer &l, double psi, const Occupancy &o) {
    const double kT = o.kT;
    LocalCharge c;
    if (l.donorsFull) {
        c.ndPlus = l.nd;
    } else if (l.nd > 0) {
        // Ionised fraction 1 / (1 + g exp((Efn - Ed_level) / kT)), Ed_level = Ec - Ed.
        const double s = logistic(-((o.efn - l.ec0 + psi + l.ed) / kT + std::log(DonorDegeneracy)));
        c.ndPlus = l.nd * s;
        c.dNd = -l.nd * s * (1 - s) / kT;
    }
    if (l.acceptorsFull) {
        c.naMinus = l.na;
    } else if (l.na > 0) {
        const double s =
            logistic(-((l.ev0 - psi + l.ea - o.efp) / kT + std::log(AcceptorDegeneracy)));
        c.naMinus = l.na * s;
        c.dNa = l.na * s * (1 - s) / kT;
    }
    return c;
}

LocalCharge localCharge(const Layer &l, double psi, const Occupancy &o) {
    const double kT = o.kT;
    LocalCharge c = dopantCharge(l, psi, o);
    double f, df;
    if (l.kane) {
        l.kane->evaluate((o.efn - l.ec0 + psi) / kT, f, df);
    } else {
        fermiHalfAndDerivative((o.efn - l.ec0 + psi) / kT, f, df);
    }
    c.n = l.nc * f;
    c.dn = l.nc * df / kT;
    fermiHalfAndDerivative((l.evHH0 - psi - o.efp) / kT, f, df);
    if (l.evHH0 == l.evLH0) {
        c.p = l.nv * f;
        c.dp = -l.nv * df / kT;
    } else { // strain splits the hole bands
        c.p = l.nvHH * f;
        c.dp = -l.nvHH * df / kT;
        fermiHalfAndDerivative((l.evLH0 - psi - o.efp) / kT, f, df);
        c.p += l.nvLH * f;
        c.dp -= l.nvLH * df / kT;
    }
    return c;
}

double intrinsicPotential(const Layer &l, const Occupancy &o) {
    return 0.5 * (l.ec0 + l.ev0 - o.efn - o.efp + o.kT * std::log(l.nv / l.nc));
}

double neutralPotential(const Layer &l, const Occupancy &o) {
    if (l.insulator) {
        return 0.5 * (l.ec0 + l.ev0); // no charge at any potential: midgap at 0 eV
    }
    // rho falls monotonically with psi; bisection is slow but certain. Where
    // every density underflows (an undoped layer at a few kelvin) rho is 0 at
    // both ends of the search: then the intrinsic level decides the sign.
    const double intrinsic = intrinsicPotential(l, o);
    auto positive = [&](double psi) {
        const double rho = localCharge(l, psi, o).rho();
        return rho != 0 ? rho > 0 : psi < intrinsic;
    };
    double reach = NeutralBracket;
    double lo = l.ev0 - reach, hi = l.ec0 + reach;
    for (int k = 0; k < MaxBracketDoublings; ++k) {
        const bool loPositive = positive(lo);
        const bool hiNegative = !positive(hi);
        if (loPositive && hiNegative) {
            break;
        }
        reach *= 2;
        if (!loPositive) {
            lo = l.ev0 - reach;
        }
        if (!hiNegative) {
            hi = l.ec0 + reach;
        }
    }
    for (int k = 0; k < MaxBisections && hi - lo > NeutralWidth; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (positive(mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

} // namespace orvalis::solver
