#include "quasi_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>

namespace orvalis::solver {

namespace {
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double HbarEVs = 6.582119569e-16; // reduced Planck constant [eV s] (CODATA 2018)
// m0 / hbar = hbar / (2 hbar^2/2m0) [s nm^-2]: a state of wave number k [nm^-1]
// and mass m [m0] moves at hbar k / (m m0).
constexpr double M0OverHbar = HbarEVs / (2 * phys::Hbar2Over2m0);

// A run of nodes, first and last included.
struct Run {
    std::size_t first, last;
};

// The runs of nodes where the state is classically allowed (v < E).
std::vector<Run> allowedRuns(const std::vector<double> &v, double energy) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!(v[i] < energy)) {
            continue;
        }
        if (!runs.empty() && runs.back().last + 1 == i) {
            runs.back().last = i;
        } else {
            runs.push_back({i, i});
        }
    }
    return runs;
}

// Integrals over one cell with E - V linear from g0 to g1 [eV] and length h
// [nm]: of 1/sqrt(E - V) over the allowed part and of sqrt(V - E) over the
// forbidden part (exact for the linear profile, turning point included).
struct CellIntegrals {
    double allowed = 0;   ///< Integral dx / sqrt(E - V) [nm eV^-1/2]
    double forbidden = 0; ///< Integral sqrt(V - E) dx [nm eV^1/2]
};

CellIntegrals cellIntegrals(double g0, double g1, double h) {
    CellIntegrals c;
    if (g0 > 0 && g1 > 0) {
        c.allowed = 2 * h / (std::sqrt(g0) + std::sqrt(g1));
    } else if (g0 <= 0 && g1 <= 0) {
        const double f0 = -g0, f1 = -g1, s = std::sqrt(f0) + std::sqrt(f1);
        c.forbidden = s > 0 ? 2 * h / 3 * (f0 + std::sqrt(f0 * f1) + f1) / s : 0.0;
    } else {
        const double up = std::max(g0, g1), down = -std::min(g0, g1); // both > 0 here
        const double split = h * up / (up + down);                    // allowed length
        c.allowed = 2 * split / std::sqrt(up);
        c.forbidden = 2 * (h - split) / 3 * std::sqrt(down);
    }
    return c;
}

double cellWeight(const WellProfile &p, const std::vector<double> &psi, std::size_t c) {
    return 0.5 * (p.x[c + 1] - p.x[c]) * (psi[c] * psi[c] + psi[c + 1] * psi[c + 1]);
}

// The node of the highest potential in [first, last].
std::size_t topOf(const std::vector<double> &v, std::size_t first, std::size_t last) {
    return static_cast<std::size_t>(
        std::max_element(v.begin() + static_cast<std::ptrdiff_t>(first),
                         v.begin() + static_cast<std::ptrdiff_t>(last) + 1) -
        v.begin());
}

// The cells of the well around pocket `k` of `runs` (an interior one): the
// layers the pocket lies in, over their whole width but not beyond the top of
// the barrier on either side. Cells [first, last].
struct Cells {
    std::size_t first, last;
};

Cells wellCells(const WellProfile &p, const std::vector<Run> &runs, std::size_t k) {
    const Run &r = runs[k];
    const std::size_t leftTop = topOf(p.v, k > 0 ? runs[k - 1].last + 1 : 0, r.first - 1);
    const std::size_t rightTop =
        topOf(p.v, r.last + 1, k + 1 < runs.size() ? runs[k + 1].first - 1 : p.v.size() - 1);
    // Cells whose two nodes are allowed; a one-node pocket takes its lower cell.
    Cells c{r.first, r.last - 1};
    if (r.first == r.last) {
        c.first = c.last = p.v[r.first - 1] < p.v[r.first + 1] ? r.first - 1 : r.first;
    }
    const int firstLayer = p.cellLayer[c.first], lastLayer = p.cellLayer[c.last];
    while (c.first > leftTop && p.cellLayer[c.first - 1] == firstLayer) {
        --c.first;
    }
    while (c.last + 2 <= rightTop && p.cellLayer[c.last + 1] == lastLayer) {
        ++c.last;
    }
    return c;
}

