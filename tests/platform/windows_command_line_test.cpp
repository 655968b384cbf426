// The Windows command line from an argument vector, checked on every system
// against the rules the C runtime and CommandLineToArgvW read it by.
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The reading rules for the words after the program's name, as Microsoft
// documents them ("Parsing C++ command-line arguments"): blanks and tabs
// separate words outside quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes; 2n+1 give n and a literal
// quote; backslashes before anything else are literal.
std::vector<std::wstring> readWords(const std::wstring &line) {
    std::vector<std::wstring> words;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) {
            ++i;
        }
        if (i == line.size()) {
            return words;
        }
        std::wstring word;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                word.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    word.push_back(L'"');
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                word.append(backslashes, L'\\');
                if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
                    word.push_back(line[i++]);
                }
            }
        }
        words.push_back(word);
    }
}

} // namespace

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsItAndEscapesBackslashesBeforeQuotes) {
    const struct {
        std::wstring argument;
        std::wstring quoted;
    } cases[] = {
        {L"noname", L"noname"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"tab\there", L"\"tab\there\""},
        {L"line\nbreak", L"\"line\nbreak\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"\"", L"\"\\\"\""},
        {L"C:\\dir\\file", L"C:\\dir\\file"},       // backslashes alone stay single
        {L"C:\\dir\\", L"C:\\dir\\"},               // unquoted: no quote for them to escape
        {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},   // doubled before the closing quote
        {L"a\\\"b", L"\"a\\\\\\\"b\""},             // 1 backslash + quote: 3 and the quote
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},       // 2 + quote: 5 and the quote
        {L"a b\\\\", L"\"a b\\\\\\\\\""},           // 2 at the end: 4
        {L"%PATH% & | < >", L"\"%PATH% & | < >\""}, // no shell reads it
        {L"\u00e4\u4e2d", L"\u00e4\u4e2d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.argument.begin(), c.argument.end()));
        EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted);
        EXPECT_EQ(readWords(L"x " + c.quoted), (std::vector<std::wstring>{L"x", c.argument}));
    }
}

TEST(WindowsCommandLine, EveryVectorOfTrickyWordsReadsBackUnchanged) {
    EXPECT_EQ(windowsCommandLine({L"1dpoi.exe", L"my script"}), L"1dpoi.exe \"my script\"");
    EXPECT_EQ(windowsCommandLine({L"C:\\Program Files\\1dpoi.exe", L"noname"}),
              L"\"C:\\Program Files\\1dpoi.exe\" noname");
    // Words made of the characters that matter, in random order and length.
    const std::wstring alphabet = L"ab \t\\\"\\\"";
    std::mt19937 random(20270101);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::wstring> argv{L"1dpoi.exe"};
        const int count = static_cast<int>(random() % 4) + 1;
        for (int w = 0; w < count; ++w) {
            std::wstring word;
            const int length = static_cast<int>(random() % 7);
            for (int k = 0; k < length; ++k) {
                word.push_back(alphabet[random() % alphabet.size()]);
            }
            argv.push_back(word);
        }
        const std::wstring line = windowsCommandLine(argv);
        ASSERT_EQ(readWords(line), argv) << "round " << round;
    }
}
