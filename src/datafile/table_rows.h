#pragma once
// The numeric rows of a table: one contiguous block of doubles, row r at
// r * width, and a row view per entry. Rows are writable in place (the
// charts square values there); entries from the filled count on are empty.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <vector>

/// One row: a view of doubles in the table's block. Valid until the next
/// load or the end of its table.
template <class T> class TRowView {
public:
    using value_type = std::remove_const_t<T>;
    using iterator = T *;
    using const_iterator = T *;
    using size_type = std::size_t;

    TRowView() = default;
    TRowView(T *data, std::size_t size) : data_(data), size_(size) {}
    operator TRowView<const T>() const { return {data_, size_}; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T *data() const { return data_; }
    T &operator[](std::size_t i) const { return data_[i]; }
    T *begin() const { return data_; }
    T *end() const { return data_ + size_; }
    /// A copy that outlives the table (implicit, so that a range of rows can
    /// fill a vector of vectors; bind rows by value, not as TNumArray &).
    operator std::vector<value_type>() const { return {begin(), end()}; }

private:
    T *data_ = nullptr;
    std::size_t size_ = 0;
};

using TNumRow = TRowView<double>;
using TConstNumRow = TRowView<const double>;

// Element by element with ==, as std::vector compares (so NaN != NaN).
template <class A, class B> bool sameRowValues(const A &a, const B &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}
template <class T, class U> bool operator==(TRowView<T> a, TRowView<U> b) {
    return sameRowValues(a, b);
}
template <class T> bool operator==(TRowView<T> a, const std::vector<double> &b) {
    return sameRowValues(a, b);
}
template <class T> bool operator==(const std::vector<double> &a, TRowView<T> b) {
    return sameRowValues(a, b);
}
template <class T, class U> bool operator!=(TRowView<T> a, TRowView<U> b) {
    return !(a == b);
}
template <class T> bool operator!=(TRowView<T> a, const std::vector<double> &b) {
    return !(a == b);
}
template <class T> bool operator!=(const std::vector<double> &a, TRowView<T> b) {
    return !(a == b);
}

class TChDataFile;

class TDataRows {
    template <class Row> class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Row;

        Iterator() = default;
        Iterator(const TDataRows *rows, std::size_t i) : rows_(rows), i_(i) {}
        Row operator*() const { return rows_->row<Row>(i_); }
        Row operator[](difference_type n) const {
            return rows_->row<Row>(i_ + static_cast<std::size_t>(n));
        }
        Iterator &operator++() { return ++i_, *this; }
        Iterator operator++(int) { return {rows_, i_++}; }
        Iterator &operator--() { return --i_, *this; }
        Iterator operator--(int) { return {rows_, i_--}; }
        Iterator &operator+=(difference_type n) {
            i_ += static_cast<std::size_t>(n);
            return *this;
        }
        Iterator &operator-=(difference_type n) {
            i_ -= static_cast<std::size_t>(n);
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(Iterator a, Iterator b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(Iterator a, Iterator b) { return a.i_ == b.i_; }
        friend bool operator!=(Iterator a, Iterator b) { return a.i_ != b.i_; }
        friend bool operator<(Iterator a, Iterator b) { return a.i_ < b.i_; }
        friend bool operator>(Iterator a, Iterator b) { return a.i_ > b.i_; }
        friend bool operator<=(Iterator a, Iterator b) { return a.i_ <= b.i_; }
        friend bool operator>=(Iterator a, Iterator b) { return a.i_ >= b.i_; }

    private:
        const TDataRows *rows_ = nullptr;
        std::size_t i_ = 0;
    };

public:
    using value_type = TNumRow;
    using size_type = std::size_t;
    using iterator = Iterator<TNumRow>;
    using const_iterator = Iterator<TConstNumRow>;

    TDataRows() = default;
    TDataRows(const TDataRows &other);
    TDataRows(TDataRows &&other) noexcept;
    TDataRows &operator=(const TDataRows &other);
    TDataRows &operator=(TDataRows &&other) noexcept;
    ~TDataRows();

    /// Entries: one per line from the first numeric line on.
    std::size_t size() const { return entries_; }
    bool empty() const { return entries_ == 0; }
    TNumRow operator[](std::size_t r) { return row<TNumRow>(r); }
    TConstNumRow operator[](std::size_t r) const { return row<TConstNumRow>(r); }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, entries_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, entries_}; }

    /// Values per row (YChannels + 1), rows that carry values (XValues), and
    /// the block itself: filledRows() * width() doubles, row after row.
    std::size_t width() const { return width_; }
    std::size_t filledRows() const { return filled_; }
    double *values() { return block_; }
    const double *values() const { return block_; }

    /// For one who reads the rows once, front to back, and keeps nothing of
    /// them: the memory of the rows before row may go. Their values are
    /// lost (zeros, where a large block gives pages back; as they were in a
    /// small one).
    void letGoRowsBefore(std::size_t row) noexcept;
    /// The memory of the rows from row on may go (beyond the filled ones).
    void letGoRowsFrom(std::size_t row) noexcept;

    friend bool operator==(const TDataRows &a, const TDataRows &b);
    friend bool operator!=(const TDataRows &a, const TDataRows &b) { return !(a == b); }

private:
    friend class TChDataFile;

    template <class Row> Row row(std::size_t r) const {
        if (r >= filled_) {
            return Row();
        }
        return Row(block_ + r * width_, width_);
    }
    /// Room for rows rows of width values, none filled, no entries yet; the
    /// block of the last table is reused when it fits.
    void reset(std::size_t rows, std::size_t width);
    /// Room for at least rows rows, the first keep rows kept.
    void reserveRows(std::size_t rows, std::size_t keep);
    /// Rows the block holds room for (any number when the width is 0).
    std::size_t capacityRows() const { return width_ > 0 ? capacity_ / width_ : SIZE_MAX; }
    void setFilled(std::size_t rows) { filled_ = rows; }
    void setEntries(std::size_t entries) { entries_ = entries; }
    void release() noexcept;

    double *block_ = nullptr;
    std::size_t capacity_ = 0; // doubles in block_
    std::size_t entries_ = 0;
    std::size_t width_ = 0;
    std::size_t filled_ = 0;
};
