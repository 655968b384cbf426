#pragma once
// Memory of one table load: the file's bytes (read into one buffer, or a
// private read-only mapping of a large file) and the block of doubles the
// rows live in. Internal to the reader.
//
// A mapped file stays mapped while any line view of it lives. Its pages are
// the kernel's page cache: they are brought in ahead of the parse and let go
// behind it, so a load does not hold the whole file in its own memory. The
// mapping sees the file as it is on disk: a solver that rewrites a table in
// place (instead of writing a new file and renaming it, as ours does) while
// the lines are still read would change them under the reader.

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

    /// Mapped files only: bring the pages of [from, to) in at once (one call
    /// instead of a fault per page), or let those wholly inside go.
    void bringIn(std::size_t from, std::size_t to) const;
    void letGo(std::size_t from, std::size_t to) const;

private:
    TableBytes() = default;
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mappedSize_ = 0;
    bool mapped_ = false;
};

/// Walks a mapped file forward in pieces: the piece ahead is brought in, the
/// pieces behind are let go. Does nothing for bytes that were read.
class TablePageWindow {
public:
    TablePageWindow(const TableBytes &bytes, std::size_t from);
    ~TablePageWindow();
    TablePageWindow(const TablePageWindow &) = delete;
    TablePageWindow &operator=(const TablePageWindow &) = delete;

    /// The reader has passed offset at: everything before it may go.
    void passed(std::size_t at) {
        if (active_ && at >= next_)
            step(at);
    }

private:
    void step(std::size_t at);
    const TableBytes &bytes_;
    std::size_t behind_; // let go up to here (page aligned)
    std::size_t ahead_;  // brought in up to here
    std::size_t next_;   // the next offset at which to act
    bool active_;
};

/// A block of count doubles (uninitialised): large blocks are their own
/// mapping, asked for as huge pages. Throws std::bad_alloc.
double *allocateDoubles(std::size_t count);
void freeDoubles(double *block, std::size_t count) noexcept;
/// Gives the pages of a large block's first upTo doubles back (they read as
/// zeros after); nothing for a small block.
void letGoDoubles(double *block, std::size_t count, std::size_t upTo) noexcept;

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
    if (worker.joinable())
        worker.join();
    else
        guarded();
    if (firstFailed)
        std::rethrow_exception(firstFailed);
    if (secondFailed)
        std::rethrow_exception(secondFailed);
}
