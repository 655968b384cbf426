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

#include <memory>
#include <vector>

namespace sweep {

/// Runs points. The local engine keeps a pool of child processes; the Slurm
/// engine submits one job array. Both report a point only after its
/// outcome.txt is complete.
class SweepEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Starts every point of the prepared sweep folder. Returns an empty
    /// string, or the message that says why nothing could start (no sbatch:
    /// what a Slurm sweep needs).
    virtual QString start(const SweepPlan &plan, const QString &sweepFolder) = 0;
    /// Ends every running point; points not yet started never start. Each
    /// unfinished point is then reported with a "stopped" outcome.
    virtual void stop() = 0;
    /// A line about the engine's state for the progress display ("job 42:
    /// 3 running, 10 pending"), empty when there is nothing to say.
    virtual QString statusLine() const { return {}; }
signals:
    void pointEnded(int index);
    /// After the last point has ended (or stop() has ended them all).
    void allEnded();
};

/// The engine a plan names. programDir is where our own programs lie (the
/// Slurm runner orvalis-sweep-point); the window and the tool pass
/// QCoreApplication::applicationDirPath().
std::unique_ptr<SweepEngine> makeEngine(EngineKind kind, const QString &programDir);

struct SweepProgress {
    int done = 0;   ///< ended and collected
    int failed = 0; ///< of those, failed
    int left = 0;   ///< not ended yet
    double secondsElapsed = 0;
    double secondsLeft = -1; ///< estimate; -1 before the first point ends
};

class SweepRun : public QObject {
    Q_OBJECT
public:
    explicit SweepRun(SweepPlan plan, QObject *parent = nullptr);
    ~SweepRun() override;

    /// Creates the sweep folder under plan.solverFolder + "sweeps/" named
    /// after the script and now, with plan.txt and every point folder
    /// (script with its values put in, a copy of materials.txt), and starts
    /// the engine. Returns an empty string or why it could not start; the
    /// user's script and the solver folder's own files are never touched.
    QString start(std::unique_ptr<SweepEngine> engine, const QDateTime &now);
    void stop();
    bool isRunning() const;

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
    void onPointEnded(int index);
    void onAllEnded();

    SweepPlan plan_;
    QString folder_;
    std::unique_ptr<SweepEngine> engine_;
    std::vector<PointResult> results_;
    std::vector<bool> ended_;
    qint64 startMs_ = 0;
    bool running_ = false;
};

} // namespace sweep
