// Runs the real 1dpoi.exe in a scratch folder, as Orvalis does: the folder
// is current and the script's base name is the one argument.
#include "report.h"

#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace {
int runExe(const std::filesystem::path &dir, const std::string &args) {
    const std::string cmd =
        "cd '" + dir.string() + "' && '" ORVALIS_SOLVER_EXE "' " + args + " > /dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void copySample(const solvertest::ScratchFolder &dir, const std::string &sample) {
    std::filesystem::copy_file(std::filesystem::path(ORVALIS_WORKSPACE_DIR) / "Input" /
                                   (sample + ".txt"),
                               dir / (sample + ".txt"));
}

bool exists(const solvertest::ScratchFolder &dir, const std::string &file) {
    return std::filesystem::exists(dir / file);
}
} // namespace

TEST(SolverExecutable, SamplesWriteCompleteTables) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / "materials.txt", solvertest::workspaceMaterials());
    const struct {
        const char *name;
        bool wave, states;
    } samples[] = {
        {"quantum_well", true, false},
        {"modulation_doped", true, true},
        {"schottky_diode", false, false},
    };
    const std::vector<std::string> outLabels = {"x (nm)",         "Ec (eV)",         "Ev (eV)",
                                                "E field (V/cm)", "Ef (eV)",         "n (cm-3)",
                                                "p (cm-3)",       "Nd+ - Na- (cm-3)"};
    for (const auto &s : samples) {
        const std::string n = s.name;
        copySample(dir, n);
        ASSERT_EQ(runExe(dir.path(), n), 0) << n;
        EXPECT_EQ(solvertest::readText(dir / (n + "_status.txt")).rfind("1dpoi", 0), 0u) << n;
        EXPECT_EQ(exists(dir, n + "_Wave.txt"), s.wave) << n;
        EXPECT_EQ(exists(dir, n + "_st_status.txt"), s.states) << n;
        EXPECT_EQ(exists(dir, n + "_st_Out.txt"), s.states) << n;
        EXPECT_EQ(exists(dir, n + "_st_Wave.txt"), s.states) << n;
        std::vector<std::string> outs = {n + "_Out.txt"};
        if (s.states)
            outs.push_back(n + "_st_Out.txt");
        for (const auto &f : outs) {
            const auto t = solvertest::readTable(dir / f);
            EXPECT_EQ(t.labels, outLabels) << f;
            EXPECT_EQ(t.badRows, 0u) << f;
            EXPECT_GT(t.rows.size(), 100u) << f;
            const auto x = t.column(0);
            EXPECT_TRUE(std::is_sorted(x.begin(), x.end())) << f;
        }
        std::vector<std::string> waves;
        if (s.wave)
            waves.push_back(n + "_Wave.txt");
        if (s.states)
            waves.push_back(n + "_st_Wave.txt");
        for (const auto &f : waves) {
            const auto t = solvertest::readTable(dir / f);
            EXPECT_EQ(t.badRows, 0u) << f;
            ASSERT_GE(t.labels.size(), 3u) << f;
            EXPECT_EQ(t.labels[0], "x (nm)");
            EXPECT_EQ(t.labels[1], "el1") << f;
            for (std::size_t c = 1; c < t.labels.size(); ++c) {
                const std::string kind = t.labels[c].substr(0, 2);
                EXPECT_TRUE(kind == "el" || kind == "hh" || kind == "lh") << t.labels[c];
            }
        }
    }
}

TEST(SolverExecutable, ARunRemovesResultsItDoesNotWrite) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / "materials.txt", solvertest::workspaceMaterials());
    for (const char *suffix : {"_Wave.txt", "_st_status.txt", "_st_Out.txt", "_st_Wave.txt"})
        solvertest::writeText(dir / (std::string("plain") + suffix), "old\r\n");
    solvertest::writeText(dir / "plain.txt", "layer GaAs 100 Nd 1e16\r\n");
    ASSERT_EQ(runExe(dir.path(), "plain"), 0);
    EXPECT_TRUE(exists(dir, "plain_status.txt"));
    EXPECT_TRUE(exists(dir, "plain_Out.txt"));
    for (const char *f : {"plain_Wave.txt", "plain_st_status.txt", "plain_st_Out.txt",
                          "plain_st_Wave.txt", "plain_Out.txt.tmp"})
        EXPECT_FALSE(exists(dir, f)) << f;

    // A bad script afterwards leaves only its error report.
    solvertest::writeText(dir / "plain.txt", "layer GaAs 100\r\nlayr GaAs 5\r\n");
    EXPECT_EQ(runExe(dir.path(), "plain"), 1);
    EXPECT_FALSE(exists(dir, "plain_Out.txt"));
    EXPECT_EQ(solvertest::readText(dir / "plain_status.txt").rfind("Error: line 2: ", 0), 0u);
}

TEST(SolverExecutable, RefusesAnythingButOneBaseName) {
    solvertest::ScratchFolder dir;
    EXPECT_EQ(runExe(dir.path(), ""), 2);
    EXPECT_EQ(runExe(dir.path(), "a b"), 2);
    EXPECT_EQ(runExe(dir.path(), "../escape"), 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
