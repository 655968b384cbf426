#include "fermi.h"

#include "lazy_table.h"
#include "physical_constants.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvalis::solver {
namespace {

using phys::Pi;
constexpr double EtaMin = -20.0; // below: two terms of the Boltzmann series suffice
constexpr double EtaMax = 100.0; // above: Sommerfeld expansion to eta^-4
constexpr double Step = 0.025;   // Hermite cubic error ~ step^4 / 384 * |F''''|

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
    f = 4.0 / std::sqrt(Pi) * h * sumF;
    df = 2.0 / std::sqrt(Pi) * h * sumD;
}

const LazyTable &table() {
    static const LazyTable t(EtaMin, Step,
                             static_cast<std::size_t>(std::lround((EtaMax - EtaMin) / Step)) + 1,
                             integrate); // thread-safe one-time construction
    return t;
}

// ln(1 + e^eta) on [LogMin, LogMax]; beyond, its asymptotes.
constexpr double LogMin = -40.0, LogMax = 40.0;
constexpr double LogStep = 1.0 / 64; // Hermite error ~ step^4 / 384 |f''''| < 1e-10 f

struct LogTable {
    std::vector<double> f, df, d2f; // value, logistic, its derivative (the Hermite data)
    LogTable() {
        const auto n = static_cast<std::size_t>(std::lround((LogMax - LogMin) / LogStep)) + 1;
        f.resize(n);
        df.resize(n);
        d2f.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double eta = LogMin + static_cast<double>(i) * LogStep;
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
    if (eta < LogMin) { // ln(1 + t) = t to t^2 / 2 < 1e-17 relative
        f = dfdeta = std::exp(eta);
        return;
    }
    if (eta >= LogMax) {
        const double t = std::exp(-eta);
        f = eta + t;
        dfdeta = 1 - t;
        return;
    }
    const LogTable &t = logTable();
    const double s = (eta - LogMin) / LogStep;
    f = hermite(t.f, t.df, LogStep, s);
    // The logistic from its own Hermite data: accurate to the same order.
    dfdeta = hermite(t.df, t.d2f, LogStep, s);
}

void fermiHalfAndDerivative(double eta, double &f, double &dfdeta) {
    if (eta < EtaMin) {
        // F = e^eta - e^{2 eta} / 2^{3/2} + ...; the next term is below 1e-17 relative.
        const double e = std::exp(eta);
        f = e * (1.0 - e / std::sqrt(8.0));
        dfdeta = e * (1.0 - e / std::sqrt(2.0));
        return;
    }
    if (eta > EtaMax) {
        const double c = 4.0 / (3.0 * std::sqrt(Pi));
        const double a = Pi * Pi / 8.0, b = 7.0 * Pi * Pi * Pi * Pi / 640.0;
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
