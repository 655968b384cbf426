#include "schrodinger.h"

#include "contract/solver_contract.h"
#include "eigen_bisection.h"
#include "input_error.h"
#include "nonparabolic.h"
#include "quasi_bound.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <string>

namespace orvalis::solver {

namespace {
constexpr double ChargeWindow = 15.0; // states beyond Ef + 15 kT carry < 1e-6 of a subband

// Regions of fewer nodes solve their bands on one thread: a band there takes
// about as long as starting a thread (some 0.1 ms).
constexpr std::size_t ThreadedRegionNodes = 1000;

// Wave-function values beyond this fraction of the largest decide the sign.
constexpr double SignThreshold = 1e-6;

// Stands in for a zero pivot of the Sturm count, so that it counts as just below.
constexpr double ZeroPivot = -1e-300;

// Number of eigenvalues of the symmetric tridiagonal (d, e) below x (Sturm count).
std::size_t countBelow(const std::vector<double> &d, const std::vector<double> &e, double x) {
    std::size_t count = 0;
    double q = 1.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        q = d[i] - x - (i > 0 ? e[i - 1] * e[i - 1] / q : 0.0);
        if (q == 0.0) {
            q = ZeroPivot;
        }
        if (q < 0) {
            ++count;
        }
    }
    return count;
}
} // namespace

std::size_t maxStatesPerBand(std::size_t regionNodes) {
    const double perState = StateSetsAlive * sizeof(double) * static_cast<double>(regionNodes);
    return static_cast<std::size_t>(WaveFunctionBudget / std::max(perState, 1.0));
}

namespace {

// The box scheme A psi = E B psi, B the nodes' mesh shares, symmetrised by
// phi = sqrt(B) psi so that the matrix stays tridiagonal and symmetric.
struct SymmetricProblem {
    std::vector<double> box; ///< mesh share of each node [nm]
    std::vector<double> d;   ///< diagonal [eV]
    std::vector<double> e;   ///< off-diagonal, n entries: dstemr uses the last as workspace [eV]
};

SymmetricProblem assemble(const std::vector<double> &x, const std::vector<double> &m,
                          const std::vector<double> &v) {
    const std::size_t nodes = x.size(), n = nodes - 2; // interior unknowns
    SymmetricProblem p{std::vector<double>(nodes), std::vector<double>(n),
                       std::vector<double>(n, 0.0)};
    for (std::size_t i = 1; i + 1 < nodes; ++i) {
        p.box[i] = 0.5 * (x[i + 1] - x[i - 1]);
    }
    auto coupling = [&](std::size_t cell) {
        return phys::Hbar2Over2m0 / (m[cell] * (x[cell + 1] - x[cell]));
    };
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = k + 1;
        p.d[k] = (coupling(i - 1) + coupling(i)) / p.box[i] + v[i];
        if (k + 1 < n) {
            p.e[k] = -coupling(i) / std::sqrt(p.box[i] * p.box[i + 1]);
        }
    }
    return p;
}

struct Eigenpairs {
    std::vector<double> w; ///< eigenvalues, ascending [eV]
    std::vector<double> z; ///< eigenvectors, column-major n x found
    std::size_t found = 0;
};

// Below the lowest Gershgorin bound, so below every eigenvalue [eV].
double belowSpectrum(const SymmetricProblem &p, double maxEnergy) {
    double lowest = maxEnergy;
    for (std::size_t k = 0; k < p.d.size(); ++k) {
        lowest =
            std::min(lowest, p.d[k] - std::fabs(p.e[k]) - (k > 0 ? std::fabs(p.e[k - 1]) : 0.0));
    }
    return lowest - 1.0;
}

