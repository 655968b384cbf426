// Runs the real 1dpoi.exe in a scratch folder, as Orvalis does: the folder
// is current and the script's base name is the one argument.
#include "contract/solver_contract.h"
#include "solver_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace Suffix = SolverContract::Suffix;
namespace WavePrefix = SolverContract::WavePrefix;
using SolverContract::MaterialsFile;

namespace {
// The solver's exit code; its console output in out when asked for.
int runExe(const std::filesystem::path &dir, const std::vector<std::string> &args,
           std::string *out = nullptr) {
    ProgramResult run = runProgram(ORVALIS_SOLVER_EXE, args, dir.string());
    if (out != nullptr) {
        *out = std::move(run.out);
    }
    return run.exitCode;
}

void copySample(const solvertest::ScratchFolder &dir, const std::string &sample) {
    std::filesystem::copy_file(std::filesystem::path(ORVALIS_WORKSPACE_DIR) / "Input" /
                                   (sample + Suffix::ScriptCopy),
                               dir.file(sample, Suffix::ScriptCopy));
}

bool exists(const solvertest::ScratchFolder &dir, const std::string &name, const char *suffix) {
    return std::filesystem::exists(dir.file(name, suffix));
}
} // namespace

TEST(SolverExecutable, SamplesWriteCompleteTables) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
    const struct {
        const char *name;
        bool wave, states;
    } samples[] = {
        {"quantum_well", true, false},    {"modulation_doped", true, true},
        {"schottky_diode", false, false}, {"schottky_reverse", false, false},
        {"doped_channel", true, true},    {"mos_capacitor", false, false},
        {"phemt_delta", true, true},      {"gan_hemt", true, true},
        {"strained_well", true, false},   {"led_ingan", true, true},
        {"laser_well", true, true},       {"qwip_intersubband", true, true},
    };
    const std::vector<std::string> outLabels(std::begin(SolverContract::BandColumnLabels),
                                             std::end(SolverContract::BandColumnLabels));
    for (const auto &s : samples) {
        const std::string n = s.name;
        copySample(dir, n);
        ASSERT_EQ(runExe(dir.path(), {n}), 0) << n;
        EXPECT_EQ(solvertest::readText(dir.file(n, Suffix::Status)).rfind("1dpoi", 0), 0u) << n;
        EXPECT_EQ(exists(dir, n, Suffix::Wave), s.wave) << n;
        EXPECT_EQ(exists(dir, n, Suffix::StatesStatus), s.states) << n;
        EXPECT_EQ(exists(dir, n, Suffix::StatesOut), s.states) << n;
        EXPECT_EQ(exists(dir, n, Suffix::StatesWave), s.states) << n;
        // Every sample's region holds a pair of states with a spectrum.
        EXPECT_EQ(exists(dir, n, Suffix::Optics), s.wave) << n;
        std::vector<std::string> outs = {n + Suffix::Out};
        if (s.states) {
            outs.push_back(n + Suffix::StatesOut);
        }
        for (const auto &f : outs) {
            const auto t = solvertest::readTable(dir / f);
            // The contract's columns first, in order; then pairs of state columns.
            ASSERT_GE(t.labels.size(), outLabels.size()) << f;
            EXPECT_EQ(std::vector<std::string>(t.labels.begin(),
                                               t.labels.begin() +
                                                   static_cast<std::ptrdiff_t>(outLabels.size())),
                      outLabels)
                << f;
            EXPECT_EQ(t.labels.size() > outLabels.size(), s.wave) << f;
            for (std::size_t c = outLabels.size(); c + 1 < t.labels.size(); c += 2) {
                const std::string state = t.labels[c].substr(0, t.labels[c].find(' '));
                EXPECT_EQ(t.labels[c], SolverContract::levelLabel(state)) << f;
                EXPECT_EQ(t.labels[c + 1], SolverContract::densityLabel(state)) << f;
            }
            EXPECT_EQ(t.badRows, 0u) << f;
            EXPECT_GT(t.rows.size(), 100u) << f;
            const auto x = t.column(0);
            EXPECT_TRUE(std::is_sorted(x.begin(), x.end())) << f;
        }
        std::vector<std::string> waves;
        if (s.wave) {
            waves.push_back(n + Suffix::Wave);
        }
        if (s.states) {
            waves.push_back(n + Suffix::StatesWave);
        }
        for (const auto &f : waves) {
            const auto t = solvertest::readTable(dir / f);
            EXPECT_EQ(t.badRows, 0u) << f;
            ASSERT_GE(t.labels.size(), 3u) << f;
            EXPECT_EQ(t.labels[0], SolverContract::WaveXLabel);
            EXPECT_EQ(t.labels[1], std::string(WavePrefix::Electron) + "1") << f;
            for (std::size_t c = 1; c < t.labels.size(); ++c) {
                const std::string kind = t.labels[c].substr(0, 2);
                EXPECT_TRUE(kind == WavePrefix::Electron || kind == WavePrefix::HeavyHole ||
                            kind == WavePrefix::LightHole)
                    << t.labels[c];
            }
        }
    }
}

