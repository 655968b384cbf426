#pragma once
// Helpers without Qt, for every test (the tests of the Qt-free libraries
// link GoogleTest's own main and nothing of Qt): the one temporary folder,
// the one PATH override, whole-file bytes, running a program with its
// output captured, and the environment.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// A fresh temporary folder, removed with everything in it afterwards, read-
/// only folders included. The current folder is left alone (TempStartFolder
/// of test_support.h enters one).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    /// Absolute path of the folder, without a trailing separator; UTF-8, as
    /// the program's file names are (on Windows too).
    std::string path() const { return path_.u8string(); }
    /// Absolute path of a file or folder inside it; relative and the result
    /// are UTF-8.
    std::string file(const std::string &relative) const {
        return (path_ / std::filesystem::u8path(relative)).u8string();
    }

private:
    std::filesystem::path path_;
};

/// PATH set to path for the lifetime of the object; the old value (or its
/// absence) comes back after.
class PathOverride {
public:
    explicit PathOverride(const std::string &path);
    ~PathOverride();
    PathOverride(const PathOverride &) = delete;
    PathOverride &operator=(const PathOverride &) = delete;

    /// PATH as it was before.
    const std::optional<std::string> &saved() const { return saved_; }

private:
    std::optional<std::string> saved_;
};

/// Writes a file with exactly these bytes, creating parent folders; a
/// failure is a test failure. fileName is UTF-8.
void writeFileBytes(const std::string &fileName, const std::string &bytes);

struct ProgramResult {
    int exitCode = -1; ///< -1 when the program did not start or did not exit normally
    std::string out;   ///< everything it wrote to standard output
};

/// Runs program with these arguments (no shell) and waits for it; in folder
/// when one is given (the test's own current folder stays). Standard error
/// is the test's.
ProgramResult runProgram(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &folder = {});

// The platform's parts (plain_support_posix.cpp, windows/plain_support_windows.cpp).

/// A fresh folder in the system's temporary folder; empty on failure.
std::string makeTempFolder();
/// The environment variable name, or nothing when it is not set.
std::optional<std::string> environmentValue(const std::string &name);
/// Sets the environment variable name, or removes it for nothing.
void setEnvironmentValue(const std::string &name, const std::optional<std::string> &value);