// Every state up to maxEnergy by value range, or, when capped, the lowest
// `count` by index, with LAPACK's MRRR solver: safe for clusters of nearly
// equal eigenvalues, but its bisection is several times slower than ours.
Eigenpairs eigenpairsMrrr(const SymmetricProblem &p, double maxEnergy, std::size_t count,
                          bool byValue) {
    const std::size_t n = p.d.size();
    const double vl = belowSpectrum(p, maxEnergy), vu = maxEnergy; // [eV]
    const auto ln = static_cast<lapack_int>(n);
    const auto iu = static_cast<lapack_int>(count);
    const char range = byValue ? 'V' : 'I';
    // Sturm count and LAPACK's own may differ by a state at vu: ask it for
    // the columns it needs before allocating them.
    Eigenpairs r;
    r.w.resize(n);
    lapack_int found = 0;
    lapack_logical tryrac = 1;
    std::vector<double> query(1);
    std::vector<lapack_int> support(2 * n);
    std::vector<double> dw = p.d, ew = p.e;
    lapack_int info =
        LAPACKE_dstemr(LAPACK_COL_MAJOR, 'V', range, ln, dw.data(), ew.data(), vl, vu, 1, iu,
                       &found, r.w.data(), query.data(), ln, -1, support.data(), &tryrac);
    const auto columns = static_cast<std::size_t>(query[0]);
    r.z.resize(n * std::max<std::size_t>(columns, 1));
    dw = p.d;
    ew = p.e;
    tryrac = 1;
    if (info == 0) {
        info = LAPACKE_dstemr(LAPACK_COL_MAJOR, 'V', range, ln, dw.data(), ew.data(), vl, vu, 1, iu,
                              &found, r.w.data(), r.z.data(), ln, static_cast<lapack_int>(columns),
                              support.data(), &tryrac);
    }
    if (info != 0) {
        throw SolveError("Error: the eigensolver failed (LAPACK dstemr info " +
                         std::to_string(info) + ")");
    }
    r.found = static_cast<std::size_t>(found);
    return r;
}

// The lowest `count` states (all below maxEnergy) by multi-shift bisection and
// twisted factorisations; MRRR when eigenvalues are too close for those.
Eigenpairs eigenpairs(const SymmetricProblem &p, double maxEnergy, std::size_t count,
                      bool byValue) {
    const Tridiagonal t{p.d, p.e};
    Eigenpairs r;
    r.w = lowestEigenvalues(t, belowSpectrum(p, maxEnergy), maxEnergy, count);
    r.z = twistedEigenvectors(t, r.w);
    if (r.z.empty()) {
        return eigenpairsMrrr(p, maxEnergy, count, byValue);
    }
    r.found = count;
    return r;
}

// What turns an eigenvector into a subband, per interior node: 1 / sqrt(B)
// and the node mass (the mesh-weighted mean of its two cells) times B.
struct NodeWeights {
    std::vector<double> invSqrtBox, massBox;
};

NodeWeights nodeWeights(const SymmetricProblem &p, const std::vector<double> &x,
                        const std::vector<double> &m) {
    const std::size_t n = p.d.size();
    NodeWeights w{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = k + 1;
        w.invSqrtBox[k] = 1 / std::sqrt(p.box[i]);
        const double mNode =
            (m[i - 1] * (x[i] - x[i - 1]) + m[i] * (x[i + 1] - x[i])) / (x[i + 1] - x[i - 1]);
        w.massBox[k] = mNode * p.box[i];
    }
    return w;
}

// Eigenvector s back on the nodes (psi = phi / sqrt(B)), its mean mass, and
// the sign fixed so that the first lobe from the surface is positive.
Subband subbandOf(const Eigenpairs &r, std::size_t s, const NodeWeights &w, std::size_t nodes) {
    const std::size_t n = w.invSqrtBox.size();
    Subband b;
    b.energy = r.w[s];
    b.psi.assign(nodes, 0.0);
    double mass = 0, largest = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double phi = r.z[s * n + k];
        b.psi[k + 1] = phi * w.invSqrtBox[k];
        largest = std::max(largest, std::fabs(b.psi[k + 1]));
        mass += phi * phi * w.massBox[k] * w.invSqrtBox[k] * w.invSqrtBox[k];
    }
    b.mass = mass;
    // Values below the threshold are the solver's rounding in the tails and
    // carry no sign.
    const auto first = std::find_if(b.psi.begin(), b.psi.end(), [&](double v) {
        return std::fabs(v) > SignThreshold * largest;
    });
    if (first != b.psi.end() && *first < 0) {
        for (double &v : b.psi) {
            v = -v;
        }
    }
    return b;
}

} // namespace