TEST(SolverExecutable, ARunRemovesResultsItDoesNotWrite) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
    const char *const notWritten[] = {Suffix::Wave, Suffix::StatesStatus, Suffix::StatesOut,
                                      Suffix::StatesWave};
    for (const char *suffix : notWritten) {
        solvertest::writeText(dir.file("plain", suffix), "old\r\n");
    }
    solvertest::writeText(dir.file("plain", Suffix::ScriptCopy), "layer GaAs 100 Nd 1e16\r\n");
    ASSERT_EQ(runExe(dir.path(), {"plain"}), 0);
    EXPECT_TRUE(exists(dir, "plain", Suffix::Status));
    EXPECT_TRUE(exists(dir, "plain", Suffix::Out));
    for (const char *suffix : notWritten) {
        EXPECT_FALSE(exists(dir, "plain", suffix)) << suffix;
    }
    EXPECT_FALSE(exists(dir, "plain", (std::string(Suffix::Out) + ".tmp").c_str()));

    // A bad script afterwards leaves only its error report.
    solvertest::writeText(dir.file("plain", Suffix::ScriptCopy),
                          "layer GaAs 100\r\nlayr GaAs 5\r\n");
    EXPECT_EQ(runExe(dir.path(), {"plain"}), 1);
    EXPECT_FALSE(exists(dir, "plain", Suffix::Out));
    EXPECT_FALSE(exists(dir, "plain", Suffix::Summary));
    EXPECT_EQ(solvertest::readText(dir.file("plain", Suffix::Status)).rfind("Error: line 2: ", 0),
              0u);
}

namespace {
struct SummaryLine {
    double value;
    std::string unit;
};
// The summary file as name -> value and unit; every line must have three fields.
std::map<std::string, SummaryLine> readSummary(const std::filesystem::path &file,
                                               std::vector<std::string> &order) {
    std::istringstream in(solvertest::readText(file));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::string(SolverContract::SummaryFile::Labels) + "\r");
    std::map<std::string, SummaryLine> lines;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, value, unit;
        std::getline(fields, name, '\t');
        std::getline(fields, value, '\t');
        std::getline(fields, unit, '\r');
        EXPECT_FALSE(unit.empty()) << line;
        lines[name] = {std::stod(value), unit};
        order.push_back(name);
    }
    return lines;
}

// The first finite value of a column of a table.
double firstLevel(const solvertest::Table &t, const std::string &label) {
    const auto c = std::find(t.labels.begin(), t.labels.end(), label) - t.labels.begin();
    for (double v : t.column(static_cast<std::size_t>(c))) {
        if (std::isfinite(v)) {
            return v;
        }
    }
    return NAN;
}
} // namespace

