/*
 * Pins down which texts ReadNumber accepts as a number and the exact double it gives for them. The
 * tests are tables of cases that go through expectReads, which compares bit patterns, so a wrong
 * last digit or a lost minus sign on zero is caught. The accepted grammar differs from that of
 * strtod in several places, and these tables fix the differences: numerals without digits, bare
 * exponent signs, the infinity and NaN words, and the length limit.
 */
#include "datafile/ch_datafile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A value that no case expects, put in beforehand to show whether a refused field has written to
// the result.
constexpr double Untouched = 42.0;

// Comparing with == would treat -0 and +0 as equal, so the stored bits are compared instead.
std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct NumberCase {
    std::string field;
    bool isNumber;
    double value; // compared bit-exactly (so -0 differs from +0); NaN: any NaN
};

// Reading returns false and leaves value alone, or true with exactly value.
void expectReads(const NumberCase &c) {
    double value = Untouched;
    const bool ok = ReadNumber(c.field, value);
    // A failed ASSERT leaves only this helper, so the loop in the calling test goes on with the
    // remaining cases.
    ASSERT_EQ(ok, c.isNumber);
    if (!c.isNumber) {
        EXPECT_EQ(bits(value), bits(Untouched));
    } else if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(value));
    } else {
        EXPECT_EQ(bits(value), bits(c.value)) << std::hexfloat << value << " expected " << c.value;
    }
}

} // namespace

TEST(NumberText, DecimalNumerals) {
    // Expected values in hex notation name the double exactly: 0x1.8p0 is 1.5. The last three rows
    // are the largest double, the smallest subnormal and the smallest normal one.
    const NumberCase cases[] = {
        {"1.5", true, 0x1.8p0},
        {" 1.5", true, 0x1.8p0},
        {"   1.5", true, 0x1.8p0},
        {"+1.5", true, 0x1.8p0},
        {"1.5e3", true, 1500.0},
        {"1.5E+3", true, 1500.0},
        {"15e-1", true, 0x1.8p0},
        {"-.5", true, -0.5},
        {"5.", true, 5.0},
        {"5.e2", true, 500.0},
        {".5e-1", true, 0x1.999999999999ap-5},
        {"0.1", true, 0x1.999999999999ap-4},
        {"-1.234567E-03", true, -0x1.43a2638f12fa5p-10},
        {"007", true, 7.0},
        {"1.7976931348623157e308", true, 0x1.fffffffffffffp+1023},
        {"4.9406564584124654e-324", true, 0x0.0000000000001p-1022},
        {"2.2250738585072014e-308", true, 0x1p-1022},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("field [" + c.field + "]");
        expectReads(c);
    }
}

