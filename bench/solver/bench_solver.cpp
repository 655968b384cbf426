// Solver speed on a modulation-doped structure with quantized states (the
// earlier modulation_doped sample, kept here so the figures stay comparable).
//   SolveModulationDoped: parse + semiclassical + self-consistent solution.
//   ...LightBuffer:       the same with Na 1e16 in the buffer, so the well fills.
//   SolveWholeStructure:  the sample with the whole stack (0 to 355 nm, 3,550
//                         points at 0.1 nm) as Schroedinger region.
//   SolveSiMos, SolveGanHemt: runs/si_mos.txt (quantized Si MOS, D2 and D4
//                         valleys) and runs/gan_hemt.txt (AlGaN/GaN HEMT).
//   RunModulationDoped:   the whole run of 1dpoi.exe (reads, solves, writes
//                         every file) in a scratch folder, as Orvalis starts it.
// Whole processes against an older build: time_runs.sh (hyperfine).
// Counters: outer Schroedinger-Poisson steps, total Newton iterations, nodes,
// states per band of the result, and the process's peak resident memory [MB].
#include "contract/solver_contract.h"
#include "fermi.h"
#include "run.h"
#include "solve.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>

namespace {
using namespace orvalis::solver;

std::string readText(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

const std::filesystem::path Workspace = ORVALIS_WORKSPACE_DIR;
const std::filesystem::path Runs = ORVALIS_BENCH_RUNS_DIR;
const std::string Structure = "temperature 300\nsurface schottky 0.6\nsubstrate ohmic\nmesh 0.5\n"
                              "layer GaAs 15 Nd 1e18\nlayer AlGaAs 20 x 0.3 Nd 1e18\n"
                              "layer AlGaAs 5 x 0.3\nlayer GaAs 15\nlayer AlGaAs 50 x 0.3\n"
                              "layer AlGaAs 250 x 0.3 Na 1e17\nschrodinger 30 75 0.1\nquantized\n";

double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in kB
}

enum class Variant { Sample, LightBuffer, WholeStructure };

void solveSample(benchmark::State &state, Variant variant) {
    const std::string materials = readText(Workspace / "Output" / SolverContract::MaterialsFile);
    std::string script = Structure;
    if (variant ==
        Variant::LightBuffer) { // a populated 2-D electron gas makes the outer loop work harder
        script.replace(script.find("Na 1e17"), 7, "Na 1e16");
    }
    if (variant == Variant::WholeStructure) {
        const auto from = script.find("\nschrodinger ");
        script.replace(from, script.find('\n', from + 1) - from, "\nschrodinger 0 355 0.1");
    }
    fermiHalf(0.0); // the one-time table belongs to process start, measured below
    Result r;
    for (auto _ : state) {
        r = solve(parseScript(script, MaterialLibrary::parse(materials)));
        benchmark::DoNotOptimize(r.quantum.potential.data());
    }
    state.counters["sc_steps"] = static_cast<double>(r.history.size());
    state.counters["newton_semiclassical"] = r.classical.newtonIterations;
    state.counters["newton_quantized"] = r.quantum.newtonIterations;
    state.counters["nodes"] = static_cast<double>(r.device.nodes());
    for (const BandInfo &band : Bands) {
        state.counters[band.prefix] = static_cast<double>(r.quantum.states.of(band.band).size());
    }
    state.counters["peak_rss_MB"] = peakResidentMB();
}

void SolveModulationDoped(benchmark::State &state) {
    solveSample(state, Variant::Sample);
}
BENCHMARK(SolveModulationDoped)->Unit(benchmark::kMillisecond);

void SolveModulationDopedLightBuffer(benchmark::State &state) {
    solveSample(state, Variant::LightBuffer);
}
BENCHMARK(SolveModulationDopedLightBuffer)->Unit(benchmark::kMillisecond);

void SolveWholeStructure(benchmark::State &state) {
    solveSample(state, Variant::WholeStructure);
}
BENCHMARK(SolveWholeStructure)->Unit(benchmark::kMillisecond);

// A script of bench/solver/runs, parsed and solved.
void solveRun(benchmark::State &state, const char *name) {
    const std::string materials = readText(Workspace / "Output" / SolverContract::MaterialsFile);
    const std::string script = readText(Runs / (std::string(name) + ".txt"));
    fermiHalf(0.0);
    Result r;
    for (auto _ : state) {
        r = solve(parseScript(script, MaterialLibrary::parse(materials)));
        benchmark::DoNotOptimize(r.quantum.potential.data());
    }
    state.counters["sc_steps"] = static_cast<double>(r.history.size());
    state.counters["nodes"] = static_cast<double>(r.device.nodes());
    for (const BandInfo &band : Bands) {
        state.counters[band.prefix] = static_cast<double>(r.quantum.states.of(band.band).size());
    }
}

void SolveSiMos(benchmark::State &state) {
    solveRun(state, "si_mos");
}
BENCHMARK(SolveSiMos)->Unit(benchmark::kMillisecond);

void SolveGanHemt(benchmark::State &state) {
    solveRun(state, "gan_hemt");
}
BENCHMARK(SolveGanHemt)->Unit(benchmark::kMillisecond);

void RunModulationDoped(benchmark::State &state) {
    std::random_device rd;
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvalis_bench_" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(Workspace / "Output" / SolverContract::MaterialsFile,
                               dir / SolverContract::MaterialsFile);
    std::ofstream(dir / (std::string("md") + SolverContract::Suffix::ScriptCopy), std::ios::binary)
        << Structure;
    for (auto _ : state) {
        if (runSolver(dir, "md") != ExitOk) {
            state.SkipWithError("solver run failed");
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(RunModulationDoped)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
