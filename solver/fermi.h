#pragma once
// Fermi–Dirac integrals used for the carrier densities.
//
// fermiHalf(eta) is the normalised integral
//   F_{1/2}(eta) = 2/sqrt(pi) * Integral_0^inf t^{1/2} / (1 + exp(t - eta)) dt,
// so that n = Nc * F_{1/2}((Ef - Ec) / kT). Its derivative is F_{-1/2}(eta).
// Relative accuracy is better than 1e-9 for every finite eta. The table behind
// it is built piece by piece as a run reaches it (lazy_table.h) and is safe to
// share between threads.
// Nothing here throws.

namespace orvalis::solver {

/// F_{1/2}(eta), eta dimensionless.
double fermiHalf(double eta);

/// F_{1/2}(eta) and its derivative dF/deta = F_{-1/2}(eta) in one look-up.
void fermiHalfAndDerivative(double eta, double &f, double &dfdeta);

/// ln(1 + exp(eta)) without overflow: the 2-D (subband) occupation integral.
double logOnePlusExp(double eta);

/// 1 / (1 + exp(-eta)) without overflow.
double logistic(double eta);

/// ln(1 + exp(eta)) and its derivative, the logistic, from a table (cubic
/// Hermite, relative error below 1e-9): the subband occupancy of every state
/// at every node in each Newton step, where exp and log1p would dominate.
void logOnePlusExpAndLogistic(double eta, double &f, double &dfdeta);

} // namespace orvalis::solver