TEST(SolverExecutable, SummaryNamesTheResultsScalars) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
    const struct {
        const char *name;
        const char *bandTable; // whose state levels the summary repeats
        std::vector<std::string> states;
        int spSteps;
        double temperature;
    } samples[] = {
        {"quantum_well",
         Suffix::Out,
         {"el1", "el2", "el3", "hh1", "hh2", "hh3", "hh4", "lh1", "lh2"},
         0,
         300},
        // el4..el6 are quasi-bound in the channel's triangular well, below the
        // spacer's top but above the band edge at the region's start.
        {"modulation_doped", Suffix::StatesOut, {"el1", "el2", "el3", "el4", "el5", "el6"}, 5, 77},
        {"schottky_diode", Suffix::Out, {}, 0, 300},
    };
    for (const auto &s : samples) {
        copySample(dir, s.name);
        ASSERT_EQ(runExe(dir.path(), {s.name}), 0) << s.name;
        std::vector<std::string> order;
        const auto sum = readSummary(dir.file(s.name, Suffix::Summary), order);
        std::vector<std::string> expected = {"temperature", "Ef", "Efn", "Efp"};
        expected.insert(expected.end(), s.states.begin(), s.states.end());
        const auto t = solvertest::readTable(dir.file(s.name, s.bandTable));
        for (const std::string &state : s.states) {
            EXPECT_EQ(sum.at(state).unit, "eV");
            if (std::stoi(state.substr(2)) > 3) { // the band picture draws three per band
                continue;
            }
            EXPECT_NEAR(sum.at(state).value, firstLevel(t, SolverContract::levelLabel(state)), 1e-9)
                << s.name << ' ' << state;
        }
        // Transitions: each pair's energy, then its squared overlap; every
        // same-index pair is there, and any other only with a real overlap.
        std::size_t next = expected.size();
        for (const std::string &e : s.states) {
            for (const std::string &h : s.states) {
                if (e.rfind("el", 0) == 0 && h.rfind("el", 0) != 0 && e.substr(2) == h.substr(2)) {
                    std::string pair = e;
                    pair += '-';
                    pair += h;
                    EXPECT_EQ(sum.count(pair), 1u) << s.name << ' ' << pair;
                }
            }
        }
        auto intersubband = [&order](std::size_t i) {
            return order[i].find("-el") != std::string::npos;
        };
        while (next + 1 < order.size() && order[next].rfind("el", 0) == 0 &&
               order[next].find('-') != std::string::npos && !intersubband(next)) {
            const std::string &p = order[next];
            const std::size_t dash = p.find('-');
            // Each value printed to 10 digits.
            EXPECT_NEAR(sum.at(p).value,
                        sum.at(p.substr(0, dash)).value - sum.at(p.substr(dash + 1)).value, 2e-9)
                << p;
            EXPECT_EQ(order[next + 1], p + "_overlap");
            const double overlap = sum.at(p + "_overlap").value;
            EXPECT_TRUE(overlap >= 0 && overlap <= 1 + 1e-9) << p << ' ' << overlap;
            if (p.substr(2, dash - 2) != p.substr(dash + 3)) {
                EXPECT_GE(overlap, 0.01) << p;
            }
            expected.insert(expected.end(), {p, p + "_overlap"});
            next += 2;
        }
        // The optics of a region: intersubband dipoles and oscillator
        // strengths, the linewidth, then the interband figures.
        while (next + 1 < order.size() && intersubband(next)) {
            const std::string pair = order[next].substr(0, order[next].find('_'));
            EXPECT_EQ(order[next], pair + "_dipole");
            EXPECT_EQ(order[next + 1], pair + "_f");
            EXPECT_GE(sum.at(pair + "_f").value, 0.01) << pair;
            expected.insert(expected.end(), {pair + "_dipole", pair + "_f"});
            next += 2;
        }
        if (!s.states.empty()) {
            expected.insert(expected.end(), {"linewidth", "optics_pairs_left_out"});
            EXPECT_EQ(sum.at("linewidth").value, 10.0) << s.name;
            for (const char *name :
                 {"gain_TE_peak", "gain_TE_peak_energy", "gain_TE_peak_wavelength", "gain_TM_peak",
                  "gain_TM_peak_energy", "gain_TM_peak_wavelength", "lowest_strong_transition",
                  "absorption_TE_at_lowest_strong", "absorption_TM_at_lowest_strong",
                  "spontaneous_emission"}) {
                if (sum.count(name)) {
                    expected.emplace_back(name);
                }
            }
        }
        expected.insert(expected.end(), {"electrons", "holes"});
        if (!s.states.empty()) {
            expected.insert(expected.end(), {"electrons_region", "holes_region"});
        }
        expected.insert(expected.end(), {"newton_iterations", "sp_iterations", "converged"});
        EXPECT_EQ(order, expected) << s.name;
        EXPECT_EQ(sum.at("temperature").value, s.temperature) << s.name;
        EXPECT_EQ(sum.at("sp_iterations").value, s.spSteps) << s.name;
        EXPECT_EQ(sum.at("converged").value, 1) << s.name;
        if (!s.states.empty()) {
            EXPECT_LE(sum.at("electrons_region").value, sum.at("electrons").value) << s.name;
        }
    }
}

