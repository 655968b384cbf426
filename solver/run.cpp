#include "run.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "report.h"
#include "result_files.h"

#include <chrono>
#include <iostream>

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
        return kExitBadInput;
    }
    if (!readWholeFile(folder / SolverContract::MaterialsFile, materialsText)) {
        reportFailure(status,
                      std::string("Error: cannot read \"") + SolverContract::MaterialsFile + "\"");
        return kExitBadInput;
    }
    try {
        const MaterialLibrary lib = MaterialLibrary::parse(materialsText);
        const Script script = parseScript(scriptText, lib);
        const Result r = solve(script);
        // Format everything before writing anything, so a failure leaves no half set.
        const std::string out = formatBandTable(bandTable(r.device, r.classical, false));
        std::string wave, stOut, stWave;
        if (script.hasRegion)
            wave = formatWaveTable(waveTable(r.device, r.classical.states));
        if (r.quantized) {
            stOut = formatBandTable(bandTable(r.device, r.quantum, true));
            stWave = formatWaveTable(waveTable(r.device, r.quantum.states));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string statusText = statusReport(name, script, r, seconds);
        const std::string stStatus = r.quantized ? statesReport(r, seconds) : std::string();

        writeFileAtomic(file(Suffix::Out), out);
        if (script.hasRegion)
            writeFileAtomic(file(Suffix::Wave), wave);
        if (r.quantized) {
            writeFileAtomic(file(Suffix::StatesOut), stOut);
            writeFileAtomic(file(Suffix::StatesWave), stWave);
            writeFileAtomic(file(Suffix::StatesStatus), stStatus);
        }
        writeFileAtomic(status, statusText);
        return kExitOk;
    } catch (const InputError &e) {
        reportFailure(status, e.what());
        return kExitBadInput;
    } catch (const SolveError &e) {
        reportFailure(status, e.what());
        return kExitNoConvergence;
    } catch (const std::exception &e) {
        // Results written before the failure would not match the status: drop them.
        removeResultFiles(folder, name);
        reportFailure(status, e.what());
        return kExitNoConvergence;
    }
}

} // namespace orvalis::solver
