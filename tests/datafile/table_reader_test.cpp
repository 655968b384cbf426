#include "datafile/ch_datafile.h"
#include "datafile/table_bytes.h"
#include "datafile/text_lines.h"
#include "expect_throw_msg.h"
#include "plain_support.h"
#include "platform/orvalis_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::string Tab(1, TabDelimiter);

using Rows = std::vector<std::vector<double>>;

// Bit-exact, except that any NaN matches any NaN.
bool sameDouble(double a, double b) {
    // NaN is unequal even to itself under ==, and its bits can vary, so it gets its own branch. A
    // NaN against an ordinary number ends here as false.
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    // Comparing bits tells -0.0 from 0.0, which == treats as equal. The "words and extremes" case
    // needs this: -1e-999 must be read as -0.0 and 1e-999 as 0.0.
    std::uint64_t bitsA = 0, bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    return bitsA == bitsB;
}

::testing::AssertionResult sameRows(const TChDataFile &t, const Rows &expected) {
    // The count comes first because the loop below indexes DataBuf by the expected rows. Entries
    // of DataBuf from XValues on are not looked at here.
    if (t.XValues != static_cast<std::int32_t>(expected.size())) {
        return ::testing::AssertionFailure()
               << "XValues " << t.XValues << ", expected " << expected.size();
    }
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const TConstNumRow row = t.DataBuf[r];
        bool same = row.size() == expected[r].size();
        // The width check is the starting value of same and part of the loop condition, so a row
        // of another width is reported without reading past the end of either one.
        for (std::size_t c = 0; same && c < row.size(); ++c) {
            same = sameDouble(row[c], expected[r][c]);
        }
        if (!same) {
            auto failure = ::testing::AssertionFailure() << "row " << r << " is [";
            for (double v : row) {
                failure << v << ' ';
            }
            return failure << "]";
        }
    }
    return ::testing::AssertionSuccess();
}

// One input text and the table it must give. rows lists only the accepted rows, so DataBuf may be
// longer. In these cases yChannels is one less than the number of labels, which makes it -1 when
// there is no label line.
struct TableCase {
    const char *name;
    std::string bytes;
    std::int32_t headerLines;
    std::int32_t yChannels;
    bool fillNoValue;
    std::vector<std::string> labels;
    Rows rows;
};

void expectTable(const TChDataFile &t, const TableCase &c, std::size_t lineCount) {
    EXPECT_EQ(t.HeaderLines, c.headerLines);
    EXPECT_EQ(t.YChannels, c.yChannels);
    EXPECT_EQ(t.FillNoValue, c.fillNoValue);
    EXPECT_EQ(t.ChannelLabels, c.labels);
    EXPECT_TRUE(sameRows(t, c.rows));
    EXPECT_EQ(t.TextBuffer.size(), lineCount);
    // DataBuf has one entry for each line from HeaderLines on, dropped lines included. "decimal
    // comma" has three lines and one header line, so DataBuf has 2 entries although only 1 row is
    // accepted.
    EXPECT_EQ(t.DataBuf.size(), lineCount - static_cast<std::size_t>(t.HeaderLines));
    EXPECT_EQ(t.ErrorAnalyze, 0);
}

// Counts lines by running the splitter directly, so a case need not state the number. finish() has
// to come before the count, because a last line without a line end, such as "3\t4" in the second
// case, is complete only then.
std::size_t countLines(const std::string &bytes) {
    std::vector<std::string> lines;
    TextLineSplitter s(lines);
    s.feed(bytes.data(), bytes.size());
    s.finish();
    return lines.size();
}

