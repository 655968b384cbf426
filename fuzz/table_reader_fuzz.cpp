// Feeds arbitrary bytes to the table reader and checks what it promises:
// no crash, only the empty-table error, the row and label invariants, the
// same lines as the plain line splitter whatever its pieces, the same rows
// as the rules applied line by line through Str2NumArr, the same result on
// two threads as on one, read in small pieces as in place, and the same
// result on a reload.
//
// Byte 0 picks the delimiter, byte 1 where the bytes are cut in two pieces;
// the rest is the file.

#include "datafile/ch_datafile.h"
#include "datafile/text_lines.h"
#include "platform/orvalis_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Bit patterns, so NaN compares equal to itself.
template <class A, class B> bool sameBits(const A &x, const B &y) {
    return x.size() == y.size() &&
           (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

bool sameRows(const TChDataFile &a, const TChDataFile &b) {
    if (a.XValues != b.XValues || a.DataBuf.size() != b.DataBuf.size()) {
        return false;
    }
    for (std::size_t r = 0; r < a.DataBuf.size(); ++r) {
        if (!sameBits(a.DataBuf[r], b.DataBuf[r])) {
            return false;
        }
    }
    return true;
}

// The rows as the rules make them, one line at a time through Str2NumArr.
std::vector<TNumArray> ruleRows(const std::vector<std::string> &lines, const TChDataFile &t) {
    std::vector<TNumArray> rows;
    const auto width = static_cast<std::int32_t>(t.YChannels + 1);
    for (std::size_t i = static_cast<std::size_t>(t.HeaderLines); i < lines.size(); ++i) {
        TNumArray row;
        std::int32_t n = Str2NumArr(lines[i], t.Delimiter, row);
        if (n < width && t.FillNoValue) {
            std::string completed = lines[i];
            if (completed.empty() || std::string(1, completed.back()) != t.Delimiter) {
                completed += t.Delimiter;
            }
            for (std::int32_t k = n; k < width; ++k) {
                completed += std::string(NoValueFiller) + t.Delimiter;
            }
            row.clear();
            n = Str2NumArr(completed, t.Delimiter, row);
        }
        if (n == width) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Two threads split the bytes at a line end, and rows read in pieces of any
// size, give the same table.
void checkTwoThreadsAndPieces(const char *bytes, std::size_t length, const std::string &delimiter,
                              std::size_t cutAt, const std::vector<std::string> &lines,
                              const TChDataFile &table) {
    for (const std::size_t piece : {std::size_t(0), cutAt % 7 + 1, cutAt + 8}) {
        TChDataFile two;
        two.Init();
        two.LoadThreads = 2;
        two.ReadPieceBytes = piece;
        two.LoadFromBuffer(bytes, length, delimiter, DetectByHeader, 0);
        check(two.TextBuffer == lines && two.HeaderLines == table.HeaderLines &&
              two.YChannels == table.YChannels && two.FillNoValue == table.FillNoValue &&
              two.ChannelLabels == table.ChannelLabels);
        check(sameRows(two, table));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static const char *const delimiters[] = {"\t", "\t", "\t", ",", " ", "ab", "aa", ""};
    const std::string delimiter = delimiters[data[0] % 8];
    const std::size_t cutAt = data[1];
    const char *bytes = reinterpret_cast<const char *>(data + 2);
    const std::size_t length = size - 2;

    TChDataFile table;
    table.Init();
    table.LoadThreads = 1;
    try {
        table.LoadFromBuffer(bytes, length, delimiter, DetectByHeader, 0);
    } catch (const OrvalisError &e) {
        check(length == 0 && std::string(e.what()) == "List index (0) out of bounds");
        return 0;
    }
    check(length > 0);

    const std::size_t lines = table.TextBuffer.size();
    check(table.HeaderLines >= 0 && static_cast<std::size_t>(table.HeaderLines) < lines);
    check(table.YChannels >= -1);
    const std::int32_t columns = table.YChannels + 1; // x and the y channels
    check(table.ChannelLabels.size() == static_cast<std::size_t>(columns));
    check(table.DataBuf.size() == lines - static_cast<std::size_t>(table.HeaderLines));
    check(table.XValues >= 0 && static_cast<std::size_t>(table.XValues) <= table.DataBuf.size());
    for (std::int32_t r = 0; r < table.XValues; ++r) {
        check(table.DataBuf[static_cast<std::size_t>(r)].size() ==
              static_cast<std::size_t>(columns));
    }
    check(!table.FillNoValue || table.YChannels >= 0);
    check(table.ErrorAnalyze == 0);

    // Lines do not depend on where the read pieces end.
    std::vector<std::string> pieces;
    TextLineSplitter splitter(pieces);
    const std::size_t cut = cutAt < length ? cutAt : length;
    splitter.feed(bytes, cut);
    splitter.feed(bytes + cut, length - cut);
    splitter.finish();
    check(pieces == table.TextBuffer);

    const std::vector<TNumArray> expected = ruleRows(pieces, table);
    check(expected.size() == static_cast<std::size_t>(table.XValues));
    for (std::size_t r = 0; r < expected.size(); ++r) {
        check(sameBits(table.DataBuf[r], expected[r]));
    }

    checkTwoThreadsAndPieces(bytes, length, delimiter, cutAt, pieces, table);

    // A reload over the first table gives the same table.
    TChDataFile again = table;
    if (again.XValues > 0 && !again.DataBuf[0].empty()) {
        again.DataBuf[0][0] = 12345.0;
    }
    again.LoadFromBuffer(bytes, length, delimiter, FixedChannels, 0);
    check(again.HeaderLines == table.HeaderLines && again.YChannels == table.YChannels &&
          again.FillNoValue == table.FillNoValue && again.ChannelLabels == table.ChannelLabels);
    check(sameRows(again, table));
    return 0;
}
