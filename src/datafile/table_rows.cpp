/*
 * Owns the block of doubles behind a table's rows and keeps capacity_ equal to the doubles
 * allocated, because freeing, growing and letting go all depend on it. A load starts with reset,
 * which fixes the width and drops the old counts, and may then call reserveRows for more room.
 * Copies duplicate the filled rows, while moves hand over the block and leave the source empty.
 */
#include "datafile/table_rows.h"

#include "datafile/table_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// Room is taken for filled rows only: 3 filled rows of width 4 in a block of 100 doubles give a
// copy with capacity 12. With none filled, the block stays null.
TDataRows::TDataRows(const TDataRows &other)
    : entries_(other.entries_), width_(other.width_), filled_(other.filled_) {
    const std::size_t count = other.filled_ * other.width_;
    if (count > 0) {
        block_ = allocateDoubles(count);
        capacity_ = count;
        std::memcpy(block_, other.block_, count * sizeof(double));
    }
}

TDataRows::TDataRows(TDataRows &&other) noexcept
    : block_(std::exchange(other.block_, nullptr)), capacity_(std::exchange(other.capacity_, 0)),
      entries_(std::exchange(other.entries_, 0)), width_(std::exchange(other.width_, 0)),
      filled_(std::exchange(other.filled_, 0)) {}

TDataRows &TDataRows::operator=(const TDataRows &other) {
    if (this != &other) {
        // Copying first means that a failed allocation throws while this table still has its old
        // rows.
        TDataRows copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TDataRows &TDataRows::operator=(TDataRows &&other) noexcept {
    if (this != &other) {
        release();
        block_ = std::exchange(other.block_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        entries_ = std::exchange(other.entries_, 0);
        width_ = std::exchange(other.width_, 0);
        filled_ = std::exchange(other.filled_, 0);
    }
    return *this;
}

TDataRows::~TDataRows() {
    release();
}

void TDataRows::release() noexcept {
    freeDoubles(block_, capacity_);
    block_ = nullptr;
    capacity_ = 0;
}

void TDataRows::letGoRowsBefore(std::size_t row) noexcept {
    if (width_ > 0) {
        // Clamping before multiplying keeps the range inside the block and the product from
        // overflowing: with capacity 10 and width 4, row 9 becomes 2, so doubles 0 to 8 go.
        letGoDoubles(block_, capacity_, 0, std::min(row, capacity_ / width_) * width_);
    }
}

void TDataRows::letGoRowsFrom(std::size_t row) noexcept {
    if (width_ > 0) {
        letGoDoubles(block_, capacity_, std::min(row, capacity_ / width_) * width_, capacity_);
    }
}

void TDataRows::reset(std::size_t rows, std::size_t width) {
    // Dividing tests the byte count without the overflow that multiplying could cause.
    if (width > 0 && rows > SIZE_MAX / sizeof(double) / width) {
        throw std::bad_alloc();
    }
    const std::size_t count = rows * width;
    // The last table's block serves when it fits without wasting much: a
    // reload then writes into pages that are already there.
    if (count > capacity_ || capacity_ > 2 * count + 4096) {
        // A count of 1000 keeps blocks of 1000 to 6096 doubles. Otherwise the old block goes
        // first, so both never exist together.
        release();
        // Cleared before allocating, so a throw leaves an empty table, not counts over a null
        // block.
        entries_ = width_ = filled_ = 0;
        if (count > 0) {
            block_ = allocateDoubles(count);
            capacity_ = count;
        }
    }
    entries_ = 0;
    width_ = width;
    filled_ = 0;
}

void TDataRows::reserveRows(std::size_t rows, std::size_t keep) {
    if (width_ == 0 || rows <= capacityRows()) {
        return;
    }
    if (rows > SIZE_MAX / sizeof(double) / width_) {
        throw std::bad_alloc();
    }
    block_ = growDoubles(block_, capacity_, rows * width_, keep * width_);
    capacity_ = rows * width_;
}

bool operator==(const TDataRows &a, const TDataRows &b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Unfilled entries compare as empty rows, so they differ from filled rows of zeros.
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r] != b[r]) {
            return false;
        }
    }
    return true;
}