// A data line is kept when it yields as many numbers as there are labels. If the first data line
// falls short, FillNoValue is set and short lines are completed with Inf; otherwise they are
// dropped. With labels x and y, "3\tn/a\t4" skips the word and gives {3, 4}, whereas "1,234.5\t3"
// yields only the 3 and is dropped. Too many numbers drop a line with or without filling: under
// five labels, the line from 1 to 6 gives no row.
const TableCase TableCases[] = {
    {"plain", "x\ty\tz\n1\t2\t3\n4\t5\t6\n", 1, 2, false, {"x", "y", "z"}, {{1, 2, 3}, {4, 5, 6}}},
    {"crlf, no final line end", "x\ty\r\n1\t2\r\n3\t4", 1, 1, false, {"x", "y"}, {{1, 2}, {3, 4}}},
    {"lone cr", "x\ty\r1\t2\r3\t4\r", 1, 1, false, {"x", "y"}, {{1, 2}, {3, 4}}},
    // LF CR is two line ends: the empty lines between are dropped.
    {"lf cr", "x\ty\n\r1\t2\n\r3\t4", 2, 1, false, {"x", "y"}, {{1, 2}, {3, 4}}},
    {"lf cr with fillers",
     "a\tb\tc\n\r1\t2\n\r",
     2,
     2,
     true,
     {"a", "b", "c"},
     {{1, 2, Inf}, {Inf, Inf, Inf}}},
    {"blank line before labels", "\nx\ty\n1\t2\n", 2, 1, false, {"x", "y"}, {{1, 2}}},
    {"title line wins", "Title\nx\ty\n1\t2\n3\t4\n", 2, 0, false, {"Title"}, {}},
    {"starts with numbers", "1\t2\n3\t4\n", 0, 1, false, {"1", "2"}, {{1, 2}, {3, 4}}},
    {"numeric label on line 0", "x\t1\n5\t6\n", 0, 1, true, {"x", "1"}, {{1, Inf}, {5, 6}}},
    {"Inf label after title", "T\nx\tInf\n1\t2\n", 1, 0, false, {"T"}, {{Inf}}},
    {"header starts with a tab", "\tA\tB\n1\t2\t3\n", 1, 1, false, {"A", "B"}, {}},
    {"label fields trimmed",
     " x \t y\x01\t\tz\n1\t2\t3\t4\n",
     1,
     3,
     false,
     {"x", "y", "", "z"},
     {{1, 2, 3, 4}}},
    {"decimal comma", "x\ty\n1,5\t2\n1,234.5\t3\n", 1, 1, false, {"x", "y"}, {{1.5, 2}}},
    {"non-numbers skipped",
     "x\ty\n0\t0\n1 \t2\n3\tn/a\t4\n5\t\t6\n",
     1,
     1,
     false,
     {"x", "y"},
     {{0, 0}, {3, 4}, {5, 6}}},
    {"fillers at the end",
     "a\tb\tc\td\te\n1\t2\t3\t4\n1\t2\t3\t4\t5\n1\t2\t3\t4\t5\t6\n1\tx\t3\n",
     1,
     4,
     true,
     {"a", "b", "c", "d", "e"},
     {{1, 2, 3, 4, Inf}, {1, 2, 3, 4, 5}, {1, 3, Inf, Inf, Inf}}},
    // Completion starts from the untrimmed line: "2 " stops being a number.
    {"completion keeps trailing blanks",
     "a\tb\tc\n1\t2\n1\t2 \n4 \n",
     1,
     2,
     true,
     {"a", "b", "c"},
     {{1, 2, Inf}}},
    {"first data line short by a blank", "x\ty\n1 \t2\n", 1, 1, true, {"x", "y"}, {{2, Inf}}},
    {"label line only", "x\ty\n", 0, 1, true, {"x", "y"}, {{Inf, Inf}}},
    {"labels and no numbers", "T\nx\ty\n", 1, 0, true, {"T"}, {{Inf}}},
    {"trailing empty lines dropped", "x\ty\n1\t2\n\n\n", 1, 1, false, {"x", "y"}, {{1, 2}}},
    {"trailing empty lines filled",
     "x\ty\tz\n1\t2\n\n",
     1,
     2,
     true,
     {"x", "y", "z"},
     {{1, 2, Inf}, {Inf, Inf, Inf}}},
    {"bom stays in the label",
     "\xEF\xBB\xBFx\ty\n1\t2\n",
     1,
     1,
     false,
     {"\xEF\xBB\xBFx", "y"},
     {{1, 2}}},
    {"bom spoils a number",
     "\xEF\xBB\xBF"
     "1\t2\n3\t4\n",
     0,
     1,
     true,
     {"\xEF\xBB\xBF"
      "1",
      "2"},
     {{2, Inf}, {3, 4}}},
    {"bytes above 127 kept",
     "x\t\xB5m\t\xE9V\n1\t2\t3\n",
     1,
     2,
     false,
     {"x", "\xB5m", "\xE9V"},
     {{1, 2, 3}}},
    {"words and extremes",
     "x\ty\tz\nInf\t-inf\tNaN\n1e999\t-1e-999\t1e-999\n",
     1,
     2,
     false,
     {"x", "y", "z"},
     {{Inf, -Inf, NaN}, {Inf, -0.0, 0.0}}},
    // No label line: YChannels -1; only lines without numbers qualify, as empty rows.
    {"no label line", "\n1\t2\n", 1, -1, false, {}, {}},
    {"only blank lines", "\n\n \n", 2, -1, false, {}, {{}}},
    {"one blank line", " \t ", 0, -1, false, {}, {{}}},
    {"lone line end", "\n", 0, -1, false, {}, {{}}},
};

// GoogleTest builds a new fixture object for each test, so nothing passes from one test to
// another. Within a test, table is reused by successive load() calls, and write() returns the full
// path so that it can be nested in them.
class TableReader : public ::testing::Test {
protected:
    TempDir folder;
    TChDataFile table;
    void SetUp() override { table.Init(); }

