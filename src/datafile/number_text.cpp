// Reading one table field as a number: our own grammar check, then
// std::from_chars on the bare numeral. No locale, no strtod.

#include "datafile/ch_datafile.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

const char *const NoValueFiller = "+Inf";

namespace {

constexpr std::ptrdiff_t MaxNumberLength = 255;

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool isWord3(const char *p, const char *word) {
    return lower(p[0]) == word[0] && lower(p[1]) == word[1] && lower(p[2]) == word[2];
}

// Order of magnitude of the first significant digit of a numeral that
// from_chars found out of range; only its sign matters (>= 0: too large).
long long magnitudeOrder(const char *intFirst, const char *intLast, const char *fracFirst,
                         const char *fracLast, long long exponent) {
    while (intFirst < intLast && *intFirst == '0') ++intFirst;
    if (intFirst < intLast) return (intLast - intFirst) - 1 + exponent;
    long long zeros = 0;
    while (fracFirst < fracLast && *fracFirst == '0') {
        ++fracFirst;
        ++zeros;
    }
    return -zeros - 1 + exponent;
}

} // namespace

bool ReadNumber(const char *first, const char *last, double &value) {
    if (last - first > MaxNumberLength) return false;
    const char *p = first;
    while (p < last && *p == ' ') ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == last) return false;

    const char c = *p;
    if (!isDigit(c) && c != '.' && c != 'E' && c != 'e') {
        if (last - p != 3) return false;
        if (isWord3(p, "inf")) {
            value = negative ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
            return true;
        }
        if (isWord3(p, "nan")) {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        return false;
    }

    // digits [. digits] [(E|e) [sign] digits], every part optional.
    const char *intFirst = p;
    while (p < last && isDigit(*p)) ++p;
    const char *intLast = p;
    const char *fracFirst = p;
    const char *fracLast = p;
    if (p < last && *p == '.') {
        fracFirst = ++p;
        while (p < last && isDigit(*p)) ++p;
        fracLast = p;
    }
    const char *numeralLast = p; // what from_chars gets: the exponent only when it has digits
    long long exponent = 0;
    if (p < last && (*p == 'E' || *p == 'e')) {
        ++p;
        if (p == last) return false;
        bool expNegative = false;
        if (*p == '+' || *p == '-') {
            expNegative = *p == '-';
            ++p;
        }
        const char *expDigits = p;
        while (p < last && isDigit(*p)) {
            // Saturate: only the sign of the magnitude order is used.
            if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (p > expDigits) numeralLast = p;
        if (expNegative) exponent = -exponent;
    }
    if (p != last) return false;

    double magnitude = 0.0;
    if (intLast > intFirst || fracLast > fracFirst) {
        const auto result = std::from_chars(intFirst, numeralLast, magnitude, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            magnitude = magnitudeOrder(intFirst, intLast, fracFirst, fracLast, exponent) >= 0
                            ? std::numeric_limits<double>::infinity()
                            : 0.0;
        } else if (result.ec != std::errc() || result.ptr != numeralLast) {
            // Cannot happen after the grammar check; refuse rather than guess.
            return false;
        }
    }
    value = negative ? -magnitude : magnitude;
    return true;
}
