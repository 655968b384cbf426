// Reading one table field as a number: our own grammar check, then
// std::from_chars on the bare numeral. No locale, no strtod.

#include "datafile/number_text.h"
#include "datafile/ch_datafile.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

const char *const NoValueFiller = "+Inf";

namespace {

constexpr std::ptrdiff_t MaxNumberLength = 255;
constexpr double Infinity = std::numeric_limits<double>::infinity();

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isExponentLetter(char c) {
    return c == 'E' || c == 'e';
}
inline bool isSign(char c) {
    return c == '+' || c == '-';
}

inline char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool isWord3(const char *p, const char *word) {
    return lower(p[0]) == word[0] && lower(p[1]) == word[1] && lower(p[2]) == word[2];
}

// The value of a numeral [p, last) that from_chars found out of range:
// infinity when its first significant digit stands at 10^0 or above, else 0.
double outOfRange(const char *p, const char *last) {
    long long order = -1;
    bool seen = false; // a nonzero digit
    for (; p < last && isDigit(*p); ++p) {
        if (seen) {
            ++order;
        } else if (*p != '0') {
            seen = true;
            order = 0;
        }
    }
    if (p < last && *p == '.')
        for (++p; p < last && isDigit(*p); ++p) {
            if (seen)
                continue;
            if (*p != '0')
                seen = true;
            else
                --order;
        }
    long long exponent = 0;
    if (p < last && isExponentLetter(*p)) {
        ++p;
        const bool negative = p < last && *p == '-';
        if (p < last && isSign(*p))
            ++p;
        // Saturate: only the sign of order + exponent matters.
        for (; p < last && isDigit(*p); ++p)
            if (exponent < 1000000000LL)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return order + exponent >= 0 ? Infinity : 0.0;
}

inline bool hasExponent(const char *p, const char *last) {
    for (; p < last; ++p)
        if (isExponentLetter(*p))
            return true;
    return false;
}

// Exactly "inf" or "nan", in any case.
bool readWord(const char *p, const char *last, bool negative, double &value) {
    if (last - p != 3)
        return false;
    if (isWord3(p, "inf")) {
        value = negative ? -Infinity : Infinity;
        return true;
    }
    if (isWord3(p, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

// A numeral without digits before its exponent part: ["."] [(E|e) [sign]
// digits], all of [p, last). It reads as 0.
bool isDigitlessNumeral(const char *p, const char *last) {
    if (p < last && *p == '.')
        ++p;
    if (p < last && isExponentLetter(*p)) {
        ++p;
        if (p == last)
            return false; // an exponent letter may not end the field
        if (isSign(*p))
            ++p;
        while (p < last && isDigit(*p))
            ++p;
    }
    return p == last;
}

} // namespace

bool ReadNumber(const char *first, const char *last, double &value) {
    if (last - first > MaxNumberLength)
        return false;
    const char *p = first;
    while (p < last && *p == ' ')
        ++p;
    bool negative = false;
    if (p < last && isSign(*p)) {
        negative = *p == '-';
        ++p;
    }
    if (p == last)
        return false;
    const char c = *p;

    if (isDigit(c) || c == '.') {
        // from_chars takes digits [. digits] [(E|e) [sign] digits] as our form
        // does, except that it leaves an exponent without digits behind.
        double magnitude = 0.0;
        const auto result = std::from_chars(p, last, magnitude, std::chars_format::general);
        if (result.ec != std::errc::invalid_argument) {
            const char *rest = result.ptr;
            // A sign without digits after the exponent letter is exponent 0,
            // but only in the numeral's one exponent part: "1e1e+" fails.
            const bool whole = rest == last || (last - rest == 2 && isExponentLetter(rest[0]) &&
                                                isSign(rest[1]) && !hasExponent(p, rest));
            if (!whole)
                return false;
            if (result.ec == std::errc::result_out_of_range)
                magnitude = outOfRange(p, rest);
            value = negative ? -magnitude : magnitude;
            return true;
        }
        // No digit at all: "." with maybe an exponent part, checked below.
    } else if (!isExponentLetter(c)) {
        return readWord(p, last, negative, value);
    }

    if (!isDigitlessNumeral(p, last))
        return false;
    value = negative ? -0.0 : 0.0;
    return true;
}

namespace {

// 10^0 ... 10^22: exact in double precision.
constexpr double ExactPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight digits at a time: little endian");

constexpr std::uint64_t PowersOf10[] = {1,      10,      100,      1000,     10000,
                                        100000, 1000000, 10000000, 100000000};

inline std::uint64_t load8(const char *p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How many of the eight characters in v, from the first on, are digits. A
// byte below '0' borrows from the bytes after it, and one above '9' carries
// into them, so only the first non-digit is found reliably; that is all
// this needs.
inline int leadingDigits(std::uint64_t v) {
    const std::uint64_t notDigit =
        ((v + 0x4646464646464646) | (v - 0x3030303030303030)) & 0x8080808080808080;
    return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) / 8;
}

// The value of the first n (1 to 8) digits of v: the rest is shifted out and
// zeros come in ahead of them (fast_float's eight-digit step).
inline std::uint64_t digitsValue(std::uint64_t v, int n) {
    v = (v - 0x3030303030303030) << (8 * (8 - n));
    v = v * 10 + (v >> 8);
    return (((v & 0x000000FF000000FF) * 0x000F424000000064) +
            (((v >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
           32;
}

// Appends the digits from p on to mantissa, eight at a time while eight
// characters are left before last; returns where they end.
inline const char *readDigits(const char *p, const char *last, std::uint64_t &mantissa,
                              int &count) {
    while (last - p >= 8) {
        const std::uint64_t v = load8(p);
        const int n = leadingDigits(v);
        if (n == 0)
            return p;
        mantissa = mantissa * PowersOf10[n] + digitsValue(v, n);
        count += n;
        p += n;
        if (n < 8)
            return p;
    }
    for (; p < last && isDigit(*p); ++p, ++count)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

// Clinger's fast path: both operands exact, so the one rounding is the
// correct rounding of the decimal value. nullptr when it does not apply.
inline const char *exactValue(std::uint64_t mantissa, int power, bool negative, const char *end,
                              double &value) {
    if (mantissa > (std::uint64_t(1) << 53) || power < -22 || power > 22)
        return nullptr;
    double magnitude = static_cast<double>(mantissa);
    if (power < 0)
        magnitude /= ExactPowersOf10[-power];
    else
        magnitude *= ExactPowersOf10[power];
    value = negative ? -magnitude : magnitude;
    return end;
}

// The exponent part after its letter, unbounded: [sign] 1 to 4 digits.
// Returns where it ends, nullptr when it has no digit or more than four.
inline const char *exponentAhead(const char *p, int &exponent) {
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    const char *digits = p;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned('0')) < 10 && p - digits < 5;
         ++p)
        exponent = exponent * 10 + static_cast<int>(d);
    if (p == digits || p - digits > 4)
        return nullptr;
    if (negative)
        exponent = -exponent;
    return p;
}

} // namespace

const char *ReadPlainNumber(const char *first, const char *last, char stop, double &value) {
    const char *p = first;
    bool negative = false;
    if (p < last && isSign(*p)) {
        negative = *p == '-';
        ++p;
    }
    if (p == last || !isDigit(*p))
        return nullptr;
    std::uint64_t mantissa = 0;
    int digits = 0;
    p = readDigits(p, last, mantissa, digits);
    int fractionDigits = 0;
    if (p < last && *p == '.') {
        p = readDigits(p + 1, last, mantissa, fractionDigits);
        digits += fractionDigits;
    }
    if (digits > 19)
        return nullptr; // the mantissa may have wrapped
    int exponent = 0;
    if (p < last && isExponentLetter(*p)) {
        ++p;
        const bool negativeExponent = p < last && *p == '-';
        if (p < last && isSign(*p))
            ++p;
        const char *exponentDigits = p;
        for (; p < last && isDigit(*p) && p - exponentDigits < 5; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (p == exponentDigits || p - exponentDigits > 4)
            return nullptr;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != last && *p != stop && *p != '\r' && *p != '\n')
        return nullptr;
    return exactValue(mantissa, exponent - fractionDigits, negative, p, value);
}

const char *ReadPlainNumberAhead(const char *first, char stop, double &value) {
    // The same form as ReadPlainNumber without a bound check. With at most
    // 19 digits taken, it looks at fewer than 32 characters.
    const char *p = first;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    std::uint64_t mantissa = 0;
    const char *digitsStart = p;
    for (unsigned d;
         (d = static_cast<unsigned char>(*p) - unsigned('0')) < 10 && p - digitsStart < 20; ++p)
        mantissa = mantissa * 10 + d;
    int digits = static_cast<int>(p - digitsStart);
    if (digits == 0 || digits > 19)
        return nullptr; // no digit, or the mantissa may have wrapped
    // Fraction digits eight at a time: "%.6E" has six of them.
    int fractionDigits = 0;
    if (*p == '.') {
        ++p;
        for (int n = 8; n == 8 && digits <= 19;) {
            const std::uint64_t v = load8(p);
            n = leadingDigits(v);
            if (n == 0)
                break;
            mantissa = mantissa * PowersOf10[n] + digitsValue(v, n);
            fractionDigits += n;
            digits += n;
            p += n;
        }
        if (digits > 19)
            return nullptr;
    }
    int exponent = 0;
    if (isExponentLetter(*p) && !(p = exponentAhead(p + 1, exponent)))
        return nullptr;
    if (*p != stop && *p != '\r' && *p != '\n')
        return nullptr;
    return exactValue(mantissa, exponent - fractionDigits, negative, p, value);
}
