// Quasi-bound states: wells inside a junction field against an independent
// finite-difference solve of the same potential on a wide domain, and the
// escape time against the WKB formula. Each case names its reference and
// tolerance beside it.
#include "quasi_bound.h"
#include "schrodinger.h"
#include "solve.h"

#include "solver_test_util.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace orvalis::solver;

namespace {
// SI constants (CODATA 2018), apart from the solver's eV-nm ones.
constexpr double HbarSI = 1.054571817e-34; // [J s]
constexpr double M0SI = 9.1093837015e-31;  // [kg]
constexpr double QSI = 1.602176634e-19;    // [C]

// One layer per cell, numbered in order.
std::vector<int> layersOf(const std::vector<double> &x, const std::vector<double> &bounds) {
    std::vector<int> layers;
    for (std::size_t c = 0; c + 1 < x.size(); ++c) {
        const double mid = 0.5 * (x[c] + x[c + 1]);
        layers.push_back(
            static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), mid) - bounds.begin()));
    }
    return layers;
}
} // namespace

// A 10 nm well (0 eV) between a barrier of 0.3 eV that reaches the region's
// start and one of 0.3 eV and 5 nm that opens onto a continuum at -0.2 eV.
// WKB (Gamow): tau = T / exp(-2 kappa b), T = 2 L / v the classical round
// trip, v = sqrt(2E/m), kappa = sqrt(2m(V0 - E))/hbar. Tolerance 2 %: the
// mesh's node-averaged steps move the turning points and the barrier's edges
// by a fraction of a cell (0.005 nm); measured 0.2 %.
TEST(QuasiBound, EscapeTimeIsTheWkbRoundTripOverTheTransmission) {
    constexpr double H = 0.005, Mass = 0.067, V0 = 0.3, E = 0.05, L = 10, B = 5; // nm, m0, eV
    const std::vector<double> bounds{10, 20, 25};
    std::vector<double> x, v, m, psi;
    for (int i = 0; i <= 8000; ++i) { // 0 .. 40 nm
        x.push_back(i * H);
    }
    auto edge = [&](double at) { return at < 10 ? V0 : at < 20 ? 0.0 : at < 25 ? V0 : -0.2; };
    for (double xi : x) {
        v.push_back(0.5 * (edge(xi - 1e-9) + edge(xi + 1e-9)));
        psi.push_back(xi > 10 && xi < 20 ? 1.0 : 0.0);
    }
    m.assign(x.size() - 1, Mass);
    const std::vector<int> layers = layersOf(x, bounds);
    const Confinement c = confinement(WellProfile{x, v, m, layers}, E, psi);
    ASSERT_TRUE(c.inWell);
    const double speed = std::sqrt(2 * E * QSI / (Mass * M0SI));                      // [m/s]
    const double kappa = std::sqrt(2 * Mass * M0SI * (V0 - E) * QSI) / HbarSI * 1e-9; // [nm^-1]
    const double tau = 2 * L * 1e-9 / speed / std::exp(-2 * kappa * B);
    EXPECT_NEAR(c.escapeTime / tau, 1.0, 0.02) << c.escapeTime << " s against " << tau << " s";

    // The same well closed on both sides (the barrier reaches the region's end): no escape.
    std::vector<double> closed = v;
    for (std::size_t i = 0; i < x.size(); ++i) {
        closed[i] = x[i] > 20 ? V0 : v[i];
    }
    EXPECT_TRUE(std::isinf(confinement(WellProfile{x, closed, m, layers}, E, psi).escapeTime));
}

