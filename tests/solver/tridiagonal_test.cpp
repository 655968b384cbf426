#include "tridiagonal.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace orvalis::solver;

namespace {
// The same system as a dense column-major matrix, solved by LAPACK's
// partial-pivoting LU.
std::vector<double> denseSolve(const TridiagonalSystem &s) {
    const std::size_t n = s.size();
    std::vector<double> a(n * n, 0.0), b = s.rhs;
    for (std::size_t i = 0; i < n; ++i) {
        a[i * n + i] = s.diag[i];
        if (i > 0) {
            a[(i - 1) * n + i] = s.lower[i];
        }
        if (i + 1 < n) {
            a[(i + 1) * n + i] = s.upper[i];
        }
    }
    std::vector<lapack_int> pivots(n);
    const auto ln = static_cast<lapack_int>(n);
    EXPECT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, ln, 1, a.data(), ln, pivots.data(), b.data(), ln), 0);
    return b;
}
} // namespace

TEST(Tridiagonal, MatchesADenseSolveOnRandomDiagonallyDominantSystems) {
    // Row dominance margin >= 0.1 with entries of order 1 bounds the condition
    // number by about 30, so both solves agree to 1e-12 of the solution's size.
    constexpr double Tolerance = 1e-12;
    const struct {
        std::size_t n;
        bool negativeDiagonal; ///< as in the Poisson Jacobian
    } cases[] = {{1, false}, {2, true}, {3, false}, {17, true}, {200, false}, {1000, true}};
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> offDiagonal(-1.0, 1.0), margin(0.1, 1.0),
        value(-10.0, 10.0);
    for (const auto &c : cases) {
        TridiagonalSystem s(c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            s.lower[i] = i > 0 ? offDiagonal(rng) : 0.0;
            s.upper[i] = i + 1 < c.n ? offDiagonal(rng) : 0.0;
            const double d = std::fabs(s.lower[i]) + std::fabs(s.upper[i]) + margin(rng);
            s.diag[i] = c.negativeDiagonal ? -d : d;
            s.rhs[i] = value(rng);
        }
        const std::vector<double> expected = denseSolve(s);
        const std::vector<double> lower = s.lower, upper = s.upper;
        solveInPlace(s);
        double scale = 0;
        for (double v : expected) {
            scale = std::max(scale, std::fabs(v));
        }
        for (std::size_t i = 0; i < c.n; ++i) {
            ASSERT_NEAR(s.rhs[i], expected[i], Tolerance * scale) << "n " << c.n << ", row " << i;
        }
        EXPECT_EQ(s.lower, lower) << c.n;
        EXPECT_EQ(s.upper, upper) << c.n;
    }
}
