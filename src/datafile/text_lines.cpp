#include "datafile/text_lines.h"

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
