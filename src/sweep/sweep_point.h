#pragma once
// One point on disk: its folder, what it holds before the run, and how the
// solver is started in it. The local engine and the Slurm runner both start
// points through startPoint, so a point runs exactly as a normal run does.

#include "control/solver_process.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_plan.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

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

/// The sweep folder's copy of materials.txt, read once for all its points;
/// nullopt when the sweep has none. Throws OrvalisError when it cannot be read.
std::optional<QByteArray> readSweepMaterials(const QString &sweepFolder);

/// Makes what the folder of point index lacks: the folder, the script with
/// the point's values put in (as a run writes its script copy) and a copy
/// of materials (readSweepMaterials). What is there is left alone; a
/// deleted point folder is made again. Returns true when it made the
/// folder, which then holds nothing of an earlier run. Throws OrvalisError.
bool preparePoint(const SweepPlan &plan, const QString &sweepFolder, int index,
                  const std::optional<QByteArray> &materials);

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

/// A chain of points in one process of our solver ("--chain LIST"): writes
/// LIST (one line per point: its folder, a tab, the script's base name) to
/// listFile and starts the solver on it in the sweep folder, with the
/// environment startPoint gives. The solver prints "chain <i> <exit code>"
/// after the i-th point of the list and leaves SolverContract::Chain::ExitFile
/// in its folder. Returns 0 or the system's error number; throws
/// OrvalisError when the list cannot be written. With warmFile, the chain
/// starts from the solution in it (none there: cold) and leaves its last
/// one there ("--warm").
int startChain(SolverProcess &process, const SweepPlan &plan, const QString &sweepFolder,
               const std::vector<int> &points, const QString &listFile, bool oneThread = true,
               const QString &warmFile = {});

/// points in the order a chain runs them: by the first swept value, so
/// each point starts from its neighbour's solution (stable: a grid keeps
/// its order within one first value).
std::vector<int> chainOrder(const SweepPlan &plan, std::vector<int> points);

/// How many of `left` points one of `chains` chains takes next: a share of
/// chains + 1, so the last chunks are short and the chains end together,
/// but at least a few. Each chunk's first point starts cold, which costs
/// several warm points: half a share made a sweep of 200 short points on
/// two cores run 13 chains, this one 10; a full share (7) leaves a core
/// idle for long when the points of the first half cost more.
int chunkSize(int left, int chains);

/// Whether the plan's solver runs its points as chains: our solver (its
/// file holds SolverContract::Chain::Marker), started natively, in a sweep
/// folder whose name fits a list line (no tab, no line break).
bool runsAsChain(const SweepPlan &plan, const QString &sweepFolder);

/// The exit code a chain left in a point folder (ChainExitFile); false when
/// there is none or it holds no number.
bool readChainExit(const QString &pointFolder, int &code);

/// A point of a chain whose process was killed after the point's files
/// were complete (ChainExitFile written) but before its outcome.txt was:
/// writes that outcome now and returns true; false when there is nothing
/// to recover. A resume so neither loses nor reruns it.
bool recoverChainOutcome(const QString &pointFolder);

/// Removes a point's outcome.txt and the chain's exit file: the point's old
/// end must not count as the next one's.
void clearPointEnd(const QString &pointFolder);

/// Removes the result files of a collected point that plan.keep does not
/// keep (a solver that wrote them all: a user's, or ours for Keep::Failed).
/// failed: the point's collection failed. The status reports and the
/// summary always stay.
void trimPointFiles(const SweepPlan &plan, const QString &pointFolder, bool failed);

/// A process's end as a point outcome.
PointOutcome pointOutcome(const RunOutcome &outcome);

} // namespace sweep
