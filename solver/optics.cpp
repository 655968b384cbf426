#include "optics.h"

#include "contract/solver_contract.h"
#include "physical_constants.h"
#include "report.h"
#include "units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <map>
#include <sstream>

namespace orvalis::solver {

namespace {
constexpr double Pi = phys::Pi;
const char *const Eol = "\r\n";
// Runs of layers whose gaps differ by less than this are one layer [eV].
constexpr double SameGap = 1e-3;
// A pair is in the spectra when at least this share of its weight lies in
// layers with Ep and nr: its tails may reach a layer without them.
constexpr double MinParameterShare = 0.5;
// Pairs of smaller squared overlap add nothing a 9-digit table shows.
constexpr double NegligibleOverlap = 1e-9;
// The grid: 1/5 of the linewidth (five rows across a line), between these
// steps, at most MaxRows rows.
constexpr double StepsPerWidth = 5;
constexpr double MinStep = 5e-5, MaxStep = 2e-3; // [eV]
constexpr std::size_t MaxRows = 20001;
// Beyond the lowest interband pair the table shows this much [eV] (and the
// quasi-Fermi splitting plus FermiTail kT), at most MaxSpan.
constexpr double InterbandSpan = 0.5, MaxSpan = 1.0;
constexpr double FermiTail = 20;
// Below the lowest and beyond the highest line: this, or five linewidths [eV].
constexpr double LowMargin = 0.1, IntersubbandMargin = 0.05;
constexpr double MinPhotonEnergy = 1e-3; // [eV]
// Below this the Fermi factors' exponentials are recomputed, not multiplied.
constexpr double MinNormal = 1e-290;
// Occupation sums below this end a pair's inverted part.
constexpr double NegligibleOccupation = 1e-12;
// An intersubband line enters the table when its lower subband holds this
// much more than the upper [cm^-2]: less absorbs below 0.1 1/cm.
constexpr double MinIntersubbandSheet = 1e6;
// Intersubband pairs among the lowest this many electron states: a wide
// region's hundreds of states would cost their number squared times the
// nodes, for pairs that hold no carriers.
constexpr std::size_t IntersubbandStates = 20;
// Beyond this many widths (of the line or the cell) the midpoint rule.
constexpr double FarLine = 20;
// Beyond these the arctan series (error below 1e-10 of the line) and the
// saturated sech (e^-36, below 1e-15).
constexpr double LorentzianFar = 10, SechSaturated = 36;

// The Gudermannian gd(u) = 2 atan(tanh(u/2)), the integral of sech.
double gudermannian(double u) {
    return 2 * std::atan(std::tanh(u / 2));
}

// Sech width w of a full width at half maximum: sech(u) = 1/2 at u = acosh 2.
double sechWidth(double fullWidth) {
    return fullWidth / (2 * std::acosh(2.0));
}

std::vector<double> regionNodes(const Device &d) {
    return {d.x.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
            d.x.begin() + static_cast<std::ptrdiff_t>(d.regionLast) + 1};
}

const Layer &cellLayerOf(const Device &d, std::size_t c) {
    return d.layers[static_cast<std::size_t>(d.cellLayer[d.regionFirst + c])];
}

// The mean of Ep and nr over the cells with weight psi_a^2 psi_b^2, over the
// layers that have both; false when less than MinParameterShare has them.
bool materialMeans(const Device &d, const std::vector<double> &x, const Subband &a,
                   const Subband &b, double &ep, double &nr) {
    double all = 0, known = 0, sumEp = 0, sumNr = 0;
    for (std::size_t c = 0; c + 1 < x.size(); ++c) {
        const double w = (x[c + 1] - x[c]) * 0.5 *
                         (a.psi[c] * a.psi[c] + a.psi[c + 1] * a.psi[c + 1]) * 0.5 *
                         (b.psi[c] * b.psi[c] + b.psi[c + 1] * b.psi[c + 1]);
        all += w;
        const Layer &l = cellLayerOf(d, c);
        if (l.ep > 0 && l.nr > 0) {
            known += w;
            sumEp += w * l.ep;
            sumNr += w * l.nr;
        }
    }
    if (!(known > 0) || known < MinParameterShare * all) {
        return false;
    }
    ep = sumEp / known;
    nr = sumNr / known;
    return true;
}

// The fraction of a polarization's pair strengths on the step at e: sum of
// f_pol strength F(e - E_p) [eV].
double stepSum(const Optics &o, Polarization p, double e) {
    double sum = 0;
    for (const InterbandPair &q : o.interband) {
        sum += polarizationFactor(q.transition.hole, p) * q.strength *
               o.broadening.cumulative(e - q.transition.energy);
    }
    return sum;
}

double wellCm(const Optics &o) {
    return o.wellThickness * units::CmPerNm;
}
} // namespace

double polarizationFactor(Band hole, Polarization p) {
    if (hole == Band::HeavyHole) {
        return p == Polarization::TE ? 1.5 : 0.0;
    }
    return p == Polarization::TE ? 0.5 : 2.0;
}

double Broadening::density(double e) const {
    if (shape == LineShape::Sech) {
        const double w = sechWidth(fullWidth);
        return 1 / (std::cosh(e / w) * Pi * w);
    }
    const double h = fullWidth / 2;
    return h / (Pi * (e * e + h * h));
}

double Broadening::cumulative(double e) const {
    if (shape == LineShape::Sech) {
        const double u = e / sechWidth(fullWidth);
        if (std::fabs(u) > SechSaturated) {
            return u > 0 ? 1.0 : 0.0;
        }
        return 0.5 + gudermannian(u) / Pi;
    }
    // Far from the line arctan x = +-pi/2 - 1/x + 1/(3x^3) - 1/(5x^5) +
    // 1/(7x^7), to 1/(9x^9): without the arctan of every pair at every row.
    const double x = 2 * e / fullWidth;
    if (std::fabs(x) > LorentzianFar) {
        const double y = 1 / x, y2 = y * y;
        return (x > 0 ? 1.0 : 0.0) - y * (1 - y2 * (1.0 / 3 - y2 * (1.0 / 5 - y2 / 7))) / Pi;
    }
    return 0.5 + std::atan(x) / Pi;
}

std::string IntersubbandPair::label() const {
    const char *el = bandInfo(Band::Electron).prefix;
    return el + std::to_string(lower) + '-' + el + std::to_string(upper);
}

double wellThickness(const Device &d) {
    const double from = d.x[d.regionFirst], to = d.x[d.regionLast];
    // Each layer's extent, then runs of one gap in the order of the layers.
    struct Run {
        double gap, start, end;
    };
    std::vector<Run> runs;
    for (std::size_t c = 0; c + 1 < d.nodes(); ++c) {
        const Layer &l = d.layers[static_cast<std::size_t>(d.cellLayer[c])];
        const double gap = l.ec0 - l.ev0;
        if (runs.empty() || std::fabs(runs.back().gap - gap) >= SameGap) {
            runs.push_back({gap, d.x[c], d.x[c + 1]});
        } else {
            runs.back().end = d.x[c + 1];
        }
    }
    double sum = 0;
    for (std::size_t k = 0; k < runs.size() && runs.size() > 1; ++k) {
        const bool belowLeft = k == 0 || runs[k].gap < runs[k - 1].gap;
        const bool belowRight = k + 1 == runs.size() || runs[k].gap < runs[k + 1].gap;
        if (belowLeft && belowRight) {
            sum += std::max(0.0, std::min(to, runs[k].end) - std::max(from, runs[k].start));
        }
    }
    return sum > 0 ? sum : to - from;
}

namespace {
// A state's part of its intersubband pairs: its centre <x> [nm] and its
// growth-direction mass <m> over psi^2 [m0], each once per state.
struct StateMoments {
    double centre = 0, mass = 0;
};

double nodeShare(const std::vector<double> &x, std::size_t k) {
    return 0.5 * ((k + 1 < x.size() ? x[k + 1] - x[k] : 0.0) + (k > 0 ? x[k] - x[k - 1] : 0.0));
}

StateMoments momentsOf(const std::vector<double> &x, const std::vector<double> &m,
                       const Subband &s) {
    double centre = 0, norm = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        centre += nodeShare(x, k) * s.psi[k] * s.psi[k] * x[k];
        norm += nodeShare(x, k) * s.psi[k] * s.psi[k];
    }
    double sum = 0, w = 0;
    for (std::size_t c = 0; c + 1 < x.size(); ++c) {
        const double wc =
            (x[c + 1] - x[c]) * 0.5 * (s.psi[c] * s.psi[c] + s.psi[c + 1] * s.psi[c + 1]);
        sum += wc * m[c];
        w += wc;
    }
    return {norm > 0 ? centre / norm : 0.0, w > 0 ? sum / w : m.front()};
}

// About the lower state's centre, so that a state not quite orthogonal to
// the other does not pick up the region's offset.
IntersubbandPair pairOf(const std::vector<double> &x, const Subband &lower,
                        const StateMoments &lowerMoments, const Subband &upper,
                        const StateMoments &upperMoments) {
    double z = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        z += nodeShare(x, k) * lower.psi[k] * upper.psi[k] * (x[k] - lowerMoments.centre);
    }
    IntersubbandPair p;
    p.energy = upper.energy - lower.energy;
    p.dipole = std::fabs(z);
    p.mass = 0.5 * (lowerMoments.mass + upperMoments.mass);
    p.oscillator = p.mass * p.energy * z * z / phys::Hbar2Over2m0;
    return p;
}
} // namespace