// ln of the escape time [s] from interior pocket k: the classical round trip
// in the pocket over the sum of the WKB transmissions exp(-2 Integral kappa)
// of the barriers between it and the region's continuum on either side
// (pockets on the way, such as other wells, count as no barrier).
double logEscapeTime(const WellProfile &p, double energy, const std::vector<Run> &runs,
                     std::size_t k) {
    const Run &r = runs[k];
    auto integrals = [&](std::size_t c) {
        return cellIntegrals(energy - p.v[c], energy - p.v[c + 1], p.x[c + 1] - p.x[c]);
    };
    double roundTrip = 0; // [s]
    for (std::size_t c = r.first - 1; c <= r.last; ++c) {
        roundTrip += 2 * M0OverHbar * std::sqrt(p.m[c] * phys::Hbar2Over2m0) * integrals(c).allowed;
    }
    // 2 Integral kappa dx over cells [from, to], kappa = sqrt(m (V - E) / (hbar^2/2m0)).
    auto exponent = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t c = from; c <= to; ++c) {
            sum += 2 * std::sqrt(p.m[c] / phys::Hbar2Over2m0) * integrals(c).forbidden;
        }
        return sum;
    };
    std::vector<double> exponents; // of the open sides
    if (runs.front().first == 0) {
        exponents.push_back(exponent(runs.front().last, r.first - 1));
    }
    if (runs.back().last + 1 == p.v.size()) {
        exponents.push_back(exponent(r.last, runs.back().first - 1));
    }
    if (exponents.empty() || !(roundTrip > 0)) {
        return Infinity;
    }
    // ln(roundTrip / sum exp(-a_i)), kept finite for barriers of any height.
    const double lowest = *std::min_element(exponents.begin(), exponents.end());
    double rest = 0;
    for (double a : exponents) {
        rest += std::exp(lowest - a);
    }
    return std::log(roundTrip) + lowest - std::log(rest);
}

// A pocket of v that water fills up to level: nodes first .. last below it,
// between barrier tops of at least that height on both sides.
struct Lake {
    std::size_t first, last;
    double level;
};

std::vector<Lake> lakes(const std::vector<double> &v) {
    const std::size_t n = v.size();
    std::vector<Lake> out;
    if (n < 3) {
        return out;
    }
    std::vector<double> rightMax(n);
    rightMax[n - 1] = v[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        rightMax[i] = std::max(v[i], rightMax[i + 1]);
    }
    double leftMax = v[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double level = std::min(leftMax, rightMax[i + 1]);
        if (v[i] < level) {
            if (!out.empty() && out.back().last + 1 == i) {
                out.back().last = i; // a lake between two nodes has one level
            } else {
                out.push_back({i, i, level});
            }
        }
        leftMax = std::max(leftMax, v[i]);
    }
    return out;
}
} // namespace

double confinementCeiling(const std::vector<double> &v) {
    double ceiling = -Infinity;
    for (const Lake &lake : lakes(v)) {
        ceiling = std::max(ceiling, lake.level);
    }
    return ceiling;
}

double quasiBoundSearchCut(const WellProfile &p, double cut, std::size_t limit) {
    const double ceiling = confinementCeiling(p.v);
    if (!(ceiling > cut + CeilingMargin)) {
        return cut;
    }
    std::size_t below = 0;
    solveTridiagonal(p.x, p.m, p.v, ceiling, 0, &below);
    return below <= limit ? ceiling : cut;
}

