// Optical spectra against their textbook formulas: the two-dimensional
// absorption step, the polarization selection rules, the Bernard–Duraffourg
// transparency, the intersubband oscillator strengths with their sum rule,
// and the emission peak of an LED.
#include "optics.h"

#include "contract/solver_contract.h"
#include "run.h"
#include "script.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace orvalis::solver;

namespace {
// SI constants (CODATA 2018) for the analytic values, apart from the solver's.
constexpr double Q = 1.602176634e-19, C = 2.99792458e8, Eps0 = 8.8541878128e-12;
constexpr double M0 = 9.1093837015e-31, Hbar = 1.054571817e-34;
constexpr double KT300 = 0.025852; // [eV]

// A GaAs-like well between barriers of the same masses, Ep and nr: the
// pair's reduced mass and matrix element are then those of the formula.
const char *const EqualMassMaterials =
    "material Well Eg0 1.519 alpha 5.405e-4 beta 204 VBO -0.80 me 0.067 mhh 0.350 mlh 0.090 "
    "eps 12.90 Ed 0.0058 Ea 0.026 Ep 28.8 nr 3.6\n"
    "material Barrier Eg0 1.9 alpha 5.405e-4 beta 204 VBO -0.95 me 0.067 mhh 0.350 mlh 0.090 "
    "eps 12.90 Ed 0.0058 Ea 0.026 Ep 28.8 nr 3.6\n";

Result solveText(const std::string &materials, const std::string &script) {
    return solve(parseScript(script, MaterialLibrary::parse(materials)));
}

const InterbandPair &pairOf(const Optics &o, Band hole, std::size_t e, std::size_t h) {
    for (const InterbandPair &p : o.interband) {
        if (p.transition.hole == hole && p.transition.electron == e &&
            p.transition.holeState == h) {
            return p;
        }
    }
    throw std::runtime_error("no such pair");
}

struct UndopedWell : ::testing::Test {
    static void SetUpTestSuite() {
        result = new Result(solveText(EqualMassMaterials, "layer Barrier 20\nlayer Well 10\n"
                                                          "layer Barrier 20\nschrodinger 0 50 "
                                                          "0.05\n"));
    }
    static void TearDownTestSuite() { delete result; }
    // A narrow line (0.2 meV) leaves the step's plateau 5 meV above it.
    static Optics optics() {
        return opticsOf(result->device, result->classical.states, {0.0002, LineShape::Lorentzian});
    }
    static Result *result;
};
Result *UndopedWell::result = nullptr;

// C0 (3/2)(m0 Ep/6) m_r/(pi hbar^2) |I|^2 per well (Chuang eq. 9.5.x) within
// 5 %; about 0.7 % of the light per well with GaAs parameters.
TEST_F(UndopedWell, AbsorptionStepIsTheTwoDimensionalValue) {
    const Optics o = optics();
    EXPECT_NEAR(o.wellThickness, 10.0, 1e-9);
    const InterbandPair &p = pairOf(o, Band::HeavyHole, 1, 1);
    const double e = p.transition.energy + 0.005; // [eV]
    const double omega = e * Q / Hbar, ep = 28.8 * Q, mr = 0.067 * 0.35 / (0.067 + 0.35) * M0;
    const double c0 = M_PI * Q * Q / (3.6 * C * Eps0 * M0 * M0 * omega);
    const double perWell =
        c0 * 1.5 * (M0 * ep / 6) * mr / (M_PI * Hbar * Hbar) * p.transition.overlap;
    EXPECT_NEAR(perWell, 0.007, 0.001);
    const double alpha = carrierFreeAbsorption(o, Polarization::TE, e);
    EXPECT_NEAR(alpha * 10e-7 / perWell, 1.0, 0.05) << alpha;
    // An undoped well at equilibrium absorbs as the carrier-free well does.
    const Spectra s = spectraOf(o, result->device.kT);
    const std::size_t i = static_cast<std::size_t>(
        std::lower_bound(s.energy.begin(), s.energy.end(), e - s.step / 2) - s.energy.begin());
    EXPECT_NEAR(-s.gainTE[i] / s.absorptionTE[i], 1.0, 1e-3);
}

// TM: no heavy-hole absorption (below 1 % of TE); the light-hole step in TM
// is 4 times its step in TE (factors 2 and 1/2). Steps are compared in
// alpha E, the sum of the pairs' strengths, without the 1/omega of C0.
TEST_F(UndopedWell, PolarizationSelectsTheHoleBands) {
    const Optics o = optics();
    const double hh = pairOf(o, Band::HeavyHole, 1, 1).transition.energy + 0.005;
    EXPECT_LT(carrierFreeAbsorption(o, Polarization::TM, hh),
              0.01 * carrierFreeAbsorption(o, Polarization::TE, hh));
    const double lh = pairOf(o, Band::LightHole, 1, 1).transition.energy;
    auto step = [&](Polarization p) {
        return carrierFreeAbsorption(o, p, lh + 0.005) * (lh + 0.005) -
               carrierFreeAbsorption(o, p, lh - 0.005) * (lh - 0.005);
    };
    EXPECT_NEAR(step(Polarization::TM) / step(Polarization::TE), 4.0, 4.0 * 0.01);
}

// Gain changes sign at the quasi-Fermi level splitting (Bernard and
// Duraffourg, Phys. Status Solidi 1, 699 (1961)) within 2 kT: a 10 nm GaAs
// well in an Al0.3Ga0.7As p-i-n at two forward biases.
TEST(SolverOptics, GainEndsAtTheQuasiFermiSplitting) {
    for (double bias : {1.50, 1.55}) {
        const std::string script =
            "layer AlGaAs 100 x 0.3 Na 1e18\nlayer AlGaAs 30 x 0.3\nlayer GaAs 10\n"
            "layer AlGaAs 30 x 0.3\nlayer AlGaAs 100 x 0.3 Nd 1e18\nschrodinger 110 160 0.1\n"
            "bias " +
            std::to_string(bias) + "\n";
        const Result r = solveText(solvertest::workspaceMaterials(), script);
        const Optics o = opticsOf(r.device, (r.quantized ? r.quantum : r.classical).states, {});
        const InterbandPair &p = pairOf(o, Band::HeavyHole, 1, 1);
        const double split = p.electron.efn - p.hole.efp;
        EXPECT_NEAR(split, bias, 1e-6);
        const Spectra s = spectraOf(o, r.device.kT);
        const auto peak = std::max_element(s.gainTE.begin(), s.gainTE.end());
        ASSERT_GT(*peak, 0) << bias;
        const std::size_t from = static_cast<std::size_t>(peak - s.gainTE.begin());
        std::size_t zero = from;
        while (zero < s.energy.size() && s.gainTE[zero] > 0) {
            ++zero;
        }
        ASSERT_LT(zero, s.energy.size()) << bias;
        EXPECT_NEAR(s.energy[zero], split, 2 * KT300) << bias;
        EXPECT_LT(s.energy[from], split) << bias;
    }
}

// Both line shapes: half their peak at half the full width, unit area, and
// a cumulative that is the integral of the density (Simpson, 1e-6), also
// where the Lorentzian's arctan series takes over (beyond 10 half-widths).
TEST(SolverOptics, LineShapesHaveTheirWidthAndUnitArea) {
    for (LineShape shape : {LineShape::Lorentzian, LineShape::Sech}) {
        const Broadening b{0.010, shape};
        EXPECT_NEAR(b.density(0.005) / b.density(0.0), 0.5, 1e-12);
        EXPECT_NEAR(b.density(-0.005) / b.density(0.0), 0.5, 1e-12);
        EXPECT_NEAR(b.cumulative(0.0), 0.5, 1e-15);
        EXPECT_NEAR(b.cumulative(1e3) - b.cumulative(-1e3), 1.0, 1e-5);
        for (auto [from, to] :
             {std::pair{-0.02, 0.03}, std::pair{0.03, 0.2}, std::pair{-0.4, -0.06}}) {
            const int n = 4000;
            const double h = (to - from) / n;
            double sum = b.density(from) + b.density(to);
            for (int k = 1; k < n; ++k) {
                sum += (k % 2 ? 4 : 2) * b.density(from + k * h);
            }
            EXPECT_NEAR(sum * h / 3, b.cumulative(to) - b.cumulative(from), 1e-6)
                << static_cast<int>(shape) << ' ' << from << ' ' << to;
        }
    }
}

// Ep and nr interpolate linearly where both ends of an alloy have them; an
// alloy with an end without them has none (its layers stay out of the spectra).
TEST(SolverOptics, AlloysHaveEpAndNrWhereBothEndsDo) {
    const MaterialLibrary lib = MaterialLibrary::parse(
        solvertest::workspaceMaterials() +
        "material Plain Eg0 1.6 alpha 0 beta 1 VBO -0.8 me 0.07 mhh 0.35 mlh 0.09 eps 12 "
        "Ed 0.006 Ea 0.026\nalloy PlainGaAs Plain GaAs\n");
    const Material algaas = lib.resolve("AlGaAs", 0.3, 300);
    EXPECT_NEAR(algaas.ep, 0.3 * 21.1 + 0.7 * 28.8, 1e-12);
    EXPECT_NEAR(algaas.nr, 0.3 * 2.97 + 0.7 * 3.60, 1e-12);
    const Material mixed = lib.resolve("PlainGaAs", 0.5, 300);
    EXPECT_EQ(mixed.ep, 0.0);
    EXPECT_EQ(mixed.nr, 0.0);
}

// A well of depth 1 eV and 10 nm between 15 nm barriers, one mass: its
// bound states by finite differences.
struct DeepWell {
    std::vector<double> x, m;
    std::vector<Subband> states;
    explicit DeepWell(double depth, double width = 10, double barrier = 15, double h = 0.02) {
        std::vector<double> v;
        const double length = width + 2 * barrier;
        for (int i = 0; i * h <= length + 1e-9; ++i) {
            x.push_back(i * h);
            v.push_back(std::fabs(i * h - length / 2) < width / 2 ? 0.0 : depth);
        }
        m.assign(x.size() - 1, 0.067);
        states = solveTridiagonal(x, m, v, depth, 50);
    }
    // f by the momentum form 2 |p_ij|^2 / (m (E_j - E_i)), p_ij = -i hbar
    // <i|d/dx|j> by central differences: independent of the dipole sum.
    double momentumForm(std::size_t i, std::size_t j) const {
        double sum = 0;
        for (std::size_t k = 1; k + 1 < x.size(); ++k) {
            const double share = 0.5 * (x[k + 1] - x[k - 1]);
            sum += share * states[i].psi[k] * (states[j].psi[k + 1] - states[j].psi[k - 1]) /
                   (x[k + 1] - x[k - 1]);
        }
        return 4 * 0.0380998212 * sum * sum / (0.067 * (states[j].energy - states[i].energy));
    }
};

TEST(SolverOptics, OscillatorStrengthsFollowTheirSumRule) {
    const DeepWell w(1.0);
    ASSERT_GE(w.states.size(), 3u);
    const IntersubbandPair f12 = dipolePair(w.x, w.m, w.states[0], w.states[1]);
    EXPECT_NEAR(f12.oscillator / w.momentumForm(0, 1), 1.0, 0.02);
    EXPECT_NEAR(f12.mass, 0.067, 1e-12);
    // Thomas-Reiche-Kuhn: sum over n of f_1n is 1, within 3 % over the bound states.
    double sum = 0;
    for (std::size_t n = 1; n < w.states.size(); ++n) {
        sum += dipolePair(w.x, w.m, w.states[0], w.states[n]).oscillator;
    }
    EXPECT_NEAR(sum, 1.0, 0.03) << w.states.size() << " bound states";
    // Hard walls: f12 = 256 / (27 pi^2) = 0.9607.
    DeepWell box(0.0, 10, 0, 0.01);
    box.states = solveTridiagonal(box.x, box.m, std::vector<double>(box.x.size(), 0.0), 1.0, 2);
    EXPECT_NEAR(dipolePair(box.x, box.m, box.states[0], box.states[1]).oscillator,
                256 / (27 * M_PI * M_PI), 0.002);
}

// The table is read like every result table; a run with a region writes it.
TEST(SolverOptics, RunWritesTheOpticsTable) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / SolverContract::MaterialsFile, EqualMassMaterials);
    solvertest::writeText(
        dir.file("well", SolverContract::Suffix::ScriptCopy),
        "layer Barrier 20 Nd 1e18\nlayer Well 20 Nd 1e18\nlayer Barrier 20 Nd 1e18\n"
        "schrodinger 0 60\nlinewidth 5 sech\n");
    ASSERT_EQ(runSolver(dir.path(), "well"), ExitOk);
    const solvertest::Table t =
        solvertest::readTable(dir.file("well", SolverContract::Suffix::Optics));
    ASSERT_EQ(t.labels.size(), 8u);
    EXPECT_EQ(t.labels[0], "photon energy (eV)");
    EXPECT_EQ(t.badRows, 0u);
    EXPECT_GT(t.rows.size(), 100u);
    const std::string summary =
        solvertest::readText(dir.file("well", SolverContract::Suffix::Summary));
    for (const char *name :
         {"el1-el2_dipole\t", "el1-el2_f\t", "gain_TE_peak\t", "absorption_TE_at_lowest_strong\t",
          "spontaneous_emission\t", "linewidth\t5.000000000E+00"}) {
        EXPECT_NE(summary.find(name), std::string::npos) << name << '\n' << summary;
    }
    // The doped well absorbs between its subbands.
    const std::vector<double> isb = t.column(7);
    EXPECT_GT(*std::max_element(isb.begin(), isb.end()), 0.0);
}