// Box states of a tilted region are not bound; the old rule (below the band
// edge at both ends) still binds every state of a double well, whatever the
// share of each well.
TEST(QuasiBound, TiltedContinuumIsNotBoundAndTheEndRuleStillHolds) {
    std::vector<double> x, v;
    for (int i = 0; i <= 600; ++i) {
        x.push_back(0.1 * i);
    }
    for (double xi : x) {
        v.push_back(0.3 - 0.01 * xi); // 100 kV/cm, no well
    }
    const std::vector<double> m(x.size() - 1, 0.067);
    const std::vector<int> one(x.size() - 1, 0);
    EXPECT_TRUE(std::isinf(-confinementCeiling(v)));
    std::vector<Subband> tilted = solveTridiagonal(x, m, v, 0.3, 100);
    ASSERT_GT(tilted.size(), 3u);
    markBoundStates(WellProfile{x, v, m, one}, std::min(v.front(), v.back()), 0.3, tilted);
    for (const Subband &s : tilted) {
        EXPECT_FALSE(s.bound) << s.energy;
    }

    // Two 5 nm wells 1 nm apart in 0.2 eV barriers: el1 and el2 share the wells.
    const std::vector<double> bounds{20, 25, 26, 31};
    std::vector<double> w;
    w.reserve(x.size());
    auto edge = [&](double at) { return (at > 20 && at < 25) || (at > 26 && at < 31) ? 0.0 : 0.2; };
    for (double xi : x) {
        w.push_back(0.5 * (edge(xi - 1e-9) + edge(xi + 1e-9)));
    }
    std::vector<Subband> pair = solveTridiagonal(x, m, w, 0.2, 10);
    ASSERT_GE(pair.size(), 2u);
    markBoundStates(WellProfile{x, w, m, layersOf(x, bounds)}, 0.2, 0.2, pair);
    for (const Subband &s : pair) {
        EXPECT_TRUE(s.bound) << s.energy;
        EXPECT_TRUE(std::isinf(s.escapeTime));
    }

    // A bound state kept beyond the charge window is listed but carries no charge.
    std::vector<Subband> kept = solveTridiagonal(x, m, w, 0.2, 10);
    markBoundStates(WellProfile{x, w, m, layersOf(x, bounds)}, 0.2, pair[1].energy, kept);
    ASSERT_EQ(kept.size(), pair.size());
    EXPECT_TRUE(kept[0].carriesCharge);
    EXPECT_FALSE(kept[1].carriesCharge);
}

namespace {
// Parabolic bands: the reference below solves the parabolic Hamiltonian, so
// the solver's Kane step (a model of its own, tested elsewhere) is left out.
std::string parabolicMaterials() {
    std::istringstream in(solvertest::workspaceMaterials());
    std::string out, line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, kept;
        while (words >> word) {
            if (word == "alphaNP") {
                words >> word; // and its value
                continue;
            }
            kept += word + ' ';
        }
        out += kept + '\n';
    }
    return out;
}

Result solveScript(const std::string &text) {
    return solve(parseScript(text, MaterialLibrary::parse(parabolicMaterials())));
}

// The band profile of the solved device (band edges of its layers minus its
// electrostatic potential) on a uniform grid of step h over [lo, hi], as
// BenDaniel-Duke finite differences with hard walls there: the diagonal and
// off-diagonal of the interior nodes [eV], in the band's own sign (holes in -E).
struct Grid {
    double lo, h;
    std::vector<double> diag, off;
    double floor; ///< below every eigenvalue [eV]
};

