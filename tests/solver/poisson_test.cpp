#include "report.h"
#include "solve.h"

#include "contract/solver_contract.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvalis::solver;
using SolverContract::BandColumn;

namespace {
Result solveScript(const std::string &text) {
    const MaterialLibrary lib = MaterialLibrary::parse(solvertest::workspaceMaterials());
    return solve(parseScript(text, lib));
}

constexpr double Eps0 = phys::VacuumPermittivity; // [F/cm]
constexpr double Q = phys::ElementaryCharge;      // [C]
} // namespace

TEST(Poisson, SchottkyDiodeMatchesTheDepletionApproximation) {
    const double nd = 1e17, barrier = 0.8;
    const Result r = solveScript("surface schottky 0.8\nsubstrate ohmic\nmesh 0.5\n"
                                 "layer GaAs 600 Nd 1e17\n");
    const auto rows = bandTable(r.device, r.classical, false);
    const double kT = r.device.kT;
    const double eps = 12.90 * Eps0;
    // Built-in voltage from the solver's own neutral bulk (Ec - Ef at the substrate).
    const double vbi = barrier - rows.back()[column(BandColumn::Ec)];
    const double w = std::sqrt(2 * eps * (vbi - kT) / (Q * nd)) * 1e7; // [nm]
    const double fieldMax = std::sqrt(2 * Q * nd * (vbi - kT) / eps);  // [V/cm]
    EXPECT_NEAR(std::fabs(rows.front()[column(BandColumn::Field)]) / fieldMax, 1.0, 0.03);
    // Depletion edge: where the electrons reach half their bulk density.
    const double nBulk = rows.back()[column(BandColumn::N)];
    double edge = 0;
    for (const auto &row : rows) {
        if (row[column(BandColumn::N)] < 0.5 * nBulk) {
            edge = row[column(BandColumn::X)];
        }
    }
    EXPECT_NEAR(edge / w, 1.0, 0.03) << "solver " << edge << " nm, depletion approximation " << w;
}

TEST(Poisson, SchottkyDiodeUnderBiasKeepsTheDepletionApproximation) {
    // Holes follow the metal's Fermi level, so reverse bias grows no
    // inversion layer once |V| passes Eg - B (about 0.6 V here).
    const double nd = 1e17;
    for (double bias : {0.3, -1.0, -5.0}) {
        const Result r = solveScript("surface schottky 0.8\nbias " + std::to_string(bias) +
                                     "\nlayer GaAs 600 Nd 1e17\n");
        const auto rows = bandTable(r.device, r.classical, false);
        const double kT = r.device.kT;
        const double eps = 12.90 * Eps0;
        const double vbi = 0.8 - rows.back()[column(BandColumn::Ec)];
        const double drop = vbi - bias - kT;                         // [V]
        const double w = std::sqrt(2 * eps * drop / (Q * nd)) * 1e7; // [nm]
        const double fieldMax = std::sqrt(2 * Q * nd * drop / eps);  // [V/cm]
        EXPECT_NEAR(std::fabs(rows.front()[column(BandColumn::Field)]) / fieldMax, 1.0, 0.03)
            << bias << " V";
        // Depleted width: the missing electrons over the bulk density, which
        // is what the kT/q term of the approximation accounts for.
        const double nBulk = rows.back()[column(BandColumn::N)];
        double width = 0, holes = 0; // [nm], [cm^-2]
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            const double dx = rows[i + 1][column(BandColumn::X)] - rows[i][column(BandColumn::X)];
            auto mean = [&](BandColumn c) {
                return 0.5 * (rows[i][column(c)] + rows[i + 1][column(c)]);
            };
            width += dx * (1 - mean(BandColumn::N) / nBulk);
            holes += dx * 1e-7 * mean(BandColumn::P);
        }
        EXPECT_NEAR(width / w, 1.0, 0.03) << bias << " V: solver " << width << " nm, W " << w;
        EXPECT_LT(holes, 1e6) << bias << " V";
        EXPECT_DOUBLE_EQ(r.device.efn, 0.0);
        EXPECT_DOUBLE_EQ(r.device.efp, -bias);
    }
}

