#pragma once
// From point folders to numbers: each point's collected values or the
// reason it failed, and the sweep table sweep.txt.

#include "sweep/sweep_outcome.h"
#include "sweep/sweep_plan.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace sweep {

/// A point's failure is data, not an exception of the sweep: the table
/// shows it in its status column and the sweep goes on.
enum class ResultProblem {
    None,
    NoResults,   ///< "no-results": a file the collection reads is missing
    BadTable,    ///< "bad-table": a table that cannot be read or lacks the column
    BadSummary,  ///< "bad-summary": a line that is no name and number, a value not finite, a name
                 ///< twice
    SolverError, ///< "solver-error": the status report has an "Error" line
};

struct PointResult {
    int index = 0;
    std::vector<double> swept; ///< the swept values, one per variable
    bool ok = false;
    bool ended = false;   ///< it has an outcome (or was given up)
    PointOutcome outcome; ///< how it ended, when ended
    /// Why it failed: the first line of its status report that begins with
    /// "Error" (else the report's first line), else how the run ended
    /// ("1dpoi.exe ended with exit code 3", "... crashed (signal 11)"), or
    /// what a solver that exited 0 left out ("no s_summary.txt").
    QString error;
    /// What a point whose solver exited 0 lacks of the results the
    /// collection asks for; None otherwise: statusWord(outcome) says it.
    ResultProblem problem = ResultProblem::None;
    /// One per quantity; NaN where the point's results lack it (a state not
    /// bound at this width). Empty when !ok. A derivative's value is set by
    /// updateDerivatives once the neighbouring points have ended.
    std::vector<double> values;
    /// As values, but a derivative's entry holds the quantity it
    /// differentiates, as collected at this point.
    std::vector<double> raw;
    /// One per quantity when ok, empty where unknown: a summary scalar's
    /// unit, the x unit of a column at x ("nm" from "x (nm)").
    QStringList units;
};

/// A point that has not ended: its index and swept values.
PointResult unended(const SweepPlan &plan, int index);

/// Reads the point's outcome, status report, summary file and tables. A
/// point is ok only when its solver exited 0, reported no error and wrote
/// every file the collection reads, readable; a name the summary lacks
/// (a state not bound at this point) is NaN in an ok point.
PointResult collectPoint(const SweepPlan &plan, const QString &sweepFolder, int index);

/// Sets the derivatives of point index and of its neighbours along each
/// derivative's swept name from their raw values: central differences
/// (f[i+1] - f[i-1]) / (x[i+1] - x[i-1]) inside, one-sided ones at the ends
/// or beside a failed point, NaN without a neighbour.
void updateDerivatives(const SweepPlan &plan, std::vector<PointResult> &results, int index);
void updateAllDerivatives(const SweepPlan &plan, std::vector<PointResult> &results);

/// Column titles of the sweep table: each variable's title ("W (nm)" with
/// a unit, "W" without), then each quantity's title with its unit, e.g. "el1 (eV)", "Ec (eV) @ 25
/// nm", "n (cm-3) max". Units come from the first successful point that knows them; a count's unit
/// "1" is left out.
QStringList sweepTableTitles(const SweepPlan &plan, const std::vector<PointResult> &results = {});

/// The names of a summary file (its first field after the header line), in
/// its order; empty when there is no such file.
QStringList summaryNames(const QString &summaryFile);

/// summaryNames of the file, or, when there is none yet (the script has
/// not run), the names our solver writes (SolverContract::SummaryFile::Names).
QStringList offeredSummaryNames(const QString &summaryFile);

/// Refuses a summary quantity of collect (also inside a derivative) that
/// the summary does not offer: throws OrvalisError naming it and the names
/// offered. A numbered state ("el4", "el2-hh3") counts as offered when the
/// summary names a state of its band ("el1", "el1-hh1"): a wider well binds
/// more. Nothing is refused when offered is empty: without a summary
/// nothing is known.
void checkSummaryNames(const std::vector<Quantity> &collect, const QStringList &offered);

/// The status column's word of a point: "ok", statusWord of its outcome,
/// its result problem (PointResult::problem) or "not-ended".
QString pointStatus(const PointResult &r);

inline constexpr char SweepTableFile[] = "sweep.txt";

/// sweep.txt: the tab format our reader reads, the titles as its header
/// line, one row per point in sweep order and a line end after each; a
/// failed point's quantities and a missing value are "nan" (drawn as gaps,
/// never as zero). The last column, "status", says "ok" or the failure's
/// short name (pointStatus). Written whole; throws OrvalisError "Unable to
/// create file ...".
void writeSweepTable(const SweepPlan &plan, const QString &sweepFolder,
                     const std::vector<PointResult> &results);

} // namespace sweep
