// The number text against the C library's strtod in the "C" locale, on random
// numerals of the forms where the two grammars agree (at least one mantissa
// digit, an exponent part with digits). Both the single-field rule
// (ReadNumber) and the reader's row path are checked; the first disagreement
// is printed in hex-float.

#include "datafile/ch_datafile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string hexFloat(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

class Numerals {
public:
    explicit Numerals(std::uint32_t seed) : random_(seed) {}

    std::string next() {
        switch (pick(4)) {
        case 0:
            return digitString();
        case 1:
            return printedDouble();
        case 2:
            return nearHalfway();
        default:
            return extreme();
        }
    }

    // The numerals the reader's row path converts itself: at most 19 digits,
    // a power of ten around -64 to 64, many of them midpoints of two
    // doubles cut to 15-19 digits.
    std::string plainNumeral() {
        if (pick(2) == 0) {
            const double v = std::ldexp(std::uniform_real_distribution<double>(1, 2)(random_),
                                        static_cast<int>(pick(460)) - 230);
            const long double mid =
                (static_cast<long double>(v) + static_cast<long double>(std::nextafter(v, 1e300))) /
                2;
            char text[64];
            std::snprintf(text, sizeof text, "%.*Le", static_cast<int>(14 + pick(5)), mid);
            return sign() + text;
        }
        std::string mantissa = std::string(1, static_cast<char>('1' + pick(9))) + digits(18);
        const std::size_t point = pick(mantissa.size() + 1);
        if (point < mantissa.size()) {
            mantissa.insert(point, ".");
        }
        return sign() + mantissa + (pick(2) ? "e" : "E") + std::to_string(int(pick(150)) - 75);
    }

private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    char digit() { return static_cast<char>('0' + pick(10)); }
    std::string digits(std::size_t most) {
        std::string s;
        for (std::size_t n = pick(most + 1); n > 0; --n) {
            s += digit();
        }
        return s;
    }
    std::string sign() { return pick(3) == 0 ? "-" : pick(2) == 0 ? "+" : ""; }
    std::string exponent(std::size_t mostDigits) {
        if (pick(3) == 0) {
            return "";
        }
        std::string e = pick(2) ? "e" : "E";
        e += sign();
        e += digit();
        return e + digits(mostDigits - 1);
    }
    // [sign] digits [. digits] [exponent], at least one mantissa digit.
    std::string digitString() {
        std::string whole = digits(22), fraction = digits(22);
        if (whole.empty() && fraction.empty()) {
            whole = std::string(1, digit());
        }
        std::string s = std::string(pick(4) == 0 ? pick(3) : 0, ' ') + sign() + whole;
        if (!fraction.empty() || pick(4) == 0) {
            s += "." + fraction;
        }
        return s + exponent(3);
    }
    // A random double printed with a random number of digits.
    std::string printedDouble() {
        const double v = std::ldexp(std::uniform_real_distribution<double>(1, 2)(random_),
                                    static_cast<int>(pick(2098)) - 1074);
        char text[64];
        const int precision = static_cast<int>(pick(20));
        std::snprintf(text, sizeof text, pick(2) ? "%.*e" : "%.*E", precision, v);
        return sign() + text;
    }
    // The exact decimal midpoint of two neighbouring doubles (ties and their
    // neighbours), cut to 17-40 digits.
    std::string nearHalfway() {
        const double v = std::ldexp(std::uniform_real_distribution<double>(1, 2)(random_),
                                    static_cast<int>(pick(200)) - 100);
        const long double mid =
            (static_cast<long double>(v) + static_cast<long double>(std::nextafter(v, 1e300))) / 2;
        char text[128];
        std::snprintf(text, sizeof text, "%.*Le", static_cast<int>(16 + pick(24)), mid);
        return text;
    }
    // Overflow, underflow and subnormals.
    std::string extreme() {
        std::string s = sign() + std::string(1, digit()) + "." + digits(20) + "e";
        const int e =
            pick(2) ? 280 + static_cast<int>(pick(60)) : -(290 + static_cast<int>(pick(60)));
        return s + std::to_string(e);
    }

    std::mt19937 random_;
};

struct Oracle {
    Oracle() { std::setlocale(LC_NUMERIC, "C"); }
    // strtod's value when it takes the whole text, else false.
    bool read(const std::string &text, double &value) const {
        char *end = nullptr;
        errno = 0;
        value = std::strtod(text.c_str(), &end);
        return end == text.c_str() + text.size();
    }
};

} // namespace

TEST(NumberOracle, ReadNumberAgreesWithStrtod) {
    const std::uint32_t seed = 20240614;
    Numerals numerals(seed);
    const Oracle oracle;
    for (int i = 0; i < 200000; ++i) {
        const std::string text = numerals.next();
        double expected = 0, value = 0;
        ASSERT_TRUE(oracle.read(text, expected)) << "strtod refuses [" << text << "]";
        ASSERT_TRUE(ReadNumber(text, value)) << "[" << text << "] (seed " << seed << ")";
        ASSERT_EQ(bits(value), bits(expected))
            << "[" << text << "]: " << hexFloat(value) << ", strtod " << hexFloat(expected)
            << " (seed " << seed << ", numeral " << i << ")";
    }
}

namespace {

// A table of 8 columns of numerals from next, read by the reader's row path
// (its own fast way where it can), against strtod field by field.
void expectRowsAgreeWithStrtod(std::uint32_t seed, int rows,
                               const std::function<std::string(Numerals &)> &next) {
    Numerals numerals(seed);
    const Oracle oracle;
    constexpr int Columns = 8;
    std::string table = "x";
    for (int c = 1; c < Columns; ++c) {
        table += "\tc" + std::to_string(c);
    }
    std::vector<std::string> texts;
    for (int r = 0; r < rows; ++r) {
        table += "\n";
        for (int c = 0; c < Columns; ++c) {
            std::string text = next(numerals);
            while (text[0] == ' ') {
                text.erase(0, 1); // a leading blank of the first field is trimmed away
            }
            table += (c ? "\t" : "") + text;
            texts.push_back(text);
        }
    }
    TChDataFile reader;
    reader.Init();
    reader.LoadFromBuffer(table.data(), table.size(), "\t", DetectByHeader, 0);
    ASSERT_EQ(static_cast<std::size_t>(reader.XValues) * Columns, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        double expected = 0;
        ASSERT_TRUE(oracle.read(texts[i], expected));
        const double value = reader.DataBuf[i / Columns][i % Columns];
        ASSERT_EQ(bits(value), bits(expected))
            << "[" << texts[i] << "]: " << hexFloat(value) << ", strtod " << hexFloat(expected)
            << " (seed " << seed << ", field " << i << ")";
    }
}

} // namespace

TEST(NumberOracle, TableRowsAgreeWithStrtod) {
    expectRowsAgreeWithStrtod(7, 20000, [](Numerals &n) { return n.next(); });
}

TEST(NumberOracle, PlainRowNumbersAgreeWithStrtod) {
    expectRowsAgreeWithStrtod(11, 25000, [](Numerals &n) { return n.plainNumeral(); });
}