    std::string write(const std::string &name, const std::string &bytes) {
        writeFileBytes(folder.file(name), bytes);
        return folder.file(name);
    }
    void load(const std::string &fileName) { table.LoadFromFile(fileName, Tab, DetectByHeader, 0); }
};

} // namespace

TEST_F(TableReader, CasesFromFile) {
    // The same table runs through the whole list, so a case also fails when labels, rows or the
    // fill flag of the case before survive the load.
    for (const auto &c : TableCases) {
        SCOPED_TRACE(c.name);
        const std::string name = write("case.txt", c.bytes);
        load(name);
        EXPECT_EQ(table.FileName, name);
        EXPECT_EQ(table.Delimiter, Tab);
        EXPECT_EQ(table.ChannelsDetectMode, DetectByHeader);
        expectTable(table, c, countLines(c.bytes));
    }
}

TEST_F(TableReader, CasesFromBufferMatch) {
    for (const auto &c : TableCases) {
        SCOPED_TRACE(c.name);
        TChDataFile fresh;
        fresh.Init();
        // Mode and channel count differ on purpose from those in load(), yet the expected tables
        // are the same. For these inputs the label line decides the number of columns, not these
        // two arguments.
        fresh.LoadFromBuffer(c.bytes.data(), c.bytes.size(), Tab, FixedChannels, 7);
        expectTable(fresh, c, countLines(c.bytes));
    }
}

TEST_F(TableReader, ManyRowsInFileOrder) {
    std::string bytes = "x\ty\tz\n";
    Rows expected;
    for (int r = 0; r < 100; ++r) {
        // For r = 3 the line is "3\t6.5\t-3e-3" and the expected row is {3, 6.5, -0.003}.
        bytes += std::to_string(r) + "\t" + std::to_string(r * 2) + ".5\t-" + std::to_string(r) +
                 "e-3\n";
        // Dividing by 1000, which a double holds exactly, rounds once, just as a correct reading
        // of "3e-3" does. Multiplying by 0.001 could differ in the last bit and fail the bit-exact
        // comparison.
        expected.push_back({double(r), r * 2 + 0.5, -(double(r) / 1000)}); // "-0e-3" is -0
    }
    load(write("t.txt", bytes));
    EXPECT_EQ(table.HeaderLines, 1);
    EXPECT_TRUE(sameRows(table, expected));
}

TEST_F(TableReader, LongFieldsAndWideTables) {
    // A 256-character field is not a number; the first data line falls short.
    const std::string field255 = "1" + std::string(254, '0');
    // field255 is a 1 and 254 zeros, which is 1e254 and still a number; one more zero reaches 256
    // characters. The first data line is then left with the 1 alone, which turns filling on and
    // gives {1, Inf}.
    const std::string field256 = field255 + "0";
    load(write("long.txt", "x\ty\n1\t" + field256 + "\n2\t" + field255 + "\n"));
    EXPECT_TRUE(sameRows(table, {{1, Inf}, {2, 1e254}}));

    // More columns than the colour table has entries are all read.
    std::string header = "x", line = "0";
    std::vector<double> row{0};
    for (int c = 1; c <= 60; ++c) {
        header += "\tc" + std::to_string(c);
        line += "\t" + std::to_string(c);
        row.push_back(c);
    }
    // x and c1 to c60 make 61 labels, and the line holds the 61 numbers 0 to 60, so both rows are
    // full and YChannels is 60.
    load(write("wide.txt", header + "\n" + line + "\n" + line + "\n"));
    EXPECT_EQ(table.YChannels, 60);
    EXPECT_EQ(table.ChannelLabels.size(), 61u);
    EXPECT_EQ(table.ChannelLabels[60], "c60");
    EXPECT_TRUE(sameRows(table, {row, row}));
}

TEST_F(TableReader, LineEndAcrossReadPieces) {
    // The file is read in pieces (a small file only when asked to): a CR LF
    // across the first boundary is one line end, a lone CR at the end of the
    // second piece is one too.
    table.ReadPieceBytes = TableReadPieceSize;
    const std::size_t piece = TableReadPieceSize;
    std::string bytes = "x\ty\r\n";
    std::int32_t rows = 0;
    // Rows of 5 bytes are added until the text ends 16 to 20 bytes before the boundary, which
    // leaves room for the padded row below.
    while (bytes.size() < piece - 20) {
        bytes += "1\t2\r\n";
        ++rows;
    }
    // Fills the first piece up to its last byte. If the text stands at piece - 20, this adds 17
    // digits, a tab and the 9, giving piece - 1. The CR that follows is then the last byte of the
    // first piece and its LF the first byte of the second.
    bytes += std::string(piece - 1 - bytes.size() - 2, '7') + "\t9";
    ++rows;
    ASSERT_EQ(bytes.size(), piece - 1);
    bytes += "\r\n3\t4";
    // The last 3 bytes are "3\t4", the beginning of the long line. The position is kept so that
    // the line can be cut out of bytes again for the last check.
    const std::size_t longLineStart = bytes.size() - 3;
    bytes += std::string(2 * piece - 1 - bytes.size(), '5'); // too long for a number: dropped
    bytes += "\r8\t8\n";
    ++rows;
    load(write("big.txt", bytes));
    // The two lines on top of rows are the label line and the overlong line, which stays in the
    // text although it gives no row.
    EXPECT_EQ(table.TextBuffer.size(), static_cast<std::size_t>(rows) + 2);
    ASSERT_EQ(table.XValues, rows);
    EXPECT_EQ(table.DataBuf[static_cast<std::size_t>(rows) - 2][1], 9.0);
    EXPECT_EQ(table.DataBuf[static_cast<std::size_t>(rows) - 1], (TNumArray{8, 8}));
    EXPECT_EQ(table.GiveLine(rows), bytes.substr(longLineStart, 2 * piece - 1 - longLineStart));
}