TEST(Poisson, DopantsIoniseByTheirMottDensity) {
    // Neutral bulk of n- and p-GaAs. Above the Mott density (2.0e16 donors,
    // 1.0e18 acceptors, materials.txt) every dopant is ionised; below it the
    // level lies Ed0 (1 - (N / Ncrit)^(1/3)) below the band and the carriers
    // follow charge neutrality with Boltzmann statistics, n^2 / (Nd - n) =
    // Nc / 2 exp(-Ed / kT), Nc = 2 (me kT / 2 pi hbar^2)^(3/2).
    auto frozenOut = [&](double nd, double t) {
        const double kT = phys::Boltzmann * t;
        const double perNm2 = 0.067 * kT / (2 * phys::Pi * 2 * phys::Hbar2Over2m0);
        const double nc = 2 * perNm2 * std::sqrt(perNm2) * 1e21;
        const double ed = 0.0058 * (1 - std::cbrt(nd / 2.0e16));
        const double k = nc / 2 * std::exp(-ed / kT);
        return 0.5 * (-k + std::sqrt(k * k + 4 * k * nd));
    };
    const struct {
        const char *script;
        double expected;  ///< carriers in the bulk [cm^-3]
        double tolerance; ///< relative
    } cases[] = {
        {"temperature 300\nlayer GaAs 1000 Nd 1e18\n", 1e18, 0.02},
        {"temperature 77\nlayer GaAs 1000 Nd 1e18\n", 1e18, 0.02},
        {"temperature 300\nlayer GaAs 1000 Nd 1e17\n", 1e17, 0.02},
        {"temperature 20\nlayer GaAs 1000 Nd 1e15\n", frozenOut(1e15, 20), 0.01},
        {"temperature 40\nlayer GaAs 1000 Nd 1e15\n", frozenOut(1e15, 40), 0.01},
        {"temperature 300\nlayer GaAs 1000 Na 1e18\n", 1e18, 0.02},
        {"temperature 77\nlayer GaAs 1000 Na 2e18\n", 2e18, 0.02},
        {"ionisation full\ntemperature 20\nlayer GaAs 1000 Nd 1e15\n", 1e15, 1e-6},
        {"ionisation full\ntemperature 300\nlayer GaAs 1000 Na 1e18\n", 1e18, 1e-6},
    };
    for (const auto &c : cases) {
        const Result r = solveScript(std::string("substrate zerofield\n") + c.script);
        const BandRow bulk = bandTable(r.device, r.classical, false).back();
        const double carriers = std::max(bulk[column(BandColumn::N)], bulk[column(BandColumn::P)]);
        EXPECT_NEAR(carriers / c.expected, 1.0, c.tolerance) << c.script;
    }
    // 1e15 at 20 K is still frozen out: about half the donors hold their electron.
    EXPECT_LT(frozenOut(1e15, 20) / 1e15, 0.6);
}

TEST(Poisson, ChargeNeutralityDeepInAUniformLayer) {
    struct Case {
        const char *script;
        double doping;
    } cases[] = {
        {"surface schottky 0.7\nsubstrate zerofield\nlayer GaAs 1000 Nd 1e17\n", 1e17},
        {"surface schottky 0.5\nsubstrate zerofield\nlayer AlGaAs 1000 x 0.3 Na 3e16\n", 3e16},
        {"surface ohmic\nsubstrate zerofield\nlayer GaAs 300\nlayer GaAs 700 Nd 1e18 Na 4e17\n",
         6e17},
    };
    for (const Case &c : cases) {
        const Result r = solveScript(c.script);
        for (const auto &row : bandTable(r.device, r.classical, false)) {
            if (row[column(BandColumn::X)] < 700) {
                continue;
            }
            const double net = row[column(BandColumn::P)] - row[column(BandColumn::N)] +
                               row[column(BandColumn::NetDoping)]; // p - n + Nd+ - Na-
            ASSERT_LT(std::fabs(net) / c.doping, 1e-6)
                << c.script << " at x = " << row[column(BandColumn::X)];
        }
    }
}

TEST(Poisson, ModulationDopedSampleConvergesSelfConsistently) {
    const Result r = solveScript(solvertest::readText(
        std::filesystem::path(ORVALIS_WORKSPACE_DIR) / "Input" /
        (std::string("modulation_doped") + SolverContract::Suffix::ScriptCopy)));
    ASSERT_TRUE(r.quantized);
    ASSERT_FALSE(r.history.empty());
    EXPECT_LT(r.history.back().maxChange, 1e-6);
    EXPECT_LE(r.history.size(), 30u);
    EXPECT_FALSE(r.quantum.states.of(Band::Electron).empty());
    // Gauss's law over the whole stack: the fields at the two ends differ by
    // the total charge between them (the buffer is depleted to the substrate).
    const auto rows = bandTable(r.device, r.quantum, true);
    double charge = 0; // [cm^-2]
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const double dx =
            (rows[i + 1][column(BandColumn::X)] - rows[i][column(BandColumn::X)]) * 1e-7;
        auto rho = [](const BandRow &b) {
            return b[column(BandColumn::P)] - b[column(BandColumn::N)] +
                   b[column(BandColumn::NetDoping)];
        };
        charge += dx * 0.5 * (rho(rows[i]) + rho(rows[i + 1]));
    }
    const double eps0 = 12.90 * Eps0; // surface and substrate layers are GaAs
    const double fieldStep =
        rows.back()[column(BandColumn::Field)] - rows.front()[column(BandColumn::Field)];
    EXPECT_NEAR(fieldStep * eps0 / Q / charge, 1.0, 0.01);
}

