#include "datafile/ch_datafile.h"

#include "datafile/text_lines.h"
#include "platform/orvalis_error.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

// clang-format off
const std::uint32_t SeriesColors[MaxYChannels] = {
    // black, red, green, blue, navy, purple, teal, gray, silver, lime, yellow,
    0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x00FF00, 0x00FFFF,
    // maroon, olive, fuchsia, aqua, light gray, dark gray, white, cream, medium gray, money green, sky blue
    0x000080, 0x008080, 0xFF00FF, 0xFFFF00, 0xC0C0C0, 0x808080, 0xFFFFFF, 0xF0FBFF, 0xA4A0A0, 0xC0DCC0, 0xF0CAA6,
    // the same 22 again
    0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x00FF00, 0x00FFFF,
    0x000080, 0x008080, 0xFF00FF, 0xFFFF00, 0xC0C0C0, 0x808080, 0xFFFFFF, 0xF0FBFF, 0xA4A0A0, 0xC0DCC0, 0xF0CAA6,
};
// clang-format on

namespace {

inline bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

inline void trim(const char *&first, const char *&last) {
    while (first < last && isTrimmed(*first))
        ++first;
    while (last > first && isTrimmed(last[-1]))
        --last;
}

inline std::int32_t clampCount(std::size_t count) {
    constexpr auto most = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(count < most ? count : most);
}

// Calls onField(first, last) for every field of [first, last) as cut by
// Delimiter: trim, append the delimiter unless the text already ends with it,
// then cut at each occurrence. False when the text trims to nothing.
template <class OnField>
bool forEachField(const char *first, const char *last, const std::string &delimiter,
                  OnField &&onField) {
    trim(first, last);
    if (first == last)
        return false;
    if (delimiter.size() == 1) {
        // The common case, without building the appended text.
        const char d = delimiter[0];
        const char *p = first;
        while (const void *hit = std::memchr(p, d, static_cast<std::size_t>(last - p))) {
            const char *q = static_cast<const char *>(hit);
            onField(p, q);
            p = q + 1;
        }
        if (last[-1] != d)
            onField(p, last);
        return true;
    }
    if (delimiter.empty())
        return true; // no occurrence, no field
    // A longer delimiter is always appended and may overlap the text's end.
    std::string text(first, last);
    text += delimiter;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(delimiter, pos)) != std::string::npos;
         pos = hit + delimiter.size())
        onField(text.data() + pos, text.data() + hit);
    return true;
}

// A field as Str2NumArr reads it: commas become points, no trimming.
// mayHaveComma is false when the whole line has none (the usual case).
inline bool fieldNumber(const char *first, const char *last, bool mayHaveComma, double &value) {
    const auto size = static_cast<std::size_t>(last - first);
    if (!mayHaveComma)
        return ReadNumber(first, last, value);
    if (size > 255)
        return false; // never a number; saves the copy below
    if (!std::memchr(first, ',', size))
        return ReadNumber(first, last, value);
    char buffer[256];
    for (std::size_t i = 0; i < size; ++i)
        buffer[i] = first[i] == ',' ? '.' : first[i];
    return ReadNumber(buffer, buffer + size, value);
}

std::int32_t numbersOf(const char *first, const char *last, const std::string &delimiter,
                       TNumArray &numbers) {
    const std::size_t before = numbers.size();
    std::size_t count = 0;
    const bool mayHaveComma =
        std::memchr(first, ',', static_cast<std::size_t>(last - first)) != nullptr;
    forEachField(first, last, delimiter, [&](const char *f, const char *l) {
        double value;
        if (fieldNumber(f, l, mayHaveComma, value)) {
            numbers.push_back(value);
            ++count;
        }
    });
    // Found numbers replace the old content; none leaves it as it was.
    if (count > 0 && before > 0)
        numbers.erase(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(before));
    return clampCount(count);
}

inline std::int32_t numbersOf(const std::string &s, const std::string &delimiter,
                              TNumArray &numbers) {
    return numbersOf(s.data(), s.data() + s.size(), delimiter, numbers);
}

// Old lines not reused by a load are let go however the load ends.
struct SpareLinesRelease {
    std::vector<std::string> &lines;
    ~SpareLinesRelease() { lines.clear(); }
};

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

std::int32_t Str2NumArr(const std::string &S, const std::string &Delimiter, TNumArray &NumArray) {
    return numbersOf(S, Delimiter, NumArray);
}

std::int32_t StrSplit(const std::string &S, const std::string &Delimiter, TStrArray &StrArray) {
    TStrArray fields;
    const bool any =
        forEachField(S.data(), S.data() + S.size(), Delimiter, [&](const char *f, const char *l) {
            trim(f, l);
            fields.emplace_back(f, l);
        });
    if (!any)
        return 0;
    StrArray = std::move(fields);
    return clampCount(StrArray.size());
}

void TChDataFile::Init() {
    TextBuffer.clear();
    FillNoValue = false;
}

