#include "datafile/ch_datafile.h"

#include "datafile/number_text.h"
#include "datafile/row_text.h"
#include "datafile/table_bytes.h"
#include "platform/orvalis_error.h"

#include <algorithm>
#include <cstdint>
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

inline std::int32_t clampCount(std::size_t count) {
    constexpr auto most = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(count < most ? count : most);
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
    if (count > 0 && before > 0) {
        numbers.erase(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(before));
    }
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
/// The first read of a large file's header; a longer header doubles it.
constexpr std::size_t HeadBytes = std::size_t(64) << 10;

} // namespace

std::int32_t Str2NumArr(const std::string &S, const std::string &Delimiter, TNumArray &NumArray) {
    return numbersOf(S, Delimiter, NumArray);
}

std::int32_t StrSplit(const std::string &S, const std::string &Delimiter, TStrArray &StrArray) {
    TStrArray fields;
    if (!textFields(S.data(), S.data() + S.size(), Delimiter, fields)) {
        return 0;
    }
    StrArray = std::move(fields);
    return clampCount(StrArray.size());
}

void TChDataFile::Init() {
    TextBuffer.clear();
    FillNoValue = false;
}

unsigned TChDataFile::threadsFor(std::size_t bytes) const {
    if (LoadThreads == 1 || LoadThreads == 2) {
        return LoadThreads;
    }
    return bytes >= TwoThreadsMinBytes && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

void TChDataFile::LoadFromFile(const std::string &FName, const std::string &Deli,
                               TChannelsDetectMode DetectMode, std::int32_t /*ModeVal*/) {
    FileName = FName;
    Delimiter = Deli;
    ChannelsDetectMode = DetectMode;
    TextBuffer.clear();
    loadBytes(TableBytes::fromFile(FName));
}

void TChDataFile::LoadFromBuffer(const char *Data, std::size_t Size, const std::string &Deli,
                                 TChannelsDetectMode DetectMode, std::int32_t /*ModeVal*/) {
    Delimiter = Deli;
    ChannelsDetectMode = DetectMode;
    TextBuffer.clear();
    loadBytes(TableBytes::copyOf(Data, Size));
}

std::string TChDataFile::GiveLine(std::int32_t Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= TextBuffer.size()) {
        return std::string();
    }
    return std::string(TextBuffer[static_cast<std::size_t>(Index)]);
}

bool TChDataFile::SearchFile() const {
    std::error_code ec;
    const auto status = std::filesystem::status(FileName, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool TChDataFile::analyzeHeader(const char *data, std::size_t available, bool whole,
                                std::vector<std::uint64_t> &starts, std::size_t &firstLength) {
    const char *const end = data + available;
    // First line holding a number, else the last line.
    starts.clear();
    std::vector<std::string_view> lines;
    TNumArray scratch;
    std::int32_t channelCount = 0;
    for (const char *p = data;;) {
        const char *lineEnd = findLineEnd(p, end);
        starts.push_back(static_cast<std::uint64_t>(p - data));
        lines.emplace_back(p, static_cast<std::size_t>(lineEnd - p));
        scratch.clear();
        channelCount = numbersOf(lines.back(), Delimiter, scratch);
        const char *const next = afterLineEnd(lineEnd, end);
        if (next == end && !whole) {
            return false; // the line may go on past the bytes at hand
        }
        firstLength = std::max<std::size_t>(1, static_cast<std::size_t>(next - p));
        p = next;
        if (channelCount >= 1 || p == end) {
            break;
        }
    }
    const std::size_t headerLines = lines.size() - 1;

    // Labels: the first line before it that yields a field; line 0 always tried.
    TStrArray labels;
    std::int32_t labelCount = 0;
    for (std::size_t i = 0;; ++i) {
        labels.clear();
        labelCount =
            textFields(lines[i].data(), lines[i].data() + lines[i].size(), Delimiter, labels)
                ? clampCount(labels.size())
                : 0;
        if (labelCount >= 1 || i + 1 >= headerLines) {
            break;
        }
    }

    HeaderLines = clampCount(headerLines);
    // No label line gives -1: rows then need exactly 0 numbers, which only
    // lines without numbers have, and they are stored as empty rows.
    YChannels = labelCount - 1;
    ChannelLabels = std::move(labels);
    FillNoValue = channelCount < labelCount;
    return true;
}

void TChDataFile::loadBytes(std::shared_ptr<const TableBytes> bytes) {
    // The first scan reads line 0 even of an empty table.
    if (bytes->size() == 0) {
        throw listIndexError(0);
    }
    const std::size_t size = bytes->size();
    std::vector<std::uint64_t> starts;
    std::size_t firstLength = 1; // of the first numeric line, with its line end
    if (bytes->onDisk()) {
        // The header from the file, a head that grows until it holds it.
        std::string head;
        for (std::size_t n = std::min(size, HeadBytes);; n = std::min(size, 2 * n)) {
            head.resize(n);
            bytes->readAt(&head[0], n, 0);
            if (analyzeHeader(head.data(), n, n == size, starts, firstLength)) {
                break;
            }
        }
    } else {
        analyzeHeader(bytes->data(), size, true, starts, firstLength);
    }
    const auto from = static_cast<std::size_t>(starts.back());
    starts.pop_back(); // the row pass starts with that line
    const std::size_t width = YChannels >= 0 ? static_cast<std::size_t>(YChannels) + 1 : 0;

    // Room for as many rows as lines like the first numeric one would make
    // (the block grows when they are shorter; untouched room costs nothing).
    const std::size_t guess = (size - from) / firstLength * 9 / 8 + 16;
    DataBuf.reset(guess, width);
    starts.reserve(starts.size() + guess);

    // Two threads take either half of the bytes, cut after a line end; the
    // second one's rows and line starts follow the first one's.
    std::size_t split = size;
    if (threadsFor(size) == 2) {
        split = bytes->afterLineFrom(from + (size - from) / 2);
    }
    const std::size_t pieceSize = ReadPieceBytes > 0 ? ReadPieceBytes
                                  : bytes->onDisk()  ? TableReadPieceSize
                                                     : 0;
    const RowPass pass{*bytes, Delimiter, width, FillNoValue, pieceSize};
    // Each thread writes its rows in place into its part of the block, the
    // second one from the first's estimated row count on; gatherRows() then
    // closes the gap.
    const std::size_t capacity = DataBuf.capacityRows();
    const std::size_t base =
        split < size ? std::min(capacity, (split - from) / firstLength * 9 / 8 + 16) : capacity;
    RowPass::Sink one(DataBuf.values(), base, width);
    std::size_t stored = 0;
    if (split < size) {
        RowPass::Sink two(DataBuf.values() + (width > 0 ? base * width : 0), capacity - base,
                          width);
        std::vector<std::uint64_t> secondStarts;
        runInTwo([&] { pass.run(from, split, one, starts); },
                 [&] { pass.run(split, size, two, secondStarts); });
        stored = RowPass::gather(DataBuf, one, &two, base);
        starts.insert(starts.end(), secondStarts.begin(), secondStarts.end());
    } else {
        pass.run(from, size, one, starts);
        stored = RowPass::gather(DataBuf, one, nullptr, 0);
    }
    DataBuf.setFilled(stored);
    DataBuf.setEntries(starts.size() - static_cast<std::size_t>(HeaderLines));
    XValues = clampCount(stored);
    TextBuffer.adopt(std::move(bytes), std::move(starts));
}
