#include "datafile/table_bytes.h"

#include "datafile/text_lines.h"
#include "platform/orvalis_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
/// Blocks of doubles from this size on get their own huge-page mapping.
constexpr std::size_t HugeBlockMinBytes = HugePage;

std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
    int release() {
        const int kept = fd;
        fd = -1;
        return kept;
    }
};

// Reads until end of file into a buffer that grows (pipes, /proc files).
bool readAll(int fd, std::size_t sizeHint, char *&data, std::size_t &size) {
    std::size_t capacity = sizeHint > 0 ? sizeHint + 1 : std::size_t(1) << 16;
    char *buffer = static_cast<char *>(std::malloc(capacity));
    if (!buffer) {
        throw std::bad_alloc();
    }
    std::size_t got = 0;
    for (;;) {
        if (got == capacity) {
            char *bigger = static_cast<char *>(std::realloc(buffer, capacity * 2));
            if (!bigger) {
                std::free(buffer);
                throw std::bad_alloc();
            }
            buffer = bigger;
            capacity *= 2;
        }
        const ssize_t n = read(fd, buffer + got, capacity - got);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::free(buffer);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    data = buffer;
    size = got;
    return true;
}

} // namespace

std::shared_ptr<const TableBytes> TableBytes::fromFile(const std::string &name) {
    // A name with a NUL byte would open some other, shorter name.
    if (name.find('\0') != std::string::npos) {
        throw openError(name);
    }
    Fd file{open(name.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        throw openError(name);
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        throw openError(name);
    }

    std::shared_ptr<TableBytes> bytes(new TableBytes);
    bytes->name_ = name;
    const auto fileSize = static_cast<std::size_t>(status.st_size);
    if (S_ISREG(status.st_mode) && fileSize >= TableOnDiskMinSize) {
        bytes->size_ = fileSize;
        bytes->fd_ = file.release();
        bytes->readAt(&bytes->last_, 1, fileSize - 1);
        return bytes;
    }
    if (!readAll(file.fd, S_ISREG(status.st_mode) ? fileSize : 0, bytes->data_, bytes->size_)) {
        throw openError(name);
    }
    if (bytes->size_ > 0) {
        bytes->last_ = bytes->data_[bytes->size_ - 1];
    }
    return bytes;
}

std::shared_ptr<const TableBytes> TableBytes::copyOf(const char *data, std::size_t size) {
    std::shared_ptr<TableBytes> bytes(new TableBytes);
    bytes->data_ = static_cast<char *>(std::malloc(size > 0 ? size : 1));
    if (!bytes->data_) {
        throw std::bad_alloc();
    }
    if (size > 0) {
        std::memcpy(bytes->data_, data, size);
        bytes->last_ = data[size - 1];
    }
    bytes->size_ = size;
    return bytes;
}

TableBytes::~TableBytes() {
    std::free(data_);
    if (fd_ >= 0) {
        close(fd_);
    }
}

const char *TableBytes::data() const {
    if (fd_ >= 0) {
        std::call_once(read_, [this] {
            char *whole = static_cast<char *>(std::malloc(size_));
            if (!whole) {
                throw std::bad_alloc();
            }
            std::size_t got = 0;
            while (got < size_) {
                const ssize_t n = pread(fd_, whole + got, size_ - got, static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            std::memset(whole + got, 0, size_ - got);
            data_ = whole;
        });
    }
    return data_;
}

void TableBytes::readAt(char *into, std::size_t size, std::size_t offset) const {
    if (fd_ < 0) {
        if (size > 0) {
            std::memcpy(into, data_ + offset, size);
        }
        return;
    }
    while (size > 0) {
        const ssize_t n = pread(fd_, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw openError(name_);
        }
        into += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::size_t>(n);
    }
}

std::size_t TableBytes::afterLineFrom(std::size_t offset) const {
    if (fd_ < 0) {
        const char *const end = data_ + size_;
        return static_cast<std::size_t>(afterLineEnd(findLineEnd(data_ + offset, end), end) -
                                        data_);
    }
    char window[4096];
    while (offset < size_) {
        const std::size_t n = std::min(sizeof window, size_ - offset);
        readAt(window, n, offset);
        const char *const lineEnd = findLineEnd(window, window + n);
        if (lineEnd < window + n) {
            std::size_t next = offset + static_cast<std::size_t>(lineEnd - window) + 1;
            char after = 0;
            if (*lineEnd == '\r' && next < size_) {
                readAt(&after, 1, next);
            }
            return after == '\n' ? next + 1 : next;
        }
        offset += n;
    }
    return size_;
}

double *allocateDoubles(std::size_t count) {
    if (count > SIZE_MAX / sizeof(double) - HugePage) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = count * sizeof(double);
    if (bytes < HugeBlockMinBytes) {
        void *block = std::malloc(bytes > 0 ? bytes : 1);
        if (!block) {
            throw std::bad_alloc();
        }
        return static_cast<double *>(block);
    }
    // Huge pages need 2 MB alignment: map one more and cut the ends off.
    const std::size_t length = roundUp(bytes, HugePage);
    void *map = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        throw std::bad_alloc();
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
    auto *block = reinterpret_cast<double *>(aligned);
    // A fault then brings 2 MB at once instead of 4 kB.
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void freeDoubles(double *block, std::size_t count) noexcept {
    if (!block) {
        return;
    }
    const std::size_t bytes = count * sizeof(double);
    if (bytes < HugeBlockMinBytes) {
        std::free(block);
    } else {
        munmap(block, roundUp(bytes, HugePage));
    }
}

double *growDoubles(double *block, std::size_t count, std::size_t newCount, std::size_t keep) {
    if (block && count * sizeof(double) >= HugeBlockMinBytes) {
        if (newCount > SIZE_MAX / sizeof(double) - HugePage) {
            throw std::bad_alloc();
        }
        const std::size_t length = roundUp(newCount * sizeof(double), HugePage);
        void *moved =
            mremap(block, roundUp(count * sizeof(double), HugePage), length, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            throw std::bad_alloc();
        }
        madvise(moved, length, MADV_HUGEPAGE);
        return static_cast<double *>(moved);
    }
    double *fresh = allocateDoubles(newCount);
    if (keep > 0) {
        std::memcpy(fresh, block, keep * sizeof(double));
    }
    freeDoubles(block, count);
    return fresh;
}

void letGoDoubles(double *block, std::size_t count, std::size_t from, std::size_t to) noexcept {
    if (!block || count * sizeof(double) < HugeBlockMinBytes) {
        return;
    }
    // Whole huge pages, counted from the block's start: none is split.
    const std::size_t first = roundUp(from * sizeof(double), HugePage);
    const std::size_t last = (to < count ? to : count) * sizeof(double) / HugePage * HugePage;
    if (first < last) {
        madvise(reinterpret_cast<char *>(block) + first, last - first, MADV_DONTNEED);
    }
}
