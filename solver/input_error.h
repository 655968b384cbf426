#pragma once
// The one failure type for bad input: a script or materials file that cannot
// be used. The message is complete ("Error: line 3: ..."), ready for the
// status report.

#include <stdexcept>
#include <string>

namespace orvalis::solver {

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// "Error: line N: what" (N from 1); for materials.txt the file is named too.
inline InputError lineError(int line, const std::string &what, const std::string &file = {}) {
    std::string prefix = "Error: ";
    if (!file.empty()) {
        prefix += file + " ";
    }
    return InputError(prefix + "line " + std::to_string(line) + ": " + what);
}

/// A numerical failure (no convergence); the message is ready for the report.
class SolveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace orvalis::solver