// Three InGaN wells at 2.8 V: the lowest transition with a squared overlap of
// at least 0.1 pairs two states of one well (most of each in its period), and
// the summary's overlap is the window's overlap of the wave table's
// functions, squared, to 1e-3.
TEST(SolverExecutable, StrongTransitionsLieInOneWell) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
    const std::string script = solvertest::readText(std::filesystem::path(ORVALIS_WORKSPACE_DIR) /
                                                    "Input" / "led_ingan.txt");
    ASSERT_NE(script.find("\nbias 2.8\n"), std::string::npos);
    solvertest::writeText(dir / "led.txt", script);
    ASSERT_EQ(runExe(dir.path(), {"led"}), 0);
    std::vector<std::string> order;
    const auto sum = readSummary(dir.file("led", Suffix::Summary), order);
    std::string lowest;
    for (const std::string &name : order) {
        const auto o = sum.find(name + "_overlap");
        if (o != sum.end() && o->second.value >= 0.1 &&
            (lowest.empty() || sum.at(name).value < sum.at(lowest).value)) {
            lowest = name;
        }
    }
    ASSERT_FALSE(lowest.empty());
    const auto wave = solvertest::readTable(dir.file("led", Suffix::StatesWave));
    auto columnOf = [&](const std::string &label) {
        const auto at = std::find(wave.labels.begin(), wave.labels.end(), label);
        EXPECT_NE(at, wave.labels.end()) << label;
        return wave.column(static_cast<std::size_t>(at - wave.labels.begin()));
    };
    const std::vector<double> x = wave.column(0);
    const std::vector<double> e = columnOf(lowest.substr(0, lowest.find('-')));
    const std::vector<double> h = columnOf(lowest.substr(lowest.find('-') + 1));
    // Each well with half of the barrier on either side [nm].
    const double periods[][2] = {{105, 119.5}, {119.5, 132.5}, {132.5, 154}};
    auto wellOf = [&](const std::vector<double> &psi) {
        double total = 0;
        std::vector<double> in(std::size(periods), 0.0);
        for (std::size_t k = 0; k < x.size(); ++k) {
            total += psi[k] * psi[k];
            for (std::size_t w = 0; w < in.size(); ++w) {
                if (x[k] >= periods[w][0] && x[k] < periods[w][1]) {
                    in[w] += psi[k] * psi[k];
                }
            }
        }
        const auto best = std::max_element(in.begin(), in.end());
        return *best > 0.5 * total ? static_cast<int>(best - in.begin()) : -1;
    };
    EXPECT_GE(wellOf(e), 0) << lowest;
    EXPECT_EQ(wellOf(e), wellOf(h)) << lowest;
    const double window = solvertest::overlap(x, e, h);
    EXPECT_NEAR(sum.at(lowest + "_overlap").value, window * window, 1e-3) << lowest;
}

TEST(SolverExecutable, RefusesAnythingButOneBaseName) {
    solvertest::ScratchFolder dir;
    EXPECT_EQ(runExe(dir.path(), {}), 2);
    EXPECT_EQ(runExe(dir.path(), {"a", "b"}), 2);
    EXPECT_EQ(runExe(dir.path(), {"../escape"}), 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SolverExecutable, PrintsOneProgressLinePerStep) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
    copySample(dir, "modulation_doped");
    std::string log;
    ASSERT_EQ(runExe(dir.path(), {"modulation_doped"}, &log), 0);
    EXPECT_EQ(log.rfind("Mesh: ", 0), 0u) << log;
    EXPECT_NE(log.find("\nPoisson (semiclassical): converged after "), std::string::npos) << log;
    EXPECT_NE(log.find("\nSchroedinger-Poisson step 1: potential change "), std::string::npos)
        << log;
}

