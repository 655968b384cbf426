#include "fermi.h"

#include "lazy_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvalis::solver {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEtaMin = -20.0; // below: two terms of the Boltzmann series suffice
constexpr double kEtaMax = 100.0; // above: Sommerfeld expansion to eta^-4
constexpr double kStep = 0.025;   // Hermite cubic error ~ step^4 / 384 * |F''''|

// 1 / (1 + exp(a)) without overflow.
double fermiFactor(double a) {
    if (a > 0) {
        const double e = std::exp(-a);
        return e / (1.0 + e);
    }
    return 1.0 / (1.0 + std::exp(a));
}

// With t = u^2 both integrands are even, analytic functions of u, so the plain
// trapezoid sum over u converges exponentially; the step follows the distance
// of the nearest pole (u^2 = eta + i pi) from the real axis.
void integrate(double eta, double &f, double &df) {
    const double h = eta > 1.0 ? 0.25 / std::sqrt(eta) : 0.1;
    const double uMax = std::sqrt(std::max(eta, 0.0) + 45.0);
    double sumF = 0.0, sumD = 0.5 * fermiFactor(-eta);
    for (double u = h; u <= uMax; u += h) {
        const double w = fermiFactor(u * u - eta);
        sumF += u * u * w;
        sumD += w;
    }
    f = 4.0 / std::sqrt(kPi) * h * sumF;
    df = 2.0 / std::sqrt(kPi) * h * sumD;
}

const LazyTable &table() {
    static const LazyTable t(kEtaMin, kStep,
                             static_cast<std::size_t>(std::lround((kEtaMax - kEtaMin) / kStep)) + 1,
                             integrate); // thread-safe one-time construction
    return t;
}

// ln(1 + e^eta) on [kLogMin, kLogMax]; beyond, its asymptotes.
constexpr double kLogMin = -40.0, kLogMax = 40.0;
constexpr double kLogStep = 1.0 / 64; // Hermite error ~ step^4 / 384 |f''''| < 1e-10 f

struct LogTable {
    std::vector<double> f, df, d2f; // value, logistic, its derivative (the Hermite data)
    LogTable() {
        const auto n = static_cast<std::size_t>(std::lround((kLogMax - kLogMin) / kLogStep)) + 1;
        f.resize(n);
        df.resize(n);
        d2f.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double eta = kLogMin + static_cast<double>(i) * kLogStep;
            f[i] = eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta));
            df[i] = fermiFactor(-eta);
            d2f[i] = df[i] * (1 - df[i]);
        }
    }
};

const LogTable &logTable() {
    static const LogTable t;
    return t;
}

// Cubic Hermite value on the cell holding s (in steps from the table's start).
inline double hermite(const std::vector<double> &v, const std::vector<double> &dv, double step,
                      double s) {
    const std::size_t i = std::min(static_cast<std::size_t>(s), v.size() - 2);
    const double u = s - static_cast<double>(i);
    const double u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * v[i] + (u3 - 2 * u2 + u) * dv[i] * step +
           (-2 * u3 + 3 * u2) * v[i + 1] + (u3 - u2) * dv[i + 1] * step;
}

} // namespace

void logOnePlusExpAndLogistic(double eta, double &f, double &dfdeta) {
    if (eta < kLogMin) { // ln(1 + t) = t to t^2 / 2 < 1e-17 relative
        f = dfdeta = std::exp(eta);
        return;
    }
    if (eta >= kLogMax) {
        const double t = std::exp(-eta);
        f = eta + t;
        dfdeta = 1 - t;
        return;
    }
    const LogTable &t = logTable();
    const double s = (eta - kLogMin) / kLogStep;
    f = hermite(t.f, t.df, kLogStep, s);
    // The logistic from its own Hermite data: accurate to the same order.
    dfdeta = hermite(t.df, t.d2f, kLogStep, s);
}

void fermiHalfAndDerivative(double eta, double &f, double &dfdeta) {
    if (eta < kEtaMin) {
        // F = e^eta - e^{2 eta} / 2^{3/2} + ...; the next term is below 1e-17 relative.
        const double e = std::exp(eta);
        f = e * (1.0 - e / std::sqrt(8.0));
        dfdeta = e * (1.0 - e / std::sqrt(2.0));
        return;
    }
    if (eta > kEtaMax) {
        const double c = 4.0 / (3.0 * std::sqrt(kPi));
        const double a = kPi * kPi / 8.0, b = 7.0 * kPi * kPi * kPi * kPi / 640.0;
        const double e2 = eta * eta;
        f = c * eta * std::sqrt(eta) * (1.0 + a / e2 + b / (e2 * e2));
        dfdeta = c * std::sqrt(eta) * (1.5 - 0.5 * a / e2 - 2.5 * b / (e2 * e2));
        return;
    }
    table().evaluate(eta, f, dfdeta);
}

double fermiHalf(double eta) {
    double f, d;
    fermiHalfAndDerivative(eta, f, d);
    return f;
}

double logOnePlusExp(double eta) {
    return eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta));
}

double logistic(double eta) {
    return fermiFactor(-eta);
}

} // namespace orvalis::solver
