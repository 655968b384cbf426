#include "nonparabolic.h"

#include "physical_constants.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace orvalis::solver {

namespace {
using phys::Pi;
constexpr double EtaMin = -20.0;        // below: the Boltzmann limit (next term e^(2 eta) ~ 4e-18)
constexpr double EtaMax = 40.0;         // above: Sommerfeld to D', next term ~ eta^-5 relative
constexpr double Step = 0.1;            // Hermite cubic on this grid: error ~ step^4 / 384 |G''''|
constexpr double DerivativeStep = 1e-3; // for D'' in the Sommerfeld derivative

// Density of states of the Kane band at reduced energy t, over sqrt(t).
double dosOverSqrt(double t, double beta) {
    return std::sqrt(1 + beta * t) * (1 + 2 * beta * t);
}

// With t = u^2 the integrand is an even analytic function of u, so the
// trapezoid sum converges exponentially (as in fermi.cpp).
void integrate(double eta, double beta, double &g, double &dg) {
    const double h = eta > 1.0 ? 0.25 / std::sqrt(eta) : 0.1;
    const double uMax = std::sqrt(std::max(eta, 0.0) + 45.0);
    double sumG = 0.0, sumD = 0.0;
    for (double u = h; u <= uMax; u += h) {
        const double a = u * u - eta;
        const double e = std::exp(-std::fabs(a));
        const double f = a > 0 ? e / (1 + e) : 1 / (1 + e); // occupation
        const double w = u * u * dosOverSqrt(u * u, beta);
        sumG += w * f;
        sumD += w * f * (1 - f);
    }
    g = 4.0 / std::sqrt(Pi) * h * sumG;
    dg = 4.0 / std::sqrt(Pi) * h * sumD;
}

// The density of states 2/sqrt(pi) sqrt(t (1 + beta t)) (1 + 2 beta t) and its
// derivative by t.
double dos(double t, double beta) {
    return 2.0 / std::sqrt(Pi) * std::sqrt(t) * dosOverSqrt(t, beta);
}
double dosSlope(double t, double beta) {
    const double root = std::sqrt(t * (1 + beta * t));
    const double up = 1 + 2 * beta * t;
    return 2.0 / std::sqrt(Pi) * (up * up / (2 * root) + 2 * beta * root);
}

std::mutex gTablesMutex;
std::map<double, std::shared_ptr<const NonparabolicDos>> gTables;
} // namespace

NonparabolicDos::NonparabolicDos(double beta) : beta_(beta) {
    // Nondegenerate limit: 2/sqrt(pi) Int sqrt(t) dosOverSqrt e^-t dt, by the same sum.
    double g0 = 0, d0 = 0;
    integrate(EtaMin, beta, g0, d0);
    boltzmann_ = g0 / std::exp(EtaMin);
    table_ = std::make_shared<LazyTable>(
        EtaMin, Step, static_cast<std::size_t>(std::lround((EtaMax - EtaMin) / Step)) + 1,
        [beta](double eta, double &g, double &dg) { integrate(eta, beta, g, dg); });
}

std::shared_ptr<const NonparabolicDos> NonparabolicDos::forBeta(double beta) {
    const std::lock_guard<std::mutex> lock(gTablesMutex);
    auto &slot = gTables[beta];
    if (!slot) {
        slot = std::make_shared<NonparabolicDos>(beta);
    }
    return slot;
}

void NonparabolicDos::evaluate(double eta, double &g, double &dgdeta) const {
    if (eta < EtaMin) {
        g = dgdeta = boltzmann_ * std::exp(eta);
        return;
    }
    if (eta > EtaMax) {
        // Sommerfeld: Int_0^eta D + pi^2/6 D'(eta); its derivative D + pi^2/6 D''.
        const double c = 4.0 / (3.0 * std::sqrt(Pi));
        const double gamma = eta * (1 + beta_ * eta);
        const double slope2 =
            (dosSlope(eta + DerivativeStep, beta_) - dosSlope(eta - DerivativeStep, beta_)) /
            (2 * DerivativeStep);
        g = c * gamma * std::sqrt(gamma) + Pi * Pi / 6 * dosSlope(eta, beta_);
        dgdeta = dos(eta, beta_) + Pi * Pi / 6 * slope2;
        return;
    }
    table_->evaluate(eta, g, dgdeta);
}

double kaneEnergy(double parabolicKinetic, double alpha) {
    if (!(alpha > 0)) {
        return parabolicKinetic;
    }
    // The root of alpha T'^2 + T' - T = 0 in its cancellation-free form.
    return 2 * parabolicKinetic / (1 + std::sqrt(std::max(0.0, 1 + 4 * alpha * parabolicKinetic)));
}

} // namespace orvalis::solver
