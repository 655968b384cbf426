#pragma once
// Quasi-bound states. In a tilted region (a well inside a junction field) a
// well's states lie above the band edge at one end of the region and would
// not count as bound by the region's ends alone. A state counts as bound here
// also when it sits in a well of the region: more than WellWeightShare of
// |psi|^2 in the well's layers, its energy below the barrier on both sides of
// the well. Its escape time through those barriers is a WKB estimate: the
// classical round-trip time in the well over the barriers' WKB transmission
// (Gamow; manual, "Quasi-bound states").

#include "schrodinger.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace orvalis::solver {

/// A state counts as in a well with more than this share of |psi|^2 inside
/// the well's layers. A well level that mixes with a box state of the
/// region's continuum shares its well weight with it, so at most one of the
/// two passes: the level is listed once, never twice.
inline constexpr double WellWeightShare = 0.5;

/// The cut is raised only for a confining barrier higher than this above
/// it [eV]: rounding in a flat barrier is no well.
inline constexpr double CeilingMargin = 1e-6;

/// One band of the region as the eigen-solve sees it (holes as particles in
/// -E, so every band has its wells at the bottom).
struct WellProfile {
    const std::vector<double> &x;      ///< nodes [nm]
    const std::vector<double> &v;      ///< potential on the nodes [eV]
    const std::vector<double> &m;      ///< mass of each cell [m0]
    const std::vector<int> &cellLayer; ///< layer of each cell
};

/// The highest energy at which v holds a pocket with a barrier on both sides
/// inside the region: below it a state can be quasi-bound [eV]; -infinity
/// when v holds none (a monotonic profile).
double confinementCeiling(const std::vector<double> &v);

/// The eigen-solve's cut: cut itself, or confinementCeiling when that lies
/// higher and the states below it fit in limit (a Sturm count decides).
double quasiBoundSearchCut(const WellProfile &p, double cut, std::size_t limit);

/// The states the eigen-solve up to searchCut (quasiBoundSearchCut, above
/// cut) has to give markBoundStates: every state below cut, and above it
/// those near a level of one of the region's pockets, with the bits of the
/// whole solve (solveTridiagonal up to searchCut), which the rest would
/// only add box states of the continuum to that markBoundStates drops.
std::vector<Subband> quasiBoundCandidates(const WellProfile &p, double cut, double searchCut);

/// Where a state sits: inWell when more than WellWeightShare of |psi|^2 lies
/// in one well's layers (energy below that well's barriers on both sides).
/// escapeTime is then its WKB escape time into the region's continuum [s]:
/// infinite when the barriers on both sides reach the region's ends (the
/// eigen-solve's walls).
struct Confinement {
    bool inWell = false;
    double wellWeight = 0; ///< share of |psi|^2 in the best well's layers
    double escapeTime = std::numeric_limits<double>::infinity();
};
Confinement confinement(const WellProfile &p, double energy, const std::vector<double> &psi);

/// Sets bound and escapeTime of each state (energies still in the profile's
/// sign): bound below boundCut (beyond the band edge at both ends of the
/// region) or in a well. Drops the states at or above keepCut that are not
/// bound: the eigen-solve went beyond keepCut only to find those, and they
/// carry no charge (keepCut is the charge window's end or lies beyond it).
void markBoundStates(const WellProfile &p, double boundCut, double keepCut,
                     std::vector<Subband> &states);

/// The status report's escape column for a state: the time in s, or "-"
/// where no barrier opens into the region's continuum; 13 characters.
std::string escapeColumn(double escapeTime);

/// The status report's line below the states table that says what the
/// escape column holds.
inline constexpr const char *EscapeNote =
    "  escape: WKB time to tunnel out of the well into the region's continuum "
    "(round trip in the well over the barriers' transmission); - : the barriers "
    "reach the region's ends";

} // namespace orvalis::solver
