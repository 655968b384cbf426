#include "run.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "report.h"
#include "result_files.h"
#include "schrodinger.h"
#include "summary.h"

#include <chrono>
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
                        std::chrono::steady_clock::time_point start) {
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
    std::future<std::string> out = std::async(policy, bands, std::cref(r.classical), false);
    std::future<std::string> wave, statesOut, statesWave;
    if (script.hasRegion) {
        wave = std::async(policy, waves, std::cref(r.classical.states));
    }
    if (r.quantized) {
        statesOut = std::async(policy, bands, std::cref(r.quantum), true);
        statesWave = std::async(policy, waves, std::cref(r.quantum.states));
    }
    std::string summary = formatSummary(r);
    ResultSet files;
    files.emplace_back(Suffix::Out, out.get());
    if (script.hasRegion) {
        files.emplace_back(Suffix::Wave, wave.get());
    }
    if (r.quantized) {
        files.emplace_back(Suffix::StatesOut, statesOut.get());
        files.emplace_back(Suffix::StatesWave, statesWave.get());
    }
    files.emplace_back(Suffix::Summary, std::move(summary));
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
} // namespace

int runSolver(const std::filesystem::path &folder, const std::string &name) {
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
        // Flushed line by line: a front end shows them while the solver runs.
        const Result r =
            solve(script, [](const std::string &line) { std::cout << line << std::endl; });
        // Format everything before writing anything, so a failure leaves no half set.
        for (const auto &[suffix, text] : formatResults(name, script, r, start)) {
            writeFileAtomic(file(suffix), text);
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
