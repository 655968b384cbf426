#pragma once
// The files of one run in its folder: reading the inputs whole, writing each
// result whole (a temporary file first, then renamed over the target) and
// clearing the results of an earlier run.

#include <filesystem>
#include <string>

namespace orvalis::solver {

/// The whole file as bytes; false when it cannot be read.
bool readWholeFile(const std::filesystem::path &path, std::string &text);

/// Writes text to path atomically; throws std::runtime_error on failure.
void writeFileAtomic(const std::filesystem::path &path, const std::string &text);

/// Removes every result file of script `name` in folder; missing files are fine.
void removeResultFiles(const std::filesystem::path &folder, const std::string &name);

/// Removes the temporary files a killed run may have left next to the results.
void removeTemporaryFiles(const std::filesystem::path &folder, const std::string &name);

} // namespace orvalis::solver
