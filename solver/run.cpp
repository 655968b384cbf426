#include "run.h"

#include "chain.h"
#include "contract/solver_contract.h"
#include "input_error.h"
#include "optics.h"
#include "report.h"
#include "result_files.h"
#include "schrodinger.h"
#include "summary.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <utility>
#include <vector>

namespace orvalis::solver {

namespace Suffix = SolverContract::Suffix;

namespace {
// Meshes of fewer nodes format their tables on one thread: starting threads
// would cost about as much as the formatting.
constexpr std::size_t ThreadedTableNodes = 1000;

void reportFailure(const std::filesystem::path &status, const std::string &message) {
    // The console gets the message first, so it survives even when the status file cannot be
    // written; that second error is printed too and goes no further.
    std::cerr << message << '\n';
    try {
        writeFileAtomic(status, message + "\r\n\r\nNo results were written.\r\n");
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
    }
}
// The files of a successful run as suffix and text, in the order they are
// written, the status report last.
using ResultSet = std::vector<std::pair<const char *, std::string>>;

ResultSet formatResults(const std::string &name, const Script &script, const Result &r,
                        const WriteSelection &write, std::chrono::steady_clock::time_point start) {
    // The tables and reports are independent reads of r: each table on a
    // thread of its own, the two reports side by side, unless the run keeps
    // to one thread or the mesh is too small to pay for them.
    const auto policy = oneThreadOnly() || r.device.nodes() < ThreadedTableNodes
                            ? std::launch::deferred
                            : std::launch::async;
    auto bands = [&r](const Solution &s, bool quantum) {
        const std::vector<BandRow> rows = bandTable(r.device, s, quantum);
        return formatBandTable(rows, stateColumns(r.device, s, rows));
    };
    auto waves = [&r](const States &st) { return formatWaveTable(waveTable(r.device, st)); };
    // Tables nobody asked for are not even formatted: that is most of their cost.
    struct Table {
        const char *suffix;
        bool wanted;
        std::future<std::string> text;
    };
    Table tables[] = {
        {Suffix::Out, write.writes(Suffix::Out), {}},
        {Suffix::Wave, script.hasRegion && write.writes(Suffix::Wave), {}},
        {Suffix::StatesOut, r.quantized && write.writes(Suffix::StatesOut), {}},
        {Suffix::StatesWave, r.quantized && write.writes(Suffix::StatesWave), {}},
    };
    const std::function<std::string()> makers[] = {
        [&] { return bands(r.classical, false); },
        [&] { return waves(r.classical.states); },
        [&] { return bands(r.quantum, true); },
        [&] { return waves(r.quantum.states); },
    };
    for (std::size_t k = 0; k < std::size(tables); ++k) {
        if (tables[k].wanted) {
            tables[k].text = std::async(policy, makers[k]);
        }
    }
    // The spectra of the final solution's states, as the summary's, while
    // the tables format.
    Optics optics;
    OpticsFigures figures;
    std::string opticsTable;
    if (script.hasRegion) {
        const Solution &last = r.quantized ? r.quantum : r.classical;
        optics = opticsOf(r.device, last.states, {script.linewidth, script.lineShape});
        const Spectra spectra = spectraOf(optics, r.device.kT);
        figures = opticsFigures(optics, spectra);
        if (!spectra.empty() && write.writes(Suffix::Optics)) {
            opticsTable = formatOpticsTable(spectra);
        }
    }
    ResultSet files;
    for (Table &t : tables) {
        if (t.wanted) {
            files.emplace_back(t.suffix, t.text.get());
        }
    }
    if (!opticsTable.empty()) {
        files.emplace_back(Suffix::Optics, std::move(opticsTable));
    }
    files.emplace_back(Suffix::Summary,
                       formatSummary(r, script.hasRegion ? &optics : nullptr, &figures));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::future<std::string> statesStatus;
    if (r.quantized) {
        statesStatus = std::async(policy, [&r, seconds] { return statesReport(r, seconds); });
    }
    std::string status = statusReport(name, script, r, seconds);
    if (r.quantized) {
        files.emplace_back(Suffix::StatesStatus, statesStatus.get());
    }
    files.emplace_back(Suffix::Status, std::move(status));
    return files;
}

// The solve, from the neighbour's solution where one is given. Should that
// start fail to converge, the point is solved again cold, so a chain fails
// no point that a single run solves.
Result solveFrom(const Script &script, const Progress &progress, const WarmStart *warm) {
    if (warm == nullptr) {
        return solve(script, progress);
    }
    try {
        return solve(script, progress, warm);
    } catch (const SolveError &) {
        return solve(script, progress);
    }
}
} // namespace

bool WriteSelection::writes(const char *suffix) const {
    const char *const always[] = {Suffix::Status, Suffix::StatesStatus, Suffix::Summary};
    auto same = [suffix](const auto &s) { return std::strcmp(suffix, s) == 0; };
    return all || std::any_of(std::begin(always), std::end(always), same) ||
           std::any_of(tables.begin(), tables.end(),
                       [suffix](const std::string &s) { return s == suffix; });
}

bool isScriptBaseName(const std::string &name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

int runSolver(const std::filesystem::path &folder, const std::string &name,
              const RunOptions &options) {
    if (options.solved != nullptr) {
        *options.solved = {};
    }
    const auto start = std::chrono::steady_clock::now();
    auto file = [&](const char *suffix) { return folder / (name + suffix); };
    removeResultFiles(folder, name);
    removeTemporaryFiles(folder, name);

    const std::filesystem::path status = file(Suffix::Status);
    std::string scriptText, materialsText;
    if (!readWholeFile(file(Suffix::ScriptCopy), scriptText)) {
        reportFailure(status,
                      "Error: cannot read the script \"" + name + Suffix::ScriptCopy + "\"");
        return ExitBadInput;
    }
    if (!readWholeFile(folder / SolverContract::MaterialsFile, materialsText)) {
        reportFailure(status,
                      std::string("Error: cannot read \"") + SolverContract::MaterialsFile + "\"");
        return ExitBadInput;
    }
    try {
        const MaterialLibrary lib = MaterialLibrary::parse(materialsText);
        const Script script = parseScript(scriptText, lib);
        Progress progress;
        if (!options.quiet) {
            // Flushed line by line: a front end shows them while the solver runs.
            progress = [](const std::string &line) { std::cout << line << std::endl; };
        }
        const Result r = solveFrom(script, progress, options.warm);
        // Format everything before writing anything, so a failure leaves no half set.
        for (const auto &[suffix, text] : formatResults(name, script, r, options.write, start)) {
            writeFileAtomic(file(suffix), text);
        }
        if (options.solved != nullptr) {
            *options.solved = warmStartOf(script, r);
        }
        return ExitOk;
    } catch (const InputError &e) {
        reportFailure(status, e.what());
        return ExitBadInput;
    } catch (const SolveError &e) {
        reportFailure(status, e.what());
        return ExitNoConvergence;
    } catch (const std::exception &e) {
        // Results written before the failure would not match the status: drop them.
        removeResultFiles(folder, name);
        reportFailure(status, e.what());
        return ExitNoConvergence;
    }
}

} // namespace orvalis::solver
