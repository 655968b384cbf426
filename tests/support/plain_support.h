#pragma once
// Helpers for the tests of the Qt-free libraries (no Qt here, so those
// binaries link GoogleTest's own main and nothing of Qt): a temporary
// folder, whole-file bytes and running a program with its output captured.

#include <filesystem>
#include <string>
#include <vector>

/// A fresh temporary folder, removed with everything in it afterwards.
/// The current folder is left alone.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    /// Absolute path of the folder, without a trailing separator.
    std::string path() const { return path_.string(); }
    /// Absolute path of a file or folder inside it.
    std::string file(const std::string &relative) const { return (path_ / relative).string(); }

private:
    std::filesystem::path path_;
};

/// Writes a file with exactly these bytes, creating parent folders; a
/// failure is a test failure.
void writeFileBytes(const std::string &fileName, const std::string &bytes);

struct ProgramResult {
    int exitCode = -1; ///< -1 when the program did not start or did not exit normally
    std::string out;   ///< everything it wrote to standard output
};

/// Runs program with these arguments (no shell) and waits for it.
ProgramResult runProgram(const std::string &program, const std::vector<std::string> &arguments);