TEST(SolverExecutable, BandTableDrawsEachLevelWhereItsStateIsBound) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
    copySample(dir, "quantum_well");
    ASSERT_EQ(runExe(dir.path(), {"quantum_well"}), 0);
    const auto t = solvertest::readTable(dir.file("quantum_well", Suffix::Out));
    ASSERT_EQ(t.badRows, 0u);
    auto columnOf = [&](const std::string &label) {
        const auto it = std::find(t.labels.begin(), t.labels.end(), label);
        EXPECT_NE(it, t.labels.end()) << label;
        return t.column(static_cast<std::size_t>(it - t.labels.begin()));
    };
    const auto x = t.column(0), ec = t.column(1), ev = t.column(2);
    for (const char *state : {"el1", "hh1"}) {
        const bool electron = state[0] == 'e';
        const auto level = columnOf(SolverContract::levelLabel(state));
        const auto density = columnOf(SolverContract::densityLabel(state));
        double energy = 0;
        for (double l : level) {
            if (std::isfinite(l)) {
                energy = l;
            }
        }
        for (std::size_t r = 0; r < x.size(); ++r) {
            // The 10 nm well lies at 50..60 nm (its edges have a row on each
            // side), the region at 30..80 nm.
            const bool edge = x[r] == 50 || x[r] == 60;
            if (!edge) {
                EXPECT_EQ(std::isfinite(level[r]), x[r] > 50 && x[r] < 60) << state << x[r];
            }
            if (std::isfinite(level[r])) {
                EXPECT_EQ(level[r], energy);
            }
            const bool inRegion = x[r] >= 30 && x[r] <= 80;
            EXPECT_EQ(std::isfinite(density[r]), inRegion) << state << " at " << x[r];
            if (inRegion) { // drawn on the level's side away from the band edge
                EXPECT_GE(electron ? density[r] - energy : energy - density[r], 0.0);
            }
        }
        EXPECT_TRUE(electron ? energy > ec[x.size() / 2] : energy < ev[x.size() / 2]) << state;
    }
}

// The ReadMe shown at start names every sample of the template's Input
// folder on a line of its own, with what it shows; the manual's title page
// names the version it is for.
TEST(Workspace, ReadMeNamesEverySampleAndTheManualItsVersion) {
    const std::filesystem::path workspace(ORVALIS_WORKSPACE_DIR);
    const std::string readMe = solvertest::readText(workspace / "Docu" / "ReadMe.txt");
    int samples = 0;
    for (const auto &entry : std::filesystem::directory_iterator(workspace / "Input")) {
        if (entry.path().extension() != ".txt") {
            continue;
        }
        ++samples;
        const std::string line = "\n  " + entry.path().stem().string() + " ";
        const std::size_t at = readMe.find(line);
        ASSERT_NE(at, std::string::npos) << entry.path().filename();
        const std::size_t end = readMe.find('\n', at + 1);
        EXPECT_GT(end - at, line.size() + 10) << entry.path().filename(); // and says what it is
    }
    EXPECT_GE(samples, 9);
    const std::string manual = solvertest::readText(workspace / "Docu" / "manual.md");
    EXPECT_NE(manual.substr(0, manual.find("\n## ")).find("For Orvalis " ORVALIS_VERSION " "),
              std::string::npos);
}

// The optical samples show what their comments promise: the laser's gain
// below its quasi-Fermi splitting, the LED's emission beside el2-hh1, the
// detector's intersubband line.
TEST(SolverExecutable, OpticalSamplesShowTheirSpectra) {
    solvertest::ScratchFolder dir;
    solvertest::writeText(dir / MaterialsFile, solvertest::workspaceMaterials());
    const struct {
        const char *sample, *name;
        double lo, hi;
    } figures[] = {
        {"laser_well", "gain_TE_peak", 1000, 1e5},
        {"laser_well", "gain_TE_peak_energy", 1.461, 1.55},
        {"led_ingan", "spontaneous_emission", 1e24, 1e27},
        {"qwip_intersubband", "el1-el2_f", 0.6, 1.0},
        {"qwip_intersubband", "el1-el2_dipole", 1.2, 1.8},
    };
    for (const auto &f : figures) {
        if (!exists(dir, f.sample, Suffix::Summary)) {
            copySample(dir, f.sample);
            ASSERT_EQ(runExe(dir.path(), {f.sample}), 0) << f.sample;
        }
        std::vector<std::string> order;
        const double v = readSummary(dir.file(f.sample, Suffix::Summary), order).at(f.name).value;
        EXPECT_TRUE(v >= f.lo && v <= f.hi) << f.sample << ' ' << f.name << ' ' << v;
    }
    // Peaks of the table's columns [eV]: the LED's emission, the detector's line.
    const struct {
        const char *sample;
        std::size_t column;
        double lo, hi;
    } peaks[] = {{"led_ingan", 6, 2.745, 2.796}, {"qwip_intersubband", 7, 0.17, 0.19}};
    for (const auto &p : peaks) {
        const auto t = solvertest::readTable(dir.file(p.sample, Suffix::Optics));
        const std::vector<double> c = t.column(p.column);
        const std::size_t at =
            static_cast<std::size_t>(std::max_element(c.begin(), c.end()) - c.begin());
        EXPECT_TRUE(t.rows[at][0] >= p.lo && t.rows[at][0] <= p.hi)
            << p.sample << ' ' << t.rows[at][0];
    }
}
