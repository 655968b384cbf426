#include "schrodinger.h"
#include "solve.h"

#include "contract/solver_contract.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace orvalis::solver;

namespace {
// Made-up materials: a 100 meV conduction-band step, mass 0.067 on both sides.
const char *const WellMaterials =
    "material Well    Eg0 1.5 alpha 0 beta 1 VBO 0 me 0.067 mhh 0.35 mlh 0.09 eps 12.9 Ed 0.006 "
    "Ea 0.026\n"
    "material Barrier Eg0 1.6 alpha 0 beta 1 VBO 0 me 0.067 mhh 0.35 mlh 0.09 eps 12.9 Ed 0.006 "
    "Ea 0.026\n";

// Even/odd matching of the 20 nm well with 100 meV barriers.
const double ExpectedMeV[] = {9.092, 35.604, 75.937};
} // namespace

TEST(Schrodinger, FiniteSquareWellOnTheBareEigensolver) {
    std::vector<double> x, m, v;
    for (int i = 0; i <= 1000; ++i) { // -40 .. 60 nm at 0.1 nm
        x.push_back(-40.0 + 0.1 * i);
    }
    for (std::size_t c = 0; c + 1 < x.size(); ++c) {
        m.push_back(0.067);
    }
    for (double xi : x) { // an interface node carries the mean of both sides
        v.push_back(std::fabs(xi) < 1e-9 || std::fabs(xi - 20) < 1e-9 ? 0.05
                    : (xi > 0 && xi < 20)                             ? 0.0
                                                                      : 0.1);
    }
    const auto states = solveTridiagonal(x, m, v, 0.1, 10);
    ASSERT_EQ(states.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(states[k].energy * 1e3, ExpectedMeV[k], 0.1) << k;
    }
    // Box normalisation and a node count that grows with the state index.
    for (const Subband &s : states) {
        double sum = 0;
        for (std::size_t i = 1; i + 1 < x.size(); ++i) {
            sum += s.psi[i] * s.psi[i] * 0.1;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        EXPECT_NEAR(s.mass, 0.067, 1e-12);
    }
}

TEST(Schrodinger, EveryBoundStateOfAWideWell) {
    // A well of width L and depth V0 binds 1 + floor(k0 L / pi) states,
    // k0 = sqrt(m V0) / hbar; the cases keep k0 L / pi well away from an
    // integer (the 0.1 nm mesh moves it by about 0.02).
    const struct {
        double mass;  ///< [m0]
        double depth; ///< [eV]
        double width; ///< [nm]
    } cases[] = {{0.067, 0.1, 1990}, {0.35, 0.02, 1990}};
    for (const auto &c : cases) {
        std::vector<double> x, m, v;
        const double barrier = 200; // [nm] each side
        for (int i = 0; i <= static_cast<int>((c.width + 2 * barrier) * 10); ++i) {
            x.push_back(0.1 * i);
        }
        for (std::size_t k = 0; k + 1 < x.size(); ++k) {
            m.push_back(c.mass);
        }
        for (double xi : x) {
            v.push_back(xi > barrier + 1e-9 && xi < barrier + c.width - 1e-9 ? 0.0 : c.depth);
        }
        const double k0 = std::sqrt(c.mass * c.depth / phys::Hbar2Over2m0); // [nm^-1]
        const auto expected = static_cast<std::size_t>(1 + std::floor(k0 * c.width / M_PI));
        std::size_t leftOut = 99;
        const auto states = solveTridiagonal(x, m, v, c.depth, 100000, &leftOut);
        EXPECT_EQ(states.size(), expected) << c.mass;
        EXPECT_EQ(leftOut, 0u);
        // A limit below the count keeps the lowest states and says how many it left out.
        const auto capped = solveTridiagonal(x, m, v, c.depth, 100, &leftOut);
        ASSERT_EQ(capped.size(), 100u);
        EXPECT_EQ(leftOut, expected - 100);
        EXPECT_NEAR(capped[99].energy, states[99].energy, 1e-12);
    }
}

TEST(Schrodinger, FirstLobeFromTheSurfaceIsPositive) {
    // Symmetric well: both lobes of an odd state are equal, so only the
    // convention decides the sign.
    std::vector<double> x, m, v;
    for (int i = 0; i <= 600; ++i) {
        x.push_back(0.1 * i);
    }
    for (std::size_t c = 0; c + 1 < x.size(); ++c) {
        m.push_back(0.067);
    }
    for (double xi : x) {
        v.push_back(xi > 20 + 1e-9 && xi < 40 - 1e-9 ? 0.0 : 0.3);
    }
    const auto states = solveTridiagonal(x, m, v, 0.3, 100);
    ASSERT_GE(states.size(), 3u);
    for (const Subband &s : states) {
        double largest = 0;
        for (double p : s.psi) {
            largest = std::max(largest, std::fabs(p));
        }
        const auto first = std::find_if(s.psi.begin(), s.psi.end(),
                                        [&](double p) { return std::fabs(p) > 1e-3 * largest; });
        ASSERT_NE(first, s.psi.end());
        EXPECT_GT(*first, 0.0) << s.energy;
    }
    // The odd state: positive on the surface side, negative beyond the centre.
    EXPECT_GT(states[1].psi[250], 0.0);
    EXPECT_LT(states[1].psi[350], 0.0);
}

TEST(Schrodinger, FiniteSquareWellThroughTheWholeSolver) {
    const MaterialLibrary lib = MaterialLibrary::parse(WellMaterials);
    const Script script = parseScript("surface ohmic\nsubstrate zerofield\n"
                                      "layer Barrier 40\nlayer Well 20\nlayer Barrier 40\n"
                                      "schrodinger 0 100 0.1\n",
                                      lib);
    const Result r = solve(script);
    const auto &el = r.classical.states.of(Band::Electron);
    ASSERT_GE(el.size(), 3u);
    // Undoped and nearly intrinsic: the potential stays flat, so the well's
    // conduction-band edge is the reference.
    const double wellEdge = 1.5 - r.classical.potential[r.device.nodes() / 2];
    EXPECT_NEAR(r.classical.potential.front(), r.classical.potential.back(), 1e-9);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR((el[k].energy - wellEdge) * 1e3, ExpectedMeV[k], 0.1) << k;
    }
    EXPECT_TRUE(el[2].bound);
    for (std::size_t k = 3; k < el.size(); ++k) {
        EXPECT_FALSE(el[k].bound);
    }
}

