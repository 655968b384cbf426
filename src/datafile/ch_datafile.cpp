#include "datafile/ch_datafile.h"

#include "datafile/number_text.h"
#include "datafile/table_bytes.h"
#include "platform/orvalis_error.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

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

inline std::int32_t numbersOf(std::string_view s, const std::string &delimiter,
                              TNumArray &numbers) {
    return numbersOf(s.data(), s.data() + s.size(), delimiter, numbers);
}

// The trimmed fields of [first, last); false when it trims to nothing.
bool textFields(const char *first, const char *last, const std::string &delimiter,
                TStrArray &fields) {
    return forEachField(first, last, delimiter, [&](const char *f, const char *l) {
        trim(f, l);
        fields.emplace_back(f, l);
    });
}

/// Tables from this size on are read on two threads when there are two cores.
constexpr std::size_t TwoThreadsMinBytes = std::size_t(4) << 20;

// The numbers of the line [first, last) as Str2NumArr finds them, written to
// out, at most cap of them. Returns their count, or cap + 1 when there are
// more (the row is then dropped whatever they are).
std::size_t rowNumbers(const char *first, const char *last, const std::string &delimiter,
                       double *out, std::size_t cap) {
    std::size_t n = 0;
    if (delimiter.size() != 1) {
        const bool mayHaveComma =
            std::memchr(first, ',', static_cast<std::size_t>(last - first)) != nullptr;
        forEachField(first, last, delimiter, [&](const char *f, const char *l) {
            double value;
            if (n <= cap && fieldNumber(f, l, mayHaveComma, value)) {
                if (n < cap)
                    out[n] = value;
                ++n;
            }
        });
        return n;
    }
    trim(first, last);
    const char d = delimiter[0];
    for (const char *p = first; p < last;) {
        double value;
        // Plain numerals (never with a comma) are read and cut in one go;
        // anything else is cut at the delimiter and read by the full rules.
        const char *q = ReadPlainNumber(p, last, d, value);
        bool isNumber = q != nullptr;
        if (!q) {
            const void *hit = std::memchr(p, d, static_cast<std::size_t>(last - p));
            q = hit ? static_cast<const char *>(hit) : last;
            isNumber = fieldNumber(p, q, d != ',', value);
        }
        if (isNumber) {
            if (n == cap)
                return cap + 1;
            out[n++] = value;
        }
        if (q == last)
            break;
        p = q + 1; // a text ending in the delimiter has no field after it
    }
    return n;
}

// Rows of lines [from, to) written from out on; returns how many were kept.
std::size_t convertLines(const TTextLines &lines, std::size_t from, std::size_t to,
                         const std::string &delimiter, std::size_t width, bool fillNoValue,
                         double *out) {
    if (from >= to)
        return 0;
    std::size_t stored = 0;
    std::string completed;
    TablePageWindow window(*lines.bytes(), static_cast<std::size_t>(lines.start(from)));
    for (std::size_t i = from; i < to; ++i) {
        const std::string_view line = lines[i];
        window.passed(static_cast<std::size_t>(lines.start(i)));
        std::size_t n = rowNumbers(line.data(), line.data() + line.size(), delimiter, out, width);
        if (n < width && fillNoValue) {
            // Completion starts from the line as read, trailing blanks included.
            completed.assign(line);
            if (completed.empty() || delimiter.size() != 1 || completed.back() != delimiter[0])
                completed += delimiter;
            for (std::size_t k = n; k < width; ++k) {
                completed += NoValueFiller;
                completed += delimiter;
            }
            n = rowNumbers(completed.data(), completed.data() + completed.size(), delimiter, out,
                           width);
        }
        if (n == width) {
            out += width;
            ++stored;
        }
    }
    return stored;
}

} // namespace

std::int32_t Str2NumArr(const std::string &S, const std::string &Delimiter, TNumArray &NumArray) {
    return numbersOf(S, Delimiter, NumArray);
}