// The emission of an In0.15Ga0.85N/GaN LED peaks within kT of its
// strongest transition (the pair whose emission at its edge is largest), at
// biases below the splitting that inverts the wells: at 3.0 V flat
// quasi-Fermi levels fill every pair up to 3.0 eV, and the emission, the sum
// of some 40 overlapping steps, peaks below the splitting instead.
TEST(SolverOptics, LedEmissionPeaksAtItsStrongestTransition) {
    const std::string script = "layer GaN 100 Na 1e19\nlayer GaN 10\nlayer InGaN 3 x 0.15\n"
                               "layer GaN 6\nlayer InGaN 3 x 0.15\nlayer GaN 10\n"
                               "layer GaN 100 Nd 1e18\nschrodinger 100 132 0.05\n";
    std::string sample = solvertest::readText(std::filesystem::path(ORVALIS_WORKSPACE_DIR) /
                                              "Input" / "led_ingan.txt");
    for (const std::string &text : {script + "bias 2.6\n", script + "bias 2.7\n", sample}) {
        const std::string bias =
            text.substr(text.find("bias"), text.find('\n', text.find("bias")) - text.find("bias"));
        const Result r = solveText(solvertest::workspaceMaterials(), text);
        const Optics o = opticsOf(r.device, (r.quantized ? r.quantum : r.classical).states, {});
        if (o.interband.empty()) {
            GTEST_SKIP() << "no bound pairs in the tilted wells at " << bias;
        }
        const InterbandPair *strongest = nullptr;
        double best = -1;
        for (const InterbandPair &p : o.interband) {
            const double edge =
                p.strength * std::exp(-(p.electronEnergy - p.electron.efn) / p.electron.kT) /
                (1 + std::exp(-(p.electronEnergy - p.electron.efn) / p.electron.kT)) /
                (1 + std::exp((p.hole.efp - p.holeEnergy) / p.hole.kT));
            if (edge > best) {
                best = edge;
                strongest = &p;
            }
        }
        const Spectra s = spectraOf(o, r.device.kT);
        const auto peak = std::max_element(s.spontaneous.begin(), s.spontaneous.end());
        EXPECT_NEAR(s.energy[static_cast<std::size_t>(peak - s.spontaneous.begin())],
                    strongest->transition.energy, KT300)
            << bias;
    }
}

} // namespace
