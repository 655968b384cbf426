#pragma once
// Effective-mass Schroedinger equation in the device's region, BenDaniel–Duke
// form -hbar^2/2 d/dx (1/m(x) d psi/dx) + V(x) psi = E psi, with psi = 0 at
// both ends of the region (box discretisation on the region's nodes). The
// states below an energy are counted by Sturm sequence and computed by
// bisection and twisted factorisations (eigen_bisection.h; LAPACK's MRRR
// solver dstemr for nearly equal eigenvalues): time and memory grow with the
// states asked for, not with the square of the region.

#include "bands.h"
#include "device.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace orvalis::solver {

/// Memory the wave functions of a run may take [bytes]. Only they grow with
/// the states asked for; the eigen-solver's workspace, the charge tables
/// and the program come on top (about 1.6 times this in all at the limit).
inline constexpr double WaveFunctionBudget = 2e9;
/// Sets of states (each a band's functions on the region) alive at once:
/// three bands of the semiclassical states, three of the current step, and
/// the eigen-solver's output of the two bands solved side by side.
inline constexpr double StateSetsAlive = 8;
/// A region must leave room for at least this many states per band.
inline constexpr std::size_t MinStatesPerBand = 100;

/// States per band that fit the budget in a region of this many nodes.
std::size_t maxStatesPerBand(std::size_t regionNodes);

/// One subband. Hole energies are electron energies too (they lie below Ev).
struct Subband {
    double energy = 0; ///< [eV], Fermi level at 0
    double mass = 0;   ///< in-plane density-of-states mass of one valley: <m> over psi^2 [m0]
    /// psi on the region's nodes [nm^-1/2], zero at both ends, normalised so
    /// that the node sum of psi^2 times the node's mesh share is 1.
    std::vector<double> psi;
    /// below the band edge at both ends of the region, or in a well of it (quasi_bound.h)
    bool bound = false;
    /// WKB escape time out of its well into the region's continuum [s];
    /// infinite where no barrier of the well opens into one
    double escapeTime = std::numeric_limits<double>::infinity();
    /// in the charge window (beyond it only quasi-bound states are kept, to be listed)
    bool carriesCharge = true;
    double degeneracy = 1; ///< equivalent valleys (spin is in the density of states)
    std::string valley;    ///< conduction valley ("D2", "D4", "L"), "" for Gamma and holes
};

/// The states of every band, indexed by band (bands.h).
struct States {
    /// Electrons ascending, holes descending in energy.
    std::array<std::vector<Subband>, BandCount> bands;
    /// States below the cut that the memory budget left out, per band.
    std::array<std::size_t, BandCount> leftOut{};
    std::size_t statesPerBandLimit = 0; ///< the budget's limit for this region

    std::vector<Subband> &of(Band b) { return bands[bandIndex(b)]; }
    const std::vector<Subband> &of(Band b) const { return bands[bandIndex(b)]; }
    std::size_t leftOutOf(Band b) const { return leftOut[bandIndex(b)]; }
    /// States of all bands together.
    std::size_t count() const;
    std::size_t leftOutTotal() const;
};

/// An additive potential energy per band on the region's nodes [eV], of the
/// carrier itself: positive raises electron states and lowers hole states on
/// the electron energy scale. An empty vector adds nothing. The place for
/// exchange and correlation.
using BandPotentials = std::array<std::vector<double>, BandCount>;

/// Solves for every state of the region that is bound (in a well of the
/// region too, quasi_bound.h), and also (when
/// chargeWindow is true) for every state within 15 kT beyond the Fermi level,
/// since those carry charge. potential is the electrostatic potential on all
/// nodes [V]; extra (if given) adds to each band's potential energy.
States solveStates(const Device &d, const std::vector<double> &potential, bool chargeWindow,
                   const BandPotentials &extra = {});

/// True when the caller keeps the solver to one thread (ThreadsVariable = 1:
/// a sweep that already runs a point on every core).
bool oneThreadOnly();

/// Plain finite-difference eigen solve, for tests and for solveStates: the
/// eigenpairs of -hbar^2/2 d/dx(1/m d/dx) + V on nodes x (psi = 0 at the
/// first and last node), with cell masses m (size x.size()-1) [m0] and node
/// potentials v [eV], below energy maxEnergy [eV], the lowest maxCount of
/// them at most; leftOut (if given) receives how many the count left out.
/// Eigenvectors are box-normalised on the nodes, ends included (zero there),
/// signed so that the first lobe from x[0] is positive: the first value
/// beyond 1e-6 of the largest magnitude is positive.
std::vector<Subband> solveTridiagonal(const std::vector<double> &x, const std::vector<double> &m,
                                      const std::vector<double> &v, double maxEnergy,
                                      std::size_t maxCount, std::size_t *leftOut = nullptr);

/// Indices first .. last-1 of the states, counted from the lowest.
struct IndexRange {
    std::size_t first = 0, last = 0;
};

/// Some of solveTridiagonal's states (up to maxEnergy) by index, each with
/// the same bits as the whole solve gives it: ranges (any order) are joined
/// where they touch, and each is widened down to the start of a group of
/// close eigenvalues (their vectors are orthogonalised together). index
/// holds each state's index. complete is false (and states empty) when
/// eigenvalues in a range are too close for bisection vectors: the whole
/// solve then takes another solver.
struct IndexedStates {
    std::vector<Subband> states;
    std::vector<std::size_t> index;
    bool complete = true;
};
IndexedStates statesInRanges(const std::vector<double> &x, const std::vector<double> &m,
                             const std::vector<double> &v, double maxEnergy,
                             std::vector<IndexRange> ranges);

/// For each of energies E, at each of nodes (interior ones): the states'
/// shares of the node in the problem's symmetric form (phi = sqrt(B) psi),
/// each weighted by eta / ((E_j - E)^2 + eta^2), i.e. Im of the resolvent's
/// diagonal at E + i eta. A state within eta of E has at most 2 eta times
/// that at the node [1/eV].
std::vector<std::vector<double>>
smoothedNodeWeights(const std::vector<double> &x, const std::vector<double> &m,
                    const std::vector<double> &v, const std::vector<double> &energies, double eta,
                    const std::vector<std::size_t> &nodes);

/// How many states of the same problem lie below each of energies (Sturm counts).
std::vector<std::size_t> statesBelow(const std::vector<double> &x, const std::vector<double> &m,
                                     const std::vector<double> &v,
                                     const std::vector<double> &energies);

} // namespace orvalis::solver
