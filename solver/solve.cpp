#include "solve.h"

#include "chain.h"
#include "fermi.h"
#include "input_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace orvalis::solver {

namespace {
constexpr int MaxOuter = 200;
constexpr double OuterTolerance = 1e-6; // [V]
// An ohmic contact is neutral to this fraction of its carriers and dopants.
constexpr double ContactNeutrality = 1e-6;

// Throws SolveError when an ohmic contact of the solution carries charge.
void checkContacts(const Device &d, const std::vector<double> &potential) {
    struct Contact {
        bool ohmic;
        std::size_t node;
        int layer;
        const char *name;
    };
    const Contact contacts[] = {
        {d.surface == SurfaceContact::Ohmic, 0, d.cellLayer.front(), "surface"},
        {d.substrate == SubstrateContact::Ohmic, d.nodes() - 1, d.cellLayer.back(), "substrate"},
    };
    for (const Contact &c : contacts) {
        if (!c.ohmic) {
            continue;
        }
        const LocalCharge q = localCharge(d.layers[static_cast<std::size_t>(c.layer)],
                                          potential[c.node], d.occupancyAt(c.node));
        const double total = q.n + q.p + q.ndPlus + q.naMinus;
        if (std::fabs(q.rho()) > ContactNeutrality * total) {
            std::ostringstream os;
            os.imbue(std::locale::classic());
            os << "Error: check failed: the " << c.name << " contact is not neutral (net charge "
               << q.rho() << " cm^-3 against " << total << " cm^-3 of carriers and dopants)";
            throw SolveError(os.str());
        }
    }
}
} // namespace

Occupancy subbandOccupancy(const Device &d, const Subband &s) {
    std::size_t peak = 0;
    double largest = s.psi.empty() ? 0.0 : std::fabs(s.psi[0]);
    for (std::size_t k = 1; k < s.psi.size(); ++k) {
        const double a = std::fabs(s.psi[k]);
        if (a > largest) {
            largest = a;
            peak = k;
        }
    }
    return d.occupancyAt(d.regionFirst + peak);
}

double subbandDensity(const Subband &s, bool electron, const Occupancy &o) {
    const double eta = electron ? (o.efn - s.energy) / o.kT : (s.energy - o.efp) / o.kT;
    return phys::Dos2d * s.mass * s.degeneracy * o.kT * logOnePlusExp(eta);
}

namespace {
// One step of the outer loop: the subbands of the potential (left in
// `states`), Poisson with their charge, and the potential moved to the new
// solution. Its states may be given (solved already), and the subbands'
// carriers at the potential come back in carriers.
IterationRecord selfConsistentStep(const Device &d, int iteration, double previousChange,
                                   std::vector<double> &potential, States &states, States *given,
                                   RestDensities &carriers) {
    states = given ? std::move(*given) : solveStates(d, potential, true);
    QuantumCharge q;
    q.states = &states;
    q.psiRef.assign(potential.begin() + static_cast<std::ptrdiff_t>(d.regionFirst),
                    potential.begin() + static_cast<std::ptrdiff_t>(d.regionLast) + 1);
    prepareQuantumCharge(d, q);
    carriers = restDensities(d, q);
    std::vector<double> next = potential;
    IterationRecord rec;
    rec.iteration = iteration;
    rec.newtonIterations = solvePoisson(d, next, &q);
    double change = 0;
    for (std::size_t i = 0; i < potential.size(); ++i) {
        change = std::max(change, std::fabs(next[i] - potential[i]));
    }
    // The predictor rarely overshoots; when it does, take half the step.
    const double mix = change > previousChange ? 0.5 : 1.0;
    for (std::size_t i = 0; i < potential.size(); ++i) {
        potential[i] += mix * (next[i] - potential[i]);
    }
    rec.maxChange = change;
    // The states that carry charge: those beyond the window are listed only.
    for (const BandInfo &band : Bands) {
        double &sheet = band.electron() ? rec.sheetElectrons : rec.sheetHoles;
        for (const Subband &s : states.of(band.band)) {
            sheet +=
                s.carriesCharge ? subbandDensity(s, band.electron(), subbandOccupancy(d, s)) : 0;
        }
    }
    return rec;
}
} // namespace

