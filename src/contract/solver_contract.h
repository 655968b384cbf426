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

/// Our solver's batch mode: `1dpoi.exe --chain LIST [--write WHAT]` runs the
/// points LIST names, one a line "<folder><TAB><script base name>" (LF or
/// CR LF; no empty lines, no other control characters), in order, each in
/// its folder as a single run there would (same files, same status report,
/// same exit code 0, 1 or 3), starting from the previous point's solution
/// where the structures match. At a point's start its folder's ExitFile is
/// removed; after the point's result files it is written atomically, holding
/// the point's exit code ("0\r\n"), and stdout gets the flushed line
/// "chain <index from 0> <exit code>\n" (stdout carries nothing else). A
/// failed point does not stop the chain. The process exits 0 once LIST was
/// read, 2 for a bad command line, a LIST it cannot read or refuses (then no
/// point runs).
/// WHAT: WriteAll (every file, the default), WriteSummary (the status
/// reports and the summary) or a comma-separated list of ResultSuffixes
/// (those tables besides the status reports and the summary). A failed point
/// writes its status report only, as a single run does.
/// The manual, section 1, describes it in full.
namespace Chain {
inline constexpr char Option[] = "--chain";
inline constexpr char WriteOption[] = "--write";
inline constexpr char WriteAll[] = "all";
inline constexpr char WriteSummary[] = "summary";
/// The chain's first point starts from the solution in this file, and the
/// chain leaves its last one there (solver/chain.h).
inline constexpr char WarmOption[] = "--warm";
inline constexpr char ExitFile[] = "chain_exit.txt";
/// The stdout line of a finished point begins with this and a space.
inline constexpr char LineTag[] = "chain";
/// Our 1dpoi.exe holds these bytes in its file (contract/chain_marker.h
/// looks for them), so the program can tell it takes --chain without
/// running an unknown program with arguments it may misread.
/// v2: it takes --warm.
inline constexpr char Marker[] = "orvalis-1dpoi-chain-v2";
/// What programs from before --warm look for: our solver still holds it,
/// and runs their chains as before.
inline constexpr char MarkerBeforeWarm[] = "orvalis-1dpoi-chain-v1";
} // namespace Chain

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
/// Optical spectra of the region's states against photon energy (a tab table).
inline constexpr char Optics[] = "_Optics.txt";
} // namespace Suffix

/// The result files a run may write. The solver clears them all before a run,
/// so a failed run leaves no summary of an earlier one.
inline constexpr const char *ResultSuffixes[] = {
    Suffix::Status,    Suffix::Out,        Suffix::Wave,    Suffix::StatesStatus,
    Suffix::StatesOut, Suffix::StatesWave, Suffix::Summary, Suffix::Optics};

/// Names and units in the summary file.
namespace SummaryFile {
inline constexpr char Labels[] = "name\tvalue\tunit";
inline constexpr char Dimensionless[] = "1"; ///< the unit of counts and flags
/// The names our solver writes there (the manual's table of the summary),
/// a numbered state by its first one: what a sweep of a script not run yet
/// can collect. Keep in step with the solver's summary writer.
inline constexpr const char *Names[] = {"temperature",
                                        "Ef",
                                        "Efn",
                                        "Efp",
                                        "el1",
                                        "hh1",
                                        "lh1",
                                        "elD2_1",
                                        "elD4_1",
                                        "elL_1",
                                        "el1-hh1",
                                        "el1-hh1_overlap",
                                        "el1-lh1",
                                        "el1-lh1_overlap",
                                        "el1-el2_dipole",
                                        "el1-el2_f",
                                        "linewidth",
                                        "optics_pairs_left_out",
                                        "gain_TE_peak",
                                        "gain_TE_peak_energy",
                                        "gain_TE_peak_wavelength",
                                        "gain_TM_peak",
                                        "gain_TM_peak_energy",
                                        "gain_TM_peak_wavelength",
                                        "lowest_strong_transition",
                                        "absorption_TE_at_lowest_strong",
                                        "absorption_TM_at_lowest_strong",
                                        "spontaneous_emission",
                                        "electrons",
                                        "holes",
                                        "electrons_region",
                                        "holes_region",
                                        "newton_iterations",
                                        "sp_iterations",
                                        "converged"};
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

/// The columns of the optics table (our solver's <name>_Optics.txt), in order.
namespace OpticsColumn {
inline constexpr char Energy[] = "photon energy (eV)";
inline constexpr char Wavelength[] = "wavelength (nm)";
inline constexpr char AbsorptionTE[] = "absorption TE (1/cm)";
inline constexpr char AbsorptionTM[] = "absorption TM (1/cm)";
inline constexpr char GainTE[] = "gain TE (1/cm)";
inline constexpr char GainTM[] = "gain TM (1/cm)";
inline constexpr char Emission[] = "spontaneous emission (1/(s cm^3 eV))";
inline constexpr char Intersubband[] = "intersubband absorption TM (1/cm)";
} // namespace OpticsColumn

} // namespace SolverContract
