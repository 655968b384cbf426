#pragma once
// Physical constants (CODATA 2018) in the units the solver works in: x in nm,
// energies in eV, densities in cm^-3. Every file takes them from here.

#include "units.h"

namespace orvalis::solver::phys {

constexpr double Pi = 3.14159265358979323846;
constexpr double Boltzmann = 8.617333262e-5;            ///< [eV/K]
constexpr double ElementaryCharge = 1.602176634e-19;    ///< q [C]
constexpr double VacuumPermittivity = 8.8541878128e-14; ///< eps0 [F/cm]
constexpr double Hbar2Over2m0 = 0.0380998212;           ///< hbar^2 / (2 m0) [eV nm^2]
/// q / eps0 in the units of the discretised Poisson equation: with x in nm and
/// densities in cm^-3, d2psi/dx2 = -Poisson * rho / eps_r  [V].
constexpr double Poisson = 1.809512739e-20;
/// m0 / (pi hbar^2) [cm^-2 eV^-1]: 2-D density of states per unit mass, spin included.
constexpr double Dos2d = 1.0 / (Pi * 2.0 * Hbar2Over2m0) * units::Nm2PerCm2;
/// Fine-structure constant q^2 / (4 pi eps0 hbar c) [1].
constexpr double FineStructure = 7.2973525693e-3;
constexpr double HbarEVs = 6.582119569e-16;    ///< hbar [eV s]
constexpr double SpeedOfLight = 2.99792458e10; ///< c [cm/s]
/// q^2 / (8 pi eps0) [eV nm]: half the Coulomb energy of two charges 1 nm apart.
constexpr double HalfCoulomb = 0.719982;

} // namespace orvalis::solver::phys
