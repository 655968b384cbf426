#pragma once
// Values and derivatives of a smooth function on a uniform grid, for cubic
// Hermite interpolation, each chunk of the grid computed on first use: a run
// touches a small part of the range, and the full tables cost more to build
// than the run spends reading them. Safe to share between threads. Nothing
// here throws but the fill function (std::bad_alloc at construction).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvalis::solver {

class LazyTable {
public:
    /// fill(x, f, dfdx) computes one entry; the grid is x0 + i step, i < n.
    using Fill = std::function<void(double x, double &f, double &dfdx)>;
    LazyTable(double x0, double step, std::size_t n, Fill fill)
        : x0_(x0), step_(step), f_(n), df_(n),
          ready_(new std::atomic<bool>[(n + Chunk - 1) / Chunk]), fill_(std::move(fill)) {
        for (std::size_t c = 0; c < (n + Chunk - 1) / Chunk; ++c) {
            ready_[c].store(false, std::memory_order_relaxed);
        }
    }

    /// Cubic Hermite value and derivative at x (inside the grid).
    void evaluate(double x, double &f, double &dfdx) const {
        const double s = (x - x0_) / step_;
        const std::size_t i = std::min(static_cast<std::size_t>(s), f_.size() - 2);
        ensure(i / Chunk);
        ensure((i + 1) / Chunk);
        const double u = s - static_cast<double>(i);
        const double f0 = f_[i], f1 = f_[i + 1], d0 = df_[i] * step_, d1 = df_[i + 1] * step_;
        const double u2 = u * u, u3 = u2 * u;
        f = (2 * u3 - 3 * u2 + 1) * f0 + (u3 - 2 * u2 + u) * d0 + (-2 * u3 + 3 * u2) * f1 +
            (u3 - u2) * d1;
        dfdx = ((6 * u2 - 6 * u) * f0 + (3 * u2 - 4 * u + 1) * d0 + (-6 * u2 + 6 * u) * f1 +
                (3 * u2 - 2 * u) * d1) /
               step_;
    }

private:
    static constexpr std::size_t Chunk = 8; // entries filled together

    void ensure(std::size_t chunk) const {
        if (ready_[chunk].load(std::memory_order_acquire)) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ready_[chunk].load(std::memory_order_relaxed)) {
            return;
        }
        for (std::size_t i = chunk * Chunk; i < std::min(f_.size(), (chunk + 1) * Chunk); ++i) {
            fill_(x0_ + static_cast<double>(i) * step_, f_[i], df_[i]);
        }
        ready_[chunk].store(true, std::memory_order_release);
    }

    double x0_, step_;
    mutable std::vector<double> f_, df_;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    mutable std::mutex mutex_;
    Fill fill_;
};

} // namespace orvalis::solver
