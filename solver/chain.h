#pragma once
// A chain of points in one process (1dpoi.exe --chain LIST): each point is
// run in its folder as a single run there would be (run.h), except that it
// starts from the previous point's solution where the two structures match.
//
// The list: one point a line, "<folder><TAB><script base name>", the folder
// absolute or relative to the current one; LF or CR LF line ends, the last
// line's end optional; no empty lines, no other control characters.
//
// After each point: <folder>/chain_exit.txt holds its exit code (one line,
// written atomically after its result files), and stdout gets the flushed
// line "chain <index from 0> <exit code>". A failed point does not stop the
// chain; the point after it starts cold.
//
// Warm start: the same layers (count and materials, surface first) map; the
// previous potential is carried over as it is on the same mesh, otherwise
// interpolated by the relative position within each layer, so a wider or
// narrower well maps onto the well. Other structures start cold.
//
// --warm FILE: the chain's first point starts from the solution FILE holds
// (a chain of the neighbouring points left it there), and the chain leaves
// its last point's solution in FILE, or removes FILE when that point
// failed. A missing or unreadable FILE means a cold start.

#include "run.h"
#include "solve.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::solver {

/// A solved point as the next one starts from it.
struct WarmStart {
    std::vector<std::string> materials; ///< each layer's material, surface first
    std::vector<double> bounds;         ///< layer boundaries [nm], one more than layers
    std::vector<double> x;              ///< mesh [nm]
    std::vector<double> classical;      ///< semiclassical potential on x [V]
    std::vector<double> quantum;        ///< self-consistent potential on x [V], or empty
};

WarmStart warmStartOf(const Script &script, const Result &r);

/// w as the text of a warm-start file.
std::string formatWarmStart(const WarmStart &w);

/// The warm start a text of formatWarmStart holds; false (w untouched) for
/// anything else.
bool parseWarmStart(const std::string &text, WarmStart &w);

/// psi (on from's mesh) on the mesh of d, built from script; empty when psi
/// is empty or the structures differ.
std::vector<double> mapPotential(const WarmStart &from, const std::vector<double> &psi,
                                 const Script &script, const Device &d);

struct ChainPoint {
    std::filesystem::path folder;
    std::string name;
};

/// The points of a list text; throws InputError ("Error: line N: ...").
std::vector<ChainPoint> parseChainList(std::string_view text);

/// --write's value: "all", "summary" or comma-separated result suffixes;
/// throws InputError.
WriteSelection parseWriteSelection(const std::string &value);

/// Runs the points in order, reporting each on out (see above); warmFile
/// empty: no --warm.
void runChain(const std::vector<ChainPoint> &points, const WriteSelection &write, std::ostream &out,
              const std::filesystem::path &warmFile = {});

} // namespace orvalis::solver
