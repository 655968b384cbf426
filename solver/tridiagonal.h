#pragma once
// A tridiagonal linear system and its direct solve, the linear step of the
// Poisson Newton iteration.

#include <cstddef>
#include <vector>

namespace orvalis::solver {

/// Row i reads lower[i] u[i-1] + diag[i] u[i] + upper[i] u[i+1] = rhs[i];
/// lower[0] and upper[n-1] are not used.
struct TridiagonalSystem {
    explicit TridiagonalSystem(std::size_t n) : lower(n), diag(n), upper(n), rhs(n) {}
    std::size_t size() const { return diag.size(); }

    std::vector<double> lower, diag, upper, rhs;
};

/// Thomas algorithm, without pivoting: the matrix must be diagonally
/// dominant (and size() at least 1). The solution replaces rhs; diag is
/// overwritten, lower and upper are kept.
void solveInPlace(TridiagonalSystem &s);

} // namespace orvalis::solver
