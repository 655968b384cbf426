// orvalis-tabledump [--summary] FILE
// Loads FILE as the charts do (tab delimiter, DetectByHeader) and prints what
// the reader made of it as one JSON object on one line. With --summary the
// rows are left out (for timing the load alone). A failed load prints
// {"error":"<message>"} and exits with 1.

#include "datafile/ch_datafile.h"
#include "platform/orvalis_error.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Labels are single-byte texts: bytes 0x80-0xFF are shown as U+0080-U+00FF.
void appendJsonString(std::string &out, const std::string &text) {
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendNumber(std::string &out, double value) {
    if (std::isnan(value)) {
        out += "\"nan\"";
    } else if (std::isinf(value)) {
        out += value > 0 ? "\"inf\"" : "\"-inf\"";
    } else {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr);
    }
}

void print(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The rows as a JSON array of arrays, written out in pieces as it grows.
void appendRows(std::string &out, const TChDataFile &table) {
    out += ",\"rows\":[";
    for (std::int32_t r = 0; r < table.XValues; ++r) {
        if (r) {
            out += ',';
        }
        out += '[';
        const TConstNumRow row = table.DataBuf[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) {
                out += ',';
            }
            appendNumber(out, row[c]);
        }
        out += ']';
        // Large tables: write as we go instead of holding all the text.
        if (out.size() > (1u << 20)) {
            print(out);
            out.clear();
        }
    }
    out += ']';
}

} // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
    // The same bytes on every system: no CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    bool summary = false;
    const char *fileName = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--summary") == 0) {
            summary = true;
        } else if (!fileName) {
            fileName = argv[i];
        } else {
            fileName = nullptr; // more than one file: show the usage
            break;
        }
    }
    if (!fileName) {
        std::fprintf(stderr, "usage: orvalis-tabledump [--summary] FILE\n");
        return 2;
    }

    TChDataFile table;
    table.Init();
    std::string out;
    try {
        table.LoadFromFile(fileName, std::string(1, TabDelimiter), DetectByHeader, 0);
    } catch (const OrvalisError &error) {
        out = "{\"error\":";
        appendJsonString(out, error.what());
        out += "}\n";
        print(out);
        return 1;
    }

    out += "{\"HeaderLines\":" + std::to_string(table.HeaderLines);
    out += ",\"YChannels\":" + std::to_string(table.YChannels);
    out += ",\"XValues\":" + std::to_string(table.XValues);
    out += table.FillNoValue ? ",\"FillNoValue\":true" : ",\"FillNoValue\":false";
    out += ",\"ChannelLabels\":[";
    for (std::size_t i = 0; i < table.ChannelLabels.size(); ++i) {
        if (i) {
            out += ',';
        }
        appendJsonString(out, table.ChannelLabels[i]);
    }
    out += ']';
    if (!summary) {
        appendRows(out, table);
    }
    out += "}\n";
    print(out);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
