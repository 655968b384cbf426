#pragma once
// Eigenpairs of a symmetric tridiagonal matrix by Sturm bisection and twisted
// factorisations. A single Sturm count waits on each of its divisions in turn;
// counting at several shifts at once lets those divisions overlap, which makes
// bisection several times faster than LAPACK's one-shift-at-a-time loops.

#include <cstddef>
#include <vector>

namespace orvalis::solver {

/// Symmetric tridiagonal matrix: diagonal d (n), off-diagonal e (at least n-1).
struct Tridiagonal {
    std::vector<double> d, e;
};

/// The eigenvalues with index 0 .. count-1 (ascending), all of which must lie
/// in (lower, upper], to about the working precision.
std::vector<double> lowestEigenvalues(const Tridiagonal &t, double lower, double upper,
                                      std::size_t count);

/// The eigenvalues with index first .. last-1 of those in (lower, upper]:
/// the same bits as lowestEigenvalues(t, lower, upper, last) gives them.
std::vector<double> eigenvaluesInRange(const Tridiagonal &t, double lower, double upper,
                                       std::size_t first, std::size_t last);

/// The same for the eigenvalues of the given indices (ascending, distinct).
std::vector<double> eigenvaluesAt(const Tridiagonal &t, double lower, double upper,
                                  const std::vector<std::size_t> &indices);

/// twistedEigenvectors orthogonalises the vectors of eigenvalues closer than
/// this to their neighbour against each other: a list that starts inside
/// such a group gets other vectors for it than the whole list does.
double clusterGap(const Tridiagonal &t);

/// Unit eigenvectors (column-major, n per column) for ascending eigenvalues w,
/// or an empty vector when two of them are too close for separate twisted
/// solves to stay orthogonal (the caller then uses a cluster-safe solver).
std::vector<double> twistedEigenvectors(const Tridiagonal &t, const std::vector<double> &w);

} // namespace orvalis::solver