TEST_F(TableReader, FailuresKeepThePreviousTable) {
    load(write("good.txt", "x\ty\tz\n1\t2\n"));
    // Two numbers under three labels set FillNoValue and give the row {1, 2, Inf}, so a failed
    // load that reset the flag, the labels or the rows would be noticed.
    const TChDataFile before = table;
    ASSERT_TRUE(before.FillNoValue);

    // A failed load empties TextBuffer but leaves labels, counts, flag and rows as they were.
    // DataBuf can be compared with == here because its one row holds no NaN.
    auto expectPreviousTable = [&] {
        EXPECT_TRUE(table.TextBuffer.empty());
        EXPECT_EQ(table.HeaderLines, before.HeaderLines);
        EXPECT_EQ(table.XValues, before.XValues);
        EXPECT_EQ(table.YChannels, before.YChannels);
        EXPECT_EQ(table.FillNoValue, before.FillNoValue);
        EXPECT_EQ(table.ChannelLabels, before.ChannelLabels);
        EXPECT_EQ(table.DataBuf, before.DataBuf);
    };

    const std::string missing = folder.file("no such.txt");
    EXPECT_THROW_MSG(load(missing), "Unable to open file \"" + missing + "\"");
    // The arguments of the failed call are already stored when the exception leaves, so FileName
    // names the file that failed while the rows still belong to the earlier one.
    EXPECT_EQ(table.FileName, missing);
    expectPreviousTable();

    const std::string empty = write("empty.txt", "");
    EXPECT_THROW_MSG(table.LoadFromFile(empty, ",", DetectByData, 3),
                     "List index (0) out of bounds");
    EXPECT_EQ(table.FileName, empty);
    EXPECT_EQ(table.Delimiter, ",");
    EXPECT_EQ(table.ChannelsDetectMode, DetectByData);
    expectPreviousTable();

    // A folder opens but cannot be read.
    EXPECT_THROW_MSG(load(folder.path()), "Unable to open file \"" + folder.path() + "\"");
    expectPreviousTable();

    // A null pointer with size 0 counts as empty text and fails with the same message as the empty
    // file.
    EXPECT_THROW_MSG(table.LoadFromBuffer(nullptr, 0, Tab, DetectByHeader, 0),
                     "List index (0) out of bounds");
    expectPreviousTable();

    // The same reader loads normally afterwards.
    load(write("good2.txt", "a\tb\n5\t6\n"));
    EXPECT_TRUE(sameRows(table, {{5, 6}}));
}

TEST_F(TableReader, FileNamesAreUtf8) {
    // A Greek psi and the euro sign: on Windows the file is found by their
    // UTF-16 form, not by the ANSI code page's reading of the bytes. A small
    // file and one that stays on disk.
    for (const std::size_t size : {std::size_t(1), TableOnDiskMinSize}) {
        SCOPED_TRACE(size);
        std::string bytes = "x\ty\n";
        std::int32_t rows = 0;
        for (; bytes.size() < size || rows == 0; ++rows) {
            bytes += "1\t2\n";
        }
        const std::string name = write("tafel_\xCF\x88\xE2\x82\xAC.txt", bytes);
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(name)));
        load(name);
        EXPECT_EQ(table.FileName, name);
        EXPECT_EQ(table.XValues, rows);
        EXPECT_EQ(table.YChannels, 1);
    }
}

