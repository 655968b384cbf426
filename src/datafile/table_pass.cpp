// The row pass of a table load: from the first line holding a number on,
// the lines are found and their numbers read in one walk over the bytes.

#include "datafile/ch_datafile.h"
#include "datafile/number_text.h"
#include "datafile/row_text.h"
#include "datafile/table_bytes.h"
#include "datafile/text_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

std::size_t rowNumbers(const char *first, const char *last, const std::string &delimiter,
                       double *out, std::size_t cap) {
    std::size_t n = 0;
    if (delimiter.size() != 1) {
        const bool mayHaveComma =
            std::memchr(first, ',', static_cast<std::size_t>(last - first)) != nullptr;
        forEachField(first, last, delimiter, [&](const char *f, const char *l) {
            double value;
            if (n <= cap && fieldNumber(f, l, mayHaveComma, value)) {
                if (n < cap) {
                    out[n] = value;
                }
                ++n;
            }
        });
        return n;
    }
    trim(first, last);
    const char d = delimiter[0];
    for (const char *p = first; p < last;) {
        double value;
        // Plain numerals (never with a comma) are read and cut in one go;
        // anything else is cut at the delimiter and read by the full rules.
        const char *q = ReadPlainNumber(p, last, d, value);
        bool isNumber = q != nullptr;
        if (!q) {
            const void *hit = std::memchr(p, d, static_cast<std::size_t>(last - p));
            q = hit ? static_cast<const char *>(hit) : last;
            isNumber = fieldNumber(p, q, d != ',', value);
        }
        if (isNumber) {
            if (n == cap) {
                return cap + 1;
            }
            out[n++] = value;
        }
        if (q == last) {
            break;
        }
        p = q + 1; // a text ending in the delimiter has no field after it
    }
    return n;
}

namespace {

constexpr std::size_t NotFast = SIZE_MAX;

inline bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// rowNumbers for the line that starts at p, read straight from the file's
// bytes up to its line end (or last), without cutting the line first; sets
// lineEnd when it returns a count of at most cap. NotFast when the rules'
// trimming could matter: the line starts with a blank (or is empty), or a
// field that is no plain numeral ends in one.
std::size_t fastRowNumbers(const char *p, const char *last, char d, double *out, std::size_t cap,
                           const char *&lineEnd) {
    if (p == last || isTrimmed(*p)) {
        return NotFast;
    }
    std::size_t n = 0;
    for (;;) {
        double value;
        const char *q = last - p >= PlainNumberLookAhead ? ReadPlainNumberAhead(p, d, value)
                                                         : ReadPlainNumber(p, last, d, value);
        bool isNumber = q != nullptr;
        if (!q) {
            q = p;
            while (q < last && *q != d && !isLineEnd(*q)) {
                ++q;
            }
            if (q > p && isTrimmed(q[-1])) {
                return NotFast;
            }
            isNumber = fieldNumber(p, q, d != ',', value);
        }
        if (isNumber) {
            if (n == cap) {
                return cap + 1;
            }
            out[n++] = value;
        }
        if (q == last || isLineEnd(*q)) {
            lineEnd = q;
            return n;
        }
        p = q + 1; // a text ending in the delimiter has no field after it
        if (p == last || isLineEnd(*p)) {
            lineEnd = p;
            return n;
        }
    }
}

} // namespace

TChDataFile::RowPass::Sink::Sink(double *at, std::size_t rows, std::size_t w)
    : first(at), room(rows), width(w) {
    overflow.reset(0, width);
}

double *TChDataFile::RowPass::Sink::slot() {
    if (stored < room) {
        return first + stored * width;
    }
    const std::size_t k = stored - room;
    if (k == overflow.capacityRows()) {
        overflow.reserveRows(k + k / 2 + 1024, k);
    }
    return overflow.values() + k * width;
}

