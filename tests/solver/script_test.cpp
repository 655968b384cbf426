#include "run.h"
#include "script.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

using namespace orvalis::solver;
namespace Suffix = SolverContract::Suffix;
using SolverContract::MaterialsFile;
using SolverContract::ResultSuffixes;

namespace {
MaterialLibrary workspaceLibrary() {
    return MaterialLibrary::parse(solvertest::workspaceMaterials());
}

// Leaves an old result set of this name in dir, as an earlier run would.
void plantStaleResults(const solvertest::ScratchFolder &dir, const std::string &name) {
    for (const char *suffix : ResultSuffixes)
        solvertest::writeText(dir.file(name, suffix), "stale\r\n");
}
} // namespace

TEST(SolverScript, ReadsEveryStatement) {
    const Script s = parseScript("\xEF\xBB\xBF# a comment\r\n"
                                 "TEMPERATURE 77\r"
                                 "surface Schottky 0.75   # trailing comment\n"
                                 "bias -0.5\n"
                                 "substrate zerofield\n"
                                 "mesh 0.25\n"
                                 "layer GaAs 10 Nd 1e18\n"
                                 "layer algaas 20 Na 2e17 x 0.25\n"
                                 "schrodinger 5 25 0.05\n"
                                 "quantized",
                                 workspaceLibrary());
    EXPECT_EQ(s.temperature, 77);
    EXPECT_EQ(s.surface, SurfaceContact::Schottky);
    EXPECT_EQ(s.barrier, 0.75);
    EXPECT_EQ(s.bias, -0.5);
    EXPECT_EQ(s.substrate, SubstrateContact::ZeroField);
    EXPECT_EQ(s.meshStep, 0.25);
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.layers[0].nd, 1e18);
    EXPECT_EQ(s.layers[1].na, 2e17);
    EXPECT_EQ(s.layers[1].fraction, 0.25);
    EXPECT_EQ(s.layers[1].material.name, "AlGaAs x=0.25");
    EXPECT_TRUE(s.hasRegion);
    EXPECT_EQ(s.regionStep, 0.05);
    EXPECT_TRUE(s.quantized);
    EXPECT_DOUBLE_EQ(s.totalThickness(), 30.0);
}

TEST(SolverScript, EveryKeywordChecksItsArguments) {
    const struct {
        const char *script;
        const char *error; ///< the whole message
    } cases[] = {
        {"temperature 2000\nlayer GaAs 10\n",
         "Error: line 1: temperature must lie between 1 and 1500 K"},
        // Temperature is read first, so its error wins over an earlier bad line.
        {"frobnicate\ntemperature 0.5\n",
         "Error: line 2: temperature must lie between 1 and 1500 K"},
        {"temperature 77 K\n", "Error: line 1: unexpected \"K\""},
        {"surface\n", "Error: line 1: surface needs \"schottky <eV>\" or \"ohmic\""},
        {"surface tunnel\n", "Error: line 1: unknown surface contact \"tunnel\""},
        {"surface ohmic 0.7\n", "Error: line 1: unexpected \"0.7\""},
        {"surface schottky 0.7 0.8\n", "Error: line 1: unexpected \"0.8\""},
        {"bias\n", "Error: line 1: missing number: bias in V"},
        {"substrate\n", "Error: line 1: substrate needs \"ohmic\" or \"zerofield\""},
        {"substrate floating\n", "Error: line 1: unknown substrate contact \"floating\""},
        {"substrate ohmic now\n", "Error: line 1: unexpected \"now\""},
        {"mesh 0\n", "Error: line 1: mesh step must be positive"},
        {"layer GaAs 10 Zn 1e17\n", "Error: line 1: unknown layer parameter \"Zn\""},
        {"layer GaAs 10 x 0.3\n", "Error: line 1: GaAs is not an alloy: remove x"},
        {"layer GaAs 10\nSchroedinger 5 2\n",
         "Error: line 2: the region's end must lie beyond its start"},
        {"layer GaAs 10\nschrodinger 2 5 0\n", "Error: line 2: mesh step must be positive"},
        {"layer GaAs 10\nschrodinger 2 5 0.1 1\n", "Error: line 2: unexpected \"1\""},
        {"layer GaAs 10\nschrodinger 2 2.3\n",
         "Error: line 2: Schroedinger region needs at least 4 mesh steps"},
        {"layer GaAs 10\nschrodinger 0 10\nquantized now\n", "Error: line 3: unexpected \"now\""},
        {"mesh 1e-6\nlayer GaAs 10\n# end\n", "Error: line 2: mesh too fine: more than 2e6 points"},
        // Degenerate geometry is an error line, not a crash.
        {"mesh 0.5\nlayer GaAs 1e-12\n",
         "Error: line 2: layer thinner than the position tolerance (1e-9 nm)"},
        {"mesh 0.5\nlayer GaAs 10\nlayer GaAs 1e-10\n",
         "Error: line 3: layer thinner than the position tolerance (1e-9 nm)"},
        {"mesh 0.5\nlayer GaAs 0.3\n",
         "Error: line 2: the structure (0.3 nm) is thinner than one mesh step (0.5 nm)"},
        // A micrometre typed for nanometres: refused before any memory is taken.
        {"mesh 1\nlayer GaAs 150000\nschrodinger 0 150000 0.1\n",
         "Error: line 3: Schroedinger region too large: its states would need about 19 GB, the "
         "limit is 2 GB (fewer nodes: a shorter region or a coarser step)"},
    };
    const MaterialLibrary lib = workspaceLibrary();
    for (const auto &c : cases) {
        try {
            parseScript(c.script, lib);
            ADD_FAILURE() << "no error from\n" << c.script;
        } catch (const InputError &e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.script;
        }
    }
}