TEST_F(TableReader, SecondLoadReplacesTheFirst) {
    load(write("first.txt", "a\tb\tc\n1\t2\t3\n4\t5\t6\n7\t8\t9\n"));
    table.DataBuf[0][1] = 99; // callers square values in place
    load(write("second.txt", "\nx\ty\n1\n2\t3\n"));
    EXPECT_EQ(table.HeaderLines, 2);
    EXPECT_EQ(table.ChannelLabels, (TStrArray{"x", "y"}));
    EXPECT_TRUE(table.FillNoValue);
    EXPECT_TRUE(sameRows(table, {{1, Inf}, {2, 3}}));
    ASSERT_EQ(table.DataBuf.size(), 2u);

    // Same width: the rows and lines of the last load are reused, but hold
    // only the new table.
    load(write("wide1.txt", "a\tb\n1\t2\n3\t4\n5\t6\n"));
    // The next file contains no -7, so a value left standing in a reused row would show in the
    // comparison.
    for (const TNumRow row : table.DataBuf) {
        std::fill(row.begin(), row.end(), -7.0);
    }
    load(write("wide2.txt", "c\td\n8\t9\n\n10\t11\n"));
    EXPECT_TRUE(sameRows(table, {{8, 9}, {10, 11}}));
    EXPECT_EQ(table.TextBuffer, (TStrArray{"c\td", "8\t9", "", "10\t11"}));

    // Entries past XValues hold nothing of the first table either.
    load(write("third.txt", "a\tb\tc\n1\t2\t3\n\nx\n"));
    EXPECT_EQ(table.XValues, 1);
    ASSERT_EQ(table.DataBuf.size(), 3u);
    EXPECT_TRUE(table.DataBuf[1].empty());
    EXPECT_TRUE(table.DataBuf[2].empty());
}

TEST_F(TableReader, TwoThreadsMatchOneAndLargeFilesMatchBuffers) {
    // A table large enough to stay on disk, with every kind of line: line ends
    // of each sort, short lines completed with fillers, dropped lines,
    // decimal commas, words, fields that are no numbers.
    const char *const pieces[] = {"1\t2\t3\r\n",    "4,5\t-6e-3\t7E+2\n", "8\t9\r",
                                  "\r\n",           "1\tInf\tnan\n",      "2\t3 \n",
                                  "5\tx\t6\t7\n",   "1\t2\t3\t4\n",       "\n\r",
                                  " 6\t1e1e+\t2\n", "3\t.5\t-.\r\n",      "7\n"};
    std::string bytes = "a\tb\tc\r\n1\t2\n";
    std::uint32_t state = 12345;
    while (bytes.size() < TableReadPieceSize * 3) {
        state = state * 1103515245u + 12345u;
        bytes += pieces[(state >> 16) % (sizeof pieces / sizeof *pieces)];
    }
    bytes += "9\t9"; // no final line end
    // The same behind a header longer than the first read of a large file's
    // head, its first numeric line cut by that read's end.
    std::string longHeader = "a\tb\tc\r\n";
    while (longHeader.size() < (std::size_t(64) << 10) - 3) {
        longHeader += "a note\r\n";
    }
    longHeader += "1\t2\r\n";

    for (const std::string &text : {bytes, longHeader + bytes}) {
        TChDataFile one;
        one.Init();
        one.LoadThreads = 1;
        one.LoadFromBuffer(text.data(), text.size(), Tab, DetectByHeader, 0);
        ASSERT_TRUE(one.FillNoValue);
        ASSERT_GT(one.XValues, 1000);
        ASSERT_LT(static_cast<std::size_t>(one.XValues), one.DataBuf.size()); // some dropped

        const std::string name = write("large.txt", text);
        for (const unsigned threads : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, header lines " +
                         std::to_string(one.HeaderLines));
            table.LoadThreads = threads;
            load(name);
            EXPECT_EQ(table.TextBuffer, one.TextBuffer);
            EXPECT_EQ(table.HeaderLines, one.HeaderLines);
            EXPECT_EQ(table.ChannelLabels, one.ChannelLabels);
            ASSERT_EQ(table.DataBuf.size(), one.DataBuf.size());
            Rows expected;
            for (std::int32_t r = 0; r < one.XValues; ++r) {
                expected.emplace_back(one.DataBuf[static_cast<std::size_t>(r)]);
            }
            EXPECT_TRUE(sameRows(table, expected));
        }
    }
}

