#pragma once
// One solver run as the outside world sees it: in `folder`, read
// <name>.txt and materials.txt, write <name>_status.txt and the result
// tables. Result files of this name from an earlier run are removed first,
// so whatever lies in the folder afterwards belongs to this run.
// Never throws; returns the process exit code.

#include <filesystem>
#include <string>
#include <vector>

namespace orvalis::solver {

enum ExitCode { ExitOk = 0, ExitBadInput = 1, ExitUsage = 2, ExitNoConvergence = 3 };

struct WarmStart;

/// Which result files a successful run writes. The status reports and the
/// summary are always written; a failed run writes only its status report.
struct WriteSelection {
    bool all = true;
    std::vector<std::string> tables; ///< further suffixes written when !all
    bool writes(const char *suffix) const;
};

struct RunOptions {
    WriteSelection write;
    /// A neighbouring point's solution to start from where it maps (chain.h).
    const WarmStart *warm = nullptr;
    /// Receives this run's solution, or is cleared when the run fails.
    WarmStart *solved = nullptr;
    /// Progress lines go to stdout unless quiet (a chain keeps stdout for its own lines).
    bool quiet = false;
};

/// A script name the solver accepts: a base name, without folder.
bool isScriptBaseName(const std::string &name);

int runSolver(const std::filesystem::path &folder, const std::string &name,
              const RunOptions &options = {});

} // namespace orvalis::solver
