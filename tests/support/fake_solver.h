#pragma once
// Fake solvers for window tests: shell scripts named 1dpoi.exe that record
// how they were started and write chosen result files.

#include "contract/solver_contract.h"

#include <string>

/// Records the argument count and each argument on its own line in
/// args.log, and the current folder in cwd.log (both in the current folder).
inline const std::string RecordStart =
    "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > args.log\n"
    "pwd > cwd.log\n";

/// A result table with 8 columns (x and 7 curves) and 3 rows for name $1.
inline std::string writeTable(const std::string &suffix,
                              const std::string &labels = "x\tEc\tEv\tF\tEf\tn\tp\tN") {
    return "printf '" + labels +
           "\\n0\\t1\\t2\\t3\\t4\\t5\\t6\\t7\\n1\\t1\\t2\\t3\\t4\\t5\\t6\\t7\\n"
           "2\\t1\\t2\\t3\\t4\\t5\\t6\\t7\\n' > \"$1" +
           suffix + "\"\n";
}

/// Writes the status report "<text>" for $1 with the given suffix.
inline std::string writeStatus(const std::string &suffix, const std::string &text) {
    return "printf '" + text + "' > \"$1" + suffix + "\"\n";
}

/// The common solver: records, writes _status.txt and _Out.txt.
inline std::string plainSolver() {
    using namespace SolverContract;
    return RecordStart + writeStatus(Suffix::Status, "plain report\\r\\nline 2") +
           writeTable(Suffix::Out);
}

/// Also writes wave functions and the quantized-states files.
inline std::string fullSolver() {
    using namespace SolverContract;
    const std::string waveLabels = "x\tel1\tel2\thh1\tlh1\tx5\tx6\tx7";
    return plainSolver() + writeStatus(Suffix::StatesStatus, "states report") +
           writeTable(Suffix::StatesOut) + writeTable(Suffix::Wave, waveLabels) +
           writeTable(Suffix::StatesWave, waveLabels);
}
