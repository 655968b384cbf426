#include "datafile/table_bytes.h"

#include "datafile/text_lines.h"
#include "platform/orvalis_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22 // Linux 5.14; older kernels answer EINVAL
#endif

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
/// Blocks of doubles from this size on get their own huge-page mapping.
constexpr std::size_t HugeBlockMinBytes = HugePage;

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
};

// Reads until end of file into a buffer that grows (pipes, /proc files).
bool readAll(int fd, std::size_t sizeHint, char *&data, std::size_t &size) {
    std::size_t capacity = sizeHint > 0 ? sizeHint + 1 : std::size_t(1) << 16;
    char *buffer = static_cast<char *>(std::malloc(capacity));
    if (!buffer)
        throw std::bad_alloc();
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
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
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
    if (name.find('\0') != std::string::npos)
        throw openError(name);
    const Fd file{open(name.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw openError(name);
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || S_ISDIR(status.st_mode))
        throw openError(name);

    std::shared_ptr<TableBytes> bytes(new TableBytes);
    const auto fileSize = static_cast<std::size_t>(status.st_size);
    if (S_ISREG(status.st_mode) && fileSize >= TableMapMinSize) {
        void *map = mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, file.fd, 0);
        if (map != MAP_FAILED) {
            bytes->data_ = static_cast<char *>(map);
            bytes->size_ = fileSize;
            bytes->mappedSize_ = fileSize;
            bytes->mapped_ = true;
            return bytes;
        }
    }
    if (!readAll(file.fd, S_ISREG(status.st_mode) ? fileSize : 0, bytes->data_, bytes->size_))
        throw openError(name);
    return bytes;
}

std::shared_ptr<const TableBytes> TableBytes::copyOf(const char *data, std::size_t size) {
    std::shared_ptr<TableBytes> bytes(new TableBytes);
    bytes->data_ = static_cast<char *>(std::malloc(size > 0 ? size : 1));
    if (!bytes->data_)
        throw std::bad_alloc();
    if (size > 0)
        std::memcpy(bytes->data_, data, size);
    bytes->size_ = size;
    return bytes;
}

TableBytes::~TableBytes() {
    if (mapped_)
        munmap(data_, mappedSize_);
    else
        std::free(data_);
}

void TableBytes::bringIn(std::size_t from, std::size_t to) const {
    if (!mapped_ || from >= to)
        return;
    const std::size_t first = from / pageSize() * pageSize();
    const std::size_t last = to < size_ ? to : size_;
    // Only a hint: on failure the pages fault in one by one.
    madvise(data_ + first, last - first, MADV_POPULATE_READ);
}

void TableBytes::letGo(std::size_t from, std::size_t to) const {
    if (!mapped_)
        return;
    const std::size_t first = roundUp(from, pageSize());
    const std::size_t last =
        to >= size_ ? roundUp(size_, pageSize()) : to / pageSize() * pageSize();
    // The pages were never written: a later read maps the file's page again.
    if (first < last)
        madvise(data_ + first, last - first, MADV_DONTNEED);
}

TablePageWindow::TablePageWindow(const TableBytes &bytes, std::size_t from)
    : bytes_(bytes), behind_(from / pageSize() * pageSize()), ahead_(from), next_(from),
      active_(bytes.mapped()) {
    passed(from);
}

TablePageWindow::~TablePageWindow() {
    if (active_)
        bytes_.letGo(behind_, ahead_);
}

void TablePageWindow::step(std::size_t at) {
    const std::size_t piece = TableReadPieceSize;
    if (at >= behind_ + piece) {
        const std::size_t upTo = at / pageSize() * pageSize();
        bytes_.letGo(behind_, upTo);
        behind_ = upTo;
    }
    if (at + piece / 2 >= ahead_) {
        const std::size_t from = at > ahead_ ? at : ahead_;
        bytes_.bringIn(from, from + piece);
        ahead_ = from + piece;
    }
    next_ = at + piece / 4;
}

double *allocateDoubles(std::size_t count) {
    if (count > SIZE_MAX / sizeof(double) - HugePage)
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(double);
    if (bytes < HugeBlockMinBytes) {
        void *block = std::malloc(bytes > 0 ? bytes : 1);
        if (!block)
            throw std::bad_alloc();
        return static_cast<double *>(block);
    }
    // Huge pages need 2 MB alignment: map one more and cut the ends off.
    const std::size_t length = roundUp(bytes, HugePage);
    void *map = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    // Pointer arithmetic, not integers turned back into pointers.
    char *raw = static_cast<char *>(map);
    const std::size_t misalign = reinterpret_cast<std::uintptr_t>(raw) % HugePage;
    const std::size_t head = misalign == 0 ? 0 : HugePage - misalign;
    char *aligned = raw + head;
    if (head > 0)
        munmap(raw, head);
    if (HugePage - head > 0)
        munmap(aligned + length, HugePage - head);
    auto *block = reinterpret_cast<double *>(aligned);
    // A fault then brings 2 MB at once instead of 4 kB.
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void freeDoubles(double *block, std::size_t count) noexcept {
    if (!block)
        return;
    const std::size_t bytes = count * sizeof(double);
    if (bytes < HugeBlockMinBytes)
        std::free(block);
    else
        munmap(block, roundUp(bytes, HugePage));
}

void letGoDoubles(double *block, std::size_t count, std::size_t upTo) noexcept {
    if (!block || count * sizeof(double) < HugeBlockMinBytes)
        return;
    // Whole huge pages (the block starts on one): none is split.
    const std::size_t bytes = (upTo < count ? upTo : count) * sizeof(double) / HugePage * HugePage;
    if (bytes > 0)
        madvise(block, bytes, MADV_DONTNEED);
}