// Missing mantissa digits count as zero, and an exponent may consist of a sign alone. An exponent
// letter with neither sign nor digit after it is refused, so "1e+" reads as 1 while "1e" is no
// number.
TEST(NumberText, NumeralsWithoutDigitsReadAsZero) {
    const NumberCase cases[] = {
        {".", true, 0.0},   {"+.", true, 0.0},   {"-.", true, -0.0}, // the sign is applied last
        {"e5", true, 0.0},  {".E-3", true, 0.0}, {"E+", true, 0.0},
        {"1e+", true, 1.0}, // an exponent sign without digits is exponent 0
        {"1e-", true, 1.0}, {"2.5E", false, 0},  {"1e", false, 0},
        {"e", false, 0},    {".e", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("field [" + c.field + "]");
        expectReads(c);
    }
}

TEST(NumberText, NotNumbers) {
    // The control character and the digit after it are separate literals, because a hex escape
    // would otherwise take in the "1" as well.
    const NumberCase cases[] = {
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {" -", false, 0},
        {"1.5 ", false, 0}, // a trailing blank is not skipped
        {"1,5", false, 0},  // only the reader turns commas into points
        {"1.2.3", false, 0},
        {"\t1.5", false, 0}, // only spaces are skipped in front
        {"\x01"
         "1",
         false, 0},
        {"- 1", false, 0},
        {"+-1", false, 0},
        {"--1", false, 0},
        {"1e++5", false, 0},
        // An exponent sign without digits is allowed once, in the one exponent part.
        {"1e1e+", false, 0},
        {"2.5E3e-", false, 0},
        {"-1e-2e-", false, 0},
        {"1e+e+", false, 0},
        {"1e1E", false, 0},
        {".e1e-", false, 0},
        {"1e5.5", false, 0},
        {"0x10", false, 0},
        {"1d5", false, 0},
        {"1_000", false, 0},
        {"abc", false, 0},
        {"n/a", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("field [" + c.field + "]");
        expectReads(c);
    }
    // A NUL byte inside the field is a character like any other.
    double value = Untouched;
    // The explicit length keeps the NUL in the string. Without it the field would be just "1" and
    // would be accepted.
    EXPECT_FALSE(ReadNumber(std::string("1\0", 2), value));
}

// Just the three-letter words count, in any mix of cases and with an optional sign directly in
// front. The long form "Infinity", which strtod takes, is refused.
TEST(NumberText, InfinityAndNanWords) {
    const NumberCase cases[] = {
        {"Inf", true, Inf},
        {"inf", true, Inf},
        {"INF", true, Inf},
        {"+Inf", true, Inf},
        {"-inf", true, -Inf},
        {" -iNf", true, -Inf},
        {"NaN", true, NaN},
        {"nan", true, NaN},
        {"-NAN", true, NaN},
        {"+ Inf", false, 0},
        {"Inf ", false, 0},
        {"Infinity", false, 0},
        {"In", false, 0},
        {"Infx", false, 0},
        {"-Nan1", false, 0},
        {"Nil", false, 0},
        {"\xC3\x89"
         "x",
         false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("field [" + c.field + "]");
        expectReads(c);
    }
}

TEST(NumberText, OutOfRangeBecomesInfinityOrSignedZero) {
    // The range is judged on the whole value, not on the exponent alone: "1000e306" is 1e309 and
    // overflows, while "0.000001e310" is 1e304 and fits. "2.4e-324" lies below half of the
    // smallest subnormal, about 2.47e-324, and so rounds to zero. A zero mantissa stays zero
    // whatever the exponent.
    const NumberCase cases[] = {
        {"1e999", true, Inf},
        {"-1e999", true, -Inf},
        {"1e-999", true, 0.0},
        {"-1e-999", true, -0.0},
        {"1.7976931348623159e308", true, Inf}, // rounds past the largest double
        {"1000e306", true, Inf},
        {"0.0001e-320", true, 0.0},
        {"2.4e-324", true, 0.0},
        {"0.000001e310", true, 1e304},
        {"1e99999999999999999999999", true, Inf},
        {"1e-99999999999999999999999", true, 0.0},
        {"0e99999999999999999999999", true, 0.0},
        {"-0.0e-400", true, -0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("field [" + c.field + "]");
        expectReads(c);
    }
}

TEST(NumberText, LongestFieldIs255Characters) {
    // A one and 254 zeros make exactly 255 characters, the longest field accepted. Leading spaces
    // count towards the limit, so 254 of them leave room for one digit and 255 do not.
    const std::string digits255 = "1" + std::string(254, '0');
    expectReads({digits255, true, 1e254});
    expectReads({std::string(254, ' ') + "7", true, 7.0});
    expectReads({"1" + std::string(255, '0'), false, 0});
    expectReads({std::string(255, ' ') + "7", false, 0});
}

// The filler text has to pass the same word rule as any field, sign included, so that a table
// written with it can be read again.
TEST(NumberText, FillerReadsBackAsPositiveInfinity) {
    EXPECT_STREQ(NoValueFiller, "+Inf");
    expectReads({NoValueFiller, true, Inf});
}
