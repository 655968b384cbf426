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
    if (p < last && *p == '.') {
        for (++p; p < last && isDigit(*p); ++p) {
            if (seen) {
                continue;
            }
            if (*p != '0') {
                seen = true;
            } else {
                --order;
            }
        }
    }
    long long exponent = 0;
    if (p < last && isExponentLetter(*p)) {
        ++p;
        const bool negative = p < last && *p == '-';
        if (p < last && isSign(*p)) {
            ++p;
        }
        // Saturate: only the sign of order + exponent matters.
        for (; p < last && isDigit(*p); ++p) {
            if (exponent < 1000000000LL) {
                exponent = exponent * 10 + (*p - '0');
            }
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return order + exponent >= 0 ? Infinity : 0.0;
}

inline bool hasExponent(const char *p, const char *last) {
    for (; p < last; ++p) {
        if (isExponentLetter(*p)) {
            return true;
        }
    }
    return false;
}

// Exactly "inf" or "nan", in any case.
bool readWord(const char *p, const char *last, bool negative, double &value) {
    if (last - p != 3) {
        return false;
    }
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
    if (p < last && *p == '.') {
        ++p;
    }
    if (p < last && isExponentLetter(*p)) {
        ++p;
        if (p == last) {
            return false; // an exponent letter may not end the field
        }
        if (isSign(*p)) {
            ++p;
        }
        while (p < last && isDigit(*p)) {
            ++p;
        }
    }
    return p == last;
}

} // namespace

bool ReadNumber(const char *first, const char *last, double &value) {
    if (last - first > MaxNumberLength) {
        return false;
    }
    const char *p = first;
    while (p < last && *p == ' ') {
        ++p;
    }
    bool negative = false;
    if (p < last && isSign(*p)) {
        negative = *p == '-';
        ++p;
    }
    if (p == last) {
        return false;
    }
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
            if (!whole) {
                return false;
            }
            if (result.ec == std::errc::result_out_of_range) {
                magnitude = outOfRange(p, rest);
            }
            value = negative ? -magnitude : magnitude;
            return true;
        }
        // No digit at all: "." with maybe an exponent part, checked below.
    } else if (!isExponentLetter(c)) {
        return readWord(p, last, negative, value);
    }

    if (!isDigitlessNumeral(p, last)) {
        return false;
    }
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
        if (n == 0) {
            return p;
        }
        mantissa = mantissa * PowersOf10[n] + digitsValue(v, n);
        count += n;
        p += n;
        if (n < 8) {
            return p;
        }
    }
    for (; p < last && isDigit(*p); ++p, ++count) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    return p;
}

