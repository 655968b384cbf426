#pragma once
// One sweep from start to table: prepares the sweep folder, hands the
// points to an engine, collects each point as it ends and writes sweep.txt
// when all have ended or the sweep was stopped. Runs on the event loop (a
// QCoreApplication is enough): the window and orvalis-sweep share it.

#include "sweep/sweep_collect.h"
#include "sweep/sweep_plan.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <future>
#include <memory>
#include <vector>

namespace sweep {

class SweepLock;

/// Runs points. The local engine keeps a pool of child processes; the Slurm
/// engine submits job arrays of packed tasks. Both report a point only after
/// its outcome.txt is complete. An engine may be started again once it has
/// reported allEnded() (new tries of failed points).
class SweepEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Asked before any folder is written: throws OrvalisError saying why
    /// the plan cannot run here (Slurm: no sbatch, the cluster's array and
    /// job limits).
    virtual void check(const SweepPlan &plan) { Q_UNUSED(plan); }
    /// Starts points (indices in sweep order) of the prepared sweep folder.
    /// resume: the folder may record work already under way (Slurm jobs)
    /// that the engine follows instead of starting it again. Throws
    /// OrvalisError saying why nothing could start.
    virtual void start(const SweepPlan &plan, const QString &sweepFolder,
                       const std::vector<int> &points, bool resume) = 0;
    /// Ends every running point; points not yet started never start. Each
    /// unfinished point is then reported with a "stopped" outcome.
    virtual void stop() = 0;
    /// Stops following the points and says whether they go on without us
    /// (Slurm: the jobs keep running; a later resume collects them).
    virtual bool detach() { return false; }
    /// A line about the engine's state for the progress display ("job 42:
    /// 3 running, 10 pending"), empty when there is nothing to say.
    virtual QString statusLine() const { return {}; }
    /// The batch scripts and commands a start would submit (--dry-run).
    /// Throws OrvalisError as check() does.
    virtual QString dryRun(const SweepPlan &plan, const QString &sweepFolder) {
        Q_UNUSED(plan);
        Q_UNUSED(sweepFolder);
        return {};
    }
signals:
    void pointEnded(int index);
    /// After the last point has ended (or stop() has ended them all).
    void allEnded();
};

/// The engine a plan names. programDir is where our own programs lie (the
/// Slurm runner orvalis-sweep-point); the window and the tool pass
/// QCoreApplication::applicationDirPath().
std::unique_ptr<SweepEngine> makeEngine(EngineKind kind, const QString &programDir);
/// The local engine as a Slurm task runs it: every point on one thread, and
/// stop() (Slurm's SIGTERM) ends running points as "terminated", leaving the
/// points not started without an outcome, so Slurm's reason can be found.
std::unique_ptr<SweepEngine> makeTaskEngine();

struct SweepProgress {
    int done = 0;    ///< ended and collected, not stopped
    int failed = 0;  ///< of those, failed
    int stopped = 0; ///< ended by a Stop: neither done nor failed, a resume runs them
    int left = 0;    ///< not ended yet
    double secondsElapsed = 0;
    double secondsLeft = -1; ///< estimate; -1 before the first point ends
};

/// What a sweep folder is reopened for.
enum class ReopenMode {
    Resume,      ///< follow what still runs, start the points that never ended
    RerunFailed, ///< run the failed points again
};

/// The plan of a sweep folder. Throws OrvalisError when it is not one or
/// the plan has no points.
SweepPlan readSweepPlan(const QString &sweepFolder);

/// Rebuilds sweep.txt and sweep.json of a sweep folder from what its points
/// left; collect replaces the plan's quantities when not empty. Returns the
/// plan so collected; results receives every point. Throws OrvalisError
/// (no sweep folder, the folder in use, a file that cannot be written).
SweepPlan collectOnly(const QString &sweepFolder, const std::vector<Quantity> &collect,
                      const QStringList &command, std::vector<PointResult> &results);

class SweepRun : public QObject {
    Q_OBJECT
public:
    explicit SweepRun(SweepPlan plan, QObject *parent = nullptr);
    ~SweepRun() override;

    /// Creates the sweep folder under plan.solverFolder + "sweeps/" named
    /// after the script and now, takes its lock, writes what a resume needs
    /// (prepareSweep) and starts the engine, which makes each point's folder
    /// as it starts the point. The engine's check comes first: a refused
    /// sweep writes nothing. Throws OrvalisError saying why it could not
    /// start; the user's script and the solver folder's own files are never
    /// touched.
    void start(std::unique_ptr<SweepEngine> engine, const QDateTime &now);
    /// Takes up the sweep in sweepFolder, its plan read once (it replaces
    /// the one given): points with an outcome are collected at once, the
    /// rest run as mode says (a missing point folder is made again) by the
    /// engine of the plan (makeEngine with programDir). Throws OrvalisError
    /// while another tool or window holds the folder's lock, and before
    /// anything runs when the folder is read-only.
    void reopen(const QString &sweepFolder, ReopenMode mode, const QString &programDir);
    void stop();
    /// Leaves the points to themselves where they go on without us (Slurm),
    /// stops them otherwise. finished() follows either way; wasDetached()
    /// then says the sweep runs on.
    void detach();
    bool wasDetached() const { return detached_; }
    bool isRunning() const;
    /// How the sweep was asked for, kept in sweep.json ("orvalis-sweep ..." arguments).
    void setCommand(const QStringList &command) { command_ = command; }

    const SweepPlan &plan() const { return plan_; }
    QString sweepFolder() const { return folder_; }
    SweepProgress progress() const;
    /// Every point, in sweep order; a point not yet ended has ok == false
    /// and an empty error.
    const std::vector<PointResult> &results() const { return results_; }
    QString engineStatus() const;

signals:
    void pointCollected(int index); ///< results()[index] is filled in
    void progressChanged();
    /// sweep.txt is written (or tableError says why not).
    void finished(const QString &tableError);

private:
    void launch(std::unique_ptr<SweepEngine> engine, const std::vector<int> &points, bool resume);
    void onPointEnded(int index);
    void onAllEnded();
    bool retryResourceFailures();
    void hashSolver();
    void writeMetadata(const QString &state);

    SweepPlan plan_;
    QString folder_;
    std::unique_ptr<SweepEngine> engine_;
    std::unique_ptr<SweepLock> lock_; ///< held from start or reopen until finished
    std::vector<PointResult> results_;
    std::vector<bool> ended_;
    QStringList command_;
    std::shared_future<QString> solverSha_; ///< hashed once per start, beside the first points
    QDateTime started_;
    qint64 startMs_ = 0;
    int retriesDone_ = 0;
    bool keptBySolver_ = false; ///< our solver's chains write only what plan.keep keeps
    bool running_ = false;
    bool detached_ = false;
};

} // namespace sweep
