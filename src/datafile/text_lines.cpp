#include "datafile/text_lines.h"

#include "datafile/table_bytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The line is head + tail (head: the part from earlier pieces, if any).
void TextLineSplitter::addLine(const std::string &head, const char *tail, std::size_t tailSize) {
    const std::size_t size = head.size() + tailSize;
    std::string line;
    if (spare_ && spareNext_ < spare_->size()) {
        // The index moves on even if the string is then dropped, so each spare is tried once. For
        // a line of 100 bytes, a capacity up to 264 is kept.
        line = std::move((*spare_)[spareNext_++]);
        // Reuse unless it would waste much more than the line needs.
        if (line.capacity() > 2 * size + 64) {
            line = std::string();
        }
    }
    line.reserve(size);
    line.assign(head);
    if (tailSize) {
        line.append(tail, tailSize);
    }
    lines_.push_back(std::move(line));
}

void TextLineSplitter::feed(const char *data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const char *p = data;
    const char *const end = data + size;
    // For "a\r" followed by "\nb", line "a" was added at the CR, so this LF must be skipped or an
    // empty line would appear. An empty piece returns earlier and leaves the flag set.
    if (pendingCR_ && p < end) {
        pendingCR_ = false;
        if (*p == '\n') {
            ++p;
        }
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
        // A position behind p has been used up. A kind that is absent stays at end, which is never
        // behind p here, so it is not searched for again.
        if (nextCR < p) {
            nextCR = find(p, '\r');
        }
        if (nextLF < p) {
            nextLF = find(p, '\n');
        }
        const char *lineEnd = nextCR < nextLF ? nextCR : nextLF;
        if (lineEnd == end) {
            partial_.append(p, static_cast<std::size_t>(end - p));
            return;
        }
        // partial_ holds text only for the first line completed in a piece; it is cleared so that
        // later lines start without a head.
        addLine(partial_, p, static_cast<std::size_t>(lineEnd - p));
        partial_.clear();
        p = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (p == end) {
                pendingCR_ = true;
            } else if (*p == '\n') {
                ++p;
            }
        }
    }
}

// Without this call, text after the last line end stays in partial_ and never reaches the list.
// "a\n" and "a" both give one line.
void TextLineSplitter::finish() {
    if (!partial_.empty()) {
        addLine(partial_, nullptr, 0);
        partial_ = std::string();
    }
    pendingCR_ = false;
}

const char *findLineEnd(const char *p, const char *end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: lines run to hundreds of bytes.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (mask != 0) {
            // Bit i of the mask stands for byte i, so the lowest set bit is the first line end:
            // "ab\r\n" at the front sets bits 2 and 3 and gives p + 2. The mask must not be 0, for
            // which the builtin is undefined.
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    // Takes the last bytes, fewer than 16, which a full load would overrun, or the whole range
    // without SSE2.
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n') {
            return p;
        }
    }
    return end;
}

std::string_view TTextLines::operator[](std::size_t i) const {
    // A large file's bytes come in with the first line looked at.
    const char *const data = bytes_->data();
    const std::size_t begin = starts_[i];
    std::size_t end = size_;
    if (i + 1 < starts_.size() || endsWithLineEnd_) {
        end = (i + 1 < starts_.size() ? starts_[i + 1] : size_) - 1;
        // The text of a line holds no CR: one just before the LF is its CR LF.
        if (data[end] == '\n' && end > begin && data[end - 1] == '\r') {
            --end;
        }
    }
    return {data + begin, end - begin};
}

void TTextLines::clear() {
    starts_.clear();
    bytes_.reset();
    size_ = 0;
    endsWithLineEnd_ = false;
}

void TTextLines::adopt(std::shared_ptr<const TableBytes> bytes, std::vector<std::uint64_t> starts) {
    clear();
    size_ = bytes->size();
    endsWithLineEnd_ = size_ > 0 && (bytes->last() == '\r' || bytes->last() == '\n');
    starts_ = std::move(starts);
    bytes_ = std::move(bytes);
}

// Compares text without line ends, so "a\r\n" equals "a\n".
bool operator==(const TTextLines &a, const TTextLines &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool operator==(const TTextLines &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