TEST_F(TableReader, PiecesOfAnySizeGiveTheSameTable) {
    // Every sort of line, cut by piece ends anywhere: inside numbers, between
    // CR and LF, in lines longer than a piece.
    const std::string bytes = "a\tb\tc\r\n1\t2\t3\r\n4,5\t-6e-3\t7E+2\n8\t9\r\r\n1\tInf\tnan\n"
                              "2\t3 \n5\tx\t6\t7\n1\t2\t3\t4\n\n\r 6\t1e1e+\t2\n3\t.5\t-.\r\n" +
                              std::string(300, '1') + "\t1.25e-30\t-0\r\n" +
                              "123456789.0123456789\t1e-400\t\t2\t\r\n9\t9";
    TChDataFile whole;
    whole.Init();
    whole.LoadThreads = 1;
    whole.LoadFromBuffer(bytes.data(), bytes.size(), Tab, DetectByHeader, 0);
    ASSERT_GT(whole.XValues, 4);
    Rows expected;
    for (std::int32_t r = 0; r < whole.XValues; ++r) {
        expected.emplace_back(whole.DataBuf[static_cast<std::size_t>(r)]);
    }
    for (const unsigned threads : {1u, 2u}) {
        // Pieces of 1 byte part each CR from its LF and cut through the numbers. The field of 300
        // digits is longer than the pieces up to 64 bytes, while 4096 takes the whole text at
        // once.
        for (const std::size_t piece : {1, 2, 3, 5, 16, 64, 4096}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece));
            table.LoadThreads = threads;
            table.ReadPieceBytes = piece;
            table.LoadFromBuffer(bytes.data(), bytes.size(), Tab, DetectByHeader, 0);
            EXPECT_EQ(table.TextBuffer, whole.TextBuffer);
            EXPECT_EQ(table.DataBuf.size(), whole.DataBuf.size());
            EXPECT_TRUE(sameRows(table, expected));
        }
    }
}

TEST_F(TableReader, RowsBeyondTheFirstLinesMeasure) {
    // Room for rows is guessed from the first numeric line; short lines
    // after a long one overflow it, in either thread's part.
    std::string bytes = "a\tb\n" + std::string(200, '0') + "1\t" + std::string(200, '0') + "2\r\n";
    Rows expected{{1, 2}};
    for (int r = 0; r < 20000; ++r) {
        // The first numeric line takes 405 bytes, but "0\t0\n" only 4, so a row count guessed from
        // the former is far too small. The minus is applied to an int, so r = 0 gives 0.0 on both
        // sides and not -0.0.
        bytes += std::to_string(r) + "\t" + std::to_string(-r) + "\n";
        expected.push_back({double(r), double(-r)});
    }
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        table.LoadThreads = threads;
        table.LoadFromBuffer(bytes.data(), bytes.size(), Tab, DetectByHeader, 0);
        EXPECT_EQ(table.DataBuf.size(), expected.size());
        EXPECT_TRUE(sameRows(table, expected));
    }
}

TEST_F(TableReader, CopiesShareLinesButNotRows) {
    load(write("t.txt", "a\tb\n1\t2\n3\t4\n"));
    // A change made through the copy must not show in the source, and the next load into table
    // must not disturb the lines the copy still holds.
    TChDataFile copy = table;
    copy.DataBuf[0][1] = 99;
    EXPECT_TRUE(sameRows(table, {{1, 2}, {3, 4}}));
    EXPECT_TRUE(sameRows(copy, {{1, 99}, {3, 4}}));
    // The lines outlive the reader they came from.
    load(write("u.txt", "x\n"));
    EXPECT_EQ(copy.TextBuffer, (TStrArray{"a\tb", "1\t2", "3\t4"}));
    copy = TChDataFile();
    EXPECT_TRUE(copy.DataBuf.empty());
}

TEST_F(TableReader, FreshReaderAndLineAccess) {
    // The first checks read the members of a default-constructed reader before Init() is called.
    // GiveLine(0) on a reader without lines gives an empty string.
    TChDataFile fresh;
    EXPECT_TRUE(fresh.FileName.empty());
    EXPECT_EQ(fresh.HeaderLines, 0);
    EXPECT_EQ(fresh.YChannels, 0);
    EXPECT_EQ(fresh.ChannelsDetectMode, FixedChannels);
    fresh.Init();
    EXPECT_FALSE(fresh.FillNoValue);
    EXPECT_EQ(fresh.GiveLine(0), "");

    load(write("lines.txt", "a\r\nb\n"));
    EXPECT_EQ(table.GiveLine(0), "a");
    EXPECT_EQ(table.GiveLine(1), "b");
    // An index equal to the line count and a negative one both give an empty string instead of an
    // error, so a caller cannot tell them from a blank line.
    EXPECT_EQ(table.GiveLine(2), "");
    EXPECT_EQ(table.GiveLine(-1), "");
    EXPECT_TRUE(table.SearchFile());
    // SearchFile() goes by the current FileName, not by the data already loaded, and a folder does
    // not count as a file.
    table.FileName = folder.file("gone.txt");
    EXPECT_FALSE(table.SearchFile());
    table.FileName = folder.path();
    EXPECT_FALSE(table.SearchFile());
}