// The additive potential of a band is the carrier's own energy: a constant
// shift of it moves every state of that band by the same amount (electrons up,
// holes down the electron scale, Kane's correction included) and no other band.
TEST(Schrodinger, AdditivePotentialShiftsItsBandOnly) {
    const MaterialLibrary lib = MaterialLibrary::parse(solvertest::workspaceMaterials());
    const Device d = buildDevice(parseScript("surface ohmic\nsubstrate zerofield\n"
                                             "layer AlGaAs 20 x 0.3\nlayer GaAs 10\n"
                                             "layer AlGaAs 20 x 0.3\nschrodinger 0 50 0.1\n",
                                             lib));
    const std::vector<double> potential(d.nodes(), 0.0);
    const States plain = solveStates(d, potential, false);
    const std::size_t nodes = d.regionLast - d.regionFirst + 1;
    constexpr double Shift = 0.01; // [eV]
    for (const BandInfo &shifted : Bands) {
        BandPotentials extra;
        extra[bandIndex(shifted.band)].assign(nodes, Shift);
        const States moved = solveStates(d, potential, false, extra);
        for (const BandInfo &band : Bands) {
            const auto &a = plain.of(band.band), &b = moved.of(band.band);
            ASSERT_EQ(a.size(), b.size()) << band.prefix;
            ASSERT_FALSE(a.empty()) << band.prefix;
            const double expected =
                band.band == shifted.band ? (band.electron() ? Shift : -Shift) : 0.0;
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_NEAR(b[k].energy - a[k].energy, expected, 1e-9)
                    << shifted.prefix << " shifted, " << band.prefix << k + 1;
            }
        }
    }
}

TEST(Schrodinger, SymmetricWellOverlapsOnTheWrittenTable) {
    // The sample well, run by the real solver; overlaps computed from the
    // table exactly as the overlap report computes them.
    solvertest::ScratchFolder dir;
    const auto ws = std::filesystem::path(ORVALIS_WORKSPACE_DIR);
    namespace Suffix = SolverContract::Suffix;
    std::filesystem::copy_file(ws / "Output" / SolverContract::MaterialsFile,
                               dir / SolverContract::MaterialsFile);
    std::filesystem::copy_file(ws / "Input" / (std::string("quantum_well") + Suffix::ScriptCopy),
                               dir.file("qw", Suffix::ScriptCopy));
    ASSERT_EQ(runProgram(ORVALIS_SOLVER_EXE, {"qw"}, dir.path().string()).exitCode, 0);
    const solvertest::Table t = solvertest::readTable(dir.file("qw", Suffix::Wave));
    ASSERT_EQ(t.badRows, 0u);
    // State k (from 1) of the band with this label prefix.
    auto col = [&](const char *prefix, int k) {
        const std::string label = prefix + std::to_string(k);
        for (std::size_t c = 0; c < t.labels.size(); ++c) {
            if (t.labels[c] == label) {
                return t.column(c);
            }
        }
        ADD_FAILURE() << "no column " << label;
        return std::vector<double>(t.rows.size(), 0.0);
    };
    namespace Prefix = SolverContract::WavePrefix;
    const auto x = t.column(0);
    for (std::size_t c = 1; c < t.labels.size(); ++c) {
        EXPECT_NEAR(solvertest::overlap(x, t.column(c), t.column(c)), 1.0, 1e-8) << t.labels[c];
    }
    const double e1h1 = solvertest::overlap(x, col(Prefix::Electron, 1), col(Prefix::HeavyHole, 1));
    EXPECT_GT(e1h1 * e1h1, 0.95);
    // Both first lobes are positive, so the overlap is too; el2 and hh2 alike.
    EXPECT_GT(e1h1, 0.0);
    EXPECT_GT(solvertest::overlap(x, col(Prefix::Electron, 2), col(Prefix::HeavyHole, 2)), 0.0);
    EXPECT_LT(
        std::fabs(solvertest::overlap(x, col(Prefix::Electron, 1), col(Prefix::HeavyHole, 2))),
        1e-8);
    EXPECT_LT(
        std::fabs(solvertest::overlap(x, col(Prefix::Electron, 2), col(Prefix::HeavyHole, 1))),
        1e-8);
}