std::vector<Subband> solveTridiagonal(const std::vector<double> &x, const std::vector<double> &m,
                                      const std::vector<double> &v, double maxEnergy,
                                      std::size_t maxCount, std::size_t *leftOut) {
    if (leftOut) {
        *leftOut = 0;
    }
    if (x.size() < 3) {
        return {};
    }
    const SymmetricProblem p = assemble(x, m, v);
    const std::size_t below = countBelow(p.d, p.e, maxEnergy);
    const std::size_t count = std::min({below, maxCount, p.d.size()});
    if (leftOut) {
        *leftOut = below - count;
    }
    if (count == 0) {
        return {};
    }
    const Eigenpairs r = eigenpairs(p, maxEnergy, count, count == below);
    std::vector<Subband> out;
    out.reserve(std::min(r.found, count));
    const NodeWeights w = nodeWeights(p, x, m);
    for (std::size_t s = 0; s < std::min(r.found, count); ++s) {
        out.push_back(subbandOf(r, s, w, x.size()));
    }
    return out;
}

namespace {
// Index ranges sorted, cut to the states there are (below), joined where
// they touch or overlap.
std::vector<IndexRange> joinedRanges(std::vector<IndexRange> ranges, std::size_t below) {
    std::sort(ranges.begin(), ranges.end(),
              [](const IndexRange &a, const IndexRange &b) { return a.first < b.first; });
    std::vector<IndexRange> joined;
    for (IndexRange r : ranges) {
        r.last = std::min(r.last, below);
        if (!joined.empty()) {
            r.first = std::max(r.first, joined.back().last);
        }
        if (r.first >= r.last) {
            continue;
        }
        if (!joined.empty() && r.first == joined.back().last) {
            joined.back().last = r.last;
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

// Consecutive eigenvalues from index first, and the one just before them
// (NaN when not known).
struct Block {
    std::size_t first;
    std::vector<double> w;
    double before = std::numeric_limits<double>::quiet_NaN();
};

// The eigenvalues of the ranges in one bisection (each comes out as
// alone), with the one before each range: the first check of its group.
std::vector<Block> blocksOf(const Tridiagonal &t, double lower, double upper,
                            const std::vector<IndexRange> &joined) {
    std::vector<std::size_t> indices;
    for (const IndexRange &r : joined) {
        const bool before = r.first > 0 && (indices.empty() || indices.back() + 1 < r.first);
        for (std::size_t k = before ? r.first - 1 : r.first; k < r.last; ++k) {
            indices.push_back(k);
        }
    }
    const std::vector<double> all = eigenvaluesAt(t, lower, upper, indices);
    std::vector<Block> blocks;
    std::size_t at = 0;
    for (const IndexRange &r : joined) {
        Block b{r.first, {}};
        if (indices[at] + 1 == r.first) {
            b.before = all[at++];
        }
        const auto from = all.begin() + static_cast<std::ptrdiff_t>(at);
        b.w.assign(from, from + static_cast<std::ptrdiff_t>(r.last - r.first));
        at += r.last - r.first;
        blocks.push_back(std::move(b));
    }
    return blocks;
}

// Blocks that touch become one.
void joinTouching(std::vector<Block> &blocks) {
    std::vector<Block> joined;
    for (Block &b : blocks) {
        if (!joined.empty() && joined.back().first + joined.back().w.size() == b.first) {
            joined.back().w.insert(joined.back().w.end(), b.w.begin(), b.w.end());
        } else {
            joined.push_back(std::move(b));
        }
    }
    blocks = std::move(joined);
}

// Each block widened down to the start of its group of eigenvalues closer
// than gap, the eigenvalues before the blocks found together each round.
void widenToGroups(const Tridiagonal &t, double lower, double upper, double gap,
                   std::vector<Block> &blocks) {
    for (bool widened = true; widened;) {
        widened = false;
        std::vector<std::size_t> unknown, which; // index before, block
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const std::size_t previousEnd =
                b > 0 ? blocks[b - 1].first + blocks[b - 1].w.size() : 0;
            if (blocks[b].first > previousEnd && std::isnan(blocks[b].before)) {
                unknown.push_back(blocks[b].first - 1);
                which.push_back(b);
            }
        }
        const std::vector<double> w =
            unknown.empty() ? std::vector<double>() : eigenvaluesAt(t, lower, upper, unknown);
        for (std::size_t i = 0; i < which.size(); ++i) {
            blocks[which[i]].before = w[i];
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const std::size_t previousEnd =
                b > 0 ? blocks[b - 1].first + blocks[b - 1].w.size() : 0;
            Block &block = blocks[b];
            if (block.first > previousEnd && block.w.front() - block.before < gap) {
                block.w.insert(block.w.begin(), block.before);
                --block.first;
                block.before = std::numeric_limits<double>::quiet_NaN();
                widened = true;
            }
        }
        joinTouching(blocks);
    }
}
} // namespace

IndexedStates statesInRanges(const std::vector<double> &x, const std::vector<double> &m,
                             const std::vector<double> &v, double maxEnergy,
                             std::vector<IndexRange> ranges) {
    IndexedStates out;
    if (x.size() < 3) {
        return out;
    }
    const SymmetricProblem p = assemble(x, m, v);
    const Tridiagonal t{p.d, p.e};
    const double lower = belowSpectrum(p, maxEnergy);
    std::vector<Block> blocks = blocksOf(
        t, lower, maxEnergy, joinedRanges(std::move(ranges), countBelow(p.d, p.e, maxEnergy)));
    widenToGroups(t, lower, maxEnergy, clusterGap(t), blocks);
    const NodeWeights weights = nodeWeights(p, x, m);
    for (const Block &b : blocks) {
        Eigenpairs r;
        r.w = b.w;
        r.z = twistedEigenvectors(t, r.w);
        if (r.z.empty()) {
            return IndexedStates{{}, {}, false};
        }
        r.found = r.w.size();
        for (std::size_t s = 0; s < r.found; ++s) {
            out.states.push_back(subbandOf(r, s, weights, x.size()));
            out.index.push_back(b.first + s);
        }
    }
    return out;
}

namespace {
// One sweep of the pivots of T - z over all unknowns, z = energies + i eta
// side by side (real and imaginary parts), from the top (down) or from the
// bottom. With Im z = eta > 0 no pivot comes near zero (Im < -eta). Going
// down it keeps the pivots at the asked unknowns in top; going up it sets
// out there to Im (T - z)^-1_kk = Im 1 / (top_k + bottom_k - (d_k - z)).
void resolventSweep(const SymmetricProblem &p, const std::vector<double> &energies, double eta,
                    const std::vector<std::pair<std::size_t, std::size_t>> &asked, bool down,
                    std::vector<double> &top, std::vector<std::vector<double>> &out) {
    const std::size_t n = p.d.size(), count = energies.size();
    std::vector<double> re(count), im(count);
    std::size_t a = down ? 0 : asked.size();
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t k = down ? step : n - 1 - step;
        const double e2 = step == 0 ? 0.0 : down ? p.e[k - 1] * p.e[k - 1] : p.e[k] * p.e[k];
        for (std::size_t t = 0; t < count; ++t) {
            const double scale = step == 0 ? 0.0 : e2 / (re[t] * re[t] + im[t] * im[t]);
            re[t] = p.d[k] - energies[t] - scale * re[t];
            im[t] = -eta + scale * im[t];
        }
        while (down ? a < asked.size() && asked[a].first == k : a > 0 && asked[a - 1].first == k) {
            const std::size_t at = down ? a++ : --a;
            double *kept = top.data() + 2 * at * count;
            for (std::size_t t = 0; t < count; ++t) {
                if (down) {
                    kept[2 * t] = re[t];
                    kept[2 * t + 1] = im[t];
                    continue;
                }
                const double sumRe = kept[2 * t] + re[t] - (p.d[k] - energies[t]);
                const double sumIm = kept[2 * t + 1] + im[t] + eta;
                out[t][asked[at].second] = -sumIm / (sumRe * sumRe + sumIm * sumIm);
            }
        }
    }
}
} // namespace

std::vector<std::vector<double>>
smoothedNodeWeights(const std::vector<double> &x, const std::vector<double> &m,
                    const std::vector<double> &v, const std::vector<double> &energies, double eta,
                    const std::vector<std::size_t> &nodes) {
    std::vector<std::vector<double>> out(energies.size(), std::vector<double>(nodes.size(), 0.0));
    if (x.size() < 3) {
        return out;
    }
    const SymmetricProblem p = assemble(x, m, v);
    // The unknowns asked for, ascending, and where each answer goes; none at
    // the region's walls.
    std::vector<std::pair<std::size_t, std::size_t>> asked; // unknown, index in nodes
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        if (nodes[j] > 0 && nodes[j] <= p.d.size()) {
            asked.emplace_back(nodes[j] - 1, j);
        }
    }
    std::sort(asked.begin(), asked.end());
    std::vector<double> top(2 * asked.size() * energies.size());
    resolventSweep(p, energies, eta, asked, true, top, out);
    resolventSweep(p, energies, eta, asked, false, top, out);
    return out;
}