IntersubbandPair dipolePair(const std::vector<double> &x, const std::vector<double> &m,
                            const Subband &lower, const Subband &upper) {
    return pairOf(x, lower, momentsOf(x, m, lower), upper, momentsOf(x, m, upper));
}

namespace {
using Occupancies = std::array<std::vector<Occupancy>, BandCount>;

// Each bound state's Fermi levels, once (subbandOccupancy seeks its peak).
Occupancies occupanciesOf(const Device &d, const States &st) {
    Occupancies out;
    for (const BandInfo &band : Bands) {
        for (const Subband *s : boundStates(st.of(band.band))) {
            out[bandIndex(band.band)].push_back(subbandOccupancy(d, *s));
        }
    }
    return out;
}

void addInterband(const Device &d, const std::vector<double> &x, const States &st,
                  const Occupancies &occupancy, Optics &o) {
    const std::vector<const Subband *> electrons = boundStates(st.of(Band::Electron));
    const std::vector<const Subband *> heavy = boundStates(st.of(Band::HeavyHole));
    const std::vector<const Subband *> light = boundStates(st.of(Band::LightHole));
    for (const Transition &t : allTransitions(x, st)) {
        const Subband &e = *electrons[t.electron - 1];
        const Subband &h = *(t.hole == Band::HeavyHole ? heavy : light)[t.holeState - 1];
        // Indirect valleys (Si's X, Ge's L) have no direct interband transition.
        if (!e.valley.empty() || t.overlap < NegligibleOverlap) {
            continue;
        }
        InterbandPair p;
        p.transition = t;
        if (!materialMeans(d, x, e, h, p.ep, p.nr)) {
            ++o.withoutParameters;
            continue;
        }
        p.electronEnergy = e.energy;
        p.holeEnergy = h.energy;
        p.electronMass = e.mass;
        p.holeMass = h.mass;
        p.electron = occupancy[bandIndex(Band::Electron)][t.electron - 1];
        p.hole = occupancy[bandIndex(t.hole)][t.holeState - 1];
        p.strength = 4 * Pi * phys::FineStructure / 6 * p.ep * p.reducedMass() * t.overlap / p.nr;
        o.interband.push_back(p);
    }
}

// Intersubband pairs within one valley kind, with that valley's masses;
// with spectrum, their n_r too.
void addIntersubband(const Device &d, const std::vector<double> &x, const States &st,
                     const Occupancies &occupancy, bool spectrum, Optics &o) {
    const std::vector<const Subband *> electrons = boundStates(st.of(Band::Electron));
    const std::size_t count = std::min(electrons.size(), IntersubbandStates);
    std::map<std::string, std::vector<double>> masses;
    std::vector<StateMoments> moments;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<double> &m = masses[electrons[i]->valley];
        if (m.empty()) {
            for (std::size_t c = 0; c + 1 < x.size(); ++c) {
                m.push_back(valleyNamed(cellLayerOf(d, c).valleys, electrons[i]->valley).mz);
            }
        }
        moments.push_back(momentsOf(x, m, *electrons[i]));
    }
    const std::vector<Occupancy> &fermi = occupancy[bandIndex(Band::Electron)];
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            if (electrons[j]->valley != electrons[i]->valley) {
                continue;
            }
            IntersubbandPair p = pairOf(x, *electrons[i], moments[i], *electrons[j], moments[j]);
            p.lower = i + 1;
            p.upper = j + 1;
            p.lowerDensity = subbandDensity(*electrons[i], true, fermi[i]);
            p.upperDensity = subbandDensity(*electrons[j], true, fermi[j]);
            double ep = 0;
            if (spectrum && !materialMeans(d, x, *electrons[i], *electrons[j], ep, p.nr)) {
                p.nr = 0; // listed, but not in the spectrum
                ++o.withoutParameters;
            }
            o.intersubband.push_back(p);
        }
    }
}
} // namespace

