/*
 * Checks the overlap sum of interval width × mean electron value × mean hole value on small series
 * held in vectors. One loop runs a table of cases against exact sums, first as written, then with
 * the electron values doubled, then with the hole values doubled. A second test gives series of
 * unequal length whose values are mostly not finite.
 */
#include "overlap/orvalis_wfoverlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Count follows the x values alone, so ys needs at least as many entries. at() throws on an index
// outside the vector, a negative one included, so a stray read fails the test.
class VectorSeries : public TWFSeries {
public:
    VectorSeries(std::vector<double> xs, std::vector<double> ys)
        : xs_(std::move(xs)), ys_(std::move(ys)) {}
    int Count() const override { return static_cast<int>(xs_.size()); }
    double XValue(int i) const override { return xs_.at(static_cast<std::size_t>(i)); }
    double YValue(int i) const override { return ys_.at(static_cast<std::size_t>(i)); }

private:
    std::vector<double> xs_, ys_;
};

struct OverlapCase {
    const char *name;
    std::vector<double> ex, ey, hx, hy;
    double expected;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// From 2^53 on, neighbouring doubles are 2 apart, so adding 1 lands on a tie.
constexpr double k2p53 = 0x1p53;

std::vector<double> doubled(std::vector<double> values) {
    for (double &v : values) {
        v *= 2;
    }
    return values;
}

} // namespace

TEST(WFOverlap, SumOverElectronIntervals) {
    // The uneven grid has widths 0.5 and 1.5, electron means 1 and 3, hole means 1 and 2: 0.5 + 9.
    // Averaging the products ye × yh instead would give 0 + 12.
    const std::vector<OverlapCase> cases = {
        // 1×1.5×1 + 1×2.5×1 + 1×3.5×1: exactly n − 1 = 3 intervals.
        {"four points", {0, 1, 2, 3}, {1, 2, 3, 4}, {0, 1, 2, 3}, {1, 1, 1, 1}, 7.5},
        {"hole has one point more", {0, 1, 2}, {1, 1, 1}, {0, 1, 2, 3}, {1, 1, 1, 1}, 0},
        {"hole has one point less", {0, 1, 2}, {1, 1, 1}, {0, 1}, {1, 1}, 0},
        {"both empty", {}, {}, {}, {}, 0},
        {"one point each", {0}, {3}, {0}, {5}, 0},
        {"hole x values ignored", {0, 1, 2}, {1, 1, 1}, {5, 9, 11}, {2, 2, 2}, 4},
        {"hole x values NaN", {0, 1, 2}, {1, 1, 1}, {NaN, NaN, NaN}, {2, 2, 2}, 4},
        {"sign change cancels in the mean", {0, 1}, {1, -1}, {0, 1}, {3, 5}, 0},
        {"sign change then negative interval", {0, 1, 2}, {1, -1, -1}, {0, 1, 2}, {2, 2, 2}, -2},
        {"decreasing x", {2, 1, 0}, {1, 1, 1}, {0, 1, 2}, {2, 2, 2}, -4},
        {"uneven grid, means multiplied", {0, 0.5, 2}, {0, 2, 4}, {0, 0, 0}, {2, 0, 4}, 0.5 + 9},
        // Contributions 1, 2^53, −2^53: in interval order 1 is absorbed by
        // 2^53 (ties to even) and the sum is 0; any other order gives 1.
        {"summed in interval order",
         {0, 1, 2, 3},
         {2, 0, 2 * k2p53, -4 * k2p53},
         {0, 0, 0, 0},
         {1, 1, 1, 1},
         0},
        // (dx × ye) overflows before × yh; dx × (ye × yh) would be 1e200.
        {"product left to right", {0, 1e200}, {1e200, 1e200}, {0, 0}, {1e-200, 1e-200}, Inf},
    };
    for (const OverlapCase &c : cases) {
        SCOPED_TRACE(c.name);
        const VectorSeries e(c.ex, c.ey);
        const VectorSeries h(c.hx, c.hy);
        // Compared without a tolerance, since rounding order is under test; Inf equals Inf, while
        // a NaN result would fail.
        EXPECT_EQ(TWF_Overlap::CalcWF_Overlap(e, h), c.expected);
        // Linear in each function. Doubling is exact in binary floating
        // point, so the result doubles to the last bit, rounding included.
        const VectorSeries e2(c.ex, doubled(c.ey));
        const VectorSeries h2(c.hx, doubled(c.hy));
        EXPECT_EQ(TWF_Overlap::CalcWF_Overlap(e2, h), 2 * c.expected);
        EXPECT_EQ(TWF_Overlap::CalcWF_Overlap(e, h2), 2 * c.expected);
    }
}

TEST(WFOverlap, UnequalCountsGiveExactlyZeroWhateverTheValues) {
    const VectorSeries e({0, 1, 2}, {NaN, Inf, 1});
    const VectorSeries h({0, 1}, {Inf, NaN});
    const double v = TWF_Overlap::CalcWF_Overlap(e, h);
    EXPECT_EQ(v, 0.0);
    // EXPECT_EQ takes −0.0 for 0.0, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(v));
}
