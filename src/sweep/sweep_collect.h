#pragma once
// From point folders to numbers: each point's collected values or the
// reason it failed, and the sweep table sweep.txt.

#include "sweep/sweep_plan.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace sweep {

struct PointResult {
    int index = 0;
    std::vector<double> swept; ///< the swept values, one per variable
    bool ok = false;
    /// Why it failed: the first line of its status report that begins with
    /// "Error" (else the report's first line), else how the run ended
    /// ("1dpoi.exe ended with exit code 3", "... crashed (signal 11)").
    QString error;
    /// One per quantity; NaN where the point's results lack it (a state not
    /// bound at this width). Empty when !ok.
    std::vector<double> values;
};

/// Reads the point's outcome, status report, summary file and tables.
PointResult collectPoint(const SweepPlan &plan, const QString &sweepFolder, int index);

/// Column titles of the sweep table: each variable's name, then each
/// quantity's title with its unit, e.g. "W", "el1 (eV)", "Ec (eV) @ 25 nm".
QStringList sweepTableTitles(const SweepPlan &plan);

/// sweep.txt: the tab format our reader reads, the titles as its header
/// line, one row per point in sweep order; a failed point's quantities
/// and a missing value are "nan" (drawn as gaps, never as zero). Written
/// whole; throws OrvalisError "Unable to create file ...".
void writeSweepTable(const SweepPlan &plan, const QString &sweepFolder,
                     const std::vector<PointResult> &results);

} // namespace sweep
