#pragma once
// Result tables and status reports, formatted as the text of their files
// (result_files.h writes them).
//
// Tables are tab-delimited, one label line, then one row per mesh point in
// C-locale scientific notation, every row complete.

#include "contract/solver_contract.h"
#include "solve.h"

#include <array>
#include <string>
#include <vector>

namespace orvalis::solver {

/// Columns of the band table: x [nm], Ec, Ev [eV], field [V/cm], Ef [eV],
/// n, p, net ionised doping [cm^-3]. An interface node appears twice, once
/// with each side's values, so steps in the band edges stay sharp.
using BandRow = std::array<double, SolverContract::BandColumnCount>;
/// Index of column c in a BandRow.
constexpr std::size_t column(SolverContract::BandColumn c) {
    return static_cast<std::size_t>(c);
}
std::vector<BandRow> bandTable(const Device &d, const Solution &s, bool quantumCarriers);

/// Label line of the band table.
std::string bandLabels();

/// The band picture's state columns, one value per band-table row: for the
/// lowest perBand bound states of each band, the level where the state is
/// bound (its energy lies beyond the band edge) and its |psi|^2 scaled to a
/// tenth of the band edge's span in the region (at least 10 meV) and drawn
/// at its level, upwards for electrons, downwards for holes; +Inf elsewhere.
struct StateColumns {
    std::vector<std::string> labels;
    std::vector<std::vector<double>> columns; ///< [eV], one entry per row
};
StateColumns stateColumns(const Device &d, const Solution &s, const std::vector<BandRow> &rows,
                          std::size_t perBand = 3);

/// Wave-function table: x on the region's nodes and every bound state
/// (at most maxPerBand per band), labelled el1.., hh1.., lh1..; each function
/// is scaled so that sum over intervals dx * mean(psi)^2 is 1 (x in nm).
struct WaveTable {
    std::vector<std::string> labels;          ///< SolverContract::WaveXLabel first
    std::vector<std::vector<double>> columns; ///< columns[0] is x [nm], then psi [nm^-1/2]
};
WaveTable waveTable(const Device &d, const States &st, std::size_t maxPerBand = 10);

std::string formatBandTable(const std::vector<BandRow> &rows, const StateColumns &extra = {});
std::string formatWaveTable(const WaveTable &w);

/// Box integrals of the carriers and ionised dopants over the nodes first to
/// last, each end node with its inner half cell only [cm^-2].
struct SheetDensities {
    double electrons = 0, holes = 0, donors = 0, acceptors = 0;
};
SheetDensities sheetDensities(const Device &d, const Solution &s, bool quantumCarriers,
                              std::size_t first, std::size_t last);

/// Status report of a run, and the states report of the quantized run.
std::string statusReport(const std::string &scriptName, const Script &script, const Result &r,
                         double seconds);
std::string statesReport(const Result &r, double seconds);

} // namespace orvalis::solver