TEST(Poisson, ConvergesPromptlyFromFourKelvinToRoomTemperature) {
    const std::string md = "surface schottky 0.6\nlayer GaAs 15 Nd 1e18\n"
                           "layer AlGaAs 20 x 0.3 Nd 1e18\nlayer AlGaAs 5 x 0.3\nlayer GaAs 15\n"
                           "layer AlGaAs 50 x 0.3\nlayer AlGaAs 250 x 0.3 Na 1e16\n"
                           "schrodinger 30 75 0.2\nquantized\n";
    const std::string diode = "surface schottky 0.8\nbias -1\nlayer GaAs 500 Nd 1e17\n";
    const std::string pn = "layer GaAs 200 Na 1e18\nlayer GaAs 400 Nd 1e16\n";
    for (const std::string *script : {&md, &diode, &pn}) {
        for (int t : {4, 77, 300}) {
            const Result r = solveScript("temperature " + std::to_string(t) + "\n" + *script);
            EXPECT_LT(r.classical.newtonIterations, 40) << t << " K\n" << *script;
            EXPECT_LT(r.history.size(), 15u) << t << " K\n" << *script;
        }
    }
}

TEST(Poisson, InterfacesKeepTheDisplacementAndTheBandOffsets) {
    const Result r = solveScript("surface schottky 0.7\nlayer GaAs 30 Nd 2e17\n"
                                 "layer AlGaAs 40 x 0.3 Nd 1e18\nlayer GaAs 200 Na 1e16\n");
    const auto rows = bandTable(r.device, r.classical, false);
    const double epsGaAs = 12.90, epsAlGaAs = 0.3 * 10.06 + 0.7 * 12.90;
    int interfaces = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i][column(BandColumn::X)] != rows[i + 1][column(BandColumn::X)]) {
            continue;
        }
        ++interfaces;
        const bool intoBarrier = rows[i][column(BandColumn::X)] < 50;
        const double epsLeft = intoBarrier ? epsGaAs : epsAlGaAs;
        const double epsRight = intoBarrier ? epsAlGaAs : epsGaAs;
        // Box integration conserves the displacement exactly across the interface.
        EXPECT_NEAR(epsLeft * rows[i][column(BandColumn::Field)],
                    epsRight * rows[i + 1][column(BandColumn::Field)],
                    1e-6 * std::fabs(epsLeft * rows[i][column(BandColumn::Field)]) + 1e-3);
        const double dEc = rows[i + 1][column(BandColumn::Ec)] - rows[i][column(BandColumn::Ec)],
                     dEv = rows[i + 1][column(BandColumn::Ev)] - rows[i][column(BandColumn::Ev)];
        EXPECT_NEAR(intoBarrier ? dEc : -dEc, 0.2593, 0.002) << rows[i][column(BandColumn::X)];
        EXPECT_NEAR(intoBarrier ? dEv : -dEv, -0.159, 0.001) << rows[i][column(BandColumn::X)];
    }
    EXPECT_EQ(interfaces, 2);
}

TEST(Poisson, ExtremeDopingStaysNeutralAtTheContacts) {
    // 1e22 cm^-3 puts the Fermi level about 25 eV into the band: the neutral
    // point lies far outside the first bracket of the neutrality search.
    for (const char *script : {"layer GaAs 100 Nd 1e22\nlayer GaAs 100 Na 1e22\n",
                               "temperature 4\nsurface schottky 0.7\nlayer GaAs 100 Nd 1e22\n"}) {
        const Result r = solveScript(script);
        const auto rows = bandTable(r.device, r.classical, false);
        const BandRow &bottom = rows.back();
        const double net = bottom[column(BandColumn::P)] - bottom[column(BandColumn::N)] +
                           bottom[column(BandColumn::NetDoping)];
        EXPECT_LT(std::fabs(net), 1e-6 * 1e22) << script;
    }
}