namespace {
// The bound states of st: what a solve without the charge window gives.
States boundStates(const States &st) {
    States out;
    out.statesPerBandLimit = st.statesPerBandLimit;
    for (const BandInfo &band : Bands) {
        for (const Subband &b : st.of(band.band)) {
            if (b.bound) {
                out.of(band.band).push_back(b);
            }
        }
    }
    return out;
}

std::string progressLine(const IterationRecord &rec) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << "Schroedinger-Poisson step " << rec.iteration << ": potential change " << rec.maxChange
       << " V (target " << OuterTolerance << " V), " << rec.newtonIterations
       << " Newton iterations";
    return os.str();
}

// A chain's neighbour's potentials on this mesh; empty where they do not map.
struct WarmPotentials {
    std::vector<double> classical, quantum;
};

WarmPotentials warmPotentials(const Script &script, const Device &d, const WarmStart *warm) {
    WarmPotentials w;
    if (warm != nullptr) {
        w.classical = mapPotential(*warm, warm->classical, script, d);
        if (script.quantized && !w.classical.empty()) {
            w.quantum = mapPotential(*warm, warm->quantum, script, d);
        }
    }
    return w;
}

// The neighbour's quantum correction on top of this point's semiclassical
// solution: the loop then starts where the bias or width moved it.
void shiftQuantumStart(WarmPotentials &w, const std::vector<double> &classical) {
    for (std::size_t i = 0; i < w.quantum.size(); ++i) {
        w.quantum[i] += classical[i] - w.classical[i];
    }
}
} // namespace

Result solve(const Script &script, const Progress &progress, const WarmStart *warm) {
    auto say = [&progress](const std::string &line) {
        if (progress) {
            progress(line);
        }
    };
    Result r;
    r.device = buildDevice(script);
    const Device &d = r.device;
    say("Mesh: " + std::to_string(d.nodes()) + " nodes");
    WarmPotentials start = warmPotentials(script, d, warm);
    r.classical.potential = start.classical.empty() ? initialPotential(d) : start.classical;
    r.classical.newtonIterations = solvePoisson(d, r.classical.potential);
    checkContacts(d, r.classical.potential);
    std::vector<double> &warmQuantum = start.quantum;
    shiftQuantumStart(start, r.classical.potential);
    say("Poisson (semiclassical): converged after " + std::to_string(r.classical.newtonIterations) +
        " Newton iterations");
    // The first quantized step solves the same potential with a wider window:
    // its bound states are the semiclassical ones, unless the memory cap bit.
    States first;
    bool reuseFirst = false;
    if (d.hasRegion && script.quantized && warmQuantum.empty()) {
        first = solveStates(d, r.classical.potential, true);
        reuseFirst = first.leftOutTotal() == 0;
    }
    if (d.hasRegion) {
        r.classical.states =
            reuseFirst ? boundStates(first) : solveStates(d, r.classical.potential, false);
        say("Schroedinger: " + std::to_string(r.classical.states.count()) + " states");
    }
    if (!script.quantized) {
        return r;
    }

    r.quantized = true;
    std::vector<double> potential = warmQuantum.empty() ? r.classical.potential : warmQuantum;
    double previousChange = std::numeric_limits<double>::infinity();
    bool converged = false;
    for (int it = 1; it <= MaxOuter && !converged; ++it) {
        // The last step's states and the potential they were solved in are
        // the result: Poisson then moved it by less than the tolerance, so a
        // new eigen-solve would only repeat them to within that.
        r.quantum.potential = potential;
        const IterationRecord rec =
            selfConsistentStep(d, it, previousChange, potential, r.quantum.states,
                               it == 1 && reuseFirst ? &first : nullptr, r.quantum.carriers);
        say(progressLine(rec));
        r.history.push_back(rec);
        previousChange = rec.maxChange;
        converged = rec.maxChange < OuterTolerance;
    }
    if (!converged) {
        std::ostringstream os;
        os << "Error: the Schroedinger-Poisson iteration did not converge in " << MaxOuter
           << " steps (last change " << r.history.back().maxChange << " V)";
        throw SolveError(os.str());
    }
    checkContacts(d, r.quantum.potential);
    r.quantum.newtonIterations = 0;
    for (const auto &rec : r.history) {
        r.quantum.newtonIterations += rec.newtonIterations;
    }
    return r;
}

} // namespace orvalis::solver
