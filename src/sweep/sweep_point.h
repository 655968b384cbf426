#pragma once
// One point on disk: its folder, what it holds before the run, and how the
// solver is started in it. The local engine and the Slurm runner both start
// points through startPoint, so a point runs exactly as a normal run does.

#include "control/solver_process.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_plan.h"

#include <QDateTime>
#include <QString>

namespace sweep {

/// sweepFolder (with or without the separator) + pointFolderName(index) + "/".
QString pointFolder(const QString &sweepFolder, int index);

/// Creates the sweep folder plan.solverFolder + "sweeps/<script>-<yyyyMMdd-HHmmss>"
/// ("-2", "-3", ... when taken) and returns it, ending with the separator.
/// Throws OrvalisError "Unable to create file ..." naming the folder.
QString createSweepFolder(const SweepPlan &plan, const QDateTime &now);

/// Writes what a resume needs, before any point runs: a copy of the solver
/// folder's materials.txt when there is one, then plan.txt (a sweep folder
/// with its plan is complete). Points are made from these on demand, so a
/// sweep of 10,000 points starts at once and a kill leaves nothing a
/// resume cannot make again. Throws OrvalisError.
void prepareSweep(const SweepPlan &plan, const QString &sweepFolder);

/// Makes what the folder of point index lacks: the folder, the script with
/// the point's values put in (as a run writes its script copy) and a copy
/// of the sweep folder's materials.txt. What is there is left alone; a
/// deleted point folder is made again. Throws OrvalisError.
void preparePoint(const SweepPlan &plan, const QString &sweepFolder, int index);

/// The name of the plan file in the sweep folder.
inline constexpr char PlanFile[] = "plan.txt";

/// Starts the plan's solver for the point in pointFolder, as a normal run
/// starts it (argument vector, through wine for a Windows solver), the point
/// folder as its working folder. Returns 0 or the system's error number.
/// oneThread asks our solver to keep to one thread (SolverContract::ThreadsVariable):
/// when every core already runs a point, a second thread per point only
/// competes with the next point. The numeric libraries' own thread pools
/// are held to one thread too (OPENBLAS_NUM_THREADS, OMP_NUM_THREADS).
int startPoint(SolverProcess &process, const SweepPlan &plan, const QString &pointFolder,
               bool oneThread = true);

/// A process's end as a point outcome.
PointOutcome pointOutcome(const RunOutcome &outcome);

} // namespace sweep
