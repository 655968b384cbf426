#include "fixed_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// A double v = m 2^e is scaled to q = v 10^k with 10^9 <= q < 10^10 by a
// 128-bit truncated mantissa of 10^k; q's integer part gives the ten digits,
// its fraction the rounding. The truncation makes the product too small by
// less than m units of its last place, so a fraction that could lie on
// either side of one half (exact ties, about 2^-94 of all other values)
// is left to snprintf, which decides it exactly.

namespace orvalis::solver {

namespace {
__extension__ using U128 = unsigned __int128;

constexpr int MinPower = -299; // 10^9 / DBL_MAX rounds to 10^-299
constexpr int MaxPower = 333;  // 10^9 / 4.9e-324 rounds to 10^333
constexpr int Powers = MaxPower - MinPower + 1;
constexpr int ExactPowers = 55; // 5^k < 2^128 up to here: the mantissa is exact

// 10^k = (hi 2^64 + lo) 2^exp2 up to the truncation, hi's top bit set.
struct Power {
    std::uint64_t hi = 0, lo = 0;
    int exp2 = 0;
};

struct PowerTable {
    Power p[Powers];
};

// A non-negative integer of 32-bit limbs, enough for 2^1216 and 10^333.
struct BigInt {
    static constexpr int Limbs = 40;
    std::uint32_t limb[Limbs] = {};