Optics opticsOf(const Device &d, const States &st, const Broadening &b, bool interband) {
    Optics o;
    o.broadening = b;
    if (!d.hasRegion) {
        return o;
    }
    o.wellThickness = wellThickness(d);
    const std::vector<double> x = regionNodes(d);
    const Occupancies occupancy = occupanciesOf(d, st);
    if (interband) {
        addInterband(d, x, st, occupancy, o);
    }
    addIntersubband(d, x, st, occupancy, interband, o);
    return o;
}

double carrierFreeAbsorption(const Optics &o, Polarization p, double e) {
    if (!(e > 0) || !(o.wellThickness > 0)) {
        return 0;
    }
    return stepSum(o, p, e) / (e * wellCm(o));
}

namespace {
// A stretch of the table's energy grid [eV].
struct Segment {
    double lo, hi;
};

// The stretches the table covers: the interband lines (first, when there
// are any) and each intersubband line that absorbs, merged where they meet.
std::vector<Segment> segments(const Optics &o, double kT, double step, Segment &interband) {
    const double width = o.broadening.fullWidth;
    std::vector<Segment> out;
    interband = {0, -1};
    if (!o.interband.empty()) {
        double lowest = std::numeric_limits<double>::infinity(), split = -lowest;
        for (const InterbandPair &p : o.interband) {
            lowest = std::min(lowest, p.transition.energy);
            split = std::max(split, p.electron.efn - p.hole.efp);
        }
        interband = {
            lowest - std::max(LowMargin, 5 * width),
            std::min(std::max(lowest + InterbandSpan, split + FermiTail * kT), lowest + MaxSpan)};
        out.push_back(interband);
    }
    for (const IntersubbandPair &p : o.intersubband) {
        if (p.nr > 0 && p.energy > 0 && p.lowerDensity - p.upperDensity >= MinIntersubbandSheet) {
            const double margin = std::max(IntersubbandMargin, 5 * width);
            out.push_back({p.energy - margin, p.energy + margin});
        }
    }
    for (Segment &g : out) {
        g.lo = std::max(g.lo, MinPhotonEnergy);
    }
    std::sort(out.begin(), out.end(),
              [](const Segment &a, const Segment &b) { return a.lo < b.lo; });
    // At most 1 + 190 stretches (IntersubbandStates), far below MaxRows.
    std::vector<Segment> merged;
    for (const Segment &g : out) {
        if (!merged.empty() && g.lo <= merged.back().hi + step) {
            merged.back().hi = std::max(merged.back().hi, g.hi);
        } else {
            merged.push_back(g);
        }
    }
    // The interband lines' grid is that of the stretch holding them.
    for (const Segment &g : merged) {
        if (interband.hi >= interband.lo && g.lo <= interband.lo + step && g.hi >= interband.hi) {
            interband = g;
        }
    }
    return merged;
}

std::size_t rowsOf(const Segment &g, double step) {
    return static_cast<std::size_t>((g.hi - g.lo) / step + 1e-9) + 1;
}

// The share of a line of o centred at offset [eV] in a cell of width step:
// midpoint rule far out (no cancellation of two cumulatives near 1).
double cellShare(const Broadening &b, double offset, double step) {
    if (std::fabs(offset) > FarLine * std::max(step, b.fullWidth)) {
        return b.density(offset) * step;
    }
    return b.cumulative(offset + step / 2) - b.cumulative(offset - step / 2);
}
} // namespace

