/*
 * Loads a table's bytes and manages the blocks of doubles its rows live in. fromFile either reads
 * the input whole into a malloc buffer or, for a large regular file, keeps the handle open, and
 * file_ decides from then on which way data(), readAt() and afterLineFrom() go. The blocks of
 * doubles have a similar split by size: malloc below BlockMinBytes, a page-rounded mapping from
 * there on. Nothing in a block records which it is, so each function works it out again from the
 * count its caller passes.
 */
#include "datafile/table_bytes.h"

#include "datafile/table_system.h"
#include "datafile/text_lines.h"
#include "platform/orvalis_error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

namespace sys = tablesystem;

/// Blocks of doubles from this size on get their own mapping.
const std::size_t BlockMinBytes = sys::BlockPage;

// The smallest multiple of to that is not below n: 4097 to 4096 gives 8192, 4096 stays 4096. n +
// to - 1 must not wrap, which the count checks below see to.
std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

// Closes the handle on every way out of fromFile, exceptions included, unless release() has handed
// it on; the destructor then gets NoFile.
struct File {
    sys::FileHandle handle;
    ~File() { sys::closeFile(handle); }
    sys::FileHandle release() {
        const sys::FileHandle kept = handle;
        handle = sys::NoFile;
        return kept;
    }
};

