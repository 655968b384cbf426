#pragma once
// The result-table reader: one tab-delimited table of the solver read whole
// into column labels and numeric rows, plus the splitting functions, the
// number text rules and the series colour table.
//
// Texts are single-byte strings taken unchanged from the file. A load reads
// the file once: TextBuffer's lines are views into those bytes, and
// DataBuf's rows are views into one block of doubles. Both stay valid until
// the next load; copies of a reader copy the rows and share the bytes.
// After the header lines, one walk over the bytes finds the lines and reads
// their rows (a large file's bytes come in through reads of cache-sized
// pieces, and the whole file only when a line is looked at; a file that
// shrinks meanwhile gives the open error, never a crash). Large tables are split at a line boundary
// and read on two threads, with the same result as one.
//
// Failures (file cannot be opened, file has no lines) throw OrvalisError and
// leave the previous table's analysis fields and rows in place;
// std::bad_alloc is the only other exception. A reader keeps no state
// outside itself: loads of different readers may run on different threads
// at once; one reader is used by one thread at a time.

#include "datafile/table_rows.h"
#include "datafile/text_lines.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TableBytes;

/// Number of entries of the series colour table.
constexpr std::int8_t MaxYChannels = 44;
constexpr char TabDelimiter = '\t';
constexpr char SpaceDelimiter = ' ';

enum TChannelsDetectMode : std::int32_t { FixedChannels = 0, DetectByHeader = 1, DetectByData = 2 };

using TNumArray = std::vector<double>;
using TStrArray = std::vector<std::string>;

/// Series colours, 0x00BBGGRR (low byte red), 22 colours twice.
extern const std::uint32_t SeriesColors[MaxYChannels];

/// The filler for a missing value: "+Inf", read back as positive infinity.
extern const char *const NoValueFiller;

/// Reads one field as a number (grammar of the number text, then a
/// locale-free conversion). False when the field is not a number; value is
/// then unchanged. Too large gives +-infinity, too small +-0 (both true).
bool ReadNumber(const char *first, const char *last, double &value);
inline bool ReadNumber(const std::string &field, double &value) {
    return ReadNumber(field.data(), field.data() + field.size(), value);
}

/// The numbers among the delimiter-separated fields of S, appended in order;
/// returns their count. NumArray is left as it was when the count is 0,
/// otherwise it holds exactly the numbers found.
std::int32_t Str2NumArr(const std::string &S, const std::string &Delimiter, TNumArray &NumArray);

/// The trimmed fields of S; returns their count. StrArray is left as it was
/// when S trims to nothing, otherwise it holds exactly those fields.
std::int32_t StrSplit(const std::string &S, const std::string &Delimiter, TStrArray &StrArray);

class TChDataFile {
public:
    std::string FileName;
    std::string Delimiter;
    /// The lines of the last file read, without their line ends.
    TTextLines TextBuffer;
    /// One entry per line from HeaderLines on; entries 0 to XValues - 1 carry
    /// rows of YChannels + 1 values, the others are empty.
    TDataRows DataBuf;
    std::int32_t HeaderLines = 0;
    std::int32_t XValues = 0;
    std::int32_t YChannels = 0;
    TChannelsDetectMode ChannelsDetectMode = FixedChannels;
    bool FillNoValue = false;
    TStrArray ChannelLabels;
    std::int32_t ErrorAnalyze = 0;
    /// Threads for one load: 0 chooses (two for a large table when the machine
    /// has two cores), 1 or 2 forces that many.
    unsigned LoadThreads = 0;
    /// The rows of a large file are read in pieces of TableReadPieceSize
    /// bytes, those of bytes in memory in place. Another size reads both in
    /// pieces of that size (the same result; tests make pieces small).
    std::size_t ReadPieceBytes = 0;

    void Init();
    /// Reads and analyses the table in FName. ModeVal is accepted and unused.
    /// Throws OrvalisError "Unable to open file "FName"" when the file cannot
    /// be opened or read, "List index (0) out of bounds" when it has no line.
    void LoadFromFile(const std::string &FName, const std::string &Deli,
                      TChannelsDetectMode DetectMode, std::int32_t ModeVal);
    /// The same load for file bytes already in memory (copied; Data may be
    /// null when Size is 0). FileName is left as it is; only the empty-table
    /// error.
    void LoadFromBuffer(const char *Data, std::size_t Size, const std::string &Deli,
                        TChannelsDetectMode DetectMode, std::int32_t ModeVal);
    /// Line Index of TextBuffer, or the empty text when out of range.
    std::string GiveLine(std::int32_t Index) const;
    /// True when a file named FileName exists.
    bool SearchFile() const;

private:
    struct RowPass;
    /// The whole load of bytes. The header lines (up to the first line that
    /// holds a number) are analysed first; then, in one walk over the rest
    /// (split in two at a line end for two threads), lines are found and
    /// their rows read.
    void loadBytes(std::shared_ptr<const TableBytes> bytes);
    /// Reads the lines of the first available bytes up to the first holding
    /// a number (else all) and sets HeaderLines, YChannels, ChannelLabels and
    /// FillNoValue; gives their starts, the first numeric line's last, and
    /// that line's length. False, with no field set, when the bytes end
    /// within that line and are not the whole file (whole).
    bool analyzeHeader(const char *data, std::size_t available, bool whole,
                       std::vector<std::uint64_t> &starts, std::size_t &firstLength);
    unsigned threadsFor(std::size_t bytes) const;
};

/// One thread's part of a load's row pass. Internal.
struct TChDataFile::RowPass {
    const TableBytes &bytes;
    const std::string &delimiter;
    std::size_t width;
    bool fillNoValue;
    std::size_t pieceSize; ///< 0: the bytes in place
    /// Where one thread's rows go: room rows in place from first on (a
    /// part of the table's block), the rest into a block of its own.
    struct Sink {
        Sink(double *first, std::size_t room, std::size_t width);
        double *first;
        std::size_t room;
        std::size_t width;
        std::size_t stored = 0;
        TDataRows overflow;
        /// Where the next row goes.
        double *slot();
        std::size_t inPlace() const { return stored < room ? stored : room; }
    };
    /// The rows of the two sinks (two may be null), in order, at the start of
    /// rows' block, whose rows they are: one in place from row 0, two from
    /// row base. Returns their count.
    static std::size_t gather(TDataRows &rows, Sink &one, Sink *two, std::size_t base);
    /// The lines that start in [from, to) (from a line start, to a line start
    /// or the end): their starts appended, their kept rows written to rows.
    void run(std::size_t from, std::size_t to, Sink &rows,
             std::vector<std::uint64_t> &starts) const;
    /// The rules' way for the line [first, last): numbers, then completion
    /// with fillers.
    std::size_t slowRow(const char *first, const char *last, double *out,
                        std::string &completed) const;

    /// What run() keeps across the pieces of bytes it reads.
    struct Span {
        Span(Sink &r, std::vector<std::uint64_t> &s, const RowPass &p)
            : rows(r), starts(s), pass(p) {}
        Sink &rows;
        std::vector<std::uint64_t> &starts;
        const RowPass &pass;
        std::string completed;
        /// The lines of [p, end), base at file offset baseOffset, up to the
        /// last one that surely ends within them (all of them when final).
        /// Returns where the lines it left start.
        const char *read(const char *p, const char *end, bool final, const char *base,
                         std::size_t baseOffset);
    };
};