namespace {
// The interband grid: the stretch ib of the rows from first on, n cells.
struct InterbandGrid {
    Segment ib{};
    std::size_t first = 0, n = 0;
};

// The table's energies, stretch by stretch; empty without lines.
std::vector<double> energyRows(const Optics &o, double kT, double &step, InterbandGrid &g) {
    step = std::clamp(o.broadening.fullWidth / StepsPerWidth, MinStep, MaxStep);
    std::vector<Segment> segs = segments(o, kT, step, g.ib);
    double span = 0;
    for (const Segment &seg : segs) {
        span += seg.hi - seg.lo;
    }
    if (!segs.empty() &&
        span / step + static_cast<double>(segs.size()) > static_cast<double>(MaxRows)) {
        step = span / static_cast<double>(MaxRows - segs.size());
        segs = segments(o, kT, step, g.ib);
    }
    std::vector<double> energy;
    for (const Segment &seg : segs) {
        if (seg.lo == g.ib.lo && seg.hi == g.ib.hi) {
            g.first = energy.size();
        }
        for (std::size_t k = 0, n = rowsOf(seg, step); k < n; ++k) {
            energy.push_back(seg.lo + static_cast<double>(k) * step);
        }
    }
    g.n = o.interband.empty() || segs.empty() ? 0 : rowsOf(g.ib, step);
    return energy;
}

// The occupied parts on the interband cells (the unbroadened spectra less
// their carrier-free steps): TE, TM and spontaneous, each falling to 0 at
// high energies, so the broadening sums run over their support first..last.
struct OccupiedParts {
    std::vector<double> te, tm, sp;
    std::size_t first = 0, last = 0;
    bool empty() const { return first > last; }
};

OccupiedParts occupiedParts(const Optics &o, const InterbandGrid &g, double step) {
    OccupiedParts occ{std::vector<double>(g.n, 0.0), std::vector<double>(g.n, 0.0),
                      std::vector<double>(g.n, 0.0), g.n, 0};
    for (const InterbandPair &p : o.interband) {
        const double ep = p.transition.energy, mr = p.reducedMass();
        const double te = polarizationFactor(p.transition.hole, Polarization::TE) * p.strength;
        const double tm = polarizationFactor(p.transition.hole, Polarization::TM) * p.strength;
        const double sp = p.strength * p.nr * p.nr; // both polarizations' mean factor is 1
        const double start = std::floor((ep - g.ib.lo) / step + 0.5);
        // e^(-eta) of both Fermi factors grows by a fixed factor from one
        // full cell to the next (u rises by step): products, not exp, where
        // they stay normal numbers.
        const double growC = std::exp(mr / p.electronMass * step / p.electron.kT);
        const double growH = std::exp(mr / p.holeMass * step / p.hole.kT);
        double tc = 0, th = 0;
        bool chained = false; // the previous cell was a full one
        for (std::size_t k = static_cast<std::size_t>(std::max(start, 0.0)); k < g.n; ++k) {
            const double centre = g.ib.lo + static_cast<double>(k) * step;
            const double a = std::max(centre - step / 2, ep), b = centre + step / 2;
            if (!(b > a)) {
                continue;
            }
            const double u = 0.5 * (a + b) - ep; // in-plane kinetic energy of the pair
            const bool full = a > ep, chain = full && chained;
            chained = full;
            tc = chain && tc > MinNormal
                     ? tc * growC
                     : std::exp(-(p.electron.efn - p.electronEnergy - mr / p.electronMass * u) /
                                p.electron.kT);
            th = chain && th > MinNormal
                     ? th * growH
                     : std::exp(-(p.holeEnergy - mr / p.holeMass * u - p.hole.efp) / p.hole.kT);
            const double fc = 1 / (1 + tc), fh = 1 / (1 + th);
            if (fc + fh < NegligibleOccupation) {
                break;
            }
            const double share = (b - a) / step;
            occ.te[k] += te * (fc + fh) * share;
            occ.tm[k] += tm * (fc + fh) * share;
            occ.sp[k] += sp * fc * fh * share;
            occ.first = std::min(occ.first, k);
            occ.last = std::max(occ.last, k);
        }
    }
    return occ;
}

// The interband columns on their stretch; off it (the intersubband lines)
// they stay 0: only the far tails of the line shape would remain there.
void interbandColumns(const Optics &o, const InterbandGrid &g, double step, Spectra &s) {
    const OccupiedParts occ = occupiedParts(o, g, step);
    // A cell's share of a line centred on another: by their index difference.
    std::vector<double> kernel(g.n > 0 ? 2 * g.n - 1 : 0);
    for (std::size_t j = 0; j < kernel.size(); ++j) {
        kernel[j] = cellShare(o.broadening,
                              (static_cast<double>(j) - static_cast<double>(g.n - 1)) * step, step);
    }
    const double cm = wellCm(o);
    const double spontaneousScale =
        1 / (Pi * Pi * std::pow(phys::HbarEVs, 3) * phys::SpeedOfLight * phys::SpeedOfLight);
    for (std::size_t r = 0; r < g.n; ++r) {
        const std::size_t i = g.first + r;
        const double e = s.energy[i];
        double te = 0, tm = 0, sp = 0;
        for (std::size_t k = occ.first; !occ.empty() && k <= occ.last; ++k) {
            const double w = kernel[r + g.n - 1 - k];
            te += occ.te[k] * w;
            tm += occ.tm[k] * w;
            sp += occ.sp[k] * w;
        }
        double stepTE = 0, stepTM = 0;
        for (const InterbandPair &q : o.interband) {
            const double f = q.strength * o.broadening.cumulative(e - q.transition.energy);
            stepTE += polarizationFactor(q.transition.hole, Polarization::TE) * f;
            stepTM += polarizationFactor(q.transition.hole, Polarization::TM) * f;
        }
        s.absorptionTE[i] = stepTE / (e * cm);
        s.absorptionTM[i] = stepTM / (e * cm);
        s.gainTE[i] = (te - stepTE) / (e * cm);
        s.gainTM[i] = (tm - stepTM) / (e * cm);
        s.spontaneous[i] = spontaneousScale * e * sp / cm;
    }
}

void intersubbandColumn(const Optics &o, Spectra &s) {
    const double cm = wellCm(o);
    for (std::size_t i = 0; i < s.energy.size(); ++i) {
        const double e = s.energy[i];
        for (const IntersubbandPair &p : o.intersubband) {
            if (p.nr > 0) {
                const double sheet = (p.lowerDensity - p.upperDensity) / units::Nm2PerCm2;
                s.intersubband[i] += 4 * Pi * Pi * phys::FineStructure * e * p.dipole * p.dipole *
                                     sheet * o.broadening.density(e - p.energy) / (p.nr * cm);
            }
        }
    }
}
} // namespace

