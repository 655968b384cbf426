// The bisection / twisted-factorisation eigensolver against LAPACK's MRRR
// solver, and states of nearly equal energy (two far-apart equal wells).
#include "eigen_bisection.h"
#include "schrodinger.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace orvalis::solver;

namespace {
// The lowest `count` eigenpairs by LAPACK dstemr (index range).
void lapackLowest(const Tridiagonal &t, std::size_t count, std::vector<double> &w,
                  std::vector<double> &z) {
    const auto n = static_cast<lapack_int>(t.d.size());
    std::vector<double> d = t.d, e = t.e;
    // dstemr overwrites both diagonals, so it works on copies, and it wants n entries in e
    // although only n - 1 couple rows: the last is workspace.
    e.resize(t.d.size(), 0.0);
    w.assign(t.d.size(), 0.0);
    z.assign(t.d.size() * count, 0.0);
    std::vector<lapack_int> support(2 * t.d.size());
    lapack_int found = 0;
    lapack_logical tryrac = 1;
    // 'I' picks eigenvalues by index, counted from 1, so 1 to count are the lowest and the two
    // value bounds (0, 0) are ignored.
    ASSERT_EQ(LAPACKE_dstemr(LAPACK_COL_MAJOR, 'V', 'I', n, d.data(), e.data(), 0, 0, 1,
                             static_cast<lapack_int>(count), &found, w.data(), z.data(), n,
                             static_cast<lapack_int>(count), support.data(), &tryrac),
              0);
    // The call needs room for n values. Trimmed to count, w.back() is the highest wanted
    // eigenvalue, which the test takes as its upper bound.
    w.resize(count);
}

double dot(const double *a, const double *b, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        s += a[i] * b[i];
    }
    return s;
}

struct Case {
    const char *name;
    std::size_t n, count;
    double diagonalSpread; // random diagonal in [0, spread)
};
} // namespace

TEST(EigenBisection, AgreesWithMrrr) {
    const Case cases[] = {
        {"small", 5, 5, 1.0},
        {"laplacian-like", 2000, 60, 0.0},
        {"rough potential", 3000, 150, 2.0},
        {"odd lane count", 101, 13, 0.5},
    };
    std::mt19937 rng(7);
    for (const Case &c : cases) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        Tridiagonal t{std::vector<double>(c.n), std::vector<double>(c.n - 1)};
        for (double &v : t.d) {
            v = 2.0 + c.diagonalSpread * u(rng);
        }
        for (double &v : t.e) {
            // Off-diagonals stay within -1.1 and -1.0, never zero, so the matrix does not split
            // into blocks. With a diagonal of at least 2, Gershgorin puts every eigenvalue above 2
            // - 2 * 1.1 = -0.2, well over the lower bound of -10 used below.
            v = -1.0 - 0.1 * u(rng);
        }
        std::vector<double> wRef, zRef;
        lapackLowest(t, c.count, wRef, zRef);
        const std::vector<double> w = lowestEigenvalues(t, -10.0, wRef.back() + 1e-9, c.count);
        const std::vector<double> z = twistedEigenvectors(t, w);
        ASSERT_EQ(z.size(), c.n * c.count) << c.name;
        for (std::size_t k = 0; k < c.count; ++k) {
            EXPECT_NEAR(w[k], wRef[k], 1e-12) << c.name << " " << k;
            const double *zk = z.data() + k * c.n;
            // An eigenvector's sign is arbitrary, so only the size of the overlap with the
            // reference counts.
            EXPECT_NEAR(std::fabs(dot(zk, zRef.data() + k * c.n, c.n)), 1.0, 1e-9)
                << c.name << " " << k;
            for (std::size_t j = 0; j < k; ++j) {
                EXPECT_LT(std::fabs(dot(zk, z.data() + j * c.n, c.n)), 1e-9)
                    << c.name << " " << j << " " << k;
            }
        }
    }
}

TEST(EigenBisection, NearlyEqualStatesOfTwoDistantWellsStayOrthogonal) {
    // Two equal 10 nm wells 10, 30 or 60 nm apart: their pairs split by far
    // less than the level spacing, down to below the matrix's rounding (where
    // twisted vectors would coincide and the solver must fall back to MRRR).
    for (int gap : {100, 300, 600}) { // [nodes at 0.1 nm]
        std::vector<double> x, m, v;
        // Counts intervals, not points: barrier, well, gap, well, barrier. A gap of 100 gives 500
        // intervals, thus 501 nodes over 50 nm, with the wells inside nodes 101..199 and 301..399.
        const int nodes = 100 + 100 + gap + 100 + 100;
        for (int i = 0; i <= nodes; ++i) {
            x.push_back(0.1 * i);
            const bool inWell = (i > 100 && i < 200) || (i > 200 + gap && i < 300 + gap);
            v.push_back(inWell ? 0.0 : 0.3);
        }
        // A mass belongs to the interval between two nodes, hence one fewer than x.
        m.assign(x.size() - 1, 0.067);
        const auto states = solveTridiagonal(x, m, v, 0.3, 100);
        ASSERT_GE(states.size(), 4u) << gap;
        EXPECT_NEAR(states[0].energy, states[1].energy, 1e-4) << gap;
        for (std::size_t a = 0; a < states.size(); ++a) {
            for (std::size_t b = 0; b <= a; ++b) {
                double overlap = 0;
                for (std::size_t i = 0; i < x.size(); ++i) {
                    // The sum times the 0.1 nm spacing stands for the overlap integral, so a == b
                    // checks the normalisation and a != b the orthogonality.
                    overlap += states[a].psi[i] * states[b].psi[i] * 0.1;
                }
                EXPECT_NEAR(overlap, a == b ? 1.0 : 0.0, 1e-8) << gap << " " << a << " " << b;
            }
        }
    }
}
