#include "datafile/table_system.h"
#include "platform/orvalis_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tablesystem {

OpenedFile openForReading(const std::string &name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw openError(name);
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        throw openError(name);
    }
    OpenedFile opened;
    opened.handle = fd;
    opened.regular = S_ISREG(status.st_mode);
    opened.size = opened.regular ? static_cast<std::size_t>(status.st_size) : 0;
    return opened;
}

void closeFile(FileHandle file) noexcept {
    if (file != NoFile) {
        close(static_cast<int>(file));
    }
}

long long readSome(FileHandle file, char *into, std::size_t size) {
    for (;;) {
        const ssize_t n = read(static_cast<int>(file), into, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

long long readSomeAt(FileHandle file, char *into, std::size_t size, std::size_t offset) {
    for (;;) {
        const ssize_t n = pread(static_cast<int>(file), into, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

constexpr std::size_t HugePage = std::size_t(2) << 20;
const std::size_t BlockPage = HugePage;

void *mapBlock(std::size_t length) noexcept {
    // Huge pages need 2 MB alignment: map one more and cut the ends off.
    void *map = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return nullptr;
    }
    // Pointer arithmetic, not integers turned back into pointers.
    char *raw = static_cast<char *>(map);
    const std::size_t misalign = reinterpret_cast<std::uintptr_t>(raw) % HugePage;
    const std::size_t head = misalign == 0 ? 0 : HugePage - misalign;
    char *aligned = raw + head;
    if (head > 0) {
        munmap(raw, head);
    }
    if (HugePage - head > 0) {
        munmap(aligned + length, HugePage - head);
    }
    // A fault then brings 2 MB at once instead of 4 kB.
    madvise(aligned, length, MADV_HUGEPAGE);
    return aligned;
}

void unmapBlock(void *block, std::size_t length) noexcept {
    munmap(block, length);
}

void *remapBlock(void *block, std::size_t length, std::size_t newLength) noexcept {
    void *moved = mremap(block, length, newLength, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
        return nullptr;
    }
    madvise(moved, newLength, MADV_HUGEPAGE);
    return moved;
}

void releasePages(void *at, std::size_t length) noexcept {
    madvise(at, length, MADV_DONTNEED);
}

} // namespace tablesystem