void TChDataFile::LoadFromFile(const std::string &FName, const std::string &Deli,
                               TChannelsDetectMode DetectMode, std::int32_t /*ModeVal*/) {
    FileName = FName;
    Delimiter = Deli;
    ChannelsDetectMode = DetectMode;
    takeOldLines();
    {
        const SpareLinesRelease release{spareLines_};
        // A name with a NUL byte would open some other, shorter name.
        if (FName.find('\0') != std::string::npos)
            throw openError(FName);
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(FName.c_str(), "rb"));
        if (!file)
            throw openError(FName);

        // Read in pieces and split as we go: the whole file never sits in
        // memory twice (bytes plus lines), which keeps the peak of a load low.
        std::unique_ptr<char[]> piece(new char[TableReadPieceSize]);
        TextLineSplitter splitter(TextBuffer, &spareLines_);
        for (;;) {
            const std::size_t got = std::fread(piece.get(), 1, TableReadPieceSize, file.get());
            splitter.feed(piece.get(), got);
            if (got < TableReadPieceSize)
                break;
        }
        if (std::ferror(file.get())) {
            // e.g. a folder: it opens but cannot be read
            TextBuffer.clear();
            throw openError(FName);
        }
        splitter.finish();
    }

    AnalyzeBuffer();
    ConvertBufferToData();
}

void TChDataFile::LoadFromBuffer(const char *Data, std::size_t Size, const std::string &Deli,
                                 TChannelsDetectMode DetectMode, std::int32_t /*ModeVal*/) {
    Delimiter = Deli;
    ChannelsDetectMode = DetectMode;
    takeOldLines();
    {
        const SpareLinesRelease release{spareLines_};
        TextLineSplitter splitter(TextBuffer, &spareLines_);
        splitter.feed(Data, Size);
        splitter.finish();
    }
    AnalyzeBuffer();
    ConvertBufferToData();
}

void TChDataFile::takeOldLines() {
    // TextBuffer gets the spare list's (empty) array, the spare list the lines.
    spareLines_.swap(TextBuffer);
    TextBuffer.clear();
}

std::string TChDataFile::GiveLine(std::int32_t Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= TextBuffer.size())
        return std::string();
    return TextBuffer[static_cast<std::size_t>(Index)];
}

bool TChDataFile::SearchFile() const {
    std::error_code ec;
    const auto status = std::filesystem::status(FileName, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void TChDataFile::AnalyzeBuffer() {
    // The first scan reads line 0 even of an empty table.
    if (TextBuffer.empty())
        throw listIndexError(0);
    const std::size_t lineCount = TextBuffer.size();

    // First line holding a number, else the last line.
    TNumArray scratch;
    std::size_t headerLines = 0;
    std::int32_t channelCount = 0;
    for (std::size_t i = 0;; ++i) {
        scratch.clear();
        channelCount = numbersOf(TextBuffer[i], Delimiter, scratch);
        if (channelCount >= 1 || i + 1 >= lineCount) {
            headerLines = i;
            break;
        }
    }

    // Labels: the first line before it that yields a field; line 0 always tried.
    TStrArray labels;
    std::int32_t labelCount = 0;
    for (std::size_t i = 0;; ++i) {
        labels.clear();
        labelCount = StrSplit(TextBuffer[i], Delimiter, labels);
        if (labelCount >= 1 || i + 1 >= headerLines)
            break;
    }

    HeaderLines = clampCount(headerLines);
    // No label line gives -1: rows then need exactly 0 numbers, which only
    // lines without numbers have, and they are stored as empty rows.
    YChannels = labelCount - 1;
    ChannelLabels = std::move(labels);
    FillNoValue = channelCount < labelCount;
}

void TChDataFile::ConvertBufferToData() {
    XValues = 0;
    const std::size_t first = static_cast<std::size_t>(HeaderLines);
    const std::size_t lineCount = TextBuffer.size();
    const std::size_t rowCount = lineCount > first ? lineCount - first : 0;
    const std::size_t width = YChannels >= 0 ? static_cast<std::size_t>(YChannels) + 1 : 0;
    // The previous table's rows are emptied and reused as new rows.
    std::vector<TNumArray> &spareRows = spareRows_;
    spareRows.swap(DataBuf);
    DataBuf.clear();
    DataBuf.resize(rowCount);
    auto newRow = [&spareRows, width] {
        while (!spareRows.empty()) {
            TNumArray row = std::move(spareRows.back());
            spareRows.pop_back();
            // Rows of a table of another width are let go.
            if (row.capacity() >= width && row.capacity() <= 2 * width + 8) {
                row.clear();
                return row;
            }
        }
        TNumArray row;
        row.reserve(width);
        return row;
    };
    TNumArray row = newRow();
    std::string completed;
    std::size_t stored = 0;
    for (std::size_t i = first; i < lineCount; ++i) {
        const std::string &line = TextBuffer[i];
        row.clear();
        auto n = static_cast<std::size_t>(numbersOf(line, Delimiter, row));
        if (n < width && FillNoValue) {
            // Completion starts from the line as read, trailing blanks included.
            completed.assign(line);
            if (completed.empty() || Delimiter.size() != 1 || completed.back() != Delimiter[0])
                completed += Delimiter;
            for (std::size_t k = n; k < width; ++k) {
                completed += NoValueFiller;
                completed += Delimiter;
            }
            row.clear();
            n = static_cast<std::size_t>(numbersOf(completed, Delimiter, row));
        }
        if (n == width) {
            DataBuf[stored++] = std::move(row);
            row = newRow();
        }
    }
    spareRows.clear();
    XValues = clampCount(stored);
}
