// Load speed and peak memory of the table reader on a solver-sized table:
// 100,000 rows x 45 columns of "%.6E" numbers, tab-delimited, one label line.
//
//   bench_table_reader [benchmark options]     generate, time, measure the peak
//   bench_table_reader --write-table FILE      only write the table (for scripts)
//   bench_table_reader --peak FILE             one load in this process; prints
//                                              "rss_before_kB hwm_after_kB bytes"
//   bench_table_reader --time FILE RUNS        RUNS loads into one reader, as the
//                                              window reloads a chart, after a
//                                              first one; prints "wall_s cpu_s"
//                                              of each reload, one per line
//
// Two benchmarks: Reload (one reader loads again and again, as each chart's
// reader does) and FreshReader (a new reader each time, so every load gets
// fresh memory from the system).
// The peak is measured in a fresh process (this program started again with
// --peak), so earlier iterations and the generator do not count.

#include "datafile/ch_datafile.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

extern char **environ;

namespace {

constexpr int Rows = 100000;
constexpr int Columns = 45;

void writeTable(const std::string &fileName, int rows, int columns) {
    std::FILE *f = std::fopen(fileName.c_str(), "wb");
    if (!f) {
        throw std::runtime_error("cannot write " + fileName);
    }
    std::string line = "x[nm]";
    for (int c = 1; c < columns; ++c) {
        line += "\tcol" + std::to_string(c);
    }
    line += "\r\n";
    std::fputs(line.c_str(), f);
    std::uint64_t state = 0x9E3779B97F4A7C15ull; // fixed seed: the same file every run
    char field[32];
    for (int r = 0; r < rows; ++r) {
        line.clear();
        std::snprintf(field, sizeof field, "%.6E", r * 0.05);
        line += field;
        for (int c = 1; c < columns; ++c) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const double mantissa =
                static_cast<double>(state >> 11) / 9007199254740992.0 * 20.0 - 10.0;
            const int exponent = static_cast<int>((state >> 3) % 41) - 20;
            std::snprintf(field, sizeof field, "\t%.6E", mantissa * std::pow(10.0, exponent));
            line += field;
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    if (std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

long statusKiB(const char *key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long value = 0;
            status >> value;
            return value;
        }
    }
    return -1;
}

TChDataFile loadOnce(const std::string &fileName) {
    TChDataFile table;
    table.Init();
    table.LoadFromFile(fileName, std::string(1, TabDelimiter), DetectByHeader, 0);
    return table;
}

struct Peak {
    long rssBeforeKiB = -1;
    long hwmAfterKiB = -1;
    long long fileBytes = 0;
};

// Runs "self --peak FILE" and reads its one line.
Peak measurePeak(const std::string &self, const std::string &fileName) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string a0 = self, a1 = "--peak", a2 = fileName;
    char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    Peak peak;
    if (rc == 0) {
        char buffer[256] = {};
        std::size_t got = 0;
        for (ssize_t n; got < sizeof buffer - 1 &&
                        (n = read(pipeFds[0], buffer + got, sizeof buffer - 1 - got)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        std::sscanf(buffer, "%ld %ld %lld", &peak.rssBeforeKiB, &peak.hwmAfterKiB, &peak.fileBytes);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(pipeFds[0]);
    return peak;
}

std::string tableFile;
Peak tablePeak;

void report(benchmark::State &state, std::int64_t bytes, std::int32_t rows);

void BM_FreshReader(benchmark::State &state) {
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(tableFile));
    std::int32_t rows = 0;
    for (auto _ : state) {
        TChDataFile table = loadOnce(tableFile);
        rows = table.XValues;
        benchmark::DoNotOptimize(table.DataBuf.values());
    }
    report(state, bytes, rows);
}

void BM_Reload(benchmark::State &state) {
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(tableFile));
    TChDataFile table = loadOnce(tableFile);
    for (auto _ : state) {
        table.LoadFromFile(tableFile, std::string(1, TabDelimiter), DetectByHeader, 0);
        benchmark::DoNotOptimize(table.DataBuf.values());
    }
    report(state, bytes, table.XValues);
}

void report(benchmark::State &state, std::int64_t bytes, std::int32_t rows) {
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rows"] = rows;
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    const double loadPeakMB =
        static_cast<double>(tablePeak.hwmAfterKiB - tablePeak.rssBeforeKiB) * 1024 / 1e6;
    state.counters["peak_load_MB"] = loadPeakMB;
    state.counters["peak_over_file"] = loadPeakMB * 1e6 / static_cast<double>(bytes);
    state.counters["process_peak_MB"] = static_cast<double>(tablePeak.hwmAfterKiB) * 1024 / 1e6;
}

int run(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-table") == 0) {
        writeTable(argv[2], Rows, Columns);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--time") == 0) {
        const int runs = std::atoi(argv[3]);
        TChDataFile table;
        table.Init();
        for (int i = 0; i < runs + 1; ++i) {
            const auto wall0 = std::chrono::steady_clock::now();
            const std::clock_t cpu0 = std::clock(); // the process's CPU time: both threads
            table.LoadFromFile(argv[2], std::string(1, TabDelimiter), DetectByHeader, 0);
            const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            if (i > 0) { // the first load fills an empty reader
                std::printf("%.6f %.6f\n", wall, cpu);
            }
        }
        return table.XValues == Rows ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
        const long before = statusKiB("VmRSS:");
        const TChDataFile table = loadOnce(argv[2]);
        const long hwm = statusKiB("VmHWM:");
        std::printf("%ld %ld %lld\n", before, hwm,
                    static_cast<long long>(std::filesystem::file_size(argv[2])));
        return table.XValues == Rows ? 0 : 1;
    }

    tableFile = (std::filesystem::temp_directory_path() /
                 ("orvalis_bench_table_" + std::to_string(getpid()) + ".txt"))
                    .string();
    writeTable(tableFile, Rows, Columns);
    tablePeak = measurePeak(std::filesystem::read_symlink("/proc/self/exe").string(), tableFile);

    benchmark::RegisterBenchmark("Reload/100000x45", BM_Reload)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("FreshReader/100000x45", BM_FreshReader)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(tableFile);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // A failed load or file operation ends the run with its message.
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_table_reader: %s\n", e.what());
        return 1;
    }
}
