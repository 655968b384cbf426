#pragma once
// Splits bytes into lines as the table reader sees them: a line ends at CR,
// at LF, or at CR LF (one line end); LF CR is two line ends. Text after the
// last line end is the last line; a final line end adds no empty line.
// Bytes are kept unchanged (no code page, no byte-order mark handling).
//
// The bytes may arrive in pieces of any size (a CR at the end of one piece
// and an LF at the start of the next are still one line end). Lines are
// appended to the list given to the constructor, which must outlive the
// splitter. Strings taken from an optional spare list are reused for lines
// (their memory is already there); the caller owns and frees the rest.
// Nothing here throws except std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TableBytes;

/// Size of the pieces in which the table reader reads the rows of a large
/// file; the pieces end at multiples of it in the file.
constexpr std::size_t TableReadPieceSize = std::size_t(256) << 10;

/// The first line end (CR or LF) in [p, end), else end.
const char *findLineEnd(const char *p, const char *end);
/// Where the line whose end is at lineEnd (a CR or LF, or end) is followed
/// by the next: after CR LF, CR or LF.
inline const char *afterLineEnd(const char *lineEnd, const char *end) {
    if (lineEnd == end) {
        return end;
    }
    const char *next = lineEnd + 1;
    if (*lineEnd == '\r' && next < end && *next == '\n') {
        ++next;
    }
    return next;
}

class TextLineSplitter {
public:
    explicit TextLineSplitter(std::vector<std::string> &lines,
                              std::vector<std::string> *spare = nullptr)
        : lines_(lines), spare_(spare) {}

    void feed(const char *data, std::size_t size);
    /// Ends the input: the text after the last line end becomes a line.
    void finish();

private:
    void addLine(const std::string &head, const char *tail, std::size_t tailSize);

    std::vector<std::string> &lines_;
    std::vector<std::string> *spare_;
    std::size_t spareNext_ =
        0;                   // spare strings are taken in order: a reload of one file fits exactly
    std::string partial_;    // text of a line that continues in the next piece
    bool pendingCR_ = false; // the last piece ended with CR; skip a leading LF
};

/// The lines of one table as views into its bytes, by the same rules as
/// TextLineSplitter. 8 bytes per line (where it starts); the bytes are shared
/// by copies of the list and live as long as any of them.
class TTextLines {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const TTextLines *lines, std::size_t i) : lines_(lines), i_(i) {}
        std::string_view operator*() const { return (*lines_)[i_]; }
        std::string_view operator[](difference_type n) const {
            return (*lines_)[i_ + static_cast<std::size_t>(n)];
        }
        const_iterator &operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return {lines_, i_++}; }
        const_iterator &operator--() { return --i_, *this; }
        const_iterator operator--(int) { return {lines_, i_--}; }
        const_iterator &operator+=(difference_type n) {
            i_ += static_cast<std::size_t>(n);
            return *this;
        }
        const_iterator &operator-=(difference_type n) {
            i_ -= static_cast<std::size_t>(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.i_ == b.i_; }
        friend bool operator!=(const_iterator a, const_iterator b) { return a.i_ != b.i_; }
        friend bool operator<(const_iterator a, const_iterator b) { return a.i_ < b.i_; }

    private:
        const TTextLines *lines_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    /// Line i without its line end; i < size().
    std::string_view operator[](std::size_t i) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    /// Where line i starts in the bytes, and the bytes (null when none).
    std::uint64_t start(std::size_t i) const { return starts_[i]; }
    const TableBytes *bytes() const { return bytes_.get(); }
    /// No lines; the bytes are let go when no copy holds them.
    void clear();

    /// The lines of bytes that start at starts: ascending, the first at 0,
    /// each other one just after a line end (none when bytes is empty), as
    /// TextLineSplitter finds them.
    void adopt(std::shared_ptr<const TableBytes> bytes, std::vector<std::uint64_t> starts);

    friend bool operator==(const TTextLines &a, const TTextLines &b);
    friend bool operator!=(const TTextLines &a, const TTextLines &b) { return !(a == b); }
    friend bool operator==(const TTextLines &a, const std::vector<std::string> &b);
    friend bool operator==(const std::vector<std::string> &a, const TTextLines &b) {
        return b == a;
    }
    friend bool operator!=(const TTextLines &a, const std::vector<std::string> &b) {
        return !(a == b);
    }
    friend bool operator!=(const std::vector<std::string> &a, const TTextLines &b) {
        return !(b == a);
    }

private:
    std::shared_ptr<const TableBytes> bytes_;
    std::size_t size_ = 0;
    std::vector<std::uint64_t> starts_;
    bool endsWithLineEnd_ = false;
};
