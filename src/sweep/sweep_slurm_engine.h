#pragma once
// The Slurm engine's class, shared by its two source files (submission,
// following). Internal to the library.

#include "sweep/sweep_slurm.h"

#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <memory>
#include <set>
#include <vector>

namespace sweep {

class SlurmCommand;

class SlurmEngine : public SweepEngine {
    Q_OBJECT
public:
    explicit SlurmEngine(QString programDir);
    ~SlurmEngine() override;
    SlurmEngine(const SlurmEngine &) = delete;
    SlurmEngine &operator=(const SlurmEngine &) = delete;

    void check(const SweepPlan &plan) override;
    void start(const SweepPlan &plan, const QString &sweepFolder, const std::vector<int> &points,
               bool resume) override;
    void stop() override;
    bool detach() override;
    QString statusLine() const override { return status_; }
    QString dryRun(const SweepPlan &plan, const QString &sweepFolder) override;

signals:
    void jobsChanged();

private:
    struct Array {
        int number = 0;
        QString jobId; ///< empty until submitted
        SlurmArray tasks;
        bool gone = false;     ///< left the queue, its points given their end
        bool leaving = false;  ///< squeue no longer lists it
        QString token;         ///< in its job name, written before sbatch is called
        bool stopped = false;  ///< cancelled by our Stop: a resume runs its points anew
        bool claiming = false; ///< its tasks claim their points from pool (tasks stay empty)
        std::vector<int> pool; ///< a claiming array's points, in claim order
    };
    struct Place {
        int array = -1; ///< the array that runs the point, -1: none yet
        int task = -1;  ///< -1 too while no task of a claiming array has claimed it
    };

    QString runnerPath() const;
    void loadLimits();
    void loadArrays(bool resume, std::vector<int> &fresh);
    void findSubmitted(Array &a);
    void markStopped();
    void planSubmissions(const std::vector<int> &points);
    void enqueue(const std::vector<int> &points, int perTask);
    void enqueueClaiming(const std::vector<int> &points);
    static std::vector<int> pointsOf(const Array &a);
    void readClaimsOf(const Array &a);
    QString arrayText(const Array &a) const;
    int throttle() const;
    QStringList writeArray(const Array &a);
    void submitNext();
    void onSubmitted(bool ok, const QString &output, const QString &error);
    void onPass();

    void scanFolders(bool all);
    void seen(int point, const PointOutcome &outcome);
    void askQueue();
    void onQueue(bool ok, const QString &output, const QString &error);
    void endArrays(bool evenIfListed);
    void classify(const std::vector<int> &arrays, const QString &sacctOutput);
    PointOutcome reasonFor(int point, const std::vector<std::pair<QString, QString>> &sacct);
    void endPoint(int point, const PointOutcome &outcome);
    void finishIfDone();
    QStringList liveJobIds() const;
    void cancel(const QStringList &ids);

    QString programDir_;
    SlurmLimits limits_;
    int clusterCpus_ = 0;
    bool limitsLoaded_ = false;
    SweepPlan plan_;
    QString folder_;
    std::vector<char> reported_;
    std::vector<Place> where_;
    int unreported_ = 0;
    std::size_t cursor_ = 0;
    int nextArray_ = 1;
    std::vector<Array> arrays_;     ///< submitted (or recorded)
    std::deque<Array> toSubmit_;    ///< packed, not yet submitted
    std::set<QString> seenRunning_; ///< "42_3"
    bool stopping_ = false;
    bool detached_ = false;
    bool ended_ = false;
    QElapsedTimer stopClock_;
    QElapsedTimer squeueClock_;
    QElapsedTimer age_; ///< since start or resume: how often a pass runs
    QElapsedTimer goneClock_;
    QString status_;
    QTimer pass_;
    std::unique_ptr<SlurmCommand> squeue_;
    std::unique_ptr<SlurmCommand> sbatch_;
    std::unique_ptr<SlurmCommand> other_; ///< sacct, scancel
};

/// Adds a line to a small text file; throws OrvalisError.
void appendLine(const QString &fileName, const QString &line);

} // namespace sweep