std::vector<std::size_t> statesBelow(const std::vector<double> &x, const std::vector<double> &m,
                                     const std::vector<double> &v,
                                     const std::vector<double> &energies) {
    std::vector<std::size_t> counts(energies.size(), 0);
    if (x.size() < 3) {
        return counts;
    }
    const SymmetricProblem p = assemble(x, m, v);
    for (std::size_t i = 0; i < energies.size(); ++i) {
        counts[i] = countBelow(p.d, p.e, energies[i]);
    }
    return counts;
}

namespace {
struct BandStates {
    std::vector<Subband> states;
    std::size_t leftOut = 0;
};

// In-plane mass <md> over psi^2 of each state of one valley kind [m0].
void valleyMasses(const Device &d, const std::vector<double> &x, const std::string &valley,
                  std::vector<Subband> &states) {
    std::vector<double> md(x.size() - 1);
    for (std::size_t c = 0; c < md.size(); ++c) {
        md[c] =
            valleyNamed(d.layers[static_cast<std::size_t>(d.cellLayer[d.regionFirst + c])].valleys,
                        valley)
                .md;
    }
    double degeneracy = 1;
    for (const Layer &l : d.layers) {
        for (const Valley &v : l.valleys) {
            if (v.name == valley) {
                degeneracy = v.degeneracy;
            }
        }
    }
    for (Subband &b : states) {
        double mass = 0, norm = 0;
        for (std::size_t c = 0; c < md.size(); ++c) {
            const double w =
                0.5 * (x[c + 1] - x[c]) * (b.psi[c] * b.psi[c] + b.psi[c + 1] * b.psi[c + 1]);
            mass += w * md[c];
            norm += w;
        }
        b.mass = norm > 0 ? mass / norm : md.front();
        b.valley = valley;
        b.degeneracy = degeneracy;
    }
}

// Kane nonparabolicity of electron states (nonparabolic.h): the kinetic
// energy over the potential v on the nodes x, corrected by the cells' alpha.
void nonparabolicStates(const Device &d, const std::vector<double> &x, const std::vector<double> &v,
                        std::vector<Subband> &states) {
    std::vector<double> alpha(x.size() - 1);
    bool any = false;
    for (std::size_t c = 0; c < alpha.size(); ++c) {
        alpha[c] = d.layers[static_cast<std::size_t>(d.cellLayer[d.regionFirst + c])].alphaNP;
        any = any || alpha[c] > 0;
    }
    if (!any) {
        return;
    }
    for (Subband &b : states) {
        double edge = 0, a = 0, norm = 0;
        for (std::size_t c = 0; c < alpha.size(); ++c) {
            const double w0 = b.psi[c] * b.psi[c], w1 = b.psi[c + 1] * b.psi[c + 1];
            const double h = 0.5 * (x[c + 1] - x[c]);
            edge += h * (w0 * v[c] + w1 * v[c + 1]);
            a += h * (w0 + w1) * alpha[c];
            norm += h * (w0 + w1);
        }
        if (!(norm > 0)) {
            continue;
        }
        edge /= norm;
        a /= norm;
        const double kinetic = kaneEnergy(b.energy - edge, a);
        b.energy = edge + kinetic;
        b.mass *= 1 + 2 * a * std::max(kinetic, 0.0);
    }
}

// A band's Schroedinger problem on the region's nodes: cell masses m and node
// potential energies v of the carrier. Holes are solved as particles in -Ev,
// so every band has its minimum at the bottom.
struct BandProfile {
    const std::vector<double> &x; ///< the region's nodes [nm]
    std::vector<double> m;        ///< cell masses along the growth direction [m0]
    std::vector<double> v;        ///< node potential energies [eV]
};

// The profile of one band (electrons of the named valley kind, "" for
// Gamma) in the electrostatic potential, plus extra where it is given.
BandProfile bandProfile(const Device &d, const std::vector<double> &potential,
                        const std::vector<double> &x, const BandInfo &band,
                        const std::string &valley, const std::vector<double> &extra) {
    const std::size_t first = d.regionFirst;
    BandProfile p{x, std::vector<double>(x.size() - 1), std::vector<double>(x.size())};
    for (std::size_t c = 0; c + 1 < x.size(); ++c) {
        const Layer &l = d.layers[static_cast<std::size_t>(d.cellLayer[first + c])];
        p.m[c] = band.electron() ? valleyNamed(l.valleys, valley).mz : l.*band.mass;
    }
    // A node's edge is the mesh-weighted mean of its two cells'.
    for (std::size_t k = 0; k < x.size(); ++k) {
        const std::size_t i = first + k;
        double sum = 0, w = 0;
        for (auto [layer, h] : {std::pair{d.leftLayer(i), d.halfLeft(i)},
                                std::pair{d.rightLayer(i), d.halfRight(i)}}) {
            if (layer < 0) {
                continue;
            }
            const Layer &l = d.layers[static_cast<std::size_t>(layer)];
            sum += h * (-band.sign * (l.*band.edge - potential[i]));
            w += h;
        }
        p.v[k] = sum / w;
    }
    if (!extra.empty()) {
        for (std::size_t k = 0; k < x.size(); ++k) {
            p.v[k] += extra[k];
        }
    }
    return p;
}

// After the eigen-solve: in-plane masses of the valley, Kane nonparabolicity.
void electronPostSteps(const Device &d, const BandProfile &p, const std::string &valley,
                       std::vector<Subband> &states) {
    if (!valley.empty()) {
        valleyMasses(d, p.x, valley, states);
    }
    nonparabolicStates(d, p.x, p.v, states);
}

// One band's states on the region's nodes x (see solveStates).
BandStates solveBand(const Device &d, const std::vector<double> &potential,
                     const std::vector<double> &x, const BandInfo &band, bool chargeWindow,
                     std::size_t limit, const std::vector<double> &extra,
                     const std::string &valley = std::string()) {
    const bool electron = band.electron();
    const BandProfile p = bandProfile(d, potential, x, band, valley, extra);
    const double boundCut = std::min(p.v.front(), p.v.back());
    // Holes are solved in -E, so their window ends at -Efp + 15 kT.
    const double chargeCut =
        (electron ? std::max(d.efn, 0.0) : -std::min(d.efp, 0.0)) + ChargeWindow * d.kT;
    const double cut = chargeWindow ? std::max(boundCut, chargeCut) : boundCut;
    const std::vector<int> layers(d.cellLayer.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
                                  d.cellLayer.begin() +
                                      static_cast<std::ptrdiff_t>(d.regionFirst + p.m.size()));
    const WellProfile well{p.x, p.v, p.m, layers};
    BandStates r;
    const double searchCut = quasiBoundSearchCut(well, cut, limit);
    if (searchCut > cut) {
        r.states = quasiBoundCandidates(well, cut, searchCut); // below limit, none left out
    } else {
        r.states = solveTridiagonal(p.x, p.m, p.v, cut, limit, &r.leftOut);
    }
    markBoundStates(well, boundCut, cut, r.states);
    for (Subband &b : r.states) {
        if (!electron) {
            b.energy = -b.energy;
        }
    }
    if (electron) {
        electronPostSteps(d, p, valley, r.states);
    }
    return r;
}
} // namespace

