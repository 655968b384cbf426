// The solver's chain mode: the real 1dpoi.exe runs lists of point folders.
#include "contract/chain_marker.h"
#include "contract/solver_contract.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace Suffix = SolverContract::Suffix;
namespace Chain = SolverContract::Chain;
namespace fs = std::filesystem;

namespace {
// Runs 1dpoi.exe in dir with the blank-separated words of args; stdout
// lands in out.
int runExe(const fs::path &dir, const std::string &args, std::string *out = nullptr) {
    std::vector<std::string> words;
    std::istringstream split(args);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    ProgramResult run = runProgram(ORVALIS_SOLVER_EXE, words, dir.string());
    if (out != nullptr) {
        *out = std::move(run.out);
    }
    return run.exitCode;
}

std::string sample(const std::string &name) {
    return solvertest::readText(fs::path(ORVALIS_WORKSPACE_DIR) / "Input" /
                                (name + Suffix::ScriptCopy));
}

// The sample's text with the first line that starts with `key` replaced.
std::string withLine(const std::string &text, const std::string &key, const std::string &line) {
    const std::size_t at = text.find("\n" + key) + 1;
    EXPECT_GT(at, 0u) << key;
    return text.substr(0, at) + line + text.substr(text.find('\n', at));
}

// A point folder with materials and script; returns its list line.
std::string makePoint(const fs::path &folder, const std::string &name, const std::string &script) {
    fs::create_directories(folder);
    solvertest::writeText(folder / SolverContract::MaterialsFile, solvertest::workspaceMaterials());
    solvertest::writeText(folder / (name + Suffix::ScriptCopy), script);
    return folder.string() + "\t" + name + "\n";
}

struct SummaryLine {
    std::string name, value, unit;
};
std::vector<SummaryLine> readSummary(const fs::path &file) {
    std::istringstream in(solvertest::readText(file));
    std::vector<SummaryLine> lines;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        SummaryLine s;
        std::getline(fields, s.name, '\t');
        std::getline(fields, s.value, '\t');
        std::getline(fields, s.unit, '\r');
        lines.push_back(s);
    }
    return lines;
}

std::set<std::string> filesIn(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

std::string chainLines(std::size_t count, int code) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines += std::string(Chain::LineTag) + ' ' + std::to_string(i) + ' ' +
                 std::to_string(code) + '\n';
    }
    return lines;
}
} // namespace

