#include "datafile/text_lines.h"

#include <cstring>

void TextLineSplitter::feed(const char *data, std::size_t size) {
    if (size == 0) return;
    const char *p = data;
    const char *const end = data + size;
    if (pendingCR_ && p < end) {
        pendingCR_ = false;
        if (*p == '\n') ++p;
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
        if (nextCR < p) nextCR = find(p, '\r');
        if (nextLF < p) nextLF = find(p, '\n');
        const char *lineEnd = nextCR < nextLF ? nextCR : nextLF;
        if (lineEnd == end) {
            partial_.append(p, static_cast<std::size_t>(end - p));
            return;
        }
        if (partial_.empty()) {
            lines_.emplace_back(p, static_cast<std::size_t>(lineEnd - p));
        } else {
            partial_.append(p, static_cast<std::size_t>(lineEnd - p));
            lines_.push_back(std::move(partial_));
            partial_ = std::string();
        }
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
        lines_.push_back(std::move(partial_));
        partial_ = std::string();
    }
    pendingCR_ = false;
}
