#pragma once
// The Slurm engine: a sweep is one or more job arrays whose tasks each run
// our runner orvalis-sweep-point for a pack of points; progress comes from
// the points' outcome files (and squeue now and then), Stop is scancel. The
// texts it writes and reads are plain functions here so tests can check
// them without a cluster.

#include "sweep/sweep_outcome.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_run.h"

#include <QString>

#include <memory>
#include <vector>

namespace sweep {

/// The runner's file name; it lies next to the program that starts the
/// sweep, and at the same path on every node.
inline constexpr char PointRunnerName[] = "orvalis-sweep-point";
/// Files of the engine in the sweep folder.
inline constexpr char SlurmJobIdFile[] = "slurm-job.txt"; ///< every array's job id, a line each
inline constexpr char SlurmLogFolder[] = "slurm-logs";    ///< a<K>-<task>.txt per task
/// slurm-array-<K>.txt: "job <id>" (or "job -" before submission), then one
/// line per task with its points ("0-199", "3,7,9-12"); or, for an array
/// whose tasks claim their points, "claim <tasks>" and one line with the
/// array's points in the order they are claimed. slurm-job-<K>.sh is its
/// batch script.
QString slurmArrayFile(int array);
QString slurmScriptFile(int array);
QString slurmTaskLog(int array, int task); ///< relative to the sweep folder

/// text as one word for /bin/sh: in single quotes, a quote inside as '\''.
/// Throws OrvalisError (refuseControlCharacters) for a control character:
/// the same word goes into commands and comments, and a comment must not
/// end early.
QString shellQuote(const QString &text);
/// A path for sbatch --output: every '%' doubled, so Slurm expands only ours.
QString slurmPathPattern(const QString &path);

/// The job name: the script name with every character other than a
/// letter, digit, '-', '_' or '.' turned into '_'; "sweep" when empty.
QString slurmJobName(const QString &scriptName);

/// The claims of array K's tasks: slurm-claims-<K>.txt, one line
/// "<task> <points>" per chunk claimed, in the order claimed.
QString slurmClaimsFile(int array);
/// The word that starts the task line of a claiming array.
inline constexpr char SlurmClaimWord[] = "claim";

/// Task `task` of array K (of `tasks`) claims the next chunk of the pool
/// (the array's points in claim order): under an exclusive flock of the
/// claims file, the points claimed so far are counted, the next chunk
/// (chunkSize) is appended and written through before the lock is let go.
/// Returns the chunk, empty when the pool is used up. The sweep folder's
/// file system must honour flock across nodes (docs/slurm.md). Throws
/// OrvalisError when the file cannot be opened, locked or written.
std::vector<int> claimChunk(const QString &sweepFolder, int array, int task,
                            const std::vector<int> &pool, int tasks);
/// Which task claimed each point of array K so far: (point, task) pairs.
std::vector<std::pair<int, int>> readClaims(const QString &sweepFolder, int array);
/// The points task `task` of array K has claimed so far, in claim order: a
/// task that Slurm runs again (requeued) finds there what its earlier run
/// took and may not have ended.
std::vector<int> claimsOfTask(const QString &sweepFolder, int array, int task);

/// "0-3,7,9-12" for {0,1,2,3,7,9,10,11,12}; and back (empty on bad text).
QString pointRanges(const std::vector<int> &points);
std::vector<int> parsePointRanges(const QString &text);

/// What `scontrol show config` says of the limits that bound a sweep.
struct SlurmLimits {
    int maxArraySize = 1001; ///< task ids of an array are below it
    int maxJobs = 10000;     ///< MaxSubmitJobs where given, else MaxJobCount
};
SlurmLimits parseSlurmLimits(const QString &scontrolOutput);

/// One job array: its tasks, each the points it runs.
using SlurmArray = std::vector<std::vector<int>>;
/// points packed perTask to a task, split into arrays of at most
/// limits.maxArraySize tasks.
std::vector<SlurmArray> packPoints(const std::vector<int> &points, int perTask,
                                   const SlurmLimits &limits);
/// Points per task of a packed array (o.pointsPerTask given), raised so
/// the tasks stay within nine tenths of limits.maxJobs.
int pointsPerTask(const SlurmOptions &o, int points, const SlurmLimits &limits);
/// Tasks of an array whose tasks claim their points: enough to fill
/// clusterCpus (0: unknown, one task) once with cpusPerTask each, no more
/// than throttle (0: none) runs at once or than a few points each keep
/// busy, within limits.maxArraySize and nine tenths of limits.maxJobs.
int claimingTasks(const SlurmOptions &o, int points, int clusterCpus, int throttle,
                  const SlurmLimits &limits);

/// sbatch's arguments for array K (before the script's name): --parsable,
/// the job name, the array (with %jobs throttle), --output into the log
/// folder (absolute, escaped), --cpus-per-task, --export=NONE and the
/// plan's options, free arguments last.
QStringList sbatchArguments(const SweepPlan &plan, const QString &sweepFolder, int array, int tasks,
                            int throttle, const QString &token = {});
/// The job name of an array: the script's name (slurmJobName), then "-"
/// and the array's submission token when there is one. The token is
/// written into the array file before sbatch is called, so a resume finds
/// by name (squeue, sacct) a job whose id never reached the file.
QString slurmArrayJobName(const SweepPlan &plan, const QString &token);
/// The array file's first line: "job ID TOKEN", "job - TOKEN" before the
/// id is known, " stopped" after when our Stop cancelled it. Older files
/// have no token.
struct SlurmArrayHead {
    QString jobId; ///< empty for "-"
    QString token;
    bool stopped = false;
};
SlurmArrayHead parseSlurmArrayHead(const QString &line);
QString slurmArrayHead(const SlurmArrayHead &head);
/// The array job id in squeue's "%F" or sacct's JobID lines ("42", "42_3",
/// "42_[0-9]"); empty when no line holds one.
QString jobIdFromListing(const QString &output);
/// Array K's batch script: one command,
///   exec 'RUNNER' 'SWEEPFOLDER' --array K "$SLURM_ARRAY_TASK_ID"
/// with the sbatch command in a comment. Lines end with LF.
QString slurmBatchScript(const SweepPlan &plan, const QString &runner, const QString &sweepFolder,
                         int array, const QStringList &sbatchArgs);

/// What `squeue -h -j IDS -o "%i %T"` lists.
struct SlurmQueueState {
    int running = 0;          ///< RUNNING, CONFIGURING, COMPLETING tasks
    int pending = 0;          ///< tasks waiting, counted from "42_[4-9,12%2]"
    int other = 0;            ///< tasks in any other state (SUSPENDED, ...)
    QStringList jobs;         ///< the job ids listed ("42")
    QStringList runningTasks; ///< "42_3" of the running tasks
    bool listed() const { return running + pending + other > 0; }
};
/// Reads lines like "42_3 RUNNING" and "42_[4-9,12%2] PENDING"; lines it
/// does not understand are left out.
SlurmQueueState parseSqueue(const QString &output);

/// The job id from `sbatch --parsable` ("42" or "42;cluster"); empty when
/// the output is not one.
QString parseSbatchJobId(const QString &output);

/// Why a point of a task that left Slurm without a complete outcome ended:
/// from sacct's line for the task ("42_3|TIMEOUT|0:0", "42_4|CANCELLED by
/// 1000|0:15") when there is one, else from the task log's text (Slurm's
/// "*** JOB ... CANCELLED AT ... DUE TO TIME LIMIT ***"); seenRunning: the
/// task was seen running, so a missing log means an unseen folder.
PointOutcome slurmReason(const QString &sacctState, const QString &taskLog, bool logExists,
                         bool seenRunning);
/// sacct -n -P -X -o JobID,State output: "42_3" -> "TIMEOUT" (task id to state).
std::vector<std::pair<QString, QString>> parseSacct(const QString &output);

/// Why a Slurm sweep cannot start on this machine: what is needed.
QString sbatchMissingMessage();

/// A warning when the sweep folder lies where compute nodes are unlikely to
/// see it (under /tmp); empty otherwise. The engine cannot check the file
/// system itself.
QString slurmFolderWarning(const QString &sweepFolder);

/// The engine; programDir holds orvalis-sweep-point.
std::unique_ptr<SweepEngine> makeSlurmEngine(const QString &programDir);

} // namespace sweep
