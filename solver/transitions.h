#pragma once
// Interband transitions of the quantized states: every bound electron state
// with every bound heavy- and light-hole state, its energy and its squared
// envelope overlap. The overlap follows the rule of the wave table and the
// window's overlap report: each function scaled so that the sum over
// intervals of dx * mean(psi)^2 is 1, then (sum of dx * mean(psi_e) *
// mean(psi_h))^2. States are numbered as in the wave table (bound states of
// a band, in its order, from 1).

#include "schrodinger.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvalis::solver {

struct Transition {
    Band hole = Band::HeavyHole;
    std::size_t electron = 0;  ///< number of the electron state, from 1
    std::size_t holeState = 0; ///< number of the hole state in its band, from 1
    double energy = 0;         ///< E_el - E_hole [eV]
    double overlap = 0;        ///< squared envelope overlap [1]
    std::string label() const; ///< "el1-hh2"
    bool sameIndex() const { return electron == holeState; }
};

/// Squared overlap of two wave functions on the nodes x [nm] by the
/// interval-mean rule, each scaled to unit norm by the same rule; 0 when
/// either has no weight.
double squaredOverlap(const std::vector<double> &x, const std::vector<double> &a,
                      const std::vector<double> &b);

/// The bound states of one band, in its order (the wave table's numbering).
std::vector<const Subband *> boundStates(const std::vector<Subband> &band);

/// Every electron–hole pair of the bound states of st on the region's nodes
/// x [nm]: electrons outer, then heavy holes, then light holes, each in
/// their order.
std::vector<Transition> allTransitions(const std::vector<double> &x, const States &st);

/// Squared overlaps at least this large are listed beside the same-index pairs.
inline constexpr double ListedOverlap = 0.01;

/// The pairs worth reporting: the same-index ones and every one whose
/// squared overlap is at least ListedOverlap, in allTransitions' order.
std::vector<Transition> listedTransitions(const std::vector<Transition> &all);

/// Vacuum wavelength of a photon of this energy [nm] (energy in eV);
/// +Inf for energies at or below 0.
double photonWavelength(double energyEV);

} // namespace orvalis::solver
