#pragma once
// Kane nonparabolicity of the conduction band, E (1 + alpha E) = hbar^2 k^2 /
// 2 m (E. O. Kane, J. Phys. Chem. Solids 1, 249 (1957); U. Ekenberg, Phys.
// Rev. B 40, 7714 (1989)).
//
// Classical density: n = Nc G(eta, beta), beta = alpha kT, with
//   G = 2/sqrt(pi) Int_0^inf sqrt(t (1 + beta t)) (1 + 2 beta t) / (1 + e^(t - eta)) dt,
// the density-of-states integral of the Kane dispersion (G = F_1/2 at beta 0).
// One table per beta, shared, filled piece by piece as a run reaches it
// (lazy_table.h); safe between threads. Relative accuracy better than 1e-6.
//
// Subbands: the eigenvalue of the parabolic equation is corrected by the same
// dispersion applied to its kinetic energy T = E - <Ec>: T' (1 + <alpha> T') = T,
// and the in-plane mass becomes m (1 + 2 <alpha> T'), the band mass at that
// energy (first order in alpha; averages over |psi|^2).

#include "lazy_table.h"

#include <memory>

namespace orvalis::solver {

class NonparabolicDos {
public:
    /// The shared table of beta = alpha kT (> 0).
    static std::shared_ptr<const NonparabolicDos> forBeta(double beta);
    /// G(eta) and dG/deta.
    void evaluate(double eta, double &g, double &dgdeta) const;

    explicit NonparabolicDos(double beta);

private:
    double beta_;
    double boltzmann_; ///< G / e^eta in the nondegenerate limit
    std::shared_ptr<const LazyTable> table_;
};

/// Kinetic energy T' [eV] of a state whose parabolic kinetic energy is T [eV]
/// in a band of nonparabolicity alpha [1/eV]: T' (1 + alpha T') = T.
double kaneEnergy(double parabolicKinetic, double alpha);

} // namespace orvalis::solver
