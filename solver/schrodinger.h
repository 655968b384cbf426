#pragma once
// Effective-mass Schroedinger equation in the device's region, BenDaniel–Duke
// form -hbar^2/2 d/dx (1/m(x) d psi/dx) + V(x) psi = E psi, with psi = 0 at
// both ends of the region (box discretisation on the region's nodes, solved
// with LAPACK's symmetric tridiagonal eigensolver).

#include "device.h"

#include <vector>

namespace orvalis::solver {

/// At most this many states per band are computed: bounds memory and time
/// for huge regions (the script reader refuses regions beyond its budget).
inline constexpr std::size_t kMaxStatesPerBand = 400;

enum class Band { Electron, HeavyHole, LightHole };

/// One subband. Hole energies are electron energies too (they lie below Ev).
struct Subband {
    double energy = 0; ///< [eV], Fermi level at 0
    double mass = 0;   ///< in-plane density-of-states mass: <m> over psi^2 [m0]
    /// psi on the region's nodes [nm^-1/2], zero at both ends, normalised so
    /// that the node sum of psi^2 times the node's mesh share is 1.
    std::vector<double> psi;
    bool bound = false; ///< below the band edge at both ends of the region
};

struct States {
    std::vector<Subband> el, hh, lh; ///< electrons ascending, holes descending in energy
    const std::vector<Subband> &of(Band b) const {
        return b == Band::Electron ? el : b == Band::HeavyHole ? hh : lh;
    }
};

/// Solves for every state of the region that is bound, and also (when
/// chargeWindow is true) for every state within 15 kT beyond the Fermi level,
/// since those carry charge. psi is the electrostatic potential on all nodes [V].
States solveStates(const Device &d, const std::vector<double> &psi, bool chargeWindow);

/// Plain finite-difference eigen solve, for tests and for solveStates: the
/// lowest eigenpairs of -hbar^2/2 d/dx(1/m d/dx) + V on nodes x (psi = 0 at
/// the first and last node), with cell masses m (size x.size()-1) [m0] and
/// node potentials v [eV], up to energy maxEnergy [eV] and at most maxCount.
/// Eigenvectors are box-normalised on the nodes, ends included (zero there).
std::vector<Subband> solveTridiagonal(const std::vector<double> &x, const std::vector<double> &m,
                                      const std::vector<double> &v, double maxEnergy,
                                      std::size_t maxCount);

} // namespace orvalis::solver