// A warm point ends where the cold one does, within the convergence of the
// iterations: the Schroedinger-Poisson loop stops once a step moves the
// potential by less than 1 uV, so a level agrees to 1 ueV and a sheet
// density to 1 uV / kT relative (the Boltzmann tail's sensitivity, 1.5e-4
// at 77 K); the semiclassical Newton loop stops at 1e-10 V.
TEST(SolverChain, WarmChainAgreesWithColdRuns) {
    struct Case {
        const char *sample;
        double kT;                      // [eV]
        std::vector<std::string> lines; // the varied line of each point
        const char *key;
    };
    std::vector<Case> cases = {{"modulation_doped", 77 * 8.617333e-5, {}, "bias"},
                               {"quantum_well", 300 * 8.617333e-5, {}, "layer GaAs"}};
    for (int k = 0; k <= 9; ++k) {
        cases[0].lines.push_back("bias " + std::to_string(-0.8 + 0.11 * k));
    }
    for (double w : {5.0, 6.5, 8.0, 10.0, 12.5, 15.0, 20.0}) {
        cases[1].lines.push_back("layer GaAs " + std::to_string(w));
    }
    for (const Case &c : cases) {
        solvertest::ScratchFolder dir;
        std::string list;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const std::string script = withLine(sample(c.sample), c.key, c.lines[i]);
            list += makePoint(dir / ("warm" + std::to_string(i)), c.sample, script);
            makePoint(dir / ("cold" + std::to_string(i)), c.sample, script);
        }
        solvertest::writeText(dir / "list.txt", list);
        std::string out;
        ASSERT_EQ(runExe(dir.path(), std::string(Chain::Option) + " list.txt", &out), 0);
        EXPECT_EQ(out, chainLines(c.lines.size(), 0)) << c.sample;
        int warmNewton = 0, coldNewton = 0;
        double worstLevel = 0, worstDensity = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const fs::path warm = dir / ("warm" + std::to_string(i));
            const fs::path cold = dir / ("cold" + std::to_string(i));
            EXPECT_EQ(solvertest::readText(warm / Chain::ExitFile), "0\r\n");
            ASSERT_EQ(runExe(cold, c.sample), 0);
            EXPECT_EQ(filesIn(warm), [&] {
                auto f = filesIn(cold);
                f.insert(Chain::ExitFile);
                return f;
            }()) << c.lines[i];
            const auto w = readSummary(warm / (std::string(c.sample) + Suffix::Summary));
            const auto s = readSummary(cold / (std::string(c.sample) + Suffix::Summary));
            ASSERT_EQ(w.size(), s.size()) << c.lines[i];
            for (std::size_t j = 0; j < w.size(); ++j) {
                ASSERT_EQ(w[j].name, s[j].name) << c.lines[i];
                const double a = std::stod(w[j].value), b = std::stod(s[j].value);
                if (w[j].name == "newton_iterations") {
                    // The first point starts cold, as its single run does.
                    EXPECT_TRUE(i == 0 ? a == b : a <= b) << c.lines[i];
                    warmNewton += static_cast<int>(a);
                    coldNewton += static_cast<int>(b);
                } else if (w[j].unit == "eV") {
                    worstLevel = std::max(worstLevel, std::fabs(a - b));
                    EXPECT_NEAR(a, b, 1e-6) << c.lines[i] << ' ' << w[j].name;
                } else if (w[j].unit == "cm-2") {
                    const double rel = std::fabs(a - b) / std::max(std::fabs(b), 1e-300);
                    worstDensity = std::max(worstDensity, rel);
                    EXPECT_LE(rel, 1e-6 / c.kT) << c.lines[i] << ' ' << w[j].name;
                } else if (w[j].name != "sp_iterations") {
                    // Dipoles, oscillator strengths and spectra: wave functions
                    // of the upper states follow the 1 uV of the potential
                    // more than the levels do.
                    EXPECT_NEAR(a, b, 1e-6 + 1e-4 * std::fabs(b)) << c.lines[i] << ' ' << w[j].name;
                }
            }
        }
        // The warm start is taken: the neighbour's potential needs fewer steps.
        EXPECT_LT(warmNewton, coldNewton / 2) << c.sample;
        std::cout << c.sample << ": Newton iterations warm " << warmNewton << ", cold "
                  << coldNewton << "; largest difference " << worstLevel << " eV in a level, "
                  << worstDensity << " relative in a sheet density\n";
    }
}

TEST(SolverChain, WritesWhatItIsAskedFor) {
    const std::set<std::string> always = {"modulation_doped.txt",
                                          SolverContract::MaterialsFile,
                                          Chain::ExitFile,
                                          std::string("modulation_doped") + Suffix::Status,
                                          std::string("modulation_doped") + Suffix::StatesStatus,
                                          std::string("modulation_doped") + Suffix::Summary};
    const struct {
        std::string write;
        std::vector<const char *> tables;
    } cases[] = {
        {Chain::WriteSummary, {}},
        {std::string(Suffix::Out) + "," + Suffix::Optics, {Suffix::Out, Suffix::Optics}},
        {Chain::WriteAll,
         {Suffix::Out, Suffix::Wave, Suffix::StatesOut, Suffix::StatesWave, Suffix::Optics}},
    };
    for (const auto &c : cases) {
        solvertest::ScratchFolder dir;
        const fs::path point = dir / "p";
        solvertest::writeText(dir / "list.txt",
                              makePoint(point, "modulation_doped", sample("modulation_doped")));
        // Tables of an earlier run are not left behind to pass for this one's.
        solvertest::writeText(point / (std::string("modulation_doped") + Suffix::Wave), "old");
        ASSERT_EQ(runExe(dir.path(), std::string(Chain::Option) + " list.txt " +
                                         Chain::WriteOption + " " + c.write),
                  0);
        std::set<std::string> expected = always;
        for (const char *t : c.tables) {
            expected.insert(std::string("modulation_doped") + t);
        }
        EXPECT_EQ(filesIn(point), expected) << c.write;
        EXPECT_EQ(solvertest::readText(point / Chain::ExitFile), "0\r\n");
    }
}

