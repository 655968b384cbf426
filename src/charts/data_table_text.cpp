/*
 * Builds the table in one string: a header line first, then the rows from one of two writers.
 * Columns whose x vectors match bit for bit go out row by row in their given order; others are
 * index-sorted per column and merged. The merge compares x values only through orderKey, so
 * sorting, picking the next row and matching columns agree on which values are equal. The borrowed
 * vectors are only read, and no state is kept between calls.
 */
#include "charts/data_table_text.h"

#include "datafile/ch_datafile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

// A total order of doubles by their bits: -0 before +0, every NaN last.
std::uint64_t orderKey(double v) {
    if (std::isnan(v)) {
        return UINT64_MAX;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint64_t sign = std::uint64_t{1} << 63;
    // Negatives are inverted so that a larger magnitude gives a smaller key; the rest get the top
    // bit and sort above them. -0 becomes 0x7FFF...FF and +0 becomes 0x8000...00, neighbours but
    // distinct.
    return (bits & sign) != 0 ? ~bits : bits | sign;
}

// Separators are replaced before the blank test, so a title of tabs alone also gets a column name.
// The x title is number 0, the series count from 1.
std::string headerField(std::string title, char delimiter, std::size_t column) {
    for (char &c : title) {
        if (c == delimiter || c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    // The reader trims fields; a blank title would vanish at the line's end.
    const bool blank = std::all_of(title.begin(), title.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 32; });
    if (blank) {
        return "column " + std::to_string(column);
    }
    // A title read as a number would make the header line the first row.
    double ignored;
    if (ReadNumber(title, ignored)) {
        return '"' + title + '"';
    }
    return title;
}

// Bits are compared, not values: -0 against +0 counts as different, while NaNs with equal bits
// match. A single column passes, so its points are never sorted.
bool sameKeys(const std::vector<DataTableColumn> &columns) {
    for (std::size_t c = 1; c < columns.size(); ++c) {
        const std::vector<double> &a = *columns[0].xs, &b = *columns[c].xs;
        if (a.size() != b.size() ||
            (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) != 0)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string roundTripNumber(double value) {
    if (std::isnan(value)) {
        return "nan"; // to_chars would write "-nan" for a negative one
    }
    char buffer[32];
    // The longest shortest form has 24 characters, such as -2.2250738585072014e-308, so the buffer
    // cannot run out.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

void appendNumber(std::string &out, double v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

// Points beyond the shorter vector have no partner and are ignored.
std::size_t pointCount(const DataTableColumn &c) {
    return std::min(c.xs->size(), c.ys->size());
}

// All columns on the same x values: one line per point, in table order.
void appendSharedGrid(std::string &out, const std::vector<DataTableColumn> &columns,
                      char delimiter) {
    std::size_t rows = 0;
    for (const DataTableColumn &c : columns) {
        rows = std::max(rows, pointCount(c));
    }
    for (std::size_t r = 0; r < rows; ++r) {
        out += "\r\n";
        // Column 0 can supply every x: sameKeys found all x vectors equally long, and rows never
        // exceeds that length.
        appendNumber(out, (*columns[0].xs)[r]);
        for (const DataTableColumn &c : columns) {
            out += delimiter;
            if (r < pointCount(c)) {
                appendNumber(out, (*c.ys)[r]);
            } else {
                out += NoValueFiller;
            }
        }
    }
}

// Each column's points in ascending x (stable, so equal x keep their order).
std::vector<std::vector<std::size_t>> ascendingOrder(const std::vector<DataTableColumn> &columns) {
    std::vector<std::vector<std::size_t>> order(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::vector<double> &xs = *columns[c].xs;
        order[c].resize(pointCount(columns[c]));
        std::iota(order[c].begin(), order[c].end(), std::size_t{0});
        // Plain < on doubles is no valid sort order once a NaN is present; the keys are.
        std::stable_sort(order[c].begin(), order[c].end(), [&xs](std::size_t a, std::size_t b) {
            return orderKey(xs[a]) < orderKey(xs[b]);
        });
    }
    return order;
}

// Different x values: merged on their union, taking the smallest x among
// the columns' heads row by row.
void appendMerged(std::string &out, const std::vector<DataTableColumn> &columns, char delimiter) {
    const std::vector<std::vector<std::size_t>> order = ascendingOrder(columns);
    std::vector<std::size_t> head(columns.size(), 0);
    auto headX = [&](std::size_t c) { return (*columns[c].xs)[order[c][head[c]]]; };
    // Each pass writes one row and advances at least one head, so the loop ends. With x values 1,
    // 3 and 2, 3 the rows are 1, 2 and 3, and only the last has both columns filled.
    for (;;) {
        bool any = false;
        std::uint64_t least = 0;
        double x = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // The any test lets the first remaining head in whatever its key, even a NaN's
            // maximum.
            if (head[c] < order[c].size() && (!any || orderKey(headX(c)) < least)) {
                least = orderKey(headX(c));
                x = headX(c);
                any = true;
            }
        }
        if (!any) {
            return;
        }
        out += "\r\n";
        appendNumber(out, x);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            out += delimiter;
            // A column moves one point per row, so a repeated x gets a row for each repeat: 1, 1
            // against 1 gives two rows, the second with the filler in the other column.
            if (head[c] < order[c].size() && orderKey(headX(c)) == least) {
                appendNumber(out, (*columns[c].ys)[order[c][head[c]]]);
                ++head[c];
            } else {
                out += NoValueFiller;
            }
        }
    }
}

} // namespace

std::string dataTableText(const std::string &xTitle, const std::vector<DataTableColumn> &columns,
                          char delimiter) {
    std::string out = headerField(xTitle, delimiter, 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        out += delimiter;
        out += headerField(columns[c].title, delimiter, c + 1);
    }
    if (columns.empty()) {
        return out;
    }
    if (sameKeys(columns)) {
        appendSharedGrid(out, columns, delimiter);
    } else {
        appendMerged(out, columns, delimiter);
    }
    return out;
}
