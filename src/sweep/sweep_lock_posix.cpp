/*
 * Implements the lock file calls with flock and descriptor I/O that names its own offsets, so
 * reads and writes do not depend on a file position.
 */
#include "sweep/sweep_lock_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sweep::lockfile {

bool open(const std::string &fileName, Handle &handle) {
    // There is no O_TRUNC: a second opener must not wipe the holder's line before it has the lock.
    // O_CLOEXEC closes the descriptor in programs started from here.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    handle = fd;
    return fd >= 0;
}

Take take(Handle handle) {
    int result = 0;
    do {
        result = ::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return Take::Taken;
    }
    return errno == EWOULDBLOCK ? Take::InUse : Take::Failed;
}

std::string read(Handle handle, std::size_t max) {
    std::string bytes(max, '\0');
    const ssize_t n = ::pread(static_cast<int>(handle), bytes.data(), max, 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

bool rewrite(Handle handle, const std::string &text) {
    const int fd = static_cast<int>(handle);
    // Emptying the file first keeps the tail of a longer old line from surviving behind a shorter
    // new one.
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

void close(Handle handle) {
    // Closing the last descriptor releases the flock.
    ::close(static_cast<int>(handle));
}

} // namespace sweep::lockfile
