#pragma once
// The system's half of the sweep lock (sweep_lock_posix.cpp: flock;
// sweep_lock_windows.cpp: LockFileEx). Plain C++, internal to the library.
// The lock is exclusive, never waited for, not inherited by children (a
// solver that outlives its point must not keep it), and goes with the
// holder when it dies.

#include <cstdint>
#include <string>

namespace sweep::lockfile {

/// An open lock file: a descriptor, or a Windows handle.
using Handle = std::intptr_t;

enum class Take {
    Taken,
    InUse,  ///< another holder has it
    Failed, ///< the system refused for another reason
};

/// Opens fileName (UTF-8), creating it. False when it cannot.
bool open(const std::string &fileName, Handle &handle);
/// Takes the lock if nobody holds it.
Take take(Handle handle);
/// Up to max bytes from the file's start; readable while another holds the
/// lock (a holder's name is for the message of the one refused).
std::string read(Handle handle, std::size_t max);
/// Replaces what the file holds by text. False on a failed write.
bool rewrite(Handle handle, const std::string &text);
/// Lets go of the lock and closes the file.
void close(Handle handle);

} // namespace sweep::lockfile