    constexpr int bitLength() const {
        for (int i = Limbs - 1; i >= 0; --i) {
            if (limb[i] != 0) {
                int bits = 0;
                for (std::uint32_t w = limb[i]; w != 0; w >>= 1) {
                    ++bits;
                }
                return i * 32 + bits;
            }
        }
        return 0;
    }
    constexpr std::uint64_t bit(int i) const { return i < 0 ? 0 : (limb[i / 32] >> (i % 32)) & 1U; }
    // The 64 bits starting at bit from (bits below 0 are zero).
    constexpr std::uint64_t bits64(int from) const {
        std::uint64_t w = 0;
        for (int b = 63; b >= 0; --b) {
            w = (w << 1) | bit(from + b);
        }
        return w;
    }
    constexpr void timesTen() {
        std::uint64_t carry = 0;
        for (std::uint32_t &l : limb) {
            const std::uint64_t t = std::uint64_t{l} * 10 + carry;
            l = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    // Floor division: floor(floor(x / 10^(j-1)) / 10) = floor(x / 10^j).
    constexpr void divideByTen() {
        std::uint64_t rest = 0;
        for (int i = Limbs - 1; i >= 0; --i) {
            const std::uint64_t t = (rest << 32) | limb[i];
            limb[i] = static_cast<std::uint32_t>(t / 10);
            rest = t % 10;
        }
    }
    // The top 128 bits, truncated; value = that 2^(bitLength - 128).
    constexpr Power top(int scaleExp2) const {
        const int length = bitLength();
        return {bits64(length - 64), bits64(length - 128), length - 128 + scaleExp2};
    }
};

constexpr PowerTable makePowers() {
    PowerTable t;
    BigInt up;
    up.limb[0] = 1;
    for (int k = 0; k <= MaxPower; ++k) {
        t.p[k - MinPower] = up.top(0);
        up.timesTen();
    }
    constexpr int Scale = 1216; // 2^1216 / 10^299 still has 222 bits
    BigInt down;
    down.limb[Scale / 32] = 1U << (Scale % 32);
    for (int k = -1; k >= MinPower; --k) {
        down.divideByTen();
        t.p[k - MinPower] = down.top(-Scale);
    }
    return t;
}

constexpr PowerTable Table = makePowers();

constexpr char DigitPairs[] = "00010203040506070809"
                              "10111213141516171819"
                              "20212223242526272829"
                              "30313233343536373839"
                              "40414243444546474849"
                              "50515253545556575859"
                              "60616263646566676869"
                              "70717273747576777879"
                              "80818283848586878889"
                              "90919293949596979899";

char *twoDigits(char *out, unsigned n) {
    std::memcpy(out, DigitPairs + std::size_t{2} * n, 2);
    return out + 2;
}

// The eight digits of x < 10^8, all at once: split into two 4-digit halves,
// then each into 2-digit and 1-digit parts in 32-, 16- and 8-bit lanes
// (reciprocal multiplies exact in these ranges).
char *eightDigits(char *out, std::uint32_t x) {
    const std::uint64_t halves = (x / 10'000) | (std::uint64_t{x % 10'000} << 32);
    const std::uint64_t hundreds = (halves * 10'486 >> 20) & 0x0000'007F'0000'007FULL;
    const std::uint64_t pairs = ((halves - hundreds * 100) << 16) | hundreds;
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F'000F'000F'000FULL;
    std::uint64_t text = (((pairs - tens * 10) << 8) | tens) + 0x3030'3030'3030'3030ULL;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    text = __builtin_bswap64(text); // the first digit sits in the lowest byte
#endif
    std::memcpy(out, &text, sizeof text);
    return out + sizeof text;
}

// floor(e log10 2) for -1600 < e < 1650 (78913 / 2^18 just above log10 2),
// shifted to non-negative so that the shift is a floor.
int floorLog10Pow2(int e) {
    constexpr std::int64_t Offset = std::int64_t{1} << 30; // 4096 2^18
    return static_cast<int>(((std::int64_t{e} * 78913 + Offset) >> 18) - 4096);
}

// q = m 2^e 10^k, m's top bit set, from the 192-bit product r2 r1 r0 of m
// and 10^k's mantissa: q's integer part sits in the top of r2, its fraction
// is the rest of r2 (fractionBits wide) followed by r1 and r0.
struct Scaled {
    std::uint64_t integer = 0;
    std::uint64_t below = 0; ///< r2's fraction bits
    std::uint64_t r1 = 0, r0 = 0;
    int fractionBits = 0;
};

bool scale(std::uint64_t m, int e, int k, Scaled &s) {
    if (k < MinPower || k > MaxPower) {
        return false;
    }
    const Power &p = Table.p[k - MinPower];
    const U128 low = U128{m} * p.lo;
    const U128 high = U128{m} * p.hi;
    const U128 mid = (high & ~std::uint64_t{0}) + (low >> 64);
    s.r0 = static_cast<std::uint64_t>(low);
    s.r1 = static_cast<std::uint64_t>(mid);
    const auto r2 = static_cast<std::uint64_t>((high >> 64) + (mid >> 64));
    s.fractionBits = -(e + p.exp2) - 128;
    if (s.fractionBits < 1 || s.fractionBits > 63) {
        return false;
    }
    s.integer = r2 >> s.fractionBits;
    s.below = r2 & ((std::uint64_t{1} << s.fractionBits) - 1);
    return true;
}

// The ten digits of |v| (finite, non-zero) rounded to nearest-even, and the
// decimal exponent of the first; false where the truncation leaves it open.
bool tenDigits(std::uint64_t bits, std::uint64_t &digits, int &exp10) {
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        e = biased - 1075;
    }
    const int shift = __builtin_clzll(m);
    m <<= shift;
    e -= shift;
    exp10 = floorLog10Pow2(e + 63); // 10^exp10 <= 2^(e + 63) <= v
    Scaled s;
    if (!scale(m, e, 9 - exp10, s)) {
        return false;
    }
    constexpr std::uint64_t TenDigits = 10'000'000'000;
    if (s.integer >= TenDigits) {
        ++exp10;
        if (!scale(m, e, 9 - exp10, s)) {
            return false;
        }
    }
    const bool exact = 9 - exp10 >= 0 && 9 - exp10 <= ExactPowers;
    const std::uint64_t half = std::uint64_t{1} << (s.fractionBits - 1);
    const std::uint64_t rest = s.below & (half - 1);
    bool up = false;
    if ((s.below & half) != 0) {
        // At or above one half; the true fraction is not below.
        if ((rest | s.r1 | s.r0) != 0) {
            up = true;
        } else if (exact) {
            up = (s.integer & 1) != 0;
        } else {
            return false;
        }
    } else if (!exact && rest == half - 1 && s.r1 == ~std::uint64_t{0} && s.r0 > 0 - m) {
        // Below one half by less than the truncation could hide.
        return false;
    }
    digits = s.integer + (up ? 1 : 0);
    if (digits == TenDigits) {
        digits /= 10;
        ++exp10;
    }
    return digits >= TenDigits / 10 && digits < TenDigits;
}

char *fallback(char *out, double v) {
    const int n = std::snprintf(out, ScientificChars, "%.9E", v);
    return out + (n > 0 && n < ScientificChars ? n : 0);
}
} // namespace

char *formatScientific(char *out, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    if (((bits >> 52) & 0x7ff) == 0x7ff) {
        return fallback(out, v);
    }
    std::uint64_t digits = 0;
    int exp10 = 0;
    const bool zero = (bits << 1) == 0;
    if (!zero && !tenDigits(bits, digits, exp10)) {
        return fallback(out, v);
    }
    if ((bits >> 63) != 0) {
        *out++ = '-';
    }
    const auto first = static_cast<unsigned>(digits / 1'000'000'000);
    const auto rest = static_cast<std::uint32_t>(digits % 1'000'000'000);
    *out++ = static_cast<char>('0' + first);
    *out++ = '.';
    *out++ = static_cast<char>('0' + rest / 100'000'000);
    out = eightDigits(out, rest % 100'000'000);
    *out++ = 'E';
    *out++ = exp10 < 0 ? '-' : '+';
    auto magnitude = static_cast<unsigned>(exp10 < 0 ? -exp10 : exp10);
    if (magnitude >= 100) {
        *out++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    return twoDigits(out, magnitude);
}

} // namespace orvalis::solver
