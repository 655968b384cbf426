#include "eigen_bisection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvalis::solver {

namespace {

// Scales z to unit length.
void normalise(double *z, std::size_t n) {
    double norm2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        norm2 += z[i] * z[i];
    }
    const double scale = 1 / std::sqrt(norm2);
    for (std::size_t i = 0; i < n; ++i) {
        z[i] *= scale;
    }
}
constexpr std::size_t LaneCount = 16; // shifts counted together
constexpr int MaxRounds = 200;        // far more halvings than a double interval has bits
constexpr double Eps = DBL_EPSILON;
// Eigenvalues closer than this (relative to the matrix norm) are orthogonalised
// against each other; closer than MinGap they are left to a cluster-safe solver.
constexpr double ReorthGap = 1e-6;
constexpr double MinGap = 1e-11;
// Tails are cut to zero below this fraction of the peak, as MRRR cuts them:
// their charge share (its square) is far below rounding, and zeros are skipped.
constexpr double Tail = 1e-18;

struct Prepared {
    const Tridiagonal &t;
    std::vector<double> e2; // squared off-diagonal
    double pivmin = 0;      // pivots smaller than this count as -pivmin (as in LAPACK)
    double norm = 0;        // largest absolute row sum
};

Prepared prepare(const Tridiagonal &t) {
    const std::size_t n = t.d.size();
    Prepared p{t, std::vector<double>(n > 0 ? n - 1 : 0), 0, 0};
    double largest = 1;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        p.e2[i] = t.e[i] * t.e[i];
        largest = std::max(largest, p.e2[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        p.norm = std::max(p.norm, std::fabs(t.d[i]) + (i > 0 ? std::fabs(t.e[i - 1]) : 0.0) +
                                      (i + 1 < n ? std::fabs(t.e[i]) : 0.0));
    }
    p.pivmin = DBL_MIN * largest;
    return p;
}

// Four lanes of doubles and their comparison masks (GCC/Clang vector extension).
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = long long __attribute__((vector_size(32)));
constexpr std::size_t Width = 4;
static_assert(LaneCount % Width == 0);

// An AVX2 clone chosen at load time by the CPU needs the loader's indirect
// functions (ELF); elsewhere (Windows) only the portable code is built. The
// clone computes the same numbers: no fused multiply-add in either.
#if defined(__ELF__) && defined(__x86_64__)
#define ORVALIS_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVALIS_AVX2_CLONES
#endif

// Number of eigenvalues below each of LaneCount shifts. The lanes are independent,
// so their divisions overlap instead of waiting on each other, and AVX2 packs
// four of them into one instruction where the CPU has it.
ORVALIS_AVX2_CLONES void sturmCounts(const Prepared &p, const double (&x)[LaneCount],
                                     double (&count)[LaneCount]) {
    constexpr std::size_t groups = LaneCount / Width;
    const std::vector<double> &d = p.t.d;
    const Lanes pivmin = Lanes{} + p.pivmin, zero = Lanes{};
    Lanes shift[groups], q[groups];
    LaneMask negative[groups];
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t l = 0; l < Width; ++l) {
            shift[g][l] = x[g * Width + l];
        }
        const Lanes v = d[0] - shift[g];
        q[g] = (v < pivmin && v > -pivmin) ? -pivmin : v;
        negative[g] = q[g] < zero; // -1 where negative
    }
    for (std::size_t i = 1; i < d.size(); ++i) {
        const double di = d[i], e2 = p.e2[i - 1];
        for (std::size_t g = 0; g < groups; ++g) {
            const Lanes v = di - shift[g] - e2 / q[g];
            q[g] = (v < pivmin && v > -pivmin) ? -pivmin : v;
            negative[g] += q[g] < zero;
        }
    }
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t l = 0; l < Width; ++l) {
            count[g * Width + l] = -static_cast<double>(negative[g][l]);
        }
    }
}

