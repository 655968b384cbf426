// 1dpoi.exe <name>: solves <name>.txt of the current folder (see run.h).
// 1dpoi.exe --chain LIST [--write WHAT] [--warm FILE]: a chain of points
// (see chain.h).
#include "chain.h"
#include "contract/solver_contract.h"
#include "input_error.h"
#include "result_files.h"
#include "run.h"

#include <iostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>

namespace {
namespace Chain = SolverContract::Chain;

void usage() {
    // The marker is printed here, and so kept in the file, where the
    // program looks for it (contract/chain_marker.h).
    std::cerr << "usage: " << SolverContract::ProgramFile << " <script name without "
              << SolverContract::Suffix::ScriptCopy << ">\n"
              << "       " << SolverContract::ProgramFile << ' ' << Chain::Option
              << " <list file> [" << Chain::WriteOption << ' ' << Chain::WriteAll << '|'
              << Chain::WriteSummary << "|<suffix>,...] [" << Chain::WarmOption << " <file>]   ("
              << Chain::Marker << ' ' << Chain::MarkerBeforeWarm << ")\n";
}

int runChainCommand(int argc, char **argv) {
    std::string list, write = Chain::WriteAll, warm;
    bool haveList = false, haveWrite = false, haveWarm = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == Chain::Option && !haveList) {
            list = argv[i + 1];
            haveList = true;
        } else if (option == Chain::WriteOption && !haveWrite) {
            write = argv[i + 1];
            haveWrite = true;
        } else if (option == Chain::WarmOption && !haveWarm && argv[i + 1][0] != '\0') {
            warm = argv[i + 1];
            haveWarm = true;
        } else {
            haveList = false;
            break;
        }
    }
    if (!haveList || argc % 2 == 0) {
        usage();
        return orvalis::solver::ExitUsage;
    }
    std::string text;
    if (!orvalis::solver::readWholeFile(list, text)) {
        std::cerr << "Error: cannot read the chain list \"" << list << "\"\n";
        return orvalis::solver::ExitUsage;
    }
    try {
        const orvalis::solver::WriteSelection selection =
            orvalis::solver::parseWriteSelection(write);
        const std::vector<orvalis::solver::ChainPoint> points =
            orvalis::solver::parseChainList(text);
        orvalis::solver::runChain(points, selection, std::cout, warm);
    } catch (const orvalis::solver::InputError &e) {
        std::cerr << list << ": " << e.what() << '\n';
        return orvalis::solver::ExitUsage;
    }
    return orvalis::solver::ExitOk;
}
} // namespace

int main(int argc, char **argv) {
#ifdef __GLIBC__
    // Each Schroedinger solve frees and reallocates megabytes of wave
    // functions: keep them in the heap instead of returning them to the
    // system and faulting fresh zeroed pages in again for the next step.
    constexpr int KeepBytes = 512 << 20;
    mallopt(M_MMAP_THRESHOLD, KeepBytes);
    mallopt(M_TRIM_THRESHOLD, KeepBytes);
#endif
    const bool chain = argc > 1 && (std::string(argv[1]) == Chain::Option ||
                                    std::string(argv[1]) == Chain::WriteOption ||
                                    std::string(argv[1]) == Chain::WarmOption);
    if (chain) {
        return runChainCommand(argc, argv);
    }
    if (argc != 2) {
        usage();
        return orvalis::solver::ExitUsage;
    }
    const std::string name = argv[1];
    // A base name only: results must land in the current folder, nowhere else.
    if (!orvalis::solver::isScriptBaseName(name)) {
        std::cerr << SolverContract::ProgramFile
                  << ": give the script's base name, without folder\n";
        return orvalis::solver::ExitUsage;
    }
    return orvalis::solver::runSolver(".", name);
}
