#pragma once
// UTF-16 text as hex code units: how the process-start test's child reports
// what it was given, and how the test spells what it expects, so that no
// code page stands between them.
#include <cstdio>
#include <string>

inline std::string wideHex(const std::wstring &text) {
    std::string out;
    char unit[8];
    for (wchar_t c : text) {
        std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}
