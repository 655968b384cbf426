#pragma once
// Memory of one table load: the file's bytes (read into one buffer, or a
// private read-only mapping of a large file) and the block of doubles the
// rows live in. Internal to the reader.
//
// A large file is mapped for the lines' views, but its rows are read
// through readAt() (the file stays open while mapped): a copy into a small
// buffer that stays in the CPU's cache, instead of a fault and a page-table
// entry per page of the mapping. So a load does not hold the file in its own
// memory; only a line looked at later brings its pages in. The mapping sees
// the file as it is on disk: a solver that rewrites a table in place
// (instead of writing a new file and renaming it, as ours does) while its
// lines are still read would change them under the reader.

#include <cstddef>
#include <memory>
#include <string>

/// Files of at least this size are mapped instead of read.
constexpr std::size_t TableMapMinSize = std::size_t(1) << 20;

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

    const char *data() const { return data_; }
    std::size_t size() const { return size_; }
    bool mapped() const { return mapped_; }

    /// Copies size bytes from offset on into into: from the file when mapped.
    /// Throws OrvalisError "Unable to open file" when they cannot all be read
    /// (the file has shrunk, a read failed). Any thread.
    void readAt(char *into, std::size_t size, std::size_t offset) const;

private:
    TableBytes() = default;
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mappedSize_ = 0;
    bool mapped_ = false;
    int fd_ = -1; // open while mapped
    std::string name_;
};

/// A block of count doubles (uninitialised): large blocks are their own
/// mapping, asked for as huge pages. Throws std::bad_alloc.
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