// Bounds [lo, hi] of every wanted eigenvalue, narrowed by a count c at shift x:
// the c lowest eigenvalues lie below x, the others at or above it.
void narrow(std::vector<double> &lo, std::vector<double> &hi, double x, std::size_t c) {
    for (std::size_t j = std::min(c, hi.size()); j-- > 0 && hi[j] > x;) {
        hi[j] = x;
    }
    for (std::size_t j = c; j < lo.size() && lo[j] < x; ++j) {
        lo[j] = x;
    }
}

// Rounding in T already moves its eigenvalues by about eps times its norm
// (LAPACK's default bisection tolerance); halving further buys nothing.
bool converged(const Prepared &p, double lo, double hi) {
    return hi - lo <= 2 * Eps * (std::max(std::fabs(lo), std::fabs(hi)) + p.norm);
}
} // namespace

namespace {
constexpr std::size_t TwistGroups = 2; // Lanes of eigenvalues factorised together
constexpr std::size_t TwistLanes = TwistGroups * Width;

// Twisted factorisations of T - lambda for TwistLanes eigenvalues at once,
// node-major, TwistLanes values a node: up[i] = e[i] / D+[i] and
// down[i] = e[i-1] / D-[i] (pivots from the top and from the bottom), and per
// lane the twist index where T - lambda is most singular (smallest |gamma|).
// Plain doubles outside, so no caller depends on the vectors' alignment.
struct Twists {
    std::vector<double> up, down; // n * TwistLanes each
    long long twist[TwistLanes];
};

ORVALIS_AVX2_CLONES void factorise(const Prepared &p, const double (&eigenvalue)[TwistLanes],
                                   Twists &w) {
    const std::vector<double> &d = p.t.d, &e = p.t.e;
    const std::size_t n = d.size();
    const Lanes pivmin = Lanes{} + p.pivmin, zero = Lanes{};
    std::vector<double> fwd(n * TwistLanes);
    for (std::size_t g = 0; g < TwistLanes; g += Width) {
        Lanes lambda, ahead;
        std::memcpy(&lambda, eigenvalue + g, sizeof lambda);
        Lanes f = d[0] - lambda;
        f = (f < pivmin && f > -pivmin) ? -pivmin : f;
        std::memcpy(&fwd[g], &f, sizeof f);
        for (std::size_t i = 1; i < n; ++i) {
            const Lanes ratio = e[i - 1] / f;
            std::memcpy(&w.up[(i - 1) * TwistLanes + g], &ratio, sizeof ratio);
            f = d[i] - lambda - e[i - 1] * ratio;
            f = (f < pivmin && f > -pivmin) ? -pivmin : f;
            std::memcpy(&fwd[i * TwistLanes + g], &f, sizeof f);
        }
        Lanes b = d[n - 1] - lambda;
        b = (b < pivmin && b > -pivmin) ? -pivmin : b;
        Lanes best = f < zero ? -f : f; // gamma at the last node is D+ there
        LaneMask twist = LaneMask{} + static_cast<long long>(n - 1);
        for (std::size_t i = n - 1; i-- > 0;) {
            const Lanes ratio = e[i] / b;
            std::memcpy(&w.down[(i + 1) * TwistLanes + g], &ratio, sizeof ratio);
            const Lanes diagonal = d[i] - lambda;
            b = diagonal - e[i] * ratio;
            b = (b < pivmin && b > -pivmin) ? -pivmin : b;
            std::memcpy(&ahead, &fwd[i * TwistLanes + g], sizeof ahead);
            Lanes gamma = ahead + b - diagonal;
            gamma = gamma < zero ? -gamma : gamma;
            const LaneMask better = gamma < best;
            best = better ? gamma : best;
            twist = better ? LaneMask{} + static_cast<long long>(i) : twist;
        }
        std::memcpy(&w.twist[g], &twist, sizeof twist);
    }
}

// The eigenvector of lane l from its twisted factorisation (one step of
// inverse iteration from the twist index), scaled to unit length.
void twistedVector(const Twists &w, std::size_t l, double *z, std::size_t n) {
    const auto r = static_cast<std::size_t>(w.twist[l]);
    std::fill(z, z + n, 0.0);
    z[r] = 1;
    for (std::size_t i = r; i-- > 0 && std::fabs(z[i + 1]) > Tail;) {
        z[i] = -w.up[i * TwistLanes + l] * z[i + 1];
    }
    for (std::size_t i = r + 1; i < n && std::fabs(z[i - 1]) > Tail; ++i) {
        z[i] = -w.down[i * TwistLanes + l] * z[i - 1];
    }
    normalise(z, n);
}

// Removes from z its components along the unit vectors from..to-1 of zs.
void orthogonalise(double *z, const std::vector<double> &zs, std::size_t n, std::size_t from,
                   std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
        const double *v = zs.data() + j * n;
        double dot = 0;
        for (std::size_t i = 0; i < n; ++i) {
            dot += v[i] * z[i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            z[i] -= dot * v[i];
        }
    }
    normalise(z, n);
}
} // namespace

