// Derivatives of collected quantities against a swept name, from the
// points' collected values (sweep_collect.h).
#include "sweep/sweep_collect.h"

#include <cmath>
#include <limits>

namespace sweep {

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Where point j lies along variable v of the grid.
struct Axis {
    std::size_t stride = 1; ///< index distance of neighbours along v
    std::size_t count = 0;  ///< values of v
    const std::vector<double> *x = nullptr;
};

Axis axisOf(const SweepPlan &plan, const QString &name) {
    Axis a;
    for (std::size_t v = plan.variables.size(); v-- > 0;) {
        if (plan.variables[v].name == name) {
            a.count = plan.variables[v].values.size();
            a.x = &plan.variables[v].values;
            return a;
        }
        a.stride *= plan.variables[v].values.size();
    }
    return {};
}

double rawAt(const std::vector<PointResult> &results, std::size_t j, std::size_t k) {
    const PointResult &r = results[j];
    return r.ok && k < r.raw.size() ? r.raw[k] : NaN;
}

double derivativeAt(const std::vector<PointResult> &results, const Axis &a, std::size_t j,
                    std::size_t k) {
    const std::size_t c = (j / a.stride) % a.count;
    const double f = rawAt(results, j, k);
    const double fLo = c > 0 ? rawAt(results, j - a.stride, k) : NaN;
    const double fHi = c + 1 < a.count ? rawAt(results, j + a.stride, k) : NaN;
    const double x = (*a.x)[c];
    const double xLo = c > 0 ? (*a.x)[c - 1] : NaN;
    const double xHi = c + 1 < a.count ? (*a.x)[c + 1] : NaN;
    if (std::isfinite(fLo) && std::isfinite(fHi)) {
        return (fHi - fLo) / (xHi - xLo);
    }
    if (!std::isfinite(f)) {
        return NaN;
    }
    if (std::isfinite(fHi)) {
        return (fHi - f) / (xHi - x);
    }
    if (std::isfinite(fLo)) {
        return (f - fLo) / (x - xLo);
    }
    return NaN;
}
} // namespace

void updateDerivatives(const SweepPlan &plan, std::vector<PointResult> &results, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= results.size()) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    for (std::size_t k = 0; k < plan.collect.size(); ++k) {
        const Quantity &q = plan.collect[k];
        if (q.kind != Quantity::Kind::Derivative) {
            continue;
        }
        const Axis a = axisOf(plan, q.by);
        if (a.count == 0) {
            continue;
        }
        const std::size_t c = (i / a.stride) % a.count;
        for (int d = -1; d <= 1; ++d) {
            if ((d < 0 && c == 0) || (d > 0 && c + 1 >= a.count)) {
                continue;
            }
            const std::size_t j = d < 0 ? i - a.stride : i + static_cast<std::size_t>(d) * a.stride;
            if (j < results.size() && results[j].ok && k < results[j].values.size()) {
                results[j].values[k] = derivativeAt(results, a, j, k);
            }
        }
    }
}

void updateAllDerivatives(const SweepPlan &plan, std::vector<PointResult> &results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        updateDerivatives(plan, results, static_cast<int>(i));
    }
}

} // namespace sweep
