#pragma once
// The whole calculation for one script: the semiclassical solution, its
// wave functions, and (on request) the self-consistent quantized states.
// Throws SolveError when an iteration does not converge.

#include "device.h"
#include "poisson.h"
#include "schrodinger.h"

#include <functional>
#include <string>
#include <vector>

namespace orvalis::solver {

struct Solution {
    std::vector<double> potential; ///< electrostatic potential on the nodes [V]
    States states;                 ///< subbands of the region (empty without a region)
    int newtonIterations = 0;
    RestDensities carriers; ///< quantized solution: the subbands' carriers at potential
};

/// One step of the outer Schroedinger–Poisson loop.
struct IterationRecord {
    int iteration = 0;
    double maxChange = 0; ///< largest potential change of the step [V]
    int newtonIterations = 0;
    double sheetElectrons = 0; ///< quantum electrons in the region [cm^-2]
    double sheetHoles = 0;     ///< quantum holes in the region [cm^-2]
};

struct Result {
    Device device;
    Solution classical;
    bool quantized = false;
    Solution quantum; ///< valid when quantized
    std::vector<IterationRecord> history;
};

/// Receives one line per step of the calculation (what it is doing and how
/// far off it still is), for the console while the solver runs.
using Progress = std::function<void(const std::string &line)>;

struct WarmStart;

/// With warm (a neighbouring point of a chain, chain.h), Poisson starts from
/// its potential and the Schroedinger–Poisson loop from its self-consistent
/// one, each mapped onto this structure's mesh where the structures match;
/// cold (the neutral potential) where they do not.
Result solve(const Script &script, const Progress &progress = {}, const WarmStart *warm = nullptr);

/// The quasi-Fermi levels a subband fills to: those at its largest |psi|.
Occupancy subbandOccupancy(const Device &d, const Subband &s);

/// Occupation of one subband at zero potential shift [cm^-2].
double subbandDensity(const Subband &s, bool electron, const Occupancy &o);

} // namespace orvalis::solver