double clusterGap(const Tridiagonal &t) {
    return ReorthGap * prepare(t).norm;
}

std::vector<double> twistedEigenvectors(const Tridiagonal &t, const std::vector<double> &w) {
    const Prepared p = prepare(t);
    const std::size_t n = t.d.size();
    for (std::size_t k = 1; k < w.size(); ++k) {
        if (w[k] - w[k - 1] < MinGap * p.norm) {
            return {};
        }
    }
    std::vector<double> z(n * w.size());
    Twists twists{std::vector<double>(n * TwistLanes), std::vector<double>(n * TwistLanes), {}};
    std::size_t cluster = 0; // first vector of the current group of close eigenvalues
    for (std::size_t k0 = 0; k0 < w.size(); k0 += TwistLanes) {
        double lambda[TwistLanes];
        for (std::size_t l = 0; l < TwistLanes; ++l) {
            lambda[l] = w[std::min(k0 + l, w.size() - 1)];
        }
        factorise(p, lambda, twists);
        for (std::size_t k = k0; k < std::min(k0 + TwistLanes, w.size()); ++k) {
            if (k > 0 && w[k] - w[k - 1] >= ReorthGap * p.norm) {
                cluster = k;
            }
            twistedVector(twists, k - k0, z.data() + k * n, n);
            if (cluster < k) {
                orthogonalise(z.data() + k * n, z, n, cluster, k);
            }
        }
    }
    return z;
}

namespace {
// Bisection below halves an eigenvalue's interval some 50 times, each halving
// a Sturm count over the whole matrix. Its result depends on nothing but the
// counts at the midpoints it visits, and the count is monotonic in the shift
// in IEEE arithmetic (Demmel, Dhillon and Ren, ETNA 3 (1995)). So once counts
// at a and b just either side of eigenvalue j are known, every later midpoint
// outside (a, b) has a known count for j: Newton steps put such a and b
// within a rounding error or two of each eigenvalue, and only the last
// halvings need real counts. The result is the plain bisection's to the last
// bit (the tests compare the two).

// Newton steps start once each interval is this small against the distance
// to its neighbours, where they converge to its own eigenvalue.
constexpr double EstimateWidth = 1e-2;
constexpr int NewtonSteps = 3;
// Half-width of the checked bracket around each estimate [eps (|lambda| + norm)],
// half the bisection's final width: a bracket that misses the count's step
// only leaves that side to real counts.
constexpr double BracketHalfWidth = 1;

// What the counts seen so far say of eigenvalue j: count(a[j]) <= j <
// count(b[j]). Both are kept non-decreasing (a larger j may take a smaller
// j's a, a smaller j a larger j's b), so a binary search finds the
// eigenvalues a shift lies above.
struct Known {
    std::vector<double> a, b;

