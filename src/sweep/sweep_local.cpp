#include "sweep/sweep_engines.h"

#include "control/solver_files.h"
#include "control/solver_run.h"
#include "platform/orvalis_error.h"
#include "sweep/sweep_point.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <deque>

namespace sweep {

namespace {
// A pool of solver processes: at most `jobs` points at once, the next point
// started as soon as one ends. Points end (and are reported) in any order.
class LocalEngine : public SweepEngine {
public:
    explicit LocalEngine(bool inTask) : inTask_(inTask) {}
    QString start(const SweepPlan &plan, const QString &sweepFolder, const std::vector<int> &points,
                  bool resume) override;
    void stop() override;
    QString statusLine() const override;

private:
    struct Slot {
        std::unique_ptr<SolverProcess> process = std::make_unique<SolverProcess>();
        int index = -1; ///< the point it runs, -1 when free
        QElapsedTimer clock;
        QTimer limit;          ///< the point's time limit
        bool timedOut = false; ///< stopped by the limit
    };
    void fill();
    void launch(Slot &slot, int index);
    void ended(Slot &slot, const PointOutcome &outcome);
    void report(int index, const PointOutcome &outcome);
    int running() const;

    SweepPlan plan_;
    QString folder_;
    long long limitSeconds_ = 0; ///< per point, 0: none
    bool nativeSolver_ = true;   ///< not a Windows program under wine
    std::deque<int> waiting_;
    std::vector<std::unique_ptr<Slot>> slots_;
    bool inTask_;
    bool stopping_ = false;
    bool allReported_ = false;
};

QString LocalEngine::start(const SweepPlan &plan, const QString &sweepFolder,
                           const std::vector<int> &points, bool /*resume*/) {
    const QString solver = plan.solverFolder + plan.program;
    if (!fileExists(solver)) {
        return QStringLiteral("There is no solver \"%1\"").arg(solver);
    }
    const SolverCommand::Kind kind = solverCommand(solver).kind;
    if (kind == SolverCommand::Kind::WineMissing) {
        return wineMissingMessage(plan.program);
    }
    nativeSolver_ = kind == SolverCommand::Kind::Native;
    if (running() > 0 || !waiting_.empty()) {
        return QStringLiteral("The engine is running");
    }
    plan_ = plan;
    folder_ = sweepFolder;
    // In a Slurm task the limit is Slurm's, for the whole task.
    limitSeconds_ = inTask_ ? 0 : std::max(timeLimitSeconds(plan.slurm.time), 0LL);
    stopping_ = false;
    allReported_ = false;
    waiting_.assign(points.begin(), points.end());
    const int jobs = std::min(plan.jobs > 0 ? plan.jobs : QThread::idealThreadCount(),
                              static_cast<int>(points.size()));
    slots_.clear();
    for (int j = 0; j < std::max(jobs, 1); ++j) {
        slots_.push_back(std::make_unique<Slot>());
    }
    // From the event loop, never from inside start(): the caller connects first.
    QTimer::singleShot(0, this, [this] { fill(); });
    return QString();
}

void LocalEngine::launch(Slot &slot, int index) {
    slot.index = index;
    slot.clock.start();
    slot.timedOut = false;
    // Whatever the solver started ends with it; not under wine, whose
    // server may serve the points beside it.
    slot.process->setEndGroupOnExit(nativeSolver_);
    slot.process->onFinished([this, &slot](const RunOutcome &o) {
        slot.limit.stop();
        PointOutcome outcome = pointOutcome(o);
        if (slot.timedOut && outcome.kind == PointOutcome::Kind::Stopped) {
            outcome = {PointOutcome::Kind::Timeout, 0, -1,
                       QStringLiteral("local time limit of %1 s").arg(limitSeconds_)};
        }
        // Slurm signals every process of the task: the solver may die of
        // the SIGTERM before the runner has passed it on.
        if (inTask_ &&
            (outcome.kind == PointOutcome::Kind::Stopped ||
             (outcome.kind == PointOutcome::Kind::Crashed && outcome.value == SIGTERM))) {
            outcome = {PointOutcome::Kind::Terminated, 0};
        }
        outcome.seconds = static_cast<double>(slot.clock.nsecsElapsed()) / 1e9;
        ended(slot, outcome);
    });
    // Points are made as they start: a kill leaves nothing a resume cannot make.
    try {
        preparePoint(plan_, folder_, index);
    } catch (const OrvalisError &e) {
        ended(slot, {PointOutcome::Kind::FailedToStart, EIO, -1, QString::fromStdString(e.what())});
        return;
    }
    const int error =
        startPoint(*slot.process, plan_, pointFolder(folder_, index),
                   inTask_ || static_cast<int>(slots_.size()) >= QThread::idealThreadCount());
    if (error != 0) {
        ended(slot, {PointOutcome::Kind::FailedToStart, error});
        return;
    }
    if (limitSeconds_ > 0) {
        slot.limit.setSingleShot(true);
        slot.limit.disconnect();
        connect(&slot.limit, &QTimer::timeout, this, [&slot] {
            slot.timedOut = true;
            slot.process->stop();
        });
        slot.limit.start(static_cast<int>(std::min(limitSeconds_ * 1000, 2000000000LL)));
    }
}

void LocalEngine::ended(Slot &slot, const PointOutcome &outcome) {
    const int index = slot.index;
    slot.index = -1;
    report(index, outcome);
    // The next start waits for the event loop: this may run inside the
    // process's own finished handler.
    QTimer::singleShot(0, this, [this] { fill(); });
}

void LocalEngine::report(int index, const PointOutcome &outcome) {
    try {
        writeOutcome(pointFolder(folder_, index), outcome);
    } catch (const OrvalisError &) {
        // The collection then reports the point as ended without an outcome.
    }
    emit pointEnded(index);
}

void LocalEngine::fill() {
    for (auto &slot : slots_) {
        if (slot->index < 0 && !waiting_.empty() && !stopping_) {
            const int index = waiting_.front();
            waiting_.pop_front();
            launch(*slot, index);
        }
    }
    if (running() == 0 && (waiting_.empty() || stopping_) && !allReported_) {
        allReported_ = true;
        emit allEnded();
    }
}

void LocalEngine::stop() {
    if (stopping_) {
        return;
    }
    stopping_ = true;
    // Points not started are reported at once; running ones when their
    // process has ended (SIGTERM, then SIGKILL after the grace time).
    // In a Slurm task the stop comes from Slurm (time limit, scancel): the
    // points not started are left without an outcome, for Slurm's reason.
    while (!waiting_.empty()) {
        const int index = waiting_.front();
        waiting_.pop_front();
        if (!inTask_) {
            report(index, {PointOutcome::Kind::Stopped, 0});
        }
    }
    for (auto &slot : slots_) {
        if (slot->index >= 0) {
            slot->process->stop();
        }
    }
    QTimer::singleShot(0, this, [this] { fill(); });
}

int LocalEngine::running() const {
    int n = 0;
    for (const auto &slot : slots_) {
        n += slot->index >= 0 ? 1 : 0;
    }
    return n;
}

QString LocalEngine::statusLine() const {
    return QStringLiteral("%1 running, %2 waiting").arg(running()).arg(waiting_.size());
}
} // namespace

std::unique_ptr<SweepEngine> makeLocalEngine() {
    return std::make_unique<LocalEngine>(false);
}

std::unique_ptr<SweepEngine> makeTaskEngine() {
    return std::make_unique<LocalEngine>(true);
}

} // namespace sweep
