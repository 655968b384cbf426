// Device cases against textbook formulas: each case names its formula and
// tolerance beside it.
#include "report.h"
#include "solve.h"

#include "contract/solver_contract.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace orvalis::solver;
using SolverContract::BandColumn;

namespace {
constexpr double kEps0 = 8.8541878128e-14; // [F/cm]
constexpr double kQ = 1.602176634e-19;     // [C]

Result solveScript(const std::string &text) {
    const MaterialLibrary lib = MaterialLibrary::parse(solvertest::workspaceMaterials());
    return solve(parseScript(text, lib));
}

std::size_t nodeAtDepth(const Device &d, double x) {
    std::size_t i = 0;
    while (i + 1 < d.nodes() && d.x[i] < x - 1e-9)
        ++i;
    return i;
}

// Electrons [cm^-2] from depth a to the bottom.
double electronsBelow(const Result &r, double a) {
    return sheetDensities(r.device, r.classical, false, nodeAtDepth(r.device, a),
                          r.device.nodes() - 1)
        .electrons;
}
} // namespace

// Delta doping: a donor sheet of dose N gives the channel the same electrons
// as a 1 nm layer of N / 1 nm, within 2 % (the two differ by the 1 nm spread).
TEST(DeviceCases, DonorSheetMatchesAThinDopedLayer) {
    const std::string head = "surface schottky 0.8\nsubstrate zerofield\nmesh 0.25\n";
    const Result sheet = solveScript(head + "layer AlGaAs 40 x 0.3\nlayer GaAs 300\n"
                                            "sheet 20 Nd 3e12\n");
    const Result layer = solveScript(head + "layer AlGaAs 19.5 x 0.3\n"
                                            "layer AlGaAs 1 x 0.3 Nd 3e19\n"
                                            "layer AlGaAs 19.5 x 0.3\nlayer GaAs 300\n");
    const double ns = electronsBelow(sheet, 40), nsLayer = electronsBelow(layer, 40);
    EXPECT_GT(nsLayer, 1e11);
    EXPECT_NEAR(ns / nsLayer, 1.0, 0.02) << ns << " against " << nsLayer;
}

// Gauss's law: a fixed sheet sigma steps the field by q sigma / eps, within 1 %.
TEST(DeviceCases, ChargeSheetStepsTheFieldByGauss) {
    for (double sigma : {1e12, -2e12}) {
        const Result r = solveScript("surface schottky 0.7\nsubstrate zerofield\n"
                                     "layer GaAs 200\nsheet 100 charge " +
                                     std::to_string(sigma) + "\n");
        const auto rows = bandTable(r.device, r.classical, false);
        std::size_t k = 0;
        while (rows[k][column(BandColumn::X)] < 100 - 1e-9)
            ++k;
        ASSERT_DOUBLE_EQ(rows[k + 1][column(BandColumn::X)], 100.0);
        const double jump =
            rows[k + 1][column(BandColumn::Field)] - rows[k][column(BandColumn::Field)];
        const double gauss = kQ * sigma / (12.90 * kEps0); // [V/cm]
        EXPECT_NEAR(jump / gauss, 1.0, 0.01) << sigma;
    }
}