namespace {
// The levels below maxEnergy of the region's problem restricted to nodes
// left .. right (walls there), with their residual in the region's problem:
// for a level's vector u extended by zeros, (H - e) u is the coupling of
// its first and last unknown to the two wall nodes.
struct Level {
    double energy;           // [eV]
    double atLeft, atRight;  // the residual's entries at the two walls [eV]
    std::size_t left, right; // the walls
    double residual() const { return std::hypot(atLeft, atRight); }
};

// work adds the size of the solve (nodes times levels, the count's pass too).
std::vector<Level> restrictedLevels(const WellProfile &p, std::size_t left, std::size_t right,
                                    double maxEnergy, std::size_t &work) {
    const std::size_t n = p.v.size();
    const auto from = static_cast<std::ptrdiff_t>(left), to = static_cast<std::ptrdiff_t>(right);
    const std::vector<double> x(p.x.begin() + from, p.x.begin() + to + 1);
    const std::vector<double> v(p.v.begin() + from, p.v.begin() + to + 1);
    const std::vector<double> m(p.m.begin() + from, p.m.begin() + to);
    std::size_t count = 0;
    solveTridiagonal(x, m, v, maxEnergy, 0, &count);
    work += x.size() * (count + 1);
    // hbar^2/2m / (h sqrt(B)), B the wall node's mesh share in the region;
    // none at the region's own walls.
    auto wallCoupling = [&](std::size_t wall, std::size_t cell) {
        if (wall == 0 || wall + 1 == n) {
            return 0.0;
        }
        const double box = 0.5 * (p.x[wall + 1] - p.x[wall - 1]);
        return phys::Hbar2Over2m0 / (p.m[cell] * (p.x[cell + 1] - p.x[cell]) * std::sqrt(box));
    };
    const double cl = wallCoupling(left, left), cr = wallCoupling(right, right - 1);
    std::vector<Level> out;
    for (const Subband &s : solveTridiagonal(x, m, v, maxEnergy, count)) {
        out.push_back({s.energy, cl * s.psi[1], cr * s.psi[x.size() - 2], left, right});
    }
    return out;
}

// The nodes left .. right of a lake and its barriers, out to the last
// nodes above energy on either side (the walls of a restricted problem).
std::pair<std::size_t, std::size_t> barrierEnds(const WellProfile &p, const Lake &lake,
                                                double energy) {
    std::size_t l = lake.first - 1, r = lake.last + 1; // barrier nodes (v >= level)
    while (l > 0 && p.v[l - 1] > energy) {
        --l;
    }
    while (r + 1 < p.v.size() && p.v[r + 1] > energy) {
        ++r;
    }
    return {l, r};
}

// The levels of a lake. Estimates first, with walls where the barriers fall
// to the lake's bottom: beyond every level's turning points, so no level is
// pushed above the lake's top by walls too close (at a tilted barrier's top
// itself, say). Then each level again (RefinePasses times) with the walls
// at the far turning points of its own energy: there its tails, and so its
// residual, are smallest.
constexpr int RefinePasses = 1;

std::vector<Level> pocketLevels(const WellProfile &p, const Lake &lake, std::size_t &work) {
    const double bottom =
        *std::min_element(p.v.begin() + static_cast<std::ptrdiff_t>(lake.first),
                          p.v.begin() + static_cast<std::ptrdiff_t>(lake.last) + 1);
    const auto [left, right] = barrierEnds(p, lake, bottom);
    std::vector<Level> out;
    for (Level level : restrictedLevels(p, left, right, lake.level, work)) {
        for (int pass = 0; pass < RefinePasses; ++pass) {
            const auto [l, r] = barrierEnds(p, lake, level.energy);
            const std::vector<Level> moved = restrictedLevels(p, l, r, lake.level, work);
            const double at = level.energy;
            const auto nearest =
                std::min_element(moved.begin(), moved.end(), [&](const Level &a, const Level &b) {
                    return std::fabs(a.energy - at) < std::fabs(b.energy - at);
                });
            if (nearest != moved.end()) {
                level = *nearest;
            }
        }
        out.push_back(level);
    }
    return out;
}

// Energy windows around each pocket level e. For a state (E, phi) of the
// region, |phi| = 1, its overlap with the level's vector u (extended by
// zeros) is exactly c = <r, phi> / (E - e), r = (H - e) u the level's
// residual, which lives on the two walls: |c| <= (|r_l phi_l| + |r_r
// phi_r|) / |E - e|. A state is looked at where that bound reaches
// OverlapShare of the level. With |phi| <= 1 at the walls that is within
// WindowResidualFactor |r| of e; tighter, the energies are cut into tiles of
// TileHalfWidth either side of a centre E_t, and in each phi_w^2 <= 2 eta
// Im G_ww(E_t + i eta) for every state of the tile (smoothedNodeWeights): a
// continuum state's share of a wall node is small, so only the tiles near
// e remain. A well level mixed with continuum states shares its weight
// among states within its coupling to them; a state more than half in the
// well holds about that share of the well's level (c^2 near 1/2), far above
// OverlapShare^2 = 1/16. The floor
// keeps a deep level's nearest neighbours (r is there exponentially small),
// and the search widens any window whose edge state is still in a well.
constexpr double OverlapShare = 0.25;
constexpr double WindowResidualFactor = 1 / OverlapShare;
constexpr double WindowFloor = 1e-3;   // [eV]
constexpr double TileHalfWidth = 5e-3; // [eV]

bool inWellAt(const WellProfile &p, const Subband &s) {
    return confinement(p, s.energy, s.psi).inWell;
}

struct Candidate {
    Level level;
    double top; // the lake's level (or the search cut): no state in it lies higher
};

// The levels of every lake above cut; false when they cost more than budget
// (nodes times levels: many pockets, a superlattice in a field).
bool candidateLevels(const WellProfile &p, double cut, double searchCut, std::size_t budget,
                     std::vector<Candidate> &out) {
    std::size_t work = 0;
    for (const Lake &lake : lakes(p.v)) {
        if (!(lake.level > cut + CeilingMargin)) {
            continue; // every state below cut is computed anyway
        }
        for (const Level &l : pocketLevels(p, lake, work)) {
            out.push_back({l, std::min(lake.level, searchCut)});
        }
        if (work > budget) {
            return false;
        }
    }
    return true;
}

// The tiles (numbered up from cut) that the wide windows (|phi| <= 1 at the
// walls) reach, and the candidates' walls; both ascending.
void wideWindowTiles(double cut, const std::vector<Candidate> &candidates,
                     std::vector<std::size_t> &tiles, std::vector<std::size_t> &walls) {
    const double tile = 2 * TileHalfWidth;
    auto tileOf = [&](double e) {
        return static_cast<std::size_t>(std::max(0.0, std::floor((e - cut) / tile)));
    };
    for (const Candidate &c : candidates) {
        const double half = WindowResidualFactor * c.level.residual();
        if (c.level.energy - half < c.top && c.level.energy + half > cut) {
            for (std::size_t t = tileOf(c.level.energy - half);
                 t <= tileOf(c.level.energy + half) && cut + tile * static_cast<double>(t) < c.top;
                 ++t) {
                tiles.push_back(t);
            }
        }
        walls.push_back(c.level.left);
        walls.push_back(c.level.right);
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    std::sort(walls.begin(), walls.end());
    walls.erase(std::unique(walls.begin(), walls.end()), walls.end());
}

// Overlapping windows as one (so fewer counts), as flat pairs.
std::vector<double> joinedWindows(std::vector<std::pair<double, double>> windows) {
    std::sort(windows.begin(), windows.end());
    std::vector<double> edges;
    for (const auto &[low, high] : windows) {
        if (!edges.empty() && low <= edges.back()) {
            edges.back() = std::max(edges.back(), high);
        } else {
            edges.push_back(low);
            edges.push_back(high);
        }
    }
    return edges;
}

// The energy windows [low, high] (flat pairs, ascending, disjoint) where a
// state can overlap a candidate level by OverlapShare.
std::vector<double> windowEdges(const WellProfile &p, double cut,
                                const std::vector<Candidate> &candidates) {
    std::vector<std::size_t> tiles, walls;
    wideWindowTiles(cut, candidates, tiles, walls);
    std::vector<double> centres(tiles.size());
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        centres[t] = cut + 2 * TileHalfWidth * (static_cast<double>(tiles[t]) + 0.5);
    }
    const std::vector<std::vector<double>> weights =
        smoothedNodeWeights(p.x, p.m, p.v, centres, TileHalfWidth, walls);
    auto wallShare = [&](std::size_t t, std::size_t wall) {
        const auto w = static_cast<std::size_t>(std::lower_bound(walls.begin(), walls.end(), wall) -
                                                walls.begin());
        return std::sqrt(std::min(1.0, 2 * TileHalfWidth * std::max(weights[t][w], 0.0)));
    };
    std::vector<std::pair<double, double>> windows;
    auto addWindow = [&](double low, double high, double top) {
        low = std::max(low, cut);
        high = std::min(high, top);
        if (low < high) {
            windows.emplace_back(low, high);
        }
    };
    for (const Candidate &c : candidates) {
        const Level &l = c.level;
        addWindow(l.energy - WindowFloor, l.energy + WindowFloor, c.top);
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            const double low = centres[t] - TileHalfWidth, high = centres[t] + TileHalfWidth;
            const double distance = std::max({low - l.energy, l.energy - high, 0.0});
            const double coupling = std::fabs(l.atLeft) * wallShare(t, l.left) +
                                    std::fabs(l.atRight) * wallShare(t, l.right);
            if (coupling >= OverlapShare * distance) {
                addWindow(low, high, c.top);
            }
        }
    }
    return joinedWindows(std::move(windows));
}
} // namespace

