#include "run.h"
#include "script.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "solver_test_util.h"
#include "text_tokens.h"

#include <gtest/gtest.h>

#include <cmath>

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
    for (const char *suffix : ResultSuffixes) {
        solvertest::writeText(dir.file(name, suffix), "stale\r\n");
    }
}

/// Each script fails to parse with exactly its error line.
template <class Cases> void expectInputErrors(const Cases &cases) {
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
        {"layer GaAs 10 Zn 1e17\n",
         "Error: line 1: unknown layer parameter \"Zn\" (known names: x, Nd, Na)"},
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
         "Error: line 3: Schroedinger region too large: its states (at least 100 per band) would "
         "need about 9.6 GB of wave functions, the limit is 2 GB (fewer nodes: a shorter region or "
         "a coarser step)"},
    };
    expectInputErrors(cases);
}

// A typo names the known word it is nearest to; a word like none of them
// lists the names as they come, never a chance "nearest" one.
TEST(SolverScript, UnknownNamesListTheNearestKnownOnes) {
    const struct {
        const char *script;
        const char *error;
    } cases[] = {
        {"layer GaAz 10\n", "Error: line 1: unknown material \"GaAz\" (known names: GaAs, AlAs, "
                            "InAs, ...)"},
        {"layer algaas 10 x 0.3\nlayer InGaAz 5 x 0.2\n",
         "Error: line 2: unknown material \"InGaAz\" (known names: InGaAs, InGaN, GaAs, ...)"},
        {"layer GaAs 10\nlyer GaAs 10\n",
         "Error: line 2: unknown keyword \"lyer\" (known names: layer, temperature, surface, "
         "...)"},
        {"layer GaAs 10 nd 1e17 NA 1e16 Nx 1\n",
         "Error: line 1: unknown layer parameter \"Nx\" (known names: x, Nd, Na)"},
    };
    expectInputErrors(cases);
    // Levenshtein distances, case-insensitive, against hand-counted edits.
    EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(editDistance("GAAS", "gaas"), 0u);
    EXPECT_EQ(editDistance("", "abc"), 3u);
    EXPECT_EQ(editDistance("flaw", "lawn"), 2u);
    EXPECT_EQ(knownNamesHint("a", {}), "");
}

TEST(SolverScript, RefusesImplausibleValuesWithTheReason) {
    const struct {
        const char *script;
        const char *error; ///< the whole message
    } cases[] = {
        {"layer GaAs 100 Nd 1e308\n", "Error: line 1: doping above 1e22 cm^-3 (more dopants than "
                                      "a crystal has atoms of either kind)"},
        {"layer GaAs 100\nlayer GaAs 10 Na 2e22\n", "Error: line 2: doping above 1e22 cm^-3 "
                                                    "(more dopants than a crystal has atoms of "
                                                    "either kind)"},
        {"surface schottky 100\nlayer GaAs 100 Nd 1e17\n",
         "Error: line 1: Schottky barrier 100 eV outside the band gap of the surface layer (0 to "
         "1.422 eV)"},
        {"surface schottky -0.1\nlayer GaAs 100 Nd 1e17\n",
         "Error: line 1: Schottky barrier -0.1 eV outside the band gap of the surface layer (0 to "
         "1.422 eV)"},
        // An insulator takes no dopants and no ohmic contact.
        {"surface schottky 3\nlayer SiO2 10 Nd 1e17\nlayer Si 100\n",
         "Error: line 2: SiO2 is an insulator: it takes no doping (use a sheet charge for fixed "
         "charge)"},
        {"layer SiO2 10\nlayer Si 100\n", "Error: line 1: an ohmic surface needs a "
                                          "semiconductor: SiO2 is an insulator (use surface "
                                          "schottky <barrier>)"},
        {"surface schottky 3\nlayer SiO2 10\n",
         "Error: line 2: an ohmic substrate needs a semiconductor: SiO2 is an insulator (use "
         "substrate zerofield)"},
        {"layer GaAs 100\nsheet 200 Nd 1e12\n",
         "Error: line 2: sheet lies outside the structure (0 to 100 nm)"},
        {"layer GaAs 100\nsheet 20 Nd -1\n", "Error: line 2: sheet doping must not be negative"},
        {"layer GaAs 100\nsheet 20 Nx 1\n", "Error: line 2: unknown sheet kind \"Nx\""},
        {"layer GaAs 100\nsheet 20 charge 1e16\n",
         "Error: line 2: sheet density beyond 1e15 cm^-2 (more than a monolayer holds)"},
        {"fermi electrons metal\nlayer GaAs 100\n",
         "Error: line 1: unknown contact \"metal\" (body or gate)"},
        {"fermi ions body\nlayer GaAs 100\n", "Error: line 1: unknown carrier \"ions\""},
        {"surface schottky 0.8\nbias 1\nlayer GaAs 100 Nd 1e17\n",
         "Error: line 2: forward bias 1 V beyond the Schottky barrier (0.8 V): the contact would "
         "conduct"},
        // On a p-type substrate forward is negative and the barrier for holes is Eg - B.
        {"surface schottky 0.8\nbias -0.7\nlayer GaAs 100 Na 1e17\n",
         "Error: line 2: forward bias -0.7 V beyond the Schottky barrier (0.6225 V): the contact "
         "would conduct"},
        {"bias 1\nlayer GaAs 100 Nd 1e17\n",
         "Error: line 1: a bias between two ohmic contacts on the same carrier type drives a "
         "current: use a Schottky surface or a p-n structure"},
        {"ionisation partial\nlayer GaAs 100\n",
         "Error: line 1: unknown ionisation model \"partial\""},
        {"linewidth 0.05\nlayer GaAs 100\n",
         "Error: line 1: linewidth must lie between 0.1 and 500 meV"},
        {"linewidth 10 gauss\nlayer GaAs 100\n",
         "Error: line 1: unknown line shape \"gauss\" (lorentzian or sech)"},
        {"linewidth 10 sech 2\nlayer GaAs 100\n", "Error: line 1: unexpected \"2\""},
    };
    expectInputErrors(cases);
    // Varshni takes this gap below zero at 1500 K: 0.1 - 5e-4 * 1500^2 / 1501 eV.
    const MaterialLibrary narrow = MaterialLibrary::parse(
        "material Narrow Eg0 0.1 alpha 5e-4 beta 1 VBO 0 me 0.02 mhh 0.4 mlh 0.02 eps 15 Ed 0.001 "
        "Ea 0.01\n");
    try {
        parseScript("temperature 1500\nlayer Narrow 100\n", narrow);
        ADD_FAILURE() << "negative gap accepted";
    } catch (const InputError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error: line 2: the band gap of Narrow at 1500 K is -0.6495 eV; it must be "
                  "positive");
    }
}

