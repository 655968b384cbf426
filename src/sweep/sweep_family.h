#pragma once
// A family of curves: one column of a result table of every point (or of
// the points picked), one curve per point titled with its swept values.

#include "sweep/sweep_collect.h"
#include "sweep/sweep_plan.h"

#include <QString>

#include <vector>

namespace sweep {

struct FamilyCurve {
    QString title; ///< "W=5" (all swept names of the point)
    std::vector<double> xs, ys;
};

struct Family {
    QString xTitle, yTitle; ///< the table's x label and the column's
    std::vector<FamilyCurve> curves;
    QString error; ///< why there is nothing to draw, or empty
};

/// "_Out.txt:Ec (eV)" of the points picked: "all", or 1-based numbers and
/// ranges ("1-5, 9"), as the point folders are numbered. Failed points,
/// points not ended and points without the file or column are left out.
Family readFamily(const SweepPlan &plan, const QString &sweepFolder,
                  const std::vector<PointResult> &results, const QString &column,
                  const QString &points);

} // namespace sweep
