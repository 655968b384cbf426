// The bisection / twisted-factorisation eigensolver against LAPACK's MRRR
// solver, and states of nearly equal energy (two far-apart equal wells).
#include "eigen_bisection.h"
#include "schrodinger.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <tuple>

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

namespace {
// The scalar Sturm count of (d, e) below x, with the solver's pivot guard.
struct PlainSturm {
    const Tridiagonal &t;
    std::vector<double> e2;
    double pivmin = 0;
    double norm = 0;

    explicit PlainSturm(const Tridiagonal &m) : t(m), e2(m.d.size() - 1) {
        const std::size_t n = t.d.size();
        double largest = 1;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            e2[i] = t.e[i] * t.e[i];
            largest = std::max(largest, e2[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            norm = std::max(norm, std::fabs(t.d[i]) + (i > 0 ? std::fabs(t.e[i - 1]) : 0.0) +
                                      (i + 1 < n ? std::fabs(t.e[i]) : 0.0));
        }
        pivmin = DBL_MIN * largest;
    }
    std::size_t below(double x) const {
        std::size_t c = 0;
        double q = 0;
        for (std::size_t i = 0; i < t.d.size(); ++i) {
            const double v = i == 0 ? t.d[0] - x : t.d[i] - x - e2[i - 1] / q;
            q = (v < pivmin && v > -pivmin) ? -pivmin : v;
            c += q < 0 ? 1 : 0;
        }
        return c;
    }
    bool converged(double lo, double hi) const {
        return hi - lo <= 2 * DBL_EPSILON * (std::max(std::fabs(lo), std::fabs(hi)) + norm);
    }
};

// Plain bisection with one scalar Sturm count per midpoint: the same
// recurrence, pivot guard and stopping rule as the solver's, none of its
// shortcuts. The solver must give its eigenvalues to the last bit.
std::vector<double> plainBisection(const Tridiagonal &t, double lower, double upper,
                                   std::size_t count) {
    const PlainSturm sturm(t);
    std::vector<double> lo(count, lower), hi(count, upper);
    for (int round = 0; round < 200; ++round) {
        std::vector<double> shifts;
        for (std::size_t k = 0; k < count; ++k) {
            if (!sturm.converged(lo[k], hi[k]) &&
                (k == 0 || lo[k] != lo[k - 1] || hi[k] != hi[k - 1])) {
                shifts.push_back(0.5 * (lo[k] + hi[k]));
            }
        }
        if (shifts.empty()) {
            break;
        }
        for (double x : shifts) {
            const std::size_t c = sturm.below(x);
            for (std::size_t j = std::min(c, count); j-- > 0 && hi[j] > x;) {
                hi[j] = x;
            }
            for (std::size_t j = c; j < count && lo[j] < x; ++j) {
                lo[j] = x;
            }
        }
    }
    std::vector<double> w(count);
    for (std::size_t k = 0; k < count; ++k) {
        w[k] = 0.5 * (lo[k] + hi[k]);
    }
    return w;
}

// A well profile on a 0.1 nm mesh as the Schroedinger solve assembles it
// (uniform mesh, 0.067 m0): d = 2c + V, e = -c.
Tridiagonal wellMatrix(const std::vector<double> &v) {
    const double c = 0.0380998 / (0.067 * 0.1 * 0.1);
    Tridiagonal t{std::vector<double>(v.size()), std::vector<double>(v.size() - 1, -c)};
    for (std::size_t i = 0; i < v.size(); ++i) {
        t.d[i] = 2 * c + v[i];
    }
    return t;
}
} // namespace

TEST(EigenBisection, SameBitsAsPlainBisection) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Matrix {
        const char *name;
        Tridiagonal t;
        std::size_t count;
    };
    std::vector<Matrix> cases;
    for (auto [n, count, spread] : {std::tuple{5, 5, 1.0}, std::tuple{400, 40, 0.0},
                                    std::tuple{3000, 150, 2.0}, std::tuple{101, 13, 0.5}}) {
        Tridiagonal t{std::vector<double>(n), std::vector<double>(n - 1)};
        for (double &v : t.d) {
            v = 2.0 + spread * u(rng);
        }
        for (double &v : t.e) {
            v = -1.0 - 0.1 * u(rng);
        }
        cases.push_back({"random", t, static_cast<std::size_t>(count)});
    }
    // A tilted 10 nm well, two equal wells 30 nm apart (pairs split far below
    // the level spacing), and a V-shaped well with a continuum above it.
    std::vector<double> tilted, pair, vee;
    for (int i = 0; i < 1500; ++i) {
        tilted.push_back((i > 500 && i < 600 ? 0.0 : 0.3) - 2e-4 * i);
        pair.push_back((i > 300 && i < 400) || (i > 700 && i < 800) ? 0.0 : 0.3);
        vee.push_back(std::min(0.4, 1e-3 * std::abs(i - 750)));
    }
    cases.push_back({"tilted well", wellMatrix(tilted), 40});
    cases.push_back({"two wells", wellMatrix(pair), 30});
    cases.push_back({"V well", wellMatrix(vee), 60});
    // Random layer stacks: steps of 0 to 0.4 eV every 2 to 12 nm, tilted.
    for (int r = 0; r < 20; ++r) {
        std::vector<double> v;
        double level = 0;
        const double field = 1e-4 * u(rng);
        while (v.size() < 800) {
            level = 0.4 * u(rng);
            for (int i = 0, w = 20 + static_cast<int>(100 * u(rng)); i < w && v.size() < 800; ++i) {
                v.push_back(level - field * static_cast<double>(v.size()));
            }
        }
        cases.push_back({"random stack", wellMatrix(v), 30});
    }
    for (const Matrix &m : cases) {
        const double upper = 1e3;
        const std::vector<double> expected = plainBisection(m.t, -1e3, upper, m.count);
        const std::vector<double> got = lowestEigenvalues(m.t, -1e3, upper, m.count);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k], expected[k]) << m.name << " " << k;
        }
        // An index window alone: its eigenvalues' intervals never meet the
        // others', so the same midpoints and the same bits.
        const std::size_t first = m.count / 3, last = std::min(m.count, first + 7);
        const std::vector<double> window = eigenvaluesInRange(m.t, -1e3, upper, first, last);
        ASSERT_EQ(window.size(), last - first);
        for (std::size_t k = first; k < last; ++k) {
            EXPECT_EQ(window[k - first], expected[k]) << m.name << " window " << k;
        }
    }
}