    void learn(double x, std::size_t c) {
        narrow(a, b, x, c);
        for (std::size_t j = 1; j < a.size(); ++j) {
            a[j] = std::max(a[j], a[j - 1]);
        }
        for (std::size_t j = b.size(); j-- > 1;) {
            b[j - 1] = std::min(b[j - 1], b[j]);
        }
    }
    // The count at x (capped at the number of eigenvalues asked for), where
    // the brackets decide it.
    bool count(double x, std::size_t &c) const {
        c = static_cast<std::size_t>(std::upper_bound(b.begin(), b.end(), x) - b.begin());
        return c == a.size() || a[c] >= x;
    }
};

// Counts at the shifts xs, LaneCount at a time, as counts among the
// eigenvalues tracked (ascending indices): how many of them lie below.
void countAt(const Prepared &p, const std::vector<double> &xs,
             const std::vector<std::size_t> &tracked, std::vector<std::size_t> &cs) {
    cs.resize(xs.size());
    for (std::size_t s = 0; s < xs.size(); s += LaneCount) {
        double x[LaneCount], c[LaneCount];
        for (std::size_t l = 0; l < LaneCount; ++l) {
            x[l] = xs[std::min(s + l, xs.size() - 1)];
        }
        sturmCounts(p, x, c);
        for (std::size_t l = 0; l < LaneCount && s + l < xs.size(); ++l) {
            const auto all = static_cast<std::size_t>(c[l]);
            cs[s + l] = static_cast<std::size_t>(
                std::lower_bound(tracked.begin(), tracked.end(), all) - tracked.begin());
        }
    }
}

// True when every unconverged interval is narrow against its neighbours.
bool readyForEstimates(const Prepared &p, const std::vector<double> &lo,
                       const std::vector<double> &hi) {
    const std::size_t count = lo.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (converged(p, lo[k], hi[k])) {
            continue;
        }
        const double mid = 0.5 * (lo[k] + hi[k]);
        double gap = std::numeric_limits<double>::infinity();
        if (k > 0) {
            gap = std::min(gap, mid - 0.5 * (lo[k - 1] + hi[k - 1]));
        }
        if (k + 1 < count) {
            gap = std::min(gap, 0.5 * (lo[k + 1] + hi[k + 1]) - mid);
        }
        if (!(hi[k] - lo[k] <= EstimateWidth * gap)) {
            return false;
        }
    }
    return true;
}

// Newton's step for det(T - x) = 0 at each of LaneCount shifts: x - 1 / S
// with S = d/dx ln|det(T - x)| = sum of q_i' / q_i over the Sturm pivots q_i
// (the count's recurrence, its pivot guard too).
ORVALIS_AVX2_CLONES void newtonSteps(const Prepared &p, const double (&x)[LaneCount],
                                     double (&next)[LaneCount]) {
    constexpr std::size_t groups = LaneCount / Width;
    const std::vector<double> &d = p.t.d;
    const Lanes pivmin = Lanes{} + p.pivmin, one = Lanes{} + 1.0;
    Lanes shift[groups], q[groups], s[groups], sum[groups];
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t l = 0; l < Width; ++l) {
            shift[g][l] = x[g * Width + l];
        }
        const Lanes v = d[0] - shift[g];
        q[g] = (v < pivmin && v > -pivmin) ? -pivmin : v;
        s[g] = -one / q[g];
        sum[g] = s[g];
    }
    for (std::size_t i = 1; i < d.size(); ++i) {
        const double di = d[i], e2 = p.e2[i - 1];
        for (std::size_t g = 0; g < groups; ++g) {
            const Lanes r = e2 / q[g];
            const Lanes v = di - shift[g] - r;
            q[g] = (v < pivmin && v > -pivmin) ? -pivmin : v;
            s[g] = (r * s[g] - one) / q[g];
            sum[g] += s[g];
        }
    }
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t l = 0; l < Width; ++l) {
            next[g * Width + l] = x[g * Width + l] - 1.0 / sum[g][l];
        }
    }
}