Spectra spectraOf(const Optics &o, double kT) {
    Spectra s;
    InterbandGrid g;
    s.energy = energyRows(o, kT, s.step, g);
    if (s.energy.empty()) {
        return s;
    }
    for (std::vector<double> *c : {&s.absorptionTE, &s.absorptionTM, &s.gainTE, &s.gainTM,
                                   &s.spontaneous, &s.intersubband}) {
        c->assign(s.energy.size(), 0.0);
    }
    interbandColumns(o, g, s.step, s);
    intersubbandColumn(o, s);
    return s;
}

OpticsFigures opticsFigures(const Optics &o, const Spectra &s) {
    OpticsFigures f;
    f.interband = !o.interband.empty() && !s.empty();
    if (!f.interband) {
        return f;
    }
    // The peak among the interband lines, not in the tails that reach down
    // to the intersubband lines of the same table.
    double lowest = std::numeric_limits<double>::infinity();
    for (const InterbandPair &p : o.interband) {
        lowest = std::min(lowest, p.transition.energy);
    }
    const auto from = static_cast<std::ptrdiff_t>(
        std::lower_bound(s.energy.begin(), s.energy.end(),
                         lowest - std::max(LowMargin, 5 * o.broadening.fullWidth)) -
        s.energy.begin());
    const std::vector<double> *gains[2] = {&s.gainTE, &s.gainTM};
    for (int p = 0; p < 2; ++p) {
        const auto peak = std::max_element(gains[p]->begin() + from, gains[p]->end());
        f.gainPeak[p] = *peak;
        f.gainPeakEnergy[p] = s.energy[static_cast<std::size_t>(peak - gains[p]->begin())];
    }
    for (const InterbandPair &p : o.interband) {
        if (p.transition.overlap >= StrongOverlap &&
            (!f.strong || p.transition.energy < f.strongEnergy)) {
            f.strong = true;
            f.strongEnergy = p.transition.energy;
        }
    }
    if (f.strong) {
        const double at = f.strongEnergy + o.broadening.fullWidth;
        f.strongAbsorption[0] = carrierFreeAbsorption(o, Polarization::TE, at);
        f.strongAbsorption[1] = carrierFreeAbsorption(o, Polarization::TM, at);
    }
    for (double r : s.spontaneous) {
        f.spontaneousTotal += r * s.step;
    }
    return f;
}