std::int32_t StrSplit(const std::string &S, const std::string &Delimiter, TStrArray &StrArray) {
    TStrArray fields;
    if (!textFields(S.data(), S.data() + S.size(), Delimiter, fields))
        return 0;
    StrArray = std::move(fields);
    return clampCount(StrArray.size());
}

void TChDataFile::Init() {
    TextBuffer.clear();
    FillNoValue = false;
}

unsigned TChDataFile::threadsFor(std::size_t bytes) const {
    if (LoadThreads == 1 || LoadThreads == 2)
        return LoadThreads;
    return bytes >= TwoThreadsMinBytes && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

void TChDataFile::LoadFromFile(const std::string &FName, const std::string &Deli,
                               TChannelsDetectMode DetectMode, std::int32_t /*ModeVal*/) {
    FileName = FName;
    Delimiter = Deli;
    ChannelsDetectMode = DetectMode;
    TextBuffer.clear();
    std::shared_ptr<const TableBytes> bytes = TableBytes::fromFile(FName);
    const std::size_t size = bytes->size();
    TextBuffer.assign(std::move(bytes), threadsFor(size));
    AnalyzeBuffer();
    ConvertBufferToData();
}

void TChDataFile::LoadFromBuffer(const char *Data, std::size_t Size, const std::string &Deli,
                                 TChannelsDetectMode DetectMode, std::int32_t /*ModeVal*/) {
    Delimiter = Deli;
    ChannelsDetectMode = DetectMode;
    TextBuffer.clear();
    TextBuffer.assign(TableBytes::copyOf(Data, Size), threadsFor(Size));
    AnalyzeBuffer();
    ConvertBufferToData();
}

std::string TChDataFile::GiveLine(std::int32_t Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= TextBuffer.size())
        return std::string();
    return std::string(TextBuffer[static_cast<std::size_t>(Index)]);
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
        const std::string_view line = TextBuffer[i];
        labelCount = textFields(line.data(), line.data() + line.size(), Delimiter, labels)
                         ? clampCount(labels.size())
                         : 0;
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
    const auto first = static_cast<std::size_t>(HeaderLines);
    const std::size_t lineCount = TextBuffer.size();
    const std::size_t rowCount = lineCount > first ? lineCount - first : 0;
    const std::size_t width = YChannels >= 0 ? static_cast<std::size_t>(YChannels) + 1 : 0;
    DataBuf.reset(rowCount, width);
    double *const block = DataBuf.values();

    // Two threads take the lines of either half of the bytes; each writes its
    // rows from the slot of its first line on, so the second half's rows
    // move down afterwards by as many rows as the first half dropped.
    std::size_t split = lineCount;
    const TableBytes &bytes = *TextBuffer.bytes();
    if (threadsFor(bytes.size()) == 2 && rowCount >= 2) {
        const std::uint64_t from = TextBuffer.start(first);
        const std::uint64_t middle = from + (bytes.size() - from) / 2;
        std::size_t lo = first, hi = lineCount; // first line starting at or after the middle
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (TextBuffer.start(mid) < middle)
                lo = mid + 1;
            else
                hi = mid;
        }
        split = std::max(lo, first + 1);
    }
    std::size_t stored = 0;
    if (split < lineCount) {
        std::size_t storedFirst = 0, storedSecond = 0;
        double *const secondOut = block + (split - first) * width;
        runInTwo(
            [&] {
                storedFirst =
                    convertLines(TextBuffer, first, split, Delimiter, width, FillNoValue, block);
            },
            [&] {
                storedSecond = convertLines(TextBuffer, split, lineCount, Delimiter, width,
                                            FillNoValue, secondOut);
            });
        if (storedFirst < split - first && storedSecond > 0 && width > 0)
            std::memmove(block + storedFirst * width, secondOut,
                         storedSecond * width * sizeof(double));
        stored = storedFirst + storedSecond;
    } else {
        stored = convertLines(TextBuffer, first, lineCount, Delimiter, width, FillNoValue, block);
    }
    DataBuf.setFilled(stored);
    XValues = clampCount(stored);
}