// Reads until end of file into a buffer that grows (pipes, /proc files).
bool readAll(sys::FileHandle file, std::size_t sizeHint, char *&data, std::size_t &size) {
    // The extra byte lets the end of file show without growing: with a hint of 100, the first read
    // can take 100 bytes and the second, asking for 1, returns 0.
    std::size_t capacity = sizeHint > 0 ? sizeHint + 1 : std::size_t(1) << 16;
    char *buffer = static_cast<char *>(std::malloc(capacity));
    if (!buffer) {
        throw std::bad_alloc();
    }
    std::size_t got = 0;
    for (;;) {
        // Growing before the read keeps the requested length above zero; a read of zero bytes
        // would look like the end of the file.
        if (got == capacity) {
            char *bigger = static_cast<char *>(std::realloc(buffer, capacity * 2));
            if (!bigger) {
                std::free(buffer);
                throw std::bad_alloc();
            }
            buffer = bigger;
            capacity *= 2;
        }
        const long long n = sys::readSome(file, buffer + got, capacity - got);
        if (n == 0) {
            break;
        }
        if (n < 0) {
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
    const sys::OpenedFile opened = sys::openForReading(name);
    File file{opened.handle};

    std::shared_ptr<TableBytes> bytes(new TableBytes);
    bytes->name_ = name;
    const std::size_t fileSize = opened.size;
    if (opened.regular && fileSize >= TableOnDiskMinSize) {
        bytes->size_ = fileSize;
        // From here bytes owns the handle, so when the read of the last byte throws, its
        // destructor closes the file.
        bytes->file_ = file.release();
        bytes->readAt(&bytes->last_, 1, fileSize - 1);
        return bytes;
    }
    // The size reported is only a hint here; size_ becomes the count of bytes really read.
    if (!readAll(file.handle, opened.regular ? fileSize : 0, bytes->data_, bytes->size_)) {
        throw openError(name);
    }
    if (bytes->size_ > 0) {
        bytes->last_ = bytes->data_[bytes->size_ - 1];
    }
    return bytes;
}

std::shared_ptr<const TableBytes> TableBytes::copyOf(const char *data, std::size_t size) {
    std::shared_ptr<TableBytes> bytes(new TableBytes);
    // malloc(0) may return null, so at least one byte is asked for and null can only mean out of
    // memory.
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
    sys::closeFile(file_);
}

const char *TableBytes::data() const {
    if (file_ != sys::NoFile) {
        // If the allocation throws, the flag stays unset and the next call tries again. Other
        // threads wait here until data_ is set.
        std::call_once(read_, [this] {
            char *whole = static_cast<char *>(std::malloc(size_));
            if (!whole) {
                throw std::bad_alloc();
            }
            std::size_t got = 0;
            while (got < size_) {
                const long long n = sys::readSomeAt(file_, whole + got, size_ - got, got);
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

// The caller keeps offset + size within size(); the copy from memory does not check it.
void TableBytes::readAt(char *into, std::size_t size, std::size_t offset) const {
    if (file_ == sys::NoFile) {
        if (size > 0) {
            std::memcpy(into, data_ + offset, size);
        }
        return;
    }
    // One read may return less than asked for, so the loop goes on until all is there; 0 (end of
    // file) counts as a failure too.
    while (size > 0) {
        const long long n = sys::readSomeAt(file_, into, size, offset);
        if (n <= 0) {
            throw openError(name_);
        }
        into += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::size_t>(n);
    }
}

std::size_t TableBytes::afterLineFrom(std::size_t offset) const {
    if (file_ == sys::NoFile) {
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
            // The LF of a CR LF may lie beyond the window: from offset 0, a CR at byte 4095 gives
            // next = 4096, and an LF read there makes the result 4097.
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
    // The margin leaves room for rounding up to whole pages, so neither the product nor roundUp
    // can wrap.
    if (count > SIZE_MAX / sizeof(double) - BlockMinBytes) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = count * sizeof(double);
    void *block = bytes < BlockMinBytes ? std::malloc(bytes > 0 ? bytes : 1)
                                        : sys::mapBlock(roundUp(bytes, sys::BlockPage));
    if (!block) {
        throw std::bad_alloc();
    }
    return static_cast<double *>(block);
}

// count must be the one the block was allocated or last grown with, since it picks between free
// and unmap and gives the mapped length.
void freeDoubles(double *block, std::size_t count) noexcept {
    if (!block) {
        return;
    }
    const std::size_t bytes = count * sizeof(double);
    if (bytes < BlockMinBytes) {
        std::free(block);
    } else {
        sys::unmapBlock(block, roundUp(bytes, sys::BlockPage));
    }
}

double *growDoubles(double *block, std::size_t count, std::size_t newCount, std::size_t keep) {
    if (block && count * sizeof(double) >= BlockMinBytes) {
        if (newCount > SIZE_MAX / sizeof(double) - BlockMinBytes) {
            throw std::bad_alloc();
        }
        // A large block stays large because newCount exceeds count, so freeDoubles will still
        // unmap it. keep plays no part: the remap carries over the old contents.
        void *moved = sys::remapBlock(block, roundUp(count * sizeof(double), sys::BlockPage),
                                      roundUp(newCount * sizeof(double), sys::BlockPage));
        if (!moved) {
            throw std::bad_alloc();
        }
        return static_cast<double *>(moved);
    }
    // Allocated before the old block is freed, so a throw leaves that one intact. A null block
    // with keep 0 comes this way too and is simply a first allocation.
    double *fresh = allocateDoubles(newCount);
    if (keep > 0) {
        std::memcpy(fresh, block, keep * sizeof(double));
    }
    freeDoubles(block, count);
    return fresh;
}

void letGoDoubles(double *block, std::size_t count, std::size_t from, std::size_t to) noexcept {
    if (!block || count * sizeof(double) < BlockMinBytes) {
        return;
    }
    // Whole pages, counted from the block's start: none is split.
    const std::size_t page = sys::BlockPage;
    // The start rounds up and the end down, so pages shared with kept doubles stay: from the
    // middle of page 1 to the middle of page 4, only pages 2 and 3 go. A range holding no whole
    // page gives first >= last and releases nothing.
    const std::size_t first = roundUp(from * sizeof(double), page);
    const std::size_t last = (to < count ? to : count) * sizeof(double) / page * page;
    if (first < last) {
        sys::releasePages(reinterpret_cast<char *>(block) + first, last - first);
    }
}
