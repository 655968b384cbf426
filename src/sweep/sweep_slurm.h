#pragma once
// The Slurm engine: a sweep is one job array, each task running our runner
// orvalis-sweep-point for one point; progress comes from the points'
// outcome files (and squeue where it answers), Stop is scancel. The texts
// it writes and reads are plain functions here so tests can check them
// without a cluster.

#include "sweep/sweep_plan.h"
#include "sweep/sweep_run.h"

#include <QString>

#include <memory>

namespace sweep {

/// The runner's file name; it lies next to the program that starts the
/// sweep, and at the same path on every node.
inline constexpr char PointRunnerName[] = "orvalis-sweep-point";
/// Files of the engine in the sweep folder.
inline constexpr char SlurmScriptFile[] = "slurm-job.sh"; ///< the batch script
inline constexpr char SlurmJobIdFile[] = "slurm-job.txt"; ///< the array's job id
inline constexpr char SlurmLogFolder[] = "slurm-logs";    ///< task-<index>.txt per task

/// text as one word for /bin/sh: in single quotes, a quote inside as '\''.
QString shellQuote(const QString &text);

/// The job name: the script name with every character other than a
/// letter, digit, '-', '_' or '.' turned into '_'; "sweep" when empty.
QString slurmJobName(const QString &scriptName);

/// The batch script: the array 0..N-1 (at most plan.jobs tasks at once when
/// jobs > 0), the job name, the task logs in SlurmLogFolder (relative to
/// the sweep folder, where sbatch starts), and one command:
///   exec 'RUNNER' 'SWEEPFOLDER' "$SLURM_ARRAY_TASK_ID"
/// Lines end with LF.
QString slurmBatchScript(const SweepPlan &plan, const QString &runner, const QString &sweepFolder);

/// What `squeue -h -j ID -o "%i %T"` lists of one job array.
struct SlurmQueueState {
    int running = 0; ///< RUNNING, CONFIGURING, COMPLETING tasks
    int pending = 0; ///< tasks waiting, counted from "42_[4-9,12%2]"
    int other = 0;   ///< tasks in any other state (SUSPENDED, ...)
    bool listed() const { return running + pending + other > 0; }
};
/// Reads lines like "42_3 RUNNING" and "42_[4-9,12%2] PENDING"; lines it
/// does not understand are left out.
SlurmQueueState parseSqueue(const QString &output);

/// The job id from `sbatch --parsable` ("42" or "42;cluster"); empty when
/// the output is not one.
QString parseSbatchJobId(const QString &output);

/// Why a Slurm sweep cannot start on this machine: what is needed.
QString sbatchMissingMessage();

/// A warning when the sweep folder lies where compute nodes are unlikely to
/// see it (under /tmp); empty otherwise. The engine cannot check the file
/// system itself.
QString slurmFolderWarning(const QString &sweepFolder);

/// The engine; programDir holds orvalis-sweep-point.
std::unique_ptr<SweepEngine> makeSlurmEngine(const QString &programDir);

} // namespace sweep