TEST(SolverMaterials, AlloyInterpolatesAndBows) {
    const MaterialLibrary lib = workspaceLibrary();
    const Material gaas = lib.resolve("GaAs", 0, 300);
    const Material algaas = lib.resolve("AlGaAs", 0.3, 300);
    // Varshni at 300 K, and the Gamma-gap bowing of Al(x)Ga(1-x)As.
    EXPECT_NEAR(gaas.eg, 1.519 - 5.405e-4 * 9e4 / 504, 1e-12);
    const double alas = 3.099 - 8.85e-4 * 9e4 / 830;
    EXPECT_NEAR(algaas.eg, 0.3 * alas + 0.7 * gaas.eg - 0.21 * (-0.127 + 1.310 * 0.3), 1e-12);
    // About 62 % of the gap difference goes to the conduction band.
    const double dEc = (algaas.vbo + algaas.eg) - (gaas.vbo + gaas.eg);
    EXPECT_NEAR(dEc / (algaas.eg - gaas.eg), 0.62, 0.02);
}

TEST(SolverMaterials, BadLinesNameTheMaterialsFile) {
    const struct {
        const char *text;
        const char *error; ///< after "Error: <materials file> "
    } cases[] = {
        {"material A Eg0 1\n", "line 1: material A lacks"},
        {"\nmetal A\n", "line 2: unknown keyword"},
        {"alloy X A B\n", "line 1: alloy X: define"},
    };
    for (const auto &c : cases) {
        try {
            MaterialLibrary::parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const InputError &e) {
            const std::string expected = std::string("Error: ") + MaterialsFile + " " + c.error;
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
    }
}

TEST(SolverScript, BadScriptsReportTheLineAndLeaveNoResults) {
    const struct {
        const char *script;
        const char *error; ///< start of the status report
    } cases[] = {
        {"layer GaAs 10\nfrobnicate 3\n", "Error: line 2: unknown keyword \"frobnicate\""},
        {"layer Unobtainium 10\n", "Error: line 1: unknown material \"Unobtainium\""},
        {"mesh 0.5\r\nlayer GaAs -5\r\n", "Error: line 2: layer thickness must be positive"},
        {"layer GaAs\n", "Error: line 1: missing number"},
        {"layer GaAs 10 Nd\n", "Error: line 1: missing number"},
        {"temperature\nlayer GaAs 10\n", "Error: line 1: missing number"},
        {"layer GaAs ten\n", "Error: line 1: \"ten\" is not a number"},
        {"", "Error: line 1: the script defines no layer"},
        {"# nothing\r\rsurface ohmic\r", "Error: line 3: the script defines no layer"},
        {"layer GaAs 10\nlayer GaAs 10\nschrodinger 5 30\n",
         "Error: line 3: Schroedinger region lies outside the structure"},
        {"layer GaAs 10\nschrodinger -1 5\n", "Error: line 2: Schroedinger region lies outside"},
        {"layer AlGaAs 10\n", "Error: line 1: alloy AlGaAs needs its fraction"},
        {"layer AlGaAs 10 x 1.5\n", "Error: line 1: alloy fraction x must lie between 0 and 1"},
        {"layer GaAs 10\nquantized\n", "Error: line 2: quantized needs a schrodinger region"},
        {"surface schottky\nlayer GaAs 10\n", "Error: line 1: missing number"},
        {"layer GaAs 10 Nd -1e17\n", "Error: line 1: doping must not be negative"},
    };
    for (const auto &c : cases) {
        solvertest::ScratchFolder dir;
        solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
        solvertest::writeText(dir.file("bad", Suffix::ScriptCopy), c.script);
        plantStaleResults(dir, "bad");
        EXPECT_EQ(runSolver(dir.path(), "bad"), kExitBadInput) << c.script;
        const std::string status = solvertest::readText(dir.file("bad", Suffix::Status));
        EXPECT_EQ(status.rfind(c.error, 0), 0u) << "script:\n"
                                                << c.script << "\nstatus:\n"
                                                << status;
        for (const char *suffix : ResultSuffixes) {
            if (std::string(suffix) != Suffix::Status) {
                EXPECT_FALSE(std::filesystem::exists(dir.file("bad", suffix)))
                    << suffix << " after\n"
                    << c.script;
            }
        }
    }
}

TEST(SolverScript, MissingFilesAreReported) {
    solvertest::ScratchFolder dir;
    plantStaleResults(dir, "gone");
    EXPECT_EQ(runSolver(dir.path(), "gone"), kExitBadInput);
    EXPECT_EQ(solvertest::readText(dir.file("gone", Suffix::Status))
                  .rfind("Error: cannot read the script", 0),
              0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone", Suffix::Out)));

    solvertest::writeText(dir.file("s", Suffix::ScriptCopy), "layer GaAs 10\n");
    EXPECT_EQ(runSolver(dir.path(), "s"), kExitBadInput); // no materials.txt
    EXPECT_EQ(solvertest::readText(dir.file("s", Suffix::Status)),
              std::string("Error: cannot read \"") + MaterialsFile +
                  "\"\r\n\r\nNo results were written.\r\n");
}
