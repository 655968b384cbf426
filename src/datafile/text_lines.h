#pragma once
// Splits bytes into lines as the table reader sees them: a line ends at CR,
// at LF, or at CR LF (one line end); LF CR is two line ends. Text after the
// last line end is the last line; a final line end adds no empty line.
// Bytes are kept unchanged (no code page, no byte-order mark handling).
//
// The bytes may arrive in pieces of any size (a CR at the end of one piece
// and an LF at the start of the next are still one line end). Lines are
// appended to the list given to the constructor, which must outlive the
// splitter. Strings taken from an optional spare list are reused for lines
// (their memory is already there); the caller owns and frees the rest.
// Nothing here throws except std::bad_alloc.

#include <cstddef>
#include <string>
#include <vector>

/// Size of the pieces in which the table reader reads a file.
constexpr std::size_t TableReadPieceSize = std::size_t(1) << 16;

class TextLineSplitter {
public:
    explicit TextLineSplitter(std::vector<std::string> &lines,
                              std::vector<std::string> *spare = nullptr)
        : lines_(lines), spare_(spare) {}

    void feed(const char *data, std::size_t size);
    /// Ends the input: the text after the last line end becomes a line.
    void finish();

private:
    void addLine(const std::string &head, const char *tail, std::size_t tailSize);

    std::vector<std::string> &lines_;
    std::vector<std::string> *spare_;
    std::size_t spareNext_ =
        0;                   // spare strings are taken in order: a reload of one file fits exactly
    std::string partial_;    // text of a line that continues in the next piece
    bool pendingCR_ = false; // the last piece ended with CR; skip a leading LF
};
