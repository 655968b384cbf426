#pragma once
// One owner per sweep folder: the tool or window that runs or follows a
// sweep holds a lock on its .lock file for as long as it does (flock, or
// LockFileEx on Windows), so a second one cannot run the same points beside
// it. The system drops the lock when the holder dies, so a killed tool
// never leaves a stale lock.
// Slurm's array tasks run their points without it: the submitting tool
// holds it for them while it follows.

#include <QString>

#include <cstdint>
#include <memory>

namespace sweep {

/// The lock file in the sweep folder; it holds "pid PID host HOST tool TOOL".
inline constexpr char LockFile[] = ".lock";

class SweepLock {
public:
    /// Takes the lock of sweepFolder for tool (the program's name, shown to
    /// a second one). Throws OrvalisError "The sweep in FOLDER is in use by
    /// TOOL (pid PID on HOST)" when another process holds it, or
    /// "Unable to create file ..." when the lock file cannot be made.
    static std::unique_ptr<SweepLock> acquire(const QString &sweepFolder, const QString &tool);
    ~SweepLock();
    SweepLock(const SweepLock &) = delete;
    SweepLock &operator=(const SweepLock &) = delete;

private:
    explicit SweepLock(std::intptr_t file) : file_(file) {}
    std::intptr_t file_; ///< the open lock file (sweep_lock_file.h)
};

} // namespace sweep