// The first 128 bits of 5^q for q from -64 to 64, as fast_float's table
// has them (script/table_generation.py there): for q >= 0 truncated; for
// q < 0, 2^b / 5^-q rounded down plus one (b = z + 127 down to q = -27, else
// 2z + 128, then truncated), z the bit length of 5^-q.
struct Power5 {
    std::uint64_t high, low;
};
constexpr int Power5Min = -64;
constexpr int Power5Max = 64;
constexpr Power5 PowersOf5[] = {
    {0xa87fea27a539e9a5u, 0x3f2398d747b36224u}, // 5^-64
    {0xd29fe4b18e88640eu, 0x8eec7f0d19a03aadu}, // 5^-63
    {0x83a3eeeef9153e89u, 0x1953cf68300424acu}, // 5^-62
    {0xa48ceaaab75a8e2bu, 0x5fa8c3423c052dd7u}, // 5^-61
    {0xcdb02555653131b6u, 0x3792f412cb06794du}, // 5^-60
    {0x808e17555f3ebf11u, 0xe2bbd88bbee40bd0u}, // 5^-59
    {0xa0b19d2ab70e6ed6u, 0x5b6aceaeae9d0ec4u}, // 5^-58
    {0xc8de047564d20a8bu, 0xf245825a5a445275u}, // 5^-57
    {0xfb158592be068d2eu, 0xeed6e2f0f0d56712u}, // 5^-56
    {0x9ced737bb6c4183du, 0x55464dd69685606bu}, // 5^-55
    {0xc428d05aa4751e4cu, 0xaa97e14c3c26b886u}, // 5^-54
    {0xf53304714d9265dfu, 0xd53dd99f4b3066a8u}, // 5^-53
    {0x993fe2c6d07b7fabu, 0xe546a8038efe4029u}, // 5^-52
    {0xbf8fdb78849a5f96u, 0xde98520472bdd033u}, // 5^-51
    {0xef73d256a5c0f77cu, 0x963e66858f6d4440u}, // 5^-50
    {0x95a8637627989aadu, 0xdde7001379a44aa8u}, // 5^-49
    {0xbb127c53b17ec159u, 0x5560c018580d5d52u}, // 5^-48
    {0xe9d71b689dde71afu, 0xaab8f01e6e10b4a6u}, // 5^-47
    {0x9226712162ab070du, 0xcab3961304ca70e8u}, // 5^-46
    {0xb6b00d69bb55c8d1u, 0x3d607b97c5fd0d22u}, // 5^-45
    {0xe45c10c42a2b3b05u, 0x8cb89a7db77c506au}, // 5^-44
    {0x8eb98a7a9a5b04e3u, 0x77f3608e92adb242u}, // 5^-43
    {0xb267ed1940f1c61cu, 0x55f038b237591ed3u}, // 5^-42
    {0xdf01e85f912e37a3u, 0x6b6c46dec52f6688u}, // 5^-41
    {0x8b61313bbabce2c6u, 0x2323ac4b3b3da015u}, // 5^-40
    {0xae397d8aa96c1b77u, 0xabec975e0a0d081au}, // 5^-39
    {0xd9c7dced53c72255u, 0x96e7bd358c904a21u}, // 5^-38
    {0x881cea14545c7575u, 0x7e50d64177da2e54u}, // 5^-37
    {0xaa242499697392d2u, 0xdde50bd1d5d0b9e9u}, // 5^-36
    {0xd4ad2dbfc3d07787u, 0x955e4ec64b44e864u}, // 5^-35
    {0x84ec3c97da624ab4u, 0xbd5af13bef0b113eu}, // 5^-34
    {0xa6274bbdd0fadd61u, 0xecb1ad8aeacdd58eu}, // 5^-33
    {0xcfb11ead453994bau, 0x67de18eda5814af2u}, // 5^-32
    {0x81ceb32c4b43fcf4u, 0x80eacf948770ced7u}, // 5^-31
    {0xa2425ff75e14fc31u, 0xa1258379a94d028du}, // 5^-30
    {0xcad2f7f5359a3b3eu, 0x096ee45813a04330u}, // 5^-29
    {0xfd87b5f28300ca0du, 0x8bca9d6e188853fcu}, // 5^-28
    {0x9e74d1b791e07e48u, 0x775ea264cf55347eu}, // 5^-27
    {0xc612062576589ddau, 0x95364afe032a819eu}, // 5^-26
    {0xf79687aed3eec551u, 0x3a83ddbd83f52205u}, // 5^-25
    {0x9abe14cd44753b52u, 0xc4926a9672793543u}, // 5^-24
    {0xc16d9a0095928a27u, 0x75b7053c0f178294u}, // 5^-23
    {0xf1c90080baf72cb1u, 0x5324c68b12dd6339u}, // 5^-22
    {0x971da05074da7beeu, 0xd3f6fc16ebca5e04u}, // 5^-21
    {0xbce5086492111aeau, 0x88f4bb1ca6bcf585u}, // 5^-20
    {0xec1e4a7db69561a5u, 0x2b31e9e3d06c32e6u}, // 5^-19
    {0x9392ee8e921d5d07u, 0x3aff322e62439fd0u}, // 5^-18
    {0xb877aa3236a4b449u, 0x09befeb9fad487c3u}, // 5^-17
    {0xe69594bec44de15bu, 0x4c2ebe687989a9b4u}, // 5^-16
    {0x901d7cf73ab0acd9u, 0x0f9d37014bf60a11u}, // 5^-15
    {0xb424dc35095cd80fu, 0x538484c19ef38c95u}, // 5^-14
    {0xe12e13424bb40e13u, 0x2865a5f206b06fbau}, // 5^-13
    {0x8cbccc096f5088cbu, 0xf93f87b7442e45d4u}, // 5^-12
    {0xafebff0bcb24aafeu, 0xf78f69a51539d749u}, // 5^-11
    {0xdbe6fecebdedd5beu, 0xb573440e5a884d1cu}, // 5^-10
    {0x89705f4136b4a597u, 0x31680a88f8953031u}, // 5^-9
    {0xabcc77118461cefcu, 0xfdc20d2b36ba7c3eu}, // 5^-8
    {0xd6bf94d5e57a42bcu, 0x3d32907604691b4du}, // 5^-7
    {0x8637bd05af6c69b5u, 0xa63f9a49c2c1b110u}, // 5^-6
    {0xa7c5ac471b478423u, 0x0fcf80dc33721d54u}, // 5^-5
    {0xd1b71758e219652bu, 0xd3c36113404ea4a9u}, // 5^-4
    {0x83126e978d4fdf3bu, 0x645a1cac083126eau}, // 5^-3
    {0xa3d70a3d70a3d70au, 0x3d70a3d70a3d70a4u}, // 5^-2
    {0xccccccccccccccccu, 0xcccccccccccccccdu}, // 5^-1
    {0x8000000000000000u, 0x0000000000000000u}, // 5^0
    {0xa000000000000000u, 0x0000000000000000u}, // 5^1
    {0xc800000000000000u, 0x0000000000000000u}, // 5^2
    {0xfa00000000000000u, 0x0000000000000000u}, // 5^3
    {0x9c40000000000000u, 0x0000000000000000u}, // 5^4
    {0xc350000000000000u, 0x0000000000000000u}, // 5^5
    {0xf424000000000000u, 0x0000000000000000u}, // 5^6
    {0x9896800000000000u, 0x0000000000000000u}, // 5^7
    {0xbebc200000000000u, 0x0000000000000000u}, // 5^8
    {0xee6b280000000000u, 0x0000000000000000u}, // 5^9
    {0x9502f90000000000u, 0x0000000000000000u}, // 5^10
    {0xba43b74000000000u, 0x0000000000000000u}, // 5^11
    {0xe8d4a51000000000u, 0x0000000000000000u}, // 5^12
    {0x9184e72a00000000u, 0x0000000000000000u}, // 5^13
    {0xb5e620f480000000u, 0x0000000000000000u}, // 5^14
    {0xe35fa931a0000000u, 0x0000000000000000u}, // 5^15
    {0x8e1bc9bf04000000u, 0x0000000000000000u}, // 5^16
    {0xb1a2bc2ec5000000u, 0x0000000000000000u}, // 5^17
    {0xde0b6b3a76400000u, 0x0000000000000000u}, // 5^18
    {0x8ac7230489e80000u, 0x0000000000000000u}, // 5^19
    {0xad78ebc5ac620000u, 0x0000000000000000u}, // 5^20
    {0xd8d726b7177a8000u, 0x0000000000000000u}, // 5^21
    {0x878678326eac9000u, 0x0000000000000000u}, // 5^22
    {0xa968163f0a57b400u, 0x0000000000000000u}, // 5^23
    {0xd3c21bcecceda100u, 0x0000000000000000u}, // 5^24
    {0x84595161401484a0u, 0x0000000000000000u}, // 5^25
    {0xa56fa5b99019a5c8u, 0x0000000000000000u}, // 5^26
    {0xcecb8f27f4200f3au, 0x0000000000000000u}, // 5^27
    {0x813f3978f8940984u, 0x4000000000000000u}, // 5^28
    {0xa18f07d736b90be5u, 0x5000000000000000u}, // 5^29
    {0xc9f2c9cd04674edeu, 0xa400000000000000u}, // 5^30
    {0xfc6f7c4045812296u, 0x4d00000000000000u}, // 5^31
    {0x9dc5ada82b70b59du, 0xf020000000000000u}, // 5^32
    {0xc5371912364ce305u, 0x6c28000000000000u}, // 5^33
    {0xf684df56c3e01bc6u, 0xc732000000000000u}, // 5^34
    {0x9a130b963a6c115cu, 0x3c7f400000000000u}, // 5^35
    {0xc097ce7bc90715b3u, 0x4b9f100000000000u}, // 5^36
    {0xf0bdc21abb48db20u, 0x1e86d40000000000u}, // 5^37
    {0x96769950b50d88f4u, 0x1314448000000000u}, // 5^38
    {0xbc143fa4e250eb31u, 0x17d955a000000000u}, // 5^39
    {0xeb194f8e1ae525fdu, 0x5dcfab0800000000u}, // 5^40
    {0x92efd1b8d0cf37beu, 0x5aa1cae500000000u}, // 5^41
    {0xb7abc627050305adu, 0xf14a3d9e40000000u}, // 5^42
    {0xe596b7b0c643c719u, 0x6d9ccd05d0000000u}, // 5^43
    {0x8f7e32ce7bea5c6fu, 0xe4820023a2000000u}, // 5^44
    {0xb35dbf821ae4f38bu, 0xdda2802c8a800000u}, // 5^45
    {0xe0352f62a19e306eu, 0xd50b2037ad200000u}, // 5^46
    {0x8c213d9da502de45u, 0x4526f422cc340000u}, // 5^47
    {0xaf298d050e4395d6u, 0x9670b12b7f410000u}, // 5^48
    {0xdaf3f04651d47b4cu, 0x3c0cdd765f114000u}, // 5^49
    {0x88d8762bf324cd0fu, 0xa5880a69fb6ac800u}, // 5^50
    {0xab0e93b6efee0053u, 0x8eea0d047a457a00u}, // 5^51
    {0xd5d238a4abe98068u, 0x72a4904598d6d880u}, // 5^52
    {0x85a36366eb71f041u, 0x47a6da2b7f864750u}, // 5^53
    {0xa70c3c40a64e6c51u, 0x999090b65f67d924u}, // 5^54
    {0xd0cf4b50cfe20765u, 0xfff4b4e3f741cf6du}, // 5^55
    {0x82818f1281ed449fu, 0xbff8f10e7a8921a4u}, // 5^56
    {0xa321f2d7226895c7u, 0xaff72d52192b6a0du}, // 5^57
    {0xcbea6f8ceb02bb39u, 0x9bf4f8a69f764490u}, // 5^58
    {0xfee50b7025c36a08u, 0x02f236d04753d5b4u}, // 5^59
    {0x9f4f2726179a2245u, 0x01d762422c946590u}, // 5^60
    {0xc722f0ef9d80aad6u, 0x424d3ad2b7b97ef5u}, // 5^61
    {0xf8ebad2b84e0d58bu, 0xd2e0898765a7deb2u}, // 5^62
    {0x9b934c3b330c8577u, 0x63cc55f49f88eb2fu}, // 5^63
    {0xc2781f49ffcfa6d5u, 0x3cbf6b71c76b25fbu}, // 5^64
};

