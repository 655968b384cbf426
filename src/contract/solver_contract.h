#pragma once
// What passes between Orvalis and a solver: the solver's own files, the
// result files named after the script, the columns of the band table and the
// label prefixes of the wave-function tables. Both programs and the tests
// use these names, so a rename breaks the build rather than a run.
//
// No Qt, no library: a header of constants only.

#include <string>

namespace SolverContract {

/// The solver program and its material data, both in the solver folder.
inline constexpr char ProgramFile[] = "1dpoi.exe";
inline constexpr char MaterialsFile[] = "materials.txt";

/// An environment variable our solver reads: "1" keeps it to one thread (a
/// sweep that already runs a point on every core). Other solvers ignore it.
inline constexpr char ThreadsVariable[] = "ORVALIS_SOLVER_THREADS";

/// Text our solver's executable holds, so a sweep knows it may run points
/// as a chain ("--chain LIST") without starting an unknown program with
/// unknown arguments: a user's solver may take any first argument as a script.
inline constexpr char ChainMarker[] = "orvalis-solver-chain-mode-1";
/// What the solver writes in each point folder of a chain after the point's
/// result files: its exit code, one line.
inline constexpr char ChainExitFile[] = "chain_exit.txt";

/// Every script-related file is the solver folder + the script's base name +
/// one of these suffixes.
namespace Suffix {
inline constexpr char ScriptCopy[] = ".txt";             ///< the script text of the run
inline constexpr char Status[] = "_status.txt";          ///< status report
inline constexpr char StatesStatus[] = "_st_status.txt"; ///< quantized-states status report
inline constexpr char Out[] = "_Out.txt";                ///< band table
inline constexpr char StatesOut[] = "_st_Out.txt";       ///< band table of the quantized states
inline constexpr char Wave[] = "_Wave.txt";              ///< wave-function table
inline constexpr char StatesWave[] = "_st_Wave.txt";     ///< wave functions of the quantized states
/// Named scalars of a successful run, for sweeps: a tab table with the label
/// line "name<TAB>value<TAB>unit", then one line per scalar (see the manual).
inline constexpr char Summary[] = "_summary.txt";
} // namespace Suffix

/// The result files a run may write. The solver clears them all before a run,
/// so a failed run leaves no summary of an earlier one.
inline constexpr const char *ResultSuffixes[] = {
    Suffix::Status,    Suffix::Out,        Suffix::Wave,   Suffix::StatesStatus,
    Suffix::StatesOut, Suffix::StatesWave, Suffix::Summary};

/// Names and units in the summary file.
namespace SummaryFile {
inline constexpr char Labels[] = "name\tvalue\tunit";
inline constexpr char Dimensionless[] = "1"; ///< the unit of counts and flags
} // namespace SummaryFile

/// folder (ending with the separator) + scriptName + suffix.
inline std::string fileName(const std::string &folder, const std::string &scriptName,
                            const char *suffix) {
    return folder + scriptName + suffix;
}

/// Columns of the band tables ("_Out.txt", "_st_Out.txt"), tab separated.
enum class BandColumn : int {
    X,         ///< position [nm]
    Ec,        ///< conduction-band edge [eV]
    Ev,        ///< valence-band edge [eV]
    Field,     ///< electric field [V/cm]
    Ef,        ///< Fermi level [eV]
    N,         ///< electron density [cm^-3]
    P,         ///< hole density [cm^-3]
    NetDoping, ///< ionised donors minus acceptors [cm^-3]
};
inline constexpr int BandColumnCount = 8;

/// The label row of a band table, one label per column.
inline constexpr const char *BandColumnLabels[BandColumnCount] = {
    "x (nm)",  "Ec (eV)",  "Ev (eV)",  "E field (V/cm)",
    "Ef (eV)", "n (cm-3)", "p (cm-3)", "Nd+ - Na- (cm-3)"};

inline constexpr const char *label(BandColumn c) {
    return BandColumnLabels[static_cast<int>(c)];
}

/// After those columns a band table may hold two columns per bound state
/// (the lowest few of each band): the state's level where it is bound, and
/// its |psi|^2 scaled and drawn at its level; "+Inf" where a chart shows
/// nothing. Labels are the state's wave label plus one of these suffixes,
/// e.g. "el1 level (eV)" and "el1 |psi|^2 + E (eV)".
namespace StateColumn {
inline constexpr char LevelSuffix[] = " level (eV)";
inline constexpr char DensitySuffix[] = " |psi|^2 + E (eV)";
} // namespace StateColumn

inline std::string levelLabel(const std::string &state) {
    return state + StateColumn::LevelSuffix;
}
inline std::string densityLabel(const std::string &state) {
    return state + StateColumn::DensitySuffix;
}

/// The series of a data column: column 0 holds x, series i shows column i + 1.
inline constexpr int seriesIndex(BandColumn c) {
    return static_cast<int>(c) - 1;
}

/// Wave-function labels begin with one of these two-letter prefixes,
/// followed by the state's number counted from 1 ("el1", "hh2", ...).
namespace WavePrefix {
inline constexpr char Electron[] = "el";
inline constexpr char HeavyHole[] = "hh";
inline constexpr char LightHole[] = "lh";
} // namespace WavePrefix

/// The first column of a wave-function table.
inline constexpr char WaveXLabel[] = "x (nm)";

} // namespace SolverContract
