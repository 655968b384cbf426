#include "tridiagonal.h"

namespace orvalis::solver {

void solveInPlace(TridiagonalSystem &s) {
    const std::size_t n = s.size();
    for (std::size_t i = 1; i < n; ++i) {
        const double m = s.lower[i] / s.diag[i - 1];
        s.diag[i] -= m * s.upper[i - 1];
        s.rhs[i] -= m * s.rhs[i - 1];
    }
    s.rhs[n - 1] /= s.diag[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        s.rhs[i] = (s.rhs[i] - s.upper[i] * s.rhs[i + 1]) / s.diag[i];
    }
}

} // namespace orvalis::solver
