#include "fixed_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace orvalis::solver;

namespace {
// Random cases per kind; ORVALIS_FORMAT_CASES sets it, ORVALIS_FORMAT_SEED
// replays a failure.
std::uint64_t envNumber(const char *name, std::uint64_t fallback) {
    const char *text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

const std::uint64_t Cases = envNumber("ORVALIS_FORMAT_CASES", 700'000);

std::uint64_t seed() {
    static const std::uint64_t s = envNumber("ORVALIS_FORMAT_SEED", std::random_device{}());
    return s;
}

double fromBits(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Compares with printf; keeps the first few differences for the message.
class Checker {
public:
    void check(double v) {
        char expected[64];
        const int n = std::snprintf(expected, sizeof expected, "%.9E", v);
        char got[ScientificChars];
        const std::string mine(got, formatScientific(got, v));
        if (mine != std::string(expected, static_cast<std::size_t>(n)) && ++failures_ <= 10) {
            char hex[64];
            std::snprintf(hex, sizeof hex, "%a", v);
            report_ += std::string(hex) + ": printf " + expected + ", ours " + mine + "\n";
        }
    }
    void expectNone(const char *what) const {
        EXPECT_EQ(failures_, 0U) << what << " (seed " << seed() << ")\n" << report_;
    }

private:
    std::uint64_t failures_ = 0;
    std::string report_;
};

// v and its neighbours one and two steps either way.
void checkAround(Checker &c, double v) {
    double down = v, up = v;
    c.check(v);
    for (int i = 0; i < 2; ++i) {
        down = std::nextafter(down, -INFINITY);
        up = std::nextafter(up, INFINITY);
        c.check(down);
        c.check(up);
    }
}
} // namespace

TEST(FixedFormat, SpecialValuesAndBounds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double v;
        const char *text;
    } known[] = {
        {0.0, "0.000000000E+00"},
        {-0.0, "-0.000000000E+00"},
        {1.0, "1.000000000E+00"},
        {-2.5e-7, "-2.500000000E-07"},
        {-1e100, "-1.000000000E+100"},
        {DBL_MAX, "1.797693135E+308"},
        {DBL_MIN, "2.225073859E-308"},
        {DBL_TRUE_MIN, "4.940656458E-324"},
        {9.99999999951, "1.000000000E+01"},
        {1234567890.5, "1.234567890E+09"},
        {1234567891.5, "1.234567892E+09"},
        {12345678905.0, "1.234567890E+10"},
        {inf, "INF"},
        {-inf, "-INF"},
        {nan, "NAN"},
    };
    for (const auto &k : known) {
        char buf[ScientificChars];
        EXPECT_EQ(std::string(buf, formatScientific(buf, k.v)), k.text);
    }
}

// Exact ties (ten digits and a 5, exactly representable), rollovers to the
// next power of ten, powers of ten, the subnormal range and the ends of the
// range, each with its neighbours.
TEST(FixedFormat, HalfwayCasesRolloversAndPowersMatchPrintf) {
    Checker c;
    std::mt19937_64 rng(seed());
    std::uniform_int_distribution<std::uint64_t> tenDigits(1'000'000'000, 9'999'999'999);
    for (int i = 0; i < 20'000; ++i) {
        const auto n = static_cast<double>(tenDigits(rng));
        checkAround(c, n + 0.5); // tie at the last digit, exact scale
        for (double v = n * 10 + 5; v < 0x1p53; v *= 10) {
            checkAround(c, v); // tie at an inexact scale
        }
    }
    // a 5^p, odd a: eleven digits ending in 5 times 10^-p, exact as a 2^-p.
    double fivePower = 1;
    for (int p = 1; p <= 15; ++p) {
        fivePower *= 5;
        std::uniform_int_distribution<std::uint64_t> odd(
            static_cast<std::uint64_t>(1e10 / fivePower) / 2 + 1,
            static_cast<std::uint64_t>(1e11 / fivePower) / 2 - 1);
        for (int i = 0; i < 1000; ++i) {
            const double a = static_cast<double>(2 * odd(rng) + 1);
            checkAround(c, std::ldexp(a, -p));
        }
    }
    for (int e = -324; e <= 308; ++e) {
        for (const char *mantissa : {"1", "9.9999999995", "9.99999999949999", "5.0000000005"}) {
            const double v =
                std::strtod((std::string(mantissa) + "e" + std::to_string(e)).c_str(), nullptr);
            checkAround(c, v);
            checkAround(c, -v);
        }
    }
    for (double v : {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 0.0}) {
        checkAround(c, v);
    }
    std::uniform_int_distribution<std::uint64_t> mantissa(1, (std::uint64_t{1} << 52) - 1);
    for (std::uint64_t i = 0; i < Cases / 10; ++i) {
        c.check(fromBits(mantissa(rng))); // subnormal
    }
    c.expectNone("halfway cases, rollovers, powers of ten, subnormals");
}

TEST(FixedFormat, RandomBitPatternsMatchPrintf) {
    Checker c;
    std::mt19937_64 rng(seed() + 1);
    for (std::uint64_t i = 0; i < Cases; ++i) {
        c.check(fromBits(rng()));
    }
    c.expectNone("random bit patterns");
}

// Values as the tables hold them: positions, potentials, densities.
TEST(FixedFormat, RandomTableValuesMatchPrintf) {
    Checker c;
    std::mt19937_64 rng(seed() + 2);
    std::uniform_real_distribution<double> decades(-30, 30), unit(-1, 1);
    std::uniform_int_distribution<int> step(1, 4000);
    for (std::uint64_t i = 0; i < Cases; ++i) {
        c.check(unit(rng) * std::pow(10.0, decades(rng)));
        c.check(step(rng) * 0.1); // mesh positions in nm
    }
    c.expectNone("table values");
}