std::vector<Subband> quasiBoundCandidates(const WellProfile &p, double cut, double searchCut) {
    const std::vector<std::size_t> ends = statesBelow(p.x, p.m, p.v, {cut, searchCut});
    const std::size_t below = ends[0], all = ends[1];
    std::vector<Candidate> candidates;
    if (!candidateLevels(p, cut, searchCut, p.x.size() * all, candidates)) {
        return solveTridiagonal(p.x, p.m, p.v, searchCut, all); // the whole solve costs less
    }
    const std::vector<std::size_t> counts =
        statesBelow(p.x, p.m, p.v, windowEdges(p, cut, candidates));
    std::vector<IndexRange> ranges;
    for (std::size_t i = 0; i < counts.size(); i += 2) {
        // One more state either side: a window's edge state is then seldom
        // still in a well, which would take another round.
        ranges.push_back({std::max(counts[i], below + 1) - 1, std::min(counts[i + 1] + 1, all)});
    }
    // The states below cut and the windows, then the pieces the windows grow
    // by. A piece widened down into states found already (a group of close
    // eigenvalues) gives them again, with the same bits.
    ranges.push_back({0, below});
    std::vector<Subband> out;             // below cut
    std::map<std::size_t, Subband> found; // by index, from below on
    for (bool firstRound = true; !ranges.empty(); firstRound = false) {
        IndexedStates got = statesInRanges(p.x, p.m, p.v, searchCut, ranges);
        if (!got.complete) {
            return solveTridiagonal(p.x, p.m, p.v, searchCut, all);
        }
        for (std::size_t i = 0; i < got.states.size(); ++i) {
            if (got.index[i] >= below) {
                found.emplace(got.index[i], std::move(got.states[i]));
            } else if (firstRound) {
                out.push_back(std::move(got.states[i]));
            }
        }
        // A run of consecutive indices whose edge state is still in a well
        // grows on that side by its own length.
        ranges.clear();
        for (auto run = found.begin(); run != found.end();) {
            auto end = std::next(run);
            while (end != found.end() && end->first == std::prev(end)->first + 1) {
                ++end;
            }
            const std::size_t first = run->first, last = std::prev(end)->first + 1;
            const std::size_t step = last - first;
            if (first > below && inWellAt(p, run->second)) {
                ranges.push_back({first - std::min(step, first - below), first});
            }
            if (last < all && inWellAt(p, std::prev(end)->second)) {
                ranges.push_back({last, std::min(last + step, all)});
            }
            run = end;
        }
    }
    for (auto &[index, state] : found) {
        out.push_back(std::move(state));
    }
    return out;
}