// Brackets of a few rounding errors around each unconverged eigenvalue, from
// Newton steps started at its interval's midpoint (kept inside it), checked
// by real counts: an estimate that went astray only leaves a wider bracket.
void bracketEigenvalues(const Prepared &p, const std::vector<double> &lo,
                        const std::vector<double> &hi, const std::vector<std::size_t> &tracked,
                        Known &known) {
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < lo.size(); ++k) {
        if (!converged(p, lo[k], hi[k])) {
            open.push_back(k);
        }
    }
    std::vector<double> xs;
    for (std::size_t g = 0; g < open.size(); g += LaneCount) {
        double x[LaneCount], next[LaneCount];
        for (std::size_t l = 0; l < LaneCount; ++l) {
            const std::size_t k = open[std::min(g + l, open.size() - 1)];
            x[l] = 0.5 * (lo[k] + hi[k]);
        }
        for (int step = 0; step < NewtonSteps; ++step) {
            newtonSteps(p, x, next);
            for (std::size_t l = 0; l < LaneCount; ++l) {
                const std::size_t k = open[std::min(g + l, open.size() - 1)];
                if (next[l] > lo[k] && next[l] < hi[k]) {
                    x[l] = next[l];
                }
            }
        }
        for (std::size_t l = 0; l < LaneCount && g + l < open.size(); ++l) {
            const std::size_t k = open[g + l];
            const double half = BracketHalfWidth * Eps * (std::fabs(x[l]) + p.norm);
            xs.push_back(std::max(x[l] - half, lo[k]));
            xs.push_back(std::min(x[l] + half, hi[k]));
        }
    }
    std::vector<std::size_t> cs;
    countAt(p, xs, tracked, cs);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        known.learn(xs[i], cs[i]);
    }
}
} // namespace

std::vector<double> lowestEigenvalues(const Tridiagonal &t, double lower, double upper,
                                      std::size_t count) {
    return eigenvaluesInRange(t, lower, upper, 0, count);
}

// Each eigenvalue's interval is only ever halved at its own midpoints: the
// intervals of different eigenvalues are equal or disjoint, so no other
// eigenvalue's shift falls inside it. Which eigenvalues are tracked besides
// it thus changes nothing of its result.
std::vector<double> eigenvaluesInRange(const Tridiagonal &t, double lower, double upper,
                                       std::size_t first, std::size_t last) {
    std::vector<std::size_t> indices;
    for (std::size_t k = first; k < last; ++k) {
        indices.push_back(k);
    }
    return eigenvaluesAt(t, lower, upper, indices);
}

std::vector<double> eigenvaluesAt(const Tridiagonal &t, double lower, double upper,
                                  const std::vector<std::size_t> &indices) {
    const std::size_t count = indices.size();
    const Prepared p = prepare(t);
    std::vector<double> lo(count, lower), hi(count, upper);
    Known known{lo, hi};
    bool bracketed = false;
    std::vector<double> shifts, unknown;
    std::vector<std::size_t> counts, unknownCounts, unknownAt;
    for (int round = 0; round < MaxRounds; ++round) {
        // One shift per distinct unconverged interval: equal neighbours share it.
        shifts.clear();
        for (std::size_t k = 0; k < count; ++k) {
            if (!converged(p, lo[k], hi[k]) &&
                (k == 0 || lo[k] != lo[k - 1] || hi[k] != hi[k - 1])) {
                shifts.push_back(0.5 * (lo[k] + hi[k]));
            }
        }
        if (shifts.empty()) {
            break;
        }
        if (!bracketed && readyForEstimates(p, lo, hi)) {
            bracketEigenvalues(p, lo, hi, indices, known);
            bracketed = true;
        }
        // The counts the brackets decide, then real ones for the rest.
        counts.resize(shifts.size());
        unknown.clear();
        unknownAt.clear();
        for (std::size_t s = 0; s < shifts.size(); ++s) {
            if (!known.count(shifts[s], counts[s])) {
                unknown.push_back(shifts[s]);
                unknownAt.push_back(s);
            }
        }
        countAt(p, unknown, indices, unknownCounts);
        for (std::size_t u = 0; u < unknown.size(); ++u) {
            counts[unknownAt[u]] = unknownCounts[u];
            known.learn(unknown[u], unknownCounts[u]);
        }
        for (std::size_t s = 0; s < shifts.size(); ++s) {
            narrow(lo, hi, shifts[s], counts[s]);
        }
    }
    std::vector<double> w(count);
    for (std::size_t k = 0; k < count; ++k) {
        w[k] = 0.5 * (lo[k] + hi[k]);
    }
    return w;
}

} // namespace orvalis::solver