TEST(SolverChain, AFailedPointNeitherStopsTheChainNorWarmsTheNext) {
    solvertest::ScratchFolder dir;
    const std::string md = sample("modulation_doped");
    const std::string good = withLine(md, "bias", "bias 0.1");
    std::string list = makePoint(dir / "a", "modulation_doped", withLine(md, "bias", "bias -0.1"));
    list += makePoint(dir / "b", "modulation_doped", md + "layr GaAs 5\n");
    list += makePoint(dir / "c", "modulation_doped", good);
    makePoint(dir / "single", "modulation_doped", good);
    // A stale exit file of an earlier chain is replaced, not trusted.
    solvertest::writeText(dir / "b" / Chain::ExitFile, "0\r\n");
    solvertest::writeText(dir / "list.txt", list);
    std::string out;
    ASSERT_EQ(runExe(dir.path(), std::string(Chain::Option) + " list.txt", &out), 0);
    EXPECT_EQ(out, "chain 0 0\nchain 1 1\nchain 2 0\n");
    EXPECT_EQ(solvertest::readText(dir / "b" / Chain::ExitFile), "1\r\n");
    EXPECT_EQ(filesIn(dir / "b"),
              (std::set<std::string>{"modulation_doped.txt", SolverContract::MaterialsFile,
                                     "modulation_doped_status.txt", Chain::ExitFile}));
    ASSERT_EQ(runExe(dir / "single", "modulation_doped"), 0);
    // Cold after the failure: the very computation of the single run.
    EXPECT_EQ(solvertest::readText(dir / "c" / "modulation_doped_summary.txt"),
              solvertest::readText(dir / "single" / "modulation_doped_summary.txt"));
}

// --warm carries a chain's last solution to the next chain's first point,
// which then ends where its cold single run does (the tolerances above); a
// missing or damaged file starts it cold, and a failed last point leaves
// no file.
TEST(SolverChain, WarmFileCarriesTheSolutionToTheNextChain) {
    solvertest::ScratchFolder dir;
    const std::string md = sample("modulation_doped");
    const std::string next = withLine(md, "bias", "bias 0.1");
    solvertest::writeText(
        dir / "a.txt",
        makePoint(dir / "a0", "modulation_doped", withLine(md, "bias", "bias -0.1")) +
            makePoint(dir / "a1", "modulation_doped", withLine(md, "bias", "bias 0")));
    solvertest::writeText(dir / "b.txt", makePoint(dir / "b", "modulation_doped", next));
    makePoint(dir / "cold", "modulation_doped", next);
    ASSERT_EQ(runExe(dir / "cold", "modulation_doped"), 0);
    const std::string cold = solvertest::readText(dir / "cold" / "modulation_doped_summary.txt");
    auto runB = [&dir](const std::string &warmArgs) {
        std::string out;
        EXPECT_EQ(runExe(dir.path(), std::string(Chain::Option) + " b.txt" + warmArgs, &out), 0);
        EXPECT_EQ(out, chainLines(1, 0)) << warmArgs;
        return solvertest::readText(dir / "b" / "modulation_doped_summary.txt");
    };
    const std::string warmArgs = std::string(" ") + Chain::WarmOption + " w.txt";
    ASSERT_EQ(runExe(dir.path(), std::string(Chain::Option) + " a.txt" + warmArgs), 0);
    const std::string left = solvertest::readText(dir / "w.txt");
    ASSERT_FALSE(left.empty());
    runB(warmArgs);
    const auto w = readSummary(dir / "b" / "modulation_doped_summary.txt");
    const auto c = readSummary(dir / "cold" / "modulation_doped_summary.txt");
    ASSERT_EQ(w.size(), c.size());
    for (std::size_t j = 0; j < w.size(); ++j) {
        const double a = std::stod(w[j].value), b = std::stod(c[j].value);
        if (w[j].name == "newton_iterations") {
            EXPECT_LT(a, b) << "the warm start is taken";
        } else if (w[j].unit == "eV") {
            EXPECT_NEAR(a, b, 1e-6) << w[j].name;
        } else if (w[j].unit == "cm-2") {
            EXPECT_LE(std::fabs(a - b) / std::fabs(b), 1e-6 / (77 * 8.617333e-5)) << w[j].name;
        }
    }
    // Cold: the very computation of the single run, and a good file after.
    // The file holds the doubles' bytes: other doubles (the check value
    // after the header), a NaN in the potential, a cut file.
    std::string otherDoubles = left, notFinite = left;
    otherDoubles[left.find('\n') + 1] ^= 0x40;
    const double nan = std::nan("");
    notFinite.replace(left.size() - std::strlen("\nend\n") - sizeof nan, sizeof nan,
                      reinterpret_cast<const char *>(&nan), sizeof nan);
    for (const std::string &damaged : {std::string(), std::string("no warm start\n"),
                                       left.substr(0, left.size() / 2), otherDoubles, notFinite}) {
        solvertest::writeText(dir / "w.txt", damaged);
        EXPECT_EQ(runB(warmArgs), cold) << damaged.size();
        EXPECT_NE(solvertest::readText(dir / "w.txt"), damaged);
    }
    fs::remove(dir / "w.txt");
    EXPECT_EQ(runB(warmArgs), cold);
    EXPECT_TRUE(fs::exists(dir / "w.txt"));
    // A failed last point: nothing to start from.
    solvertest::writeText(dir / "b" / "modulation_doped.txt", md + "layr GaAs 5\n");
    std::string out;
    EXPECT_EQ(runExe(dir.path(), std::string(Chain::Option) + " b.txt" + warmArgs, &out), 0);
    EXPECT_EQ(out, chainLines(1, 1));
    EXPECT_FALSE(fs::exists(dir / "w.txt"));
}

