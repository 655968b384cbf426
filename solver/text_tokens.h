#pragma once
// Line and token splitting shared by the script and materials readers.
// Lines may end in CR LF, LF or CR; '#' starts a comment; tokens are
// separated by blanks or tabs. Numbers are read locale-free.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::solver {

struct TokenLine {
    int number = 0;                  ///< line number, from 1
    std::vector<std::string> tokens; ///< non-empty
};

/// The non-blank lines of text (comments removed), a UTF-8 byte-order mark skipped.
std::vector<TokenLine> tokenize(std::string_view text);

/// Total number of lines in text (at least 1), for errors about a missing entry.
int lineCount(std::string_view text);

/// The whole token as a finite double, or nothing.
std::optional<double> parseNumber(const std::string &token);

/// A token as an error message quotes it: in double quotes, at most the
/// first 40 bytes (then "..."), bytes outside printable ASCII as \xHH.
std::string quoted(std::string_view token);

/// ASCII case-insensitive equality.
bool sameWord(std::string_view a, std::string_view b);

/// Levenshtein distance (insertions, deletions, substitutions), ASCII
/// case-insensitive.
std::size_t editDistance(std::string_view a, std::string_view b);

/// What an error about an unknown word adds: " (known names: A, B, C, ...)",
/// at most three, "..." when there are more. Names near the word (edit
/// distance at most a third of its length, at least 1) come first, nearest
/// first; the rest keep the order given. Empty when nothing is known.
std::string knownNamesHint(std::string_view word, const std::vector<std::string> &known);

} // namespace orvalis::solver