TEST(TextLines, PiecesOfAnySizeGiveTheSameLines) {
    // CR LF is one line end, a lone CR or LF is one too, and LF CR is two. So "c\n\rd" has an
    // empty line between c and d, and "d\r\r\ne" has one between d and e.
    const std::string text = "a\r\nb\rc\n\rd\r\r\ne\n\n\rf\r";
    const std::vector<std::string> expected{"a", "b", "c", "", "d", "", "e", "", "", "f"};
    // Both ends are included, so the first or the second feed() is empty there and must change
    // nothing. A cut at 2 falls between the CR and the LF after a, which must still end only one
    // line.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<std::string> lines;
        TextLineSplitter s(lines);
        s.feed(text.data(), cut);
        s.feed(text.data() + cut, text.size() - cut);
        s.finish();
        EXPECT_EQ(lines, expected) << "cut at " << cut;
    }
    std::vector<std::string> lines;
    TextLineSplitter s(lines);
    // The address passed is that of the loop variable, overwritten in the next round, so the
    // splitter has to take over the byte during the call.
    for (char ch : text) {
        s.feed(&ch, 1);
    }
    s.finish();
    EXPECT_EQ(lines, expected);
}

TEST(TextLines, Ends) {
    // A line end closes a line instead of separating two, so "\n" is one empty line, "x\n\n" is
    // two lines and empty text has none. The lengths 4 and 3 are given because a string built from
    // a plain literal would stop at the NUL byte.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"\n\r", {"", ""}},
        {"x", {"x"}},
        {"x\n\n", {"x", ""}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> lines;
        TextLineSplitter s(lines);
        s.feed(c.text.data(), c.text.size());
        s.finish();
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(Str2NumArr, FieldsAndArrayContent) {
    // The return value counts the fields that are numbers, and the array is replaced only when
    // there is at least one. The delimiter takes precedence over the decimal comma: "1,2,3" split
    // at commas gives three numbers, while "1,5" in a tabbed line is 1.5. An empty delimiter finds
    // nothing.
    const struct {
        std::string s, delimiter;
        std::int32_t count;
        std::vector<double> array; // starting from {7, 8}
    } cases[] = {
        {"1\t2\t3", "\t", 3, {1, 2, 3}},
        {"", "\t", 0, {7, 8}},
        {" \t \r", "\t", 0, {7, 8}},
        {"a\tb", "\t", 0, {7, 8}}, // no number: the array is left alone
        {"\t1,5\t2\t", "\t", 2, {1.5, 2}},
        {"1,234.5\t2", "\t", 1, {2}},
        {"1 \t2", "\t", 1, {2}},
        {" 1\t 2", "\t", 2, {1, 2}},
        {"1\t\t2\tn/a", "\t", 2, {1, 2}},
        {"1,2,3", ",", 3, {1, 2, 3}},
        {"1,2,", ",", 2, {1, 2}},
        {"1 2  3", " ", 3, {1, 2, 3}},
        {"1ab2", "ab", 2, {1, 2}},
        {"1a", "aa", 1, {1}}, // "1a" + "aa": the first "aa" starts inside the text
        {"1\t2", "", 0, {7, 8}},
        {"5", "\t", 1, {5}},
        // The length limit holds for fields with a comma too.
        {"2\t1," + std::string(253, '0'), "\t", 2, {2, 1}},
        {"2\t1," + std::string(254, '0'), "\t", 1, {2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("[" + c.s + "] by [" + c.delimiter + "]");
        TNumArray numbers{7, 8};
        EXPECT_EQ(Str2NumArr(c.s, c.delimiter, numbers), c.count);
        EXPECT_EQ(numbers, c.array);
    }
}

TEST(StrSplit, TrimmedFields) {
    // The whole text is trimmed before it is split, so a tab at the start makes no empty first
    // field, while an empty field in the middle is kept. A delimiter at the very end adds no
    // field: "a,b," gives 2 and "a,," gives "a" and "". Text that is blank throughout returns 0
    // and leaves the array alone.
    const struct {
        std::string s, delimiter;
        std::int32_t count;
        std::vector<std::string> array; // starting from {"old"}
    } cases[] = {
        {"a\t b \tc", "\t", 3, {"a", "b", "c"}},
        {"\ta\tb", "\t", 2, {"a", "b"}},
        {"a\t\tb", "\t", 3, {"a", "", "b"}},
        {"a\t \tb", "\t", 3, {"a", "", "b"}},
        {"  \r\n", "\t", 0, {"old"}},
        {"a,b,", ",", 2, {"a", "b"}},
        {"a,,", ",", 2, {"a", ""}},
        {"x\x01", "\t", 1, {"x"}},
        {"one two", "\t", 1, {"one two"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("[" + c.s + "] by [" + c.delimiter + "]");
        TStrArray fields{"old"};
        EXPECT_EQ(StrSplit(c.s, c.delimiter, fields), c.count);
        EXPECT_EQ(fields, c.array);
    }
}

// Nothing passes the space delimiter today; it is the character it names
// and splits as any other delimiter does.
TEST(StrSplit, DelimiterConstants) {
    static_assert(TabDelimiter == '\t' && SpaceDelimiter == ' ');
    TStrArray fields;
    EXPECT_EQ(StrSplit("x 1.5 2e3", std::string(1, SpaceDelimiter), fields), 3);
    EXPECT_EQ(fields, TStrArray({"x", "1.5", "2e3"}));
}

// Colours are stored with red in the lowest byte and blue in the third, so 0xFF0000 is blue.
// Entries 22 to 43 repeat entries 0 to 21.
TEST(SeriesColors, TwentyTwoColoursTwice) {
    EXPECT_EQ(SeriesColors[0], 0x000000u);
    EXPECT_EQ(SeriesColors[1], 0x0000FFu); // red in the low byte
    EXPECT_EQ(SeriesColors[3], 0xFF0000u);
    EXPECT_EQ(SeriesColors[18], 0xF0FBFFu);
    EXPECT_EQ(SeriesColors[21], 0xF0CAA6u);
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(SeriesColors[i + 22], SeriesColors[i]) << i;
    }
}

namespace {

// A large table (it stays on disk) of distinct rows.
std::string largeTable(Rows &rows) {
    std::string bytes = "x\ty\n";
    for (int i = 0; bytes.size() < 2 * TableOnDiskMinSize; ++i) {
        rows.push_back({static_cast<double>(i), 0.5 * i});
        bytes += std::to_string(i) + "\t" + std::to_string(0.5 * i) + "\r\n";
    }
    return bytes;
}

} // namespace

// A file that shrinks under the reader (a solver rewriting a table in place)
// gives the open error or the whole table as it was, never a crash (a
// mapped file's pages past the new end once raised SIGBUS).
TEST_F(TableReader, AFileThatShrinksWhileReadGivesTheOpenErrorNeverACrash) {
    Rows rows;
    const std::string bytes = largeTable(rows);
    const std::string name = write("shrinks.txt", bytes);
    const std::string openError = "Unable to open file \"" + name + "\"";

    // The bytes once opened, then the file cut: each way of reading them.
    {
        const auto opened = TableBytes::fromFile(name);
        ASSERT_TRUE(opened->onDisk());
        ASSERT_EQ(::truncate(name.c_str(), 100), 0);
        char piece[16];
        opened->readAt(piece, sizeof piece, 0);
        EXPECT_EQ(std::string(piece, sizeof piece), bytes.substr(0, sizeof piece));
        EXPECT_THROW_MSG(opened->readAt(piece, sizeof piece, 100), openError);
        EXPECT_THROW_MSG(opened->afterLineFrom(bytes.size() / 2), openError);
        const char *const data = opened->data(); // what is gone reads as zeros
        EXPECT_EQ(std::string(data, 100), bytes.substr(0, 100));
        EXPECT_EQ(std::count(data + 100, data + bytes.size(), '\0'),
                  static_cast<std::ptrdiff_t>(bytes.size() - 100));
    }

    // A loaded table's lines, looked at after the file was emptied.
    write("shrinks.txt", bytes);
    load(name);
    ASSERT_EQ(table.XValues, static_cast<std::int32_t>(rows.size()));
    ASSERT_EQ(::truncate(name.c_str(), 0), 0);
    EXPECT_EQ(table.GiveLine(table.XValues).find_first_not_of('\0'), std::string::npos);
    EXPECT_TRUE(sameRows(table, rows));

    // Loads while another thread cuts the file and writes it again in place.
    write("shrinks.txt", bytes);
    std::atomic<bool> done{false};
    std::thread rewriter([&] {
        while (!done) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0) {
                continue;
            }
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t n =
                    ::write(fd, bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
                if (n <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
            // Whole for a while, so that some loads find it so.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    int whole = 0, failed = 0;
    for (int i = 0; i < 60; ++i) {
        // Spread over the rewrite's phases: an empty file loads at once.
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 37)));
        TChDataFile reader;
        reader.Init();
        try {
            reader.LoadFromFile(name, Tab, DetectByHeader, 0);
        } catch (const OrvalisError &e) {
            // Too short to hold a line: the empty-table error.
            const std::string message = e.what();
            EXPECT_TRUE(message == openError || message == listIndexError(0).what()) << message;
            ++failed;
            continue;
        }
        // Opened while short, it reads as far as the file went: a prefix of
        // the rows, the last one perhaps cut.
        ASSERT_LE(reader.XValues, static_cast<std::int32_t>(rows.size()));
        for (std::int32_t r = 0; r + 1 < reader.XValues; ++r) {
            const auto row = reader.DataBuf[static_cast<std::size_t>(r)];
            ASSERT_EQ(std::vector<double>(row.begin(), row.end()),
                      rows[static_cast<std::size_t>(r)]);
        }
        whole += reader.XValues == static_cast<std::int32_t>(rows.size()) ? 1 : 0;
    }
    done = true;
    rewriter.join();
    RecordProperty("whole", whole);
    RecordProperty("failed", failed);
}
