#include "datafile/text_lines.h"

#include "datafile/table_bytes.h"

#include <cstring>

// The line is head + tail (head: the part from earlier pieces, if any).
void TextLineSplitter::addLine(const std::string &head, const char *tail, std::size_t tailSize) {
    const std::size_t size = head.size() + tailSize;
    std::string line;
    if (spare_ && spareNext_ < spare_->size()) {
        line = std::move((*spare_)[spareNext_++]);
        // Reuse unless it would waste much more than the line needs.
        if (line.capacity() > 2 * size + 64)
            line = std::string();
    }
    line.reserve(size);
    line.assign(head);
    if (tailSize)
        line.append(tail, tailSize);
    lines_.push_back(std::move(line));
}

void TextLineSplitter::feed(const char *data, std::size_t size) {
    if (size == 0)
        return;
    const char *p = data;
    const char *const end = data + size;
    if (pendingCR_ && p < end) {
        pendingCR_ = false;
        if (*p == '\n')
            ++p;
    }
    // Next CR and next LF are looked up once each and kept until passed, so
    // a file with only one kind of line end is still scanned once.
    auto find = [end](const char *from, char c) {
        const void *hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return hit ? static_cast<const char *>(hit) : end;
    };
    const char *nextCR = find(p, '\r');
    const char *nextLF = find(p, '\n');
    while (p < end) {
        if (nextCR < p)
            nextCR = find(p, '\r');
        if (nextLF < p)
            nextLF = find(p, '\n');
        const char *lineEnd = nextCR < nextLF ? nextCR : nextLF;
        if (lineEnd == end) {
            partial_.append(p, static_cast<std::size_t>(end - p));
            return;
        }
        addLine(partial_, p, static_cast<std::size_t>(lineEnd - p));
        partial_.clear();
        p = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (p == end)
                pendingCR_ = true;
            else if (*p == '\n')
                ++p;
        }
    }
}

void TextLineSplitter::finish() {
    if (!partial_.empty()) {
        addLine(partial_, nullptr, 0);
        partial_ = std::string();
    }
    pendingCR_ = false;
}

namespace {

inline bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The first CR or LF in [p, end), else end.
inline const char *findLineEnd(const char *p, const char *end, const char *&nextCR,
                               const char *&nextLF) {
    if (nextCR < p)
        nextCR =
            p < end
                ? static_cast<const char *>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))
                : nullptr;
    if (!nextCR)
        nextCR = end;
    if (nextLF < p)
        nextLF =
            p < end
                ? static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))
                : nullptr;
    if (!nextLF)
        nextLF = end;
    return nextCR < nextLF ? nextCR : nextLF;
}

// Appends the starts of the lines that begin in [from, to); from is a line
// start. Searches stay within one piece, so that a mapped file comes in and
// goes piece by piece.
void scanLines(const TableBytes &bytes, std::size_t from, std::size_t to,
               std::vector<std::uint64_t> &starts) {
    if (from >= to)
        return;
    const char *const d = bytes.data();
    const char *const fileEnd = d + bytes.size();
    TablePageWindow window(bytes, from);
    starts.push_back(from);
    const char *p = d + from;
    for (std::size_t a = from; a < to;) {
        const std::size_t b = to - a > TableReadPieceSize ? a + TableReadPieceSize : to;
        window.passed(a);
        const char *const pieceEnd = d + b;
        if (p < d + a)
            p = d + a; // a long line: its earlier pieces were searched already
        const char *nextCR = nullptr, *nextLF = nullptr;
        while (p < pieceEnd) {
            const char *e = findLineEnd(p, pieceEnd, nextCR, nextLF);
            if (e == pieceEnd)
                break;
            const char *next = e + 1;
            if (*e == '\r' && next < fileEnd && *next == '\n')
                ++next;
            const auto at = static_cast<std::size_t>(next - d);
            if (at < to)
                starts.push_back(at);
            p = next;
        }
        a = b;
    }
}

} // namespace

std::string_view TTextLines::operator[](std::size_t i) const {
    const std::size_t begin = starts_[i];
    std::size_t end = size_;
    if (i + 1 < starts_.size() || endsWithLineEnd_) {
        end = (i + 1 < starts_.size() ? starts_[i + 1] : size_) - 1;
        // The text of a line holds no CR: one just before the LF is its CR LF.
        if (data_[end] == '\n' && end > begin && data_[end - 1] == '\r')
            --end;
    }
    return {data_ + begin, end - begin};
}

void TTextLines::clear() {
    starts_.clear();
    bytes_.reset();
    data_ = nullptr;
    size_ = 0;
    endsWithLineEnd_ = false;
}

void TTextLines::assign(std::shared_ptr<const TableBytes> bytes, unsigned threads) {
    clear();
    const TableBytes &b = *bytes;
    const std::size_t size = b.size();
    const char *const d = b.data();
    std::size_t split = size;
    if (threads >= 2 && size > 1) {
        // The second half starts after the first line end at or after the middle.
        const char *nextCR = nullptr, *nextLF = nullptr;
        const char *e = findLineEnd(d + size / 2, d + size, nextCR, nextLF);
        if (e < d + size) {
            split = static_cast<std::size_t>(e - d) + 1;
            if (*e == '\r' && split < size && d[split] == '\n')
                ++split;
        }
    }
    if (split < size) {
        spare_.clear();
        runInTwo([&] { scanLines(b, 0, split, starts_); },
                 [&] { scanLines(b, split, size, spare_); });
        starts_.insert(starts_.end(), spare_.begin(), spare_.end());
    } else {
        scanLines(b, 0, size, starts_);
    }
    data_ = d;
    size_ = size;
    endsWithLineEnd_ = size > 0 && isLineEnd(d[size - 1]);
    bytes_ = std::move(bytes);
}

bool operator==(const TTextLines &a, const TTextLines &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool operator==(const TTextLines &a, const std::vector<std::string> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
