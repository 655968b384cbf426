#pragma once
// How the reader cuts a line into fields and reads them: shared by the label
// and number rules (ch_datafile.cpp) and the row pass (table_pass.cpp).
// Internal.

#include "datafile/ch_datafile.h"

#include <cstddef>
#include <cstring>
#include <string>

/// The characters a trim takes off: controls and the blank.
inline bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

inline void trim(const char *&first, const char *&last) {
    while (first < last && isTrimmed(*first)) {
        ++first;
    }
    while (last > first && isTrimmed(last[-1])) {
        --last;
    }
}

// Calls onField(first, last) for every field of [first, last) as cut by
// Delimiter: trim, append the delimiter unless the text already ends with it,
// then cut at each occurrence. False when the text trims to nothing.
template <class OnField>
bool forEachField(const char *first, const char *last, const std::string &delimiter,
                  OnField &&onField) {
    trim(first, last);
    if (first == last) {
        return false;
    }
    if (delimiter.size() == 1) {
        // The common case, without building the appended text.
        const char d = delimiter[0];
        const char *p = first;
        while (const void *hit = std::memchr(p, d, static_cast<std::size_t>(last - p))) {
            const char *q = static_cast<const char *>(hit);
            onField(p, q);
            p = q + 1;
        }
        if (last[-1] != d) {
            onField(p, last);
        }
        return true;
    }
    if (delimiter.empty()) {
        return true; // no occurrence, no field
    }
    // A longer delimiter is always appended and may overlap the text's end.
    std::string text(first, last);
    text += delimiter;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(delimiter, pos)) != std::string::npos;
         pos = hit + delimiter.size()) {
        onField(text.data() + pos, text.data() + hit);
    }
    return true;
}

// A field as Str2NumArr reads it: commas become points, no trimming.
// mayHaveComma is false when the whole line has none (the usual case).
inline bool fieldNumber(const char *first, const char *last, bool mayHaveComma, double &value) {
    const auto size = static_cast<std::size_t>(last - first);
    if (!mayHaveComma) {
        return ReadNumber(first, last, value);
    }
    if (size > 255) {
        return false; // never a number; saves the copy below
    }
    if (!std::memchr(first, ',', size)) {
        return ReadNumber(first, last, value);
    }
    char buffer[256];
    for (std::size_t i = 0; i < size; ++i) {
        buffer[i] = first[i] == ',' ? '.' : first[i];
    }
    return ReadNumber(buffer, buffer + size, value);
}

/// The numbers of the line [first, last) as Str2NumArr finds them, written to
/// out, at most cap of them. Returns their count, or cap + 1 when there are
/// more (the row is then dropped whatever they are).
std::size_t rowNumbers(const char *first, const char *last, const std::string &delimiter,
                       double *out, std::size_t cap);