Confinement confinement(const WellProfile &p, double energy, const std::vector<double> &psi) {
    Confinement out;
    const std::vector<Run> runs = allowedRuns(p.v, energy);
    double norm = 0;
    for (std::size_t c = 0; c + 1 < p.x.size(); ++c) {
        norm += cellWeight(p, psi, c);
    }
    if (!(norm > 0)) {
        return out;
    }
    std::size_t best = runs.size();
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (runs[k].first == 0 || runs[k].last + 1 == p.v.size()) {
            continue; // the region's continuum, open to its end
        }
        const Cells cells = wellCells(p, runs, k);
        double weight = 0;
        for (std::size_t c = cells.first; c <= cells.last; ++c) {
            weight += cellWeight(p, psi, c);
        }
        weight /= norm;
        if (weight > out.wellWeight) {
            out.wellWeight = weight;
            best = k;
        }
    }
    out.inWell = out.wellWeight > WellWeightShare;
    if (out.inWell) {
        out.escapeTime = std::exp(logEscapeTime(p, energy, runs, best));
    }
    return out;
}

void markBoundStates(const WellProfile &p, double boundCut, double keepCut,
                     std::vector<Subband> &states) {
    for (Subband &b : states) {
        const Confinement c = confinement(p, b.energy, b.psi);
        b.bound = b.energy < boundCut || c.inWell;
        b.escapeTime = c.escapeTime;
        b.carriesCharge = b.energy < keepCut;
    }
    states.erase(
        std::remove_if(states.begin(), states.end(),
                       [&](const Subband &b) { return !b.bound && !(b.energy < keepCut); }),
        states.end());
}

std::string escapeColumn(double escapeTime) {
    char text[32];
    if (std::isfinite(escapeTime)) {
        std::snprintf(text, sizeof text, " %12.3E", escapeTime);
    } else {
        std::snprintf(text, sizeof text, " %12s", "-");
    }
    return text;
}

} // namespace orvalis::solver
