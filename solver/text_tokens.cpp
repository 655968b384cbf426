#include "text_tokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orvalis::solver {

namespace {
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) {
        lines.push_back(cur);
    }
    return lines;
}
} // namespace

std::vector<TokenLine> tokenize(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<TokenLine> out;
    const std::vector<std::string> lines = splitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        TokenLine tl;
        tl.number = static_cast<int>(n) + 1;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
                ++i;
            }
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') {
                ++j;
            }
            if (j > i) {
                tl.tokens.emplace_back(line.substr(i, j - i));
            }
            i = j;
        }
        if (!tl.tokens.empty()) {
            out.push_back(std::move(tl));
        }
    }
    return out;
}

int lineCount(std::string_view text) {
    const auto n = static_cast<int>(splitLines(text).size());
    return n > 0 ? n : 1;
}

std::optional<double> parseNumber(const std::string &token) {
    const char *first = token.data();
    const char *last = first + token.size();
    if (first != last && *first == '+') {
        ++first; // from_chars rejects a leading plus
        if (first != last && *first == '-') {
            return std::nullopt;
        }
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::string quoted(std::string_view token) {
    // Enough to recognise a word; a 10 MB token must not flood the report.
    constexpr std::size_t MaxShown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < token.size() && i < MaxShown; ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (token.size() > MaxShown) {
        out += "...";
    }
    return out + "\"";
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    // One row of the dynamic-programming table at a time.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string knownNamesHint(std::string_view word, const std::vector<std::string> &known) {
    if (known.empty()) {
        return {};
    }
    // A token of megabytes is not compared letter by letter with every name.
    constexpr std::size_t MaxCompared = 64;
    const std::string_view probe = word.substr(0, MaxCompared);
    // Only near names move forward: a word like none of them lists the
    // names as given rather than suggest one by chance.
    const std::size_t near = std::max<std::size_t>(1, probe.size() / 3);
    std::vector<std::pair<std::size_t, std::size_t>> byDistance; // distance, index
    byDistance.reserve(known.size());
    for (std::size_t i = 0; i < known.size(); ++i) {
        const std::size_t d = editDistance(probe, known[i]);
        byDistance.emplace_back(d <= near ? d : near + 1, i);
    }
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto &l, const auto &r) { return l.first < r.first; });
    constexpr std::size_t MaxShown = 3;
    std::string out = " (known names: ";
    for (std::size_t k = 0; k < byDistance.size() && k < MaxShown; ++k) {
        out += (k ? ", " : "") + known[byDistance[k].second];
    }
    if (known.size() > MaxShown) {
        out += ", ...";
    }
    return out + ")";
}

} // namespace orvalis::solver