Grid bandOnGrid(const Result &r, bool electron, double lo, double hi, double h) {
    const Device &d = r.device;
    const std::vector<double> &phi = r.classical.potential;
    const auto n = static_cast<std::size_t>(std::lround((hi - lo) / h)) + 1;
    auto cellAt = [&](double at) {
        const auto k =
            static_cast<std::size_t>(std::upper_bound(d.x.begin(), d.x.end(), at) - d.x.begin());
        return std::min(k - 1, d.x.size() - 2);
    };
    auto potential = [&](double at) { // linear between the device's nodes [V]
        const std::size_t k = cellAt(at);
        const double t = (at - d.x[k]) / (d.x[k + 1] - d.x[k]);
        return phi[k] + t * (phi[k + 1] - phi[k]);
    };
    std::vector<double> cellEdge(n - 1), cellMass(n - 1);
    for (std::size_t c = 0; c + 1 < n; ++c) {
        const double mid = lo + (static_cast<double>(c) + 0.5) * h;
        const Layer &l = d.layers[static_cast<std::size_t>(d.cellLayer[cellAt(mid)])];
        cellEdge[c] = electron ? l.ec0 : -l.evHH0;
        cellMass[c] = electron ? l.me : l.mhh;
    }
    Grid g{lo, h, std::vector<double>(n - 2), std::vector<double>(n - 2, 0.0), 0.0};
    g.floor = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double at = lo + static_cast<double>(i) * h;
        const double v =
            0.5 * (cellEdge[i - 1] + cellEdge[i]) + (electron ? -potential(at) : potential(at));
        g.floor = std::min(g.floor, v - 1.0);
        g.diag[i - 1] = phys::Hbar2Over2m0 / (h * h) * (1 / cellMass[i - 1] + 1 / cellMass[i]) + v;
        if (i + 2 < n) {
            g.off[i - 1] = -phys::Hbar2Over2m0 / (h * h * cellMass[i]);
        }
    }
    return g;
}

// The independent reference: every eigenpair of the grid below maxEnergy by
// LAPACK's dstevx (bisection and inverse iteration, not the solver's path),
// and of those the lowest energy whose state holds more than half its weight
// in [wellLo, wellHi] [eV, hole energies for holes].
double wideWellState(const Result &r, bool electron, double lo, double hi, double wellLo,
                     double wellHi, double maxEnergy) {
    const Grid g = bandOnGrid(r, electron, lo, hi, 0.05);
    const std::size_t n = g.diag.size();
    const auto size = static_cast<lapack_int>(n);
    std::vector<double> w(n);
    std::vector<lapack_int> fail(n);
    lapack_int found = 0;
    auto run = [&](char job, std::vector<double> &z) {
        std::vector<double> dd = g.diag, ee = g.off;
        return LAPACKE_dstevx(LAPACK_COL_MAJOR, job, 'V', size, dd.data(), ee.data(), g.floor,
                              maxEnergy, 0, 0, 0.0, &found, w.data(), z.data(), size, fail.data());
    };
    std::vector<double> z(1);
    EXPECT_EQ(run('N', z), 0); // the count first, for the vectors' room
    z.assign(n * static_cast<std::size_t>(std::max<lapack_int>(found, 1)), 0.0);
    EXPECT_EQ(run('V', z), 0);
    for (lapack_int s = 0; s < found; ++s) {
        double in = 0, all = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double p = z[static_cast<std::size_t>(s) * n + k];
            const double at = g.lo + static_cast<double>(k + 1) * g.h;
            all += p * p;
            in += at >= wellLo - 1e-9 && at <= wellHi + 1e-9 ? p * p : 0.0;
        }
        if (in > 0.5 * all) {
            return electron ? w[static_cast<std::size_t>(s)] : -w[static_cast<std::size_t>(s)];
        }
    }
    ADD_FAILURE() << "no well state below " << maxEnergy << " eV";
    return 0;
}

const Subband *firstBound(const std::vector<Subband> &band) {
    for (const Subband &s : band) {
        if (s.bound) {
            return &s;
        }
    }
    return nullptr;
}
} // namespace

