#pragma once
// Memory of one table load: the file's bytes (read into one buffer, or left
// on disk when the file is large) and the block of doubles the rows live in.
// Internal to the reader.
//
// A large file is not read whole: the load reads its header and its rows
// through readAt() (a read at an offset into a small buffer that stays in
// the CPU's cache) and keeps the file open, and only a line looked at later
// brings the whole file in (data()). So a load does not hold the file in its own memory. It
// is read, never mapped: a file that shrinks while it is read (a solver that
// rewrites a table in place) gives a read error instead of SIGBUS.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

/// Files of at least this size stay on disk and are read where needed.
constexpr std::size_t TableOnDiskMinSize = std::size_t(1) << 20;

class TableBytes {
public:
    /// The bytes of file name; throws OrvalisError "Unable to open file" when
    /// it cannot be opened or read (a folder, say).
    static std::shared_ptr<const TableBytes> fromFile(const std::string &name);
    /// A copy of [data, data + size).
    static std::shared_ptr<const TableBytes> copyOf(const char *data, std::size_t size);

    ~TableBytes();
    TableBytes(const TableBytes &) = delete;
    TableBytes &operator=(const TableBytes &) = delete;

    /// All size() bytes. A file on disk is read in full the first time; what
    /// it no longer has by then (it shrank) reads as zero bytes. Any thread.
    /// Throws std::bad_alloc.
    const char *data() const;
    std::size_t size() const { return size_; }
    /// Large file: its bytes are read from the file where needed.
    bool onDisk() const { return file_ != -1; }
    /// The last byte as the load found it; size() > 0.
    char last() const { return last_; }

    /// Copies size bytes from offset on into into: from the file when on disk.
    /// Throws OrvalisError "Unable to open file" when they cannot all be read
    /// (the file has shrunk, a read failed). Any thread.
    void readAt(char *into, std::size_t size, std::size_t offset) const;
    /// Where the line that goes on at offset is followed by the next (after
    /// its CR LF, CR or LF), size() when it has no line end. Throws as readAt.
    std::size_t afterLineFrom(std::size_t offset) const;

private:
    TableBytes() = default;
    mutable char *data_ = nullptr; // of a file on disk: read on the first data()
    mutable std::once_flag read_;
    std::size_t size_ = 0;
    char last_ = 0;
    std::intptr_t file_ = -1; // open while on disk (tablesystem::FileHandle)
    std::string name_;
};

/// A block of count doubles (uninitialised): large blocks are their own
/// mapping (table_system.h), asked for as huge pages where there are any. Throws std::bad_alloc.
double *allocateDoubles(std::size_t count);
void freeDoubles(double *block, std::size_t count) noexcept;
/// The block made room for newCount doubles (newCount > count), its first
/// keep doubles kept: a large block grows in place or moves without a copy.
/// Throws std::bad_alloc (the block is then as it was).
double *growDoubles(double *block, std::size_t count, std::size_t newCount, std::size_t keep);
/// Gives the whole pages of doubles [from, to) of a large block back (they
/// read as zeros after); nothing for a small block.
void letGoDoubles(double *block, std::size_t count, std::size_t from, std::size_t to) noexcept;

/// Runs first() here and second() on a second thread (here after first()
/// when no thread can be started); rethrows what either threw once both ended.
template <class First, class Second> void runInTwo(First &&first, Second &&second);

#include <exception>
#include <system_error>
#include <thread>

template <class First, class Second> void runInTwo(First &&first, Second &&second) {
    std::exception_ptr secondFailed;
    auto guarded = [&] {
        try {
            second();
        } catch (...) {
            secondFailed = std::current_exception();
        }
    };
    std::thread worker;
    try {
        worker = std::thread(guarded);
    } catch (const std::system_error &) {
        // no thread to be had: one after the other
    }
    std::exception_ptr firstFailed;
    try {
        first();
    } catch (...) {
        firstFailed = std::current_exception();
    }
    if (worker.joinable()) {
        worker.join();
    } else {
        guarded();
    }
    if (firstFailed) {
        std::rethrow_exception(firstFailed);
    }
    if (secondFailed) {
        std::rethrow_exception(secondFailed);
    }
}
