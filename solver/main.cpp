// 1dpoi.exe <name>: solves <name>.txt of the current folder (see run.h).
#include "contract/solver_contract.h"
#include "run.h"

#include <iostream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: " << SolverContract::ProgramFile << " <script name without "
                  << SolverContract::Suffix::ScriptCopy << ">\n";
        return orvalis::solver::kExitUsage;
    }
    const std::string name = argv[1];
    // A base name only: results must land in the current folder, nowhere else.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name == "." || name == "..") {
        std::cerr << SolverContract::ProgramFile
                  << ": give the script's base name, without folder\n";
        return orvalis::solver::kExitUsage;
    }
    return orvalis::solver::runSolver(".", name);
}