// el1 - hh1 of a well in a p-i-n or p-n junction against the wide-domain
// finite-difference solve of the same potential (wideWellState), with
// Schroedinger regions that end inside the barriers on both sides.
TEST(QuasiBound, WellInAJunctionFieldAgainstAWideFiniteDifferenceSolve) {
    // A 10 nm GaAs well in the middle of 2 x 150 nm undoped Al0.3Ga0.7As
    // between p and n AlGaAs (1e18): about 55 kV/cm at 0 V, 117 kV/cm at
    // -2 V and 180 kV/cm at -4 V.
    const std::string gaasPin = "temperature 300\nsurface ohmic\nsubstrate ohmic\nmesh 0.5\n"
                                "layer AlGaAs 100 x 0.3 Na 1e18\nlayer AlGaAs 150 x 0.3\n"
                                "layer GaAs 10\n"
                                "layer AlGaAs 150 x 0.3\nlayer AlGaAs 100 x 0.3 Nd 1e18\n";
    // A 3 nm In0.15Ga0.85N well (strained to GaN, polarized) between 10 nm of
    // undoped GaN in a GaN p-n junction.
    const std::string inganPn = "temperature 300\nsurface ohmic\nsubstrate ohmic\nmesh 0.5\n"
                                "layer GaN 150 Na 1e19\nlayer GaN 10\nlayer InGaN 3 x 0.15\n"
                                "layer GaN 10\nlayer GaN 150 Nd 1e18\n";
    const struct {
        const char *name;
        const std::string *head;
        double bias;       // [V]
        double wellLo;     // [nm]
        double wellHi;     // [nm]
        double barrier;    // of the region on each side of the well [nm]
        double tolerance;  // on el1 - hh1 against the reference [eV]
        double referenceW; // the reference's barrier on each side [nm]
        // The barrier of el1 (hh1) opens into the region's continuum, so its
        // escape time is finite: exactly where the band edge at one end of
        // the region lies below the state, so the end rule alone lost it.
        bool elOpen, hhOpen;
    } cases[] = {
        {"GaAs p-i-n 0 V", &gaasPin, 0, 250, 260, 8, 0.5e-3, 60, false, false},
        {"GaAs p-i-n 0 V", &gaasPin, 0, 250, 260, 20, 0.5e-3, 60, false, false},
        {"GaAs p-i-n -2 V", &gaasPin, -2, 250, 260, 8, 0.5e-3, 60, false, false},
        {"GaAs p-i-n -2 V", &gaasPin, -2, 250, 260, 20, 0.5e-3, 60, true, true},
        {"GaAs p-i-n -4 V", &gaasPin, -4, 250, 260, 8, 0.5e-3, 60, false, true},
        {"GaAs p-i-n -4 V", &gaasPin, -4, 250, 260, 20, 0.5e-3, 60, true, true},
        {"InGaN p-n 0 V", &inganPn, 0, 160, 163, 6, 3e-3, 40, false, false},
        {"InGaN p-n 0 V", &inganPn, 0, 160, 163, 10, 3e-3, 40, true, true},
    };
    for (const auto &c : cases) {
        const std::string where = std::string(c.name) + ", " + std::to_string(c.barrier) + " nm";
        const Result r = solveScript(*c.head + "bias " + std::to_string(c.bias) + "\nschrodinger " +
                                     std::to_string(c.wellLo - c.barrier) + " " +
                                     std::to_string(c.wellHi + c.barrier) + " 0.1\n");
        const Subband *el = firstBound(r.classical.states.of(Band::Electron));
        const Subband *hh = firstBound(r.classical.states.of(Band::HeavyHole));
        ASSERT_TRUE(el && hh) << where;
        const double lo = c.wellLo - c.referenceW, hi = c.wellHi + c.referenceW;
        const double el1 = wideWellState(r, true, lo, hi, c.wellLo, c.wellHi, el->energy + 0.05);
        const double hh1 = wideWellState(r, false, lo, hi, c.wellLo, c.wellHi, -hh->energy + 0.05);
        EXPECT_NEAR(el->energy - hh->energy, el1 - hh1, c.tolerance)
            << where << ": el1 " << el->energy << " (reference " << el1 << "), hh1 " << hh->energy
            << " (reference " << hh1 << ")";
        EXPECT_EQ(std::isfinite(el->escapeTime), c.elOpen) << where << ": " << el->escapeTime;
        EXPECT_EQ(std::isfinite(hh->escapeTime), c.hhOpen) << where << ": " << hh->escapeTime;
        if (c.head == &inganPn) { // blue: 2.55 .. 2.85 eV is 486 .. 435 nm
            EXPECT_GT(el->energy - hh->energy, 2.55) << where;
            EXPECT_LT(el->energy - hh->energy, 2.85) << where;
        }
    }
}