TEST(SolverChain, RefusesBadListsAndOptions) {
    const struct {
        const char *list; // "@" stands for the point's folder
        const char *options;
    } cases[] = {
        {"@ q\n", ""},          // no tab
        {"@\tq\n\n@\tq\n", ""}, // empty line
        {"@\tq\x01\n", ""},     // control character
        {"@\tq\tr\n", ""},      // a second tab
        {"\tq\n", ""},          // no folder
        {"@\tsub/q\n", ""},     // a path for a name
        {"@\t..\n", ""},        // no base name
        {"@\tq\n", " --write _Nothing.txt"},
        {"@\tq\n", " --write _Out.txt,"},
        {"@\tq\n", " --write"},
        {"@\tq\n", " --chain other.txt"},
        {"@\tq\n", " --warm"},
        {"@\tq\n", " --warm a.txt --warm b.txt"},
    };
    for (const auto &c : cases) {
        solvertest::ScratchFolder dir;
        const fs::path point = dir / "p";
        makePoint(point, "q", "layer GaAs 100 Nd 1e16\n");
        std::string list = c.list;
        for (std::size_t at; (at = list.find('@')) != std::string::npos;) {
            list.replace(at, 1, point.string());
        }
        solvertest::writeText(dir / "list.txt", list);
        EXPECT_EQ(runExe(dir.path(), std::string(Chain::Option) + " list.txt" + c.options), 2)
            << c.list << c.options;
        EXPECT_FALSE(fs::exists(point / "q_status.txt")) << c.list << c.options;
    }
    solvertest::ScratchFolder dir;
    EXPECT_EQ(runExe(dir.path(), std::string(Chain::Option) + " missing.txt"), 2);
    EXPECT_EQ(runExe(dir.path(), Chain::Option), 2);
    // An empty list is read: nothing to run.
    solvertest::writeText(dir / "empty.txt", "");
    EXPECT_EQ(runExe(dir.path(), std::string(Chain::Option) + " empty.txt"), 0);
}

TEST(SolverChain, MarkerTellsOurSolverApart) {
    solvertest::ScratchFolder dir;
    EXPECT_TRUE(SolverContract::solverSupportsChain(ORVALIS_SOLVER_EXE));
    // A user's solver: a shell script that would take --chain for a script name.
    solvertest::writeText(dir / "fake.sh", "#!/bin/sh\necho \"$1\" > ran.txt\n");
    EXPECT_FALSE(SolverContract::solverSupportsChain((dir / "fake.sh").string()));
    // The search carries across its read blocks (64 KiB).
    const std::string marker = Chain::Marker;
    solvertest::writeText(dir / "split.bin",
                          std::string((1 << 16) - 5, 'x') + marker + std::string(100, 'y'));
    EXPECT_TRUE(SolverContract::solverSupportsChain((dir / "split.bin").string()));
    solvertest::writeText(dir / "cut.bin",
                          std::string((1 << 16) - 5, 'x') + marker.substr(0, marker.size() - 1));
    EXPECT_FALSE(SolverContract::solverSupportsChain((dir / "cut.bin").string()));
    // A UTF-8 name (a Greek psi) is read as one, on Windows too.
    const fs::path unicode = dir.path() / fs::u8path("\xCF\x88.bin");
    solvertest::writeText(unicode, marker);
    EXPECT_TRUE(SolverContract::solverSupportsChain(unicode.u8string()));
    EXPECT_FALSE(SolverContract::solverSupportsChain((dir / "missing").string()));
    EXPECT_FALSE(SolverContract::solverSupportsChain(dir.path().string()));
}
