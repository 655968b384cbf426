#pragma once
// One solver run as the outside world sees it: in `folder`, read
// <name>.txt and materials.txt, write <name>_status.txt and the result
// tables. Result files of this name from an earlier run are removed first,
// so whatever lies in the folder afterwards belongs to this run.
// Never throws; returns the process exit code.

#include <filesystem>
#include <string>

namespace orvalis::solver {

enum ExitCode { ExitOk = 0, ExitBadInput = 1, ExitUsage = 2, ExitNoConvergence = 3 };

int runSolver(const std::filesystem::path &folder, const std::string &name);

} // namespace orvalis::solver
