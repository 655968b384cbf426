#pragma once
// Nonlinear Poisson equation d/dx(eps dpsi/dx) = -q/eps0 rho(psi) on the
// device's mesh (box integration), solved by damped Newton iteration.
//
// With quantum charge given, electrons and holes on the region's inner nodes
// come from the subbands instead of the classical densities. Their energies
// follow the local potential change from the reference potential (Trellakis
// et al., J. Appl. Phys. 81, 7880 (1997)): this predictor makes the outer
// Schroedinger–Poisson loop converge in a few steps.

#include "device.h"
#include "schrodinger.h"

#include <array>
#include <vector>

namespace orvalis::solver {

/// Quantum carrier densities and their derivatives by the potential at the
/// reference potential itself, per region node [cm^-3], [cm^-3/V].
struct RestDensities {
    std::vector<double> n, p, dn, dp;
};

/// Subbands of the last Schroedinger solve and the potential they belong to.
struct QuantumCharge {
    const States *states = nullptr;
    std::vector<double> psiRef; ///< potential on the region's nodes [V]
    /// Filled by prepareQuantumCharge: per region node, the densities and
    /// their first three derivatives by u = shift / kT at zero shift, the
    /// Taylor series that stands in for the subband sums while |u| is small.
    bool prepared = false;
    std::vector<std::array<double, 4>> electronSeries, holeSeries; ///< [cm^-3]
    /// The densities at zero shift (restDensities), for the many reads of a
    /// finished solution; empty: computed at each call.
    RestDensities rest;
};

/// Expands the subband charge of q (states and psiRef set) around psiRef, so
/// that quantumDensity within 0.01 kT of it costs a cubic instead of a sum
/// over every state (error below (shift / kT)^4 / 24 = 4e-10 relative).
void prepareQuantumCharge(const Device &d, QuantumCharge &q);

/// quantumDensity once per inner region node at psiRef; kept in q.rest,
/// later calls there (shift exactly 0) read it.
RestDensities restDensities(const Device &d, const QuantumCharge &q);

/// Carrier densities at one node, as written to the result tables.
struct NodeCarriers {
    double n = 0, p = 0; ///< [cm^-3]
};

/// Potential at the surface node fixed by the surface contact [V].
double surfacePotential(const Device &d);
/// Potential at the last node for an ohmic substrate [V].
double substratePotential(const Device &d);

/// Starting potential: local neutrality everywhere, the contacts at their values.
std::vector<double> initialPotential(const Device &d);

/// Solves Poisson in place, starting from psi. Returns the Newton iterations.
/// Throws SolveError when it does not converge.
int solvePoisson(const Device &d, std::vector<double> &psi, const QuantumCharge *q = nullptr);

/// Quantum electron and hole densities at region node i (absolute index)
/// for potential psiNode [V]; derivatives by psi in dn, dp [cm^-3/V].
void quantumDensity(const Device &d, const QuantumCharge &q, std::size_t i, double psiNode,
                    double &n, double &p, double &dn, double &dp);

/// True when node i takes its carriers from the subbands.
bool isQuantumNode(const Device &d, const QuantumCharge *q, std::size_t i);

} // namespace orvalis::solver