bool oneThreadOnly() {
    static const bool one = [] {
        const char *v = std::getenv(SolverContract::ThreadsVariable);
        return v && std::string(v) == "1";
    }();
    return one;
}

namespace {
// The valley kinds of the region's layers, in order of appearance; only
// Gamma ("") when no layer has other valleys.
std::vector<std::string> valleyKinds(const Device &d) {
    std::vector<std::string> kinds;
    for (std::size_t c = d.regionFirst; c < d.regionLast; ++c) {
        for (const Valley &v : d.layers[static_cast<std::size_t>(d.cellLayer[c])].valleys) {
            if (!v.name.empty() && std::find(kinds.begin(), kinds.end(), v.name) == kinds.end()) {
                kinds.push_back(v.name);
            }
        }
    }
    if (kinds.empty()) {
        kinds.emplace_back();
    }
    return kinds;
}
} // namespace

std::size_t States::count() const {
    std::size_t n = 0;
    for (const auto &band : bands) {
        n += band.size();
    }
    return n;
}

std::size_t States::leftOutTotal() const {
    std::size_t n = 0;
    for (std::size_t left : leftOut) {
        n += left;
    }
    return n;
}

States solveStates(const Device &d, const std::vector<double> &potential, bool chargeWindow,
                   const BandPotentials &extra) {
    States st;
    std::vector<double> x(d.x.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
                          d.x.begin() + static_cast<std::ptrdiff_t>(d.regionLast) + 1);
    st.statesPerBandLimit = maxStatesPerBand(x.size());
    const std::size_t limit = st.statesPerBandLimit;
    auto solve = [&](Band b, const std::string &valley) {
        return solveBand(d, potential, x, bandInfo(b), chargeWindow, limit, extra[bandIndex(b)],
                         valley);
    };
    // Heavy and light holes each on a thread of their own, electrons here; all
    // on this thread when the caller keeps us to one (a sweep that already
    // runs a point on every core) or the region is small enough that
    // starting a thread costs more than solving a band.
    const bool threads = !oneThreadOnly() && x.size() >= ThreadedRegionNodes;
    const auto policy = threads ? std::launch::async : std::launch::deferred;
    auto heavy = std::async(policy, [&] { return solve(Band::HeavyHole, std::string()); });
    auto light = std::async(policy, [&] { return solve(Band::LightHole, std::string()); });
    BandStates el;
    for (const std::string &valley : valleyKinds(d)) {
        BandStates v = solve(Band::Electron, valley);
        el.states.insert(el.states.end(), std::make_move_iterator(v.states.begin()),
                         std::make_move_iterator(v.states.end()));
        el.leftOut += v.leftOut;
    }
    // One list, lowest first, whatever the valley: el1 is the ground state.
    std::stable_sort(el.states.begin(), el.states.end(),
                     [](const Subband &a, const Subband &b) { return a.energy < b.energy; });
    BandStates lh = light.get();
    BandStates hh = heavy.get();
    for (auto [band, solved] : {std::pair{Band::Electron, &el}, std::pair{Band::HeavyHole, &hh},
                                std::pair{Band::LightHole, &lh}}) {
        st.of(band) = std::move(solved->states);
        st.leftOut[bandIndex(band)] = solved->leftOut;
    }
    return st;
}

} // namespace orvalis::solver
