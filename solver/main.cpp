// 1dpoi.exe <name>: solves <name>.txt of the current folder (see run.h).
#include "contract/solver_contract.h"
#include "run.h"

#include <iostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>

int main(int argc, char **argv) {
#ifdef __GLIBC__
    // Each Schroedinger solve frees and reallocates megabytes of wave
    // functions: keep them in the heap instead of returning them to the
    // system and faulting fresh zeroed pages in again for the next step.
    constexpr int KeepBytes = 512 << 20;
    mallopt(M_MMAP_THRESHOLD, KeepBytes);
    mallopt(M_TRIM_THRESHOLD, KeepBytes);
#endif
    if (argc != 2) {
        std::cerr << "usage: " << SolverContract::ProgramFile << " <script name without "
                  << SolverContract::Suffix::ScriptCopy << ">\n";
        return orvalis::solver::ExitUsage;
    }
    const std::string name = argv[1];
    // A base name only: results must land in the current folder, nowhere else.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name == "." || name == "..") {
        std::cerr << SolverContract::ProgramFile
                  << ": give the script's base name, without folder\n";
        return orvalis::solver::ExitUsage;
    }
    return orvalis::solver::runSolver(".", name);
}