// The second sink's rows in place move to follow all of the first's, then
// the rows that did not fit in place come in.
std::size_t TChDataFile::RowPass::gather(TDataRows &rows, Sink &one, Sink *two, std::size_t base) {
    const std::size_t width = rows.width();
    const std::size_t a1 = one.inPlace(), s1 = one.stored;
    const std::size_t a2 = two ? two->inPlace() : 0, s2 = two ? two->stored : 0;
    rows.reserveRows(std::max(s1 + s2, base + a2), two ? base + a2 : a1);
    if (width == 0) {
        return s1 + s2;
    }
    double *const block = rows.values();
    const std::size_t row = width * sizeof(double);
    if (a2 > 0) {
        std::memmove(block + s1 * width, block + base * width, a2 * row);
    }
    if (s1 > a1) {
        std::memcpy(block + a1 * width, one.overflow.values(), (s1 - a1) * row);
    }
    if (s2 > a2) {
        std::memcpy(block + (s1 + a2) * width, two->overflow.values(), (s2 - a2) * row);
    }
    // What the second sink left behind past the rows goes back.
    rows.letGoRowsFrom(s1 + s2);
    return s1 + s2;
}

void TChDataFile::RowPass::run(std::size_t from, std::size_t to, Sink &rows,
                               std::vector<std::uint64_t> &starts) const {
    Span span(rows, starts, *this);
    if (pieceSize == 0) {
        const char *const data = bytes.data();
        span.read(data + from, data + to, true, data, 0);
        return;
    }
    // Piece by piece into a buffer that stays in the cache; a line cut by a
    // piece's end moves to the front of the buffer.
    std::vector<char> buffer(pieceSize);
    std::size_t offset = from; // of the buffer's first byte in the file
    std::size_t held = 0;      // bytes in the buffer
    while (offset + held < to) {
        if (held == buffer.size()) {
            buffer.resize(2 * buffer.size()); // a line longer than the buffer
        }
        const std::size_t at = offset + held;
        const std::size_t boundary = (at / pieceSize + 1) * pieceSize;
        const std::size_t n = std::min({buffer.size() - held, to - at, boundary - at});
        bytes.readAt(buffer.data() + held, n, at);
        held += n;
        const bool final = offset + held == to;
        const char *const first = buffer.data();
        const char *const rest = span.read(first, first + held, final, first, offset);
        const auto used = static_cast<std::size_t>(rest - first);
        std::memmove(buffer.data(), rest, held - used);
        held -= used;
        offset += used;
    }
}

const char *TChDataFile::RowPass::Span::read(const char *p, const char *end, bool final,
                                             const char *base, std::size_t baseOffset) {
    const bool oneChar = pass.delimiter.size() == 1;
    const std::size_t columns = pass.width;
    while (p < end) {
        double *const out = rows.slot();
        const char *lineEnd = nullptr;
        std::size_t n =
            oneChar ? fastRowNumbers(p, end, pass.delimiter[0], out, columns, lineEnd) : NotFast;
        if (!lineEnd) {
            lineEnd = findLineEnd(p, end);
        }
        // A line that may go on past the bytes at hand (even by the LF of a
        // CR LF) waits for the next piece.
        if (!final && (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end))) {
            return p;
        }
        if (n == NotFast || (n < columns && pass.fillNoValue)) {
            n = pass.slowRow(p, lineEnd, out, completed);
        }
        starts.push_back(baseOffset + static_cast<std::size_t>(p - base));
        if (n == columns) {
            ++rows.stored;
        }
        p = afterLineEnd(lineEnd, end);
    }
    return p;
}

std::size_t TChDataFile::RowPass::slowRow(const char *first, const char *last, double *out,
                                          std::string &completed) const {
    std::size_t n = rowNumbers(first, last, delimiter, out, width);
    if (n < width && fillNoValue) {
        // Completion starts from the line as read, trailing blanks included.
        completed.assign(first, last);
        if (completed.empty() || delimiter.size() != 1 || completed.back() != delimiter[0]) {
            completed += delimiter;
        }
        for (std::size_t k = n; k < width; ++k) {
            completed += NoValueFiller;
            completed += delimiter;
        }
        n = rowNumbers(completed.data(), completed.data() + completed.size(), delimiter, out,
                       width);
    }
    return n;
}