__extension__ typedef unsigned __int128 Product;

// mantissa * 10^power to the nearest double, ties to even: the algorithm of
// Eisel and Lemire as fast_float's compute_float has it, for mantissa > 0
// and power within the table. There the result lies far from the subnormals
// and from infinity, so those branches are left out.
double eiselLemire(std::uint64_t mantissa, int power) {
    const Power5 &t = PowersOf5[power - Power5Min];
    const int zeros = __builtin_clzll(mantissa);
    const std::uint64_t w = mantissa << zeros;
    const Product first = static_cast<Product>(w) * t.high;
    auto high = static_cast<std::uint64_t>(first >> 64);
    auto low = static_cast<std::uint64_t>(first);
    constexpr std::uint64_t precisionMask = ~std::uint64_t(0) >> 55; // 52 bits + 3
    if ((high & precisionMask) == precisionMask) {
        const auto second = static_cast<std::uint64_t>((static_cast<Product>(w) * t.low) >> 64);
        low += second;
        if (second > low) {
            ++high;
        }
    }
    const int upper = static_cast<int>(high >> 63);
    const int shift = upper + 64 - 52 - 3;
    std::uint64_t bits = high >> shift;
    int exponent2 = (((152170 + 65536) * power) >> 16) + 63 + upper - zeros + 1023;
    // Exactly between two doubles: round to even instead of up.
    if (low <= 1 && power >= -4 && power <= 23 && (bits & 3) == 1 && (bits << shift) == high) {
        bits &= ~std::uint64_t(1);
    }
    bits += bits & 1;
    bits >>= 1;
    if (bits >= (std::uint64_t(2) << 52)) {
        bits = std::uint64_t(1) << 52;
        ++exponent2;
    }
    bits &= ~(std::uint64_t(1) << 52);
    bits |= static_cast<std::uint64_t>(exponent2) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The value of a plain numeral's digits and power of ten, correctly rounded:
// Clinger's fast path where both operands are exact (one rounding), else
// Eisel and Lemire's. nullptr when the power lies beyond the table.
inline const char *exactValue(std::uint64_t mantissa, int power, bool negative, const char *end,
                              double &value) {
    std::uint64_t bits;
    if (mantissa <= (std::uint64_t(1) << 53) && power >= -22 && power <= 22) {
        // Both the quotient and the product, then one of them by a mask: the
        // sign of the power is as good as random in a table, and a branch
        // on it costs more than the division.
        const double m = static_cast<double>(mantissa);
        const double scale = ExactPowersOf10[power < 0 ? -power : power];
        const double quotient = m / scale;
        const double product = m * scale;
        std::uint64_t q, r;
        std::memcpy(&q, &quotient, sizeof q);
        std::memcpy(&r, &product, sizeof r);
        const std::uint64_t useProduct = ~(static_cast<std::uint64_t>(power >= 0) - 1);
        bits = (q & ~useProduct) | (r & useProduct);
    } else if (mantissa == 0) {
        bits = 0;
    } else if (power >= Power5Min && power <= Power5Max) {
        const double magnitude = eiselLemire(mantissa, power);
        std::memcpy(&bits, &magnitude, sizeof bits);
    } else {
        return nullptr;
    }
    bits |= static_cast<std::uint64_t>(negative) << 63;
    std::memcpy(&value, &bits, sizeof value);
    return end;
}

// The exponent part after its letter, unbounded: [sign] 1 to 4 digits.
// Returns where it ends, nullptr when it has no digit or more than four.
inline const char *exponentAhead(const char *p, int &exponent) {
    const bool negative = *p == '-';
    p += static_cast<int>(negative) | static_cast<int>(*p == '+');
    const char *digits = p;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned('0')) < 10 && p - digits < 5;
         ++p) {
        exponent = exponent * 10 + static_cast<int>(d);
    }
    if (p == digits || p - digits > 4) {
        return nullptr;
    }
    exponent = negative ? -exponent : exponent;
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
    if (p == last || !isDigit(*p)) {
        return nullptr;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    p = readDigits(p, last, mantissa, digits);
    int fractionDigits = 0;
    if (p < last && *p == '.') {
        p = readDigits(p + 1, last, mantissa, fractionDigits);
        digits += fractionDigits;
    }
    if (digits > 19) {
        return nullptr; // the mantissa may have wrapped
    }
    int exponent = 0;
    if (p < last && isExponentLetter(*p)) {
        ++p;
        const bool negativeExponent = p < last && *p == '-';
        if (p < last && isSign(*p)) {
            ++p;
        }
        const char *exponentDigits = p;
        for (; p < last && isDigit(*p) && p - exponentDigits < 5; ++p) {
            exponent = exponent * 10 + (*p - '0');
        }
        if (p == exponentDigits || p - exponentDigits > 4) {
            return nullptr;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    if (p != last && *p != stop && *p != '\r' && *p != '\n') {
        return nullptr;
    }
    return exactValue(mantissa, exponent - fractionDigits, negative, p, value);
}

const char *ReadPlainNumberAhead(const char *first, char stop, double &value) {
    // The same form as ReadPlainNumber without a bound check. With at most
    // 19 digits taken, it looks at fewer than 32 characters.
    const char *p = first;
    const bool negative = *p == '-';
    p += static_cast<int>(negative) | static_cast<int>(*p == '+');
    std::uint64_t mantissa = 0;
    const char *digitsStart = p;
    for (unsigned d;
         (d = static_cast<unsigned char>(*p) - unsigned('0')) < 10 && p - digitsStart < 20; ++p) {
        mantissa = mantissa * 10 + d;
    }
    int digits = static_cast<int>(p - digitsStart);
    if (digits == 0 || digits > 19) {
        return nullptr; // no digit, or the mantissa may have wrapped
    }
    // Fraction digits eight at a time: "%.6E" has six of them.
    int fractionDigits = 0;
    if (*p == '.') {
        ++p;
        for (int n = 8; n == 8 && digits <= 19;) {
            const std::uint64_t v = load8(p);
            n = leadingDigits(v);
            if (n == 0) {
                break;
            }
            mantissa = mantissa * PowersOf10[n] + digitsValue(v, n);
            fractionDigits += n;
            digits += n;
            p += n;
        }
        if (digits > 19) {
            return nullptr;
        }
    }
    int exponent = 0;
    if (isExponentLetter(*p) && !(p = exponentAhead(p + 1, exponent))) {
        return nullptr;
    }
    if (*p != stop && *p != '\r' && *p != '\n') {
        return nullptr;
    }
    return exactValue(mantissa, exponent - fractionDigits, negative, p, value);
}