// The windowed search (states below the cut, then only near the pockets'
// levels) against the whole eigen-solve up to the same search cut, on tilted
// wells whose levels lie above the band edge at the region's far end: the
// same states are kept, bit for bit, from fewer states computed.
TEST(QuasiBound, WindowSearchKeepsWhatTheWholeSolveKeeps) {
    const struct {
        const char *name;
        double length, field, mass; // region [nm], slope [eV/nm], mass [m0]
        std::vector<double> wells;  // well edges [nm], pairs
    } cases[] = {
        {"8 nm well, 80 kV/cm", 150, 0.008, 0.067, {20, 28}},
        {"6 + 6 nm wells 2 nm apart", 150, 0.006, 0.067, {20, 26, 28, 34}},
        {"15 nm heavy-hole well, 40 kV/cm", 120, 0.004, 0.35, {30, 45}},
        {"wells of 4 and 10 nm, 60 kV/cm", 200, 0.006, 0.09, {15, 19, 30, 40}},
        {"superlattice of 12 wells, 30 kV/cm", 200, 0.003, 0.067, {}},
    };
    std::size_t computedAll = 0, wholeAll = 0; // states computed by each search
    for (const auto &c : cases) {
        std::vector<double> wells = c.wells;
        for (int w = 0; c.wells.empty() && w < 12; ++w) { // 4 nm wells, 4 nm barriers
            wells.push_back(10.0 + 8 * w);
            wells.push_back(14.0 + 8 * w);
        }
        std::vector<double> x, v;
        for (int i = 0; i <= static_cast<int>(std::lround(c.length / 0.1)); ++i) {
            x.push_back(0.1 * i);
        }
        auto edge = [&](double at) {
            bool inWell = false;
            for (std::size_t w = 0; w + 1 < wells.size(); w += 2) {
                inWell = inWell || (at > wells[w] && at < wells[w + 1]);
            }
            return (inWell ? 0.1 : 0.4) - c.field * at;
        };
        for (double xi : x) {
            v.push_back(0.5 * (edge(xi - 1e-9) + edge(xi + 1e-9)));
        }
        const std::vector<double> m(x.size() - 1, c.mass);
        const std::vector<int> layers = layersOf(x, wells);
        const WellProfile p{x, v, m, layers};
        const double cut = std::min(v.front(), v.back());
        const std::size_t limit = maxStatesPerBand(x.size());
        const double searchCut = quasiBoundSearchCut(p, cut, limit);
        ASSERT_GT(searchCut, cut) << c.name;

        std::vector<Subband> whole = solveTridiagonal(x, m, v, searchCut, limit);
        const std::size_t all = whole.size();
        markBoundStates(p, cut, cut, whole);
        std::vector<Subband> windows = quasiBoundCandidates(p, cut, searchCut);
        const std::size_t computed = windows.size();
        markBoundStates(p, cut, cut, windows);

        const auto above = std::count_if(whole.begin(), whole.end(),
                                         [&](const Subband &s) { return !(s.energy < cut); });
        EXPECT_GE(above, 1) << c.name << ": no quasi-bound state to look for";
        computedAll += computed;
        wholeAll += all;
        ASSERT_EQ(windows.size(), whole.size()) << c.name;
        for (std::size_t s = 0; s < whole.size(); ++s) {
            EXPECT_EQ(windows[s].energy, whole[s].energy) << c.name << " state " << s;
            EXPECT_EQ(windows[s].psi, whole[s].psi) << c.name << " state " << s;
            EXPECT_EQ(windows[s].bound, whole[s].bound) << c.name << " state " << s;
        }
    }
    // Levels near a lake's top have wide windows (the heavy-hole case's
    // cover all its states); parts of the others' long continua are skipped.
    EXPECT_LT(computedAll, wholeAll);
}
