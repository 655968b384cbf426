#include "run.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "optics.h"
#include "report.h"
#include "result_files.h"
#include "summary.h"

#include <chrono>
#include <iostream>
#include <utility>
#include <vector>

namespace orvalis::solver {

namespace Suffix = SolverContract::Suffix;

namespace {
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
    ResultSet files;
    auto bands = [&r](const Solution &s, bool quantum) {
        const std::vector<BandRow> rows = bandTable(r.device, s, quantum);
        return formatBandTable(rows, stateColumns(r.device, s, rows));
    };
    files.emplace_back(Suffix::Out, bands(r.classical, false));
    if (script.hasRegion) {
        files.emplace_back(Suffix::Wave, formatWaveTable(waveTable(r.device, r.classical.states)));
    }
    if (r.quantized) {
        files.emplace_back(Suffix::StatesOut, bands(r.quantum, true));
        files.emplace_back(Suffix::StatesWave,
                           formatWaveTable(waveTable(r.device, r.quantum.states)));
    }
    // The spectra of the final solution's states, as the summary's.
    Optics optics;
    OpticsFigures figures;
    if (script.hasRegion) {
        const Solution &last = r.quantized ? r.quantum : r.classical;
        optics = opticsOf(r.device, last.states, {script.linewidth, script.lineShape});
        const Spectra spectra = spectraOf(optics, r.device.kT);
        figures = opticsFigures(optics, spectra);
        if (!spectra.empty()) {
            files.emplace_back(Suffix::Optics, formatOpticsTable(spectra));
        }
    }
    files.emplace_back(Suffix::Summary,
                       formatSummary(r, script.hasRegion ? &optics : nullptr, &figures));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.quantized) {
        files.emplace_back(Suffix::StatesStatus, statesReport(r, seconds));
    }
    files.emplace_back(Suffix::Status, statusReport(name, script, r, seconds));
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