std::string formatOpticsTable(const Spectra &s) {
    WaveTable w;
    namespace Column = SolverContract::OpticsColumn;
    w.labels = {Column::Energy, Column::Wavelength, Column::AbsorptionTE, Column::AbsorptionTM,
                Column::GainTE, Column::GainTM,     Column::Emission,     Column::Intersubband};
    std::vector<double> wavelength(s.energy.size());
    std::transform(s.energy.begin(), s.energy.end(), wavelength.begin(), photonWavelength);
    w.columns = {s.energy, wavelength, s.absorptionTE, s.absorptionTM,
                 s.gainTE, s.gainTM,   s.spontaneous,  s.intersubband};
    return formatWaveTable(w);
}

std::string opticsReport(const Optics &o) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    char line[200];
    std::snprintf(line, sizeof line,
                  "Optics: absorption and gain per %.3f nm of well layers (see the summary and %s)",
                  o.wellThickness, SolverContract::Suffix::Optics);
    os << line << Eol;
    if (o.withoutParameters > 0) {
        os << "  " << o.withoutParameters
           << " pairs left out of the spectra: no Ep or nr in materials.txt where their states lie"
           << Eol;
    }
    bool header = false;
    for (const IntersubbandPair &p : o.intersubband) {
        if (p.oscillator < ListedOscillator) {
            continue;
        }
        if (!header) {
            os << "Intersubband transitions (TM, oscillator strength of at least "
               << ListedOscillator << "):" << Eol
               << "  pair          energy (meV)   wavelength (um)   dipole (nm)   f       "
                  "N lower (cm^-2)  N upper (cm^-2)"
               << Eol;
            header = true;
        }
        std::snprintf(line, sizeof line, "  %-12s %13.2f %17.3f %13.4f %7.4f %16.4E %16.4E",
                      p.label().c_str(), p.energy * units::MeVPerEV,
                      photonWavelength(p.energy) / 1e3, p.dipole, p.oscillator, p.lowerDensity,
                      p.upperDensity);
        os << line << Eol;
    }
    return os.str();
}

} // namespace orvalis::solver