TEST(SolverScript, ErrorsQuoteAShortPrintableExcerptOfTheToken) {
    std::string huge; // a 10 MB token
    huge.resize(10'000'000, 'q');
    const struct {
        std::string script;
        std::string error;
    } cases[] = {
        {"layer GaAs 10\n" + huge + "\n",
         "Error: line 2: unknown keyword \"" + std::string(40, 'q') +
             "...\" (known names: temperature, surface, bias, ...)"},
        {"layer GaAs 10\nfoo\x01\x7f\xff\x1b[31m\n",
         "Error: line 2: unknown keyword \"foo\\x01\\x7F\\xFF\\x1B[31m\" (known names: "
         "temperature, surface, bias, ...)"},
        {"layer GaAs 10 Nd 1e1\x07\n",
         "Error: line 1: \"1e1\\x07\" is not a number (donor concentration after Nd)"},
        {std::string("layer Ga\0As 10\n", 15),
         "Error: line 1: unknown material \"Ga\\x00As\" (known names: GaAs, AlAs, InAs, ...)"},
    };
    for (const auto &c : cases) {
        solvertest::ScratchFolder dir;
        solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
        solvertest::writeText(dir.file("bad", Suffix::ScriptCopy), c.script);
        EXPECT_EQ(runSolver(dir.path(), "bad"), ExitBadInput);
        EXPECT_EQ(solvertest::readText(dir.file("bad", Suffix::Status)),
                  c.error + "\r\n\r\nNo results were written.\r\n");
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
    // GaAs has a hole DOS mass, AlAs none: AlAs counts with its band masses'
    // (0.472^1.5 + 0.185^1.5)^(2/3); no electron DOS mass on either end.
    const double alasDos = std::pow(std::pow(0.472, 1.5) + std::pow(0.185, 1.5), 2.0 / 3);
    EXPECT_NEAR(algaas.mdosH, 0.3 * alasDos + 0.7 * 0.532, 1e-12);
    EXPECT_EQ(algaas.mdosE, 0.0);
}

TEST(SolverMaterials, NamesAreFoundInAnyCase) {
    const MaterialLibrary lib = workspaceLibrary();
    for (const char *name : {"GaAs", "gaas", "GAAS", "AlGaAs", "algaas", "ALGAAS"}) {
        EXPECT_TRUE(lib.knows(name)) << name;
    }
    EXPECT_FALSE(lib.knows("GaAsX"));
    EXPECT_FALSE(lib.knows(""));
    EXPECT_TRUE(lib.isAlloy("aLgAaS"));
    EXPECT_FALSE(lib.isAlloy("gaas"));
    EXPECT_EQ(lib.resolve("gaas", 0, 300).eg, lib.resolve("GaAs", 0, 300).eg);
    EXPECT_EQ(lib.resolve("ALGAAS", 0.3, 300).eg, lib.resolve("AlGaAs", 0.3, 300).eg);
    // A second definition in another case is the same name.
    const std::string line =
        " Eg0 1.5 alpha 0 beta 1 VBO 0 me 0.1 mhh 0.3 mlh 0.1 eps 12 Ed 0 Ea 0\n";
    EXPECT_THROW(MaterialLibrary::parse("material Ab" + line + "material aB" + line), InputError);
}

TEST(SolverMaterials, BadLinesNameTheMaterialsFile) {
    const struct {
        const char *text;
        const char *error; ///< after "Error: <materials file> "
    } cases[] = {
        {"material A Eg0 1\n", "line 1: material A lacks"},
        {"\nmetal A\n", "line 2: unknown keyword"},
        {"alloy X A B\n", "line 1: alloy X: define"},
        {"material A Eg0 1.5 alpha 0 beta 1 VBO 0 me 1e-300 mhh 0.3 mlh 0.1 eps 12 Ed 0 Ea 0\n",
         "line 1: me of A must lie between 0.001 and 100 m0"},
        {"material A Eg0 1.5 alpha 0 beta 1 VBO 0 me 0.1 mhh 0.3 mlh 0.1 eps 1e-300 Ed 0 Ea 0\n",
         "line 1: eps of A must lie between 1 and 1000"},
        {"material A Eg0 1.5 alpha 0 beta 1 VBO 0 me 0.1 mhh 0.3 mlh 0.1 eps 12 Ed 5 Ea 0\n",
         "line 1: Ed of A must lie between 0 and 1 eV"},
        {"material A Eg0 1.5 alpha 0 beta 1 VBO 0 me 0.1 mhh 0.3 mlh 0.1 eps 12 Ed 0 Ea 0 "
         "NdCrit 1e30\n",
         "line 1: NdCrit of A must lie between 0 and 1e+22 cm^-3"},
        // A missing exponent or decimal point: Varshni alpha, gap bowing.
        {"material A Eg0 1.5 alpha 5.405 beta 204 VBO 0 me 0.1 mhh 0.3 mlh 0.1 eps 12 Ed 0 Ea 0\n",
         "line 1: alpha of A must lie between -0.01 and 0.01 eV/K"},
        {"material A Eg0 1.5 alpha 0 beta 1 VBO 0 me 0.1 mhh 0.3 mlh 0.1 eps 12 Ed 0 Ea 0\n"
         "material B Eg0 3 alpha 0 beta 1 VBO 0 me 0.1 mhh 0.3 mlh 0.1 eps 12 Ed 0 Ea 0\n"
         "alloy AB B A EgBow -1.27e1 EgBowX 1.310\n",
         "line 3: EgBow of AB must lie between -10 and 10 eV"},
        {"material A\x1b[2J Eg0 1\n",
         "line 1: name \"A\\x1B[2J\" must be 1 to 40 printable ASCII characters"},
    };
    for (const auto &c : cases) {
        try {
            MaterialLibrary::parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const InputError &e) {
            const std::string expected = std::string("Error: ") + MaterialsFile + " " + c.error;
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u)
                << e.what() << "\nexpected " << expected;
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
        EXPECT_EQ(runSolver(dir.path(), "bad"), ExitBadInput) << c.script;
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
    EXPECT_EQ(runSolver(dir.path(), "gone"), ExitBadInput);
    EXPECT_EQ(solvertest::readText(dir.file("gone", Suffix::Status))
                  .rfind("Error: cannot read the script", 0),
              0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone", Suffix::Out)));

    solvertest::writeText(dir.file("s", Suffix::ScriptCopy), "layer GaAs 10\n");
    EXPECT_EQ(runSolver(dir.path(), "s"), ExitBadInput); // no materials.txt
    EXPECT_EQ(solvertest::readText(dir.file("s", Suffix::Status)),
              std::string("Error: cannot read \"") + MaterialsFile +
                  "\"\r\n\r\nNo results were written.\r\n");
}
