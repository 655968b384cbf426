#include "sweep/sweep_engines.h"

#include "control/solver_files.h"
#include "control/solver_run.h"
#include "platform/orvalis_error.h"
#include "sweep/sweep_point.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <optional>

namespace sweep {

namespace {
// The longest partial line kept from a chain's output while it waits for
// its end: the solver's own lines are not ours to hold.
constexpr qsizetype MaxPendingLine = 256;

// A pool of solver processes: at most `jobs` at once, the next started as
// soon as one ends. Each process runs one point, or, for our solver, a
// chain of neighbouring points (a chunk of the sweep, handed out as chains
// end so no core idles at the end). Points end (and are reported) in any
// order.
class LocalEngine : public SweepEngine {
public:
    explicit LocalEngine(bool inTask) : inTask_(inTask) {}
    void start(const SweepPlan &plan, const QString &sweepFolder, const std::vector<int> &points,
               bool resume) override;
    void stop() override;
    QString statusLine() const override;

private:
    struct Slot {
        std::unique_ptr<SolverProcess> process = std::make_unique<SolverProcess>();
        std::vector<int> points; ///< what it runs, in order; empty when free
        std::size_t done = 0;    ///< points[done] is the one running
        QByteArray line;         ///< a chain's output since its last line break
        QElapsedTimer clock;     ///< since the running point started
        QTimer limit;            ///< the running point's time limit
        bool timedOut = false;   ///< stopped by the limit
        // A chain's walk along the values: the position (in chain order) of
        // its last point, the direction it walks, and whether that point's
        // solution waits in warmFile for the chunk after it.
        int lastPosition = -1;
        int direction = 1;
        bool warm = false;
        int lastCode = -1; ///< the exit code of the last point reported
        QString warmFile;
        bool busy() const { return !points.empty(); }
    };
    void fill();
    void launch(Slot &slot, std::vector<int> points);
    void makePoint(int index);
    bool prepare(Slot &slot);
    void prepareAhead();
    void startLimit(Slot &slot);
    void chainOutput(Slot &slot, const QByteArray &chunk);
    void chainLine(Slot &slot, const QByteArray &line);
    PointOutcome endOf(const Slot &slot, const RunOutcome &o) const;
    void ended(Slot &slot, const RunOutcome &o);
    void report(int index, const PointOutcome &outcome);
    std::vector<int> nextChunk(Slot &slot);
    std::vector<int> pickChunk(const Slot &slot, int &direction) const;
    std::deque<int>::const_iterator waitingAt(int position) const;
    void putBack(const std::vector<int> &points);
    int running() const;

    SweepPlan plan_;
    QString folder_;
    long long limitSeconds_ = 0;          ///< per point, 0: none
    bool nativeSolver_ = true;            ///< not a Windows program under wine
    bool chains_ = false;                 ///< our solver: points run as chains
    int chainsStarted_ = 0;               ///< names the chains' list files
    std::deque<int> waiting_;             ///< chains: in chain order
    std::vector<int> position_;           ///< chains: by index, the place in chain order
    std::optional<QByteArray> materials_; ///< the sweep folder's copy, for every point
    std::vector<bool> made_;              ///< by index: the point's folder is ready
    std::vector<std::unique_ptr<Slot>> slots_;
    bool inTask_;
    bool stopping_ = false;
    bool allReported_ = false;
};

void LocalEngine::start(const SweepPlan &plan, const QString &sweepFolder,
                        const std::vector<int> &points, bool /*resume*/) {
    const QString solver = plan.solverFolder + plan.program;
    if (!fileExists(solver)) {
        throw OrvalisError(QStringLiteral("There is no solver \"%1\"").arg(solver).toStdString());
    }
    const SolverCommand::Kind kind = solverCommand(solver).kind;
    if (kind == SolverCommand::Kind::WineMissing) {
        throw OrvalisError(wineMissingMessage(plan.program).toStdString());
    }
    nativeSolver_ = kind == SolverCommand::Kind::Native;
    if (running() > 0 || !waiting_.empty()) {
        throw OrvalisError("The engine is running");
    }
    materials_ = readSweepMaterials(sweepFolder);
    plan_ = plan;
    folder_ = sweepFolder;
    made_.assign(static_cast<std::size_t>(std::max(plan.pointCount(), 0)), false);
    chains_ = runsAsChain(plan, sweepFolder);
    // In a Slurm task the limit is Slurm's, for the whole task.
    limitSeconds_ = inTask_ ? 0 : std::max(timeLimitSeconds(plan.slurm.time), 0LL);
    stopping_ = false;
    allReported_ = false;
    // Neighbours in a chain are neighbours in value: each point starts
    // from the solution of the one before.
    const std::vector<int> order = chains_ ? chainOrder(plan, points) : points;
    waiting_.assign(order.begin(), order.end());
    position_.assign(made_.size(), -1);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (static_cast<std::size_t>(order[k]) < position_.size()) {
            position_[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
        }
    }
    const int jobs = std::min(plan.jobs > 0 ? plan.jobs : QThread::idealThreadCount(),
                              static_cast<int>(points.size()));
    slots_.clear();
    for (int j = 0; j < std::max(jobs, 1); ++j) {
        slots_.push_back(std::make_unique<Slot>());
        // Named after this process: the tasks of a Slurm sweep share the folder.
        slots_.back()->warmFile =
            QDir(folder_).filePath(QStringLiteral(".chains/%1-%2-slot%3.warm")
                                       .arg(QSysInfo::machineHostName())
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(j));
    }
    // From the event loop, never from inside start(): the caller connects first.
    QTimer::singleShot(0, this, [this] { fill(); });
}

// The waiting point at a place in chain order, or end().
std::deque<int>::const_iterator LocalEngine::waitingAt(int position) const {
    const auto at =
        std::lower_bound(waiting_.begin(), waiting_.end(), position, [this](int index, int p) {
            return position_[static_cast<std::size_t>(index)] < p;
        });
    return at != waiting_.end() && position_[static_cast<std::size_t>(*at)] == position
               ? at
               : waiting_.end();
}

// The chunk a slot would take next, in the order it runs. A chain walks on
// from its last point, warm, while the next value waits; otherwise it
// starts afresh on the longest run of waiting points: from its low end
// upwards, or, where a chain already walks up into it, from its high end
// down (two slots meet in the middle), or from the middle up.
std::vector<int> LocalEngine::pickChunk(const Slot &slot, int &direction) const {
    const int n = chunkSize(static_cast<int>(waiting_.size()), static_cast<int>(slots_.size()));
    auto walk = [this, n](int from, int step) {
        std::vector<int> chunk;
        for (auto at = waitingAt(from); at != waiting_.end() && static_cast<int>(chunk.size()) < n;
             at = waitingAt(from)) {
            chunk.push_back(*at);
            from += step;
        }
        return chunk;
    };
    if (slot.warm && slot.lastPosition >= 0 &&
        waitingAt(slot.lastPosition + slot.direction) != waiting_.end()) {
        direction = slot.direction;
        return walk(slot.lastPosition + slot.direction, slot.direction);
    }
    // The longest run of consecutive places.
    std::size_t best = 0, bestLength = 0;
    for (std::size_t k = 0; k < waiting_.size();) {
        std::size_t e = k + 1;
        while (e < waiting_.size() &&
               position_[static_cast<std::size_t>(waiting_[e])] ==
                   position_[static_cast<std::size_t>(waiting_[e - 1])] + 1) {
            ++e;
        }
        if (e - k > bestLength) {
            best = k;
            bestLength = e - k;
        }
        k = e;
    }
    if (bestLength == 0) {
        return {};
    }
    const int low = position_[static_cast<std::size_t>(waiting_[best])];
    const int high = low + static_cast<int>(bestLength) - 1;
    auto walkedInto = [this, &slot](int last, int step) {
        return std::any_of(slots_.begin(), slots_.end(), [&](const auto &other) {
            return other.get() != &slot && other->lastPosition == last && other->direction == step;
        });
    };
    direction = 1;
    if (!walkedInto(low - 1, 1)) {
        return walk(low, 1);
    }
    if (!walkedInto(high + 1, -1)) {
        direction = -1;
        return walk(high, -1);
    }
    return walk(low + static_cast<int>(bestLength) / 2, 1);
}

std::vector<int> LocalEngine::nextChunk(Slot &slot) {
    if (!chains_) {
        const int index = waiting_.front();
        waiting_.pop_front();
        return {index};
    }
    int direction = 1;
    std::vector<int> chunk = pickChunk(slot, direction);
    const bool goesOn =
        slot.warm && !chunk.empty() &&
        position_[static_cast<std::size_t>(chunk.front())] == slot.lastPosition + slot.direction;
    if (!goesOn) {
        // A solution of points far off would only be a detour.
        QFile::remove(slot.warmFile);
    }
    slot.warm = goesOn;
    slot.direction = direction;
    slot.lastPosition = chunk.empty() ? -1 : position_[static_cast<std::size_t>(chunk.back())];
    for (int index : chunk) {
        waiting_.erase(waitingAt(position_[static_cast<std::size_t>(index)]));
    }
    return chunk;
}

// Points handed back to the waiting ones, in their place in chain order.
void LocalEngine::putBack(const std::vector<int> &points) {
    for (int index : points) {
        const int p = position_[static_cast<std::size_t>(index)];
        const auto at = std::lower_bound(waiting_.begin(), waiting_.end(), p, [this](int i, int q) {
            return position_[static_cast<std::size_t>(i)] < q;
        });
        waiting_.insert(at, index);
    }
}

// A point's folder as it starts, its old end cleared. Made once per start:
// a point handed out again is not made again. Throws OrvalisError.
void LocalEngine::makePoint(int index) {
    const auto i = static_cast<std::size_t>(index);
    if (i < made_.size() && made_[i]) {
        return;
    }
    if (!preparePoint(plan_, folder_, index, materials_)) {
        clearPointEnd(pointFolder(folder_, index));
    }
    if (i < made_.size()) {
        made_[i] = true;
    }
}

// Points are made as they start: a kill leaves nothing a resume cannot
// make. A point that cannot be made ends at once; false when none is left.
bool LocalEngine::prepare(Slot &slot) {
    std::vector<int> ready;
    for (int index : slot.points) {
        try {
            makePoint(index);
            ready.push_back(index);
        } catch (const OrvalisError &e) {
            report(index,
                   {PointOutcome::Kind::FailedToStart, EIO, -1, QString::fromStdString(e.what())});
        }
    }
    slot.points = std::move(ready);
    return !slot.points.empty();
}

// The folders of the next chunk, made while the chains run: a chain that
// ends then starts the next at once instead of leaving its core idle while
// dozens of folders are written. One that cannot be made is left to
// prepare(), which reports it.
void LocalEngine::prepareAhead() {
    if (stopping_) {
        return;
    }
    // A chunk for every slot: the chains end in any order.
    std::vector<int> next;
    if (chains_) {
        for (const auto &slot : slots_) {
            int direction = 1;
            const std::vector<int> chunk = pickChunk(*slot, direction);
            next.insert(next.end(), chunk.begin(), chunk.end());
        }
    } else {
        next.assign(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             waiting_.size(), slots_.size())));
    }
    for (int index : next) {
        try {
            makePoint(index);
        } catch (const OrvalisError &) {
            break;
        }
    }
}

void LocalEngine::launch(Slot &slot, std::vector<int> points) {
    slot.points = std::move(points);
    slot.done = 0;
    slot.line.clear();
    slot.timedOut = false;
    slot.lastCode = -1;
    if (!prepare(slot)) {
        QTimer::singleShot(0, this, [this] { fill(); });
        return;
    }
    // Whatever the solver started ends with it; not under wine, whose
    // server may serve the points beside it.
    slot.process->setEndGroupOnExit(nativeSolver_);
    slot.process->onFinished([this, &slot](const RunOutcome &o) { ended(slot, o); });
    const bool oneThread =
        inTask_ || static_cast<int>(slots_.size()) >= QThread::idealThreadCount();
    int error = 0;
    if (chains_) {
        slot.process->onOutput(
            [this, &slot](const QByteArray &chunk) { chainOutput(slot, chunk); });
        // Named after this process: the tasks of a Slurm sweep share the folder.
        const QString list = QDir(folder_).filePath(QStringLiteral(".chains/%1-%2-%3.txt")
                                                        .arg(QSysInfo::machineHostName())
                                                        .arg(QCoreApplication::applicationPid())
                                                        .arg(chainsStarted_++));
        try {
            error = startChain(*slot.process, plan_, folder_, slot.points, list, oneThread,
                               slot.warmFile);
        } catch (const OrvalisError &) {
            error = EIO;
        }
    } else {
        slot.process->onOutput({});
        error =
            startPoint(*slot.process, plan_, pointFolder(folder_, slot.points.front()), oneThread);
    }
    slot.clock.start();
    if (error != 0) {
        for (int index : slot.points) {
            report(index, {PointOutcome::Kind::FailedToStart, error});
        }
        slot.points.clear();
        QTimer::singleShot(0, this, [this] { fill(); });
        return;
    }
    startLimit(slot);
}

void LocalEngine::startLimit(Slot &slot) {
    if (limitSeconds_ <= 0) {
        return;
    }
    slot.limit.setSingleShot(true);
    slot.limit.disconnect();
    connect(&slot.limit, &QTimer::timeout, this, [&slot] {
        slot.timedOut = true;
        slot.process->stop();
    });
    slot.limit.start(static_cast<int>(std::min(limitSeconds_ * 1000, 2000000000LL)));
}

void LocalEngine::chainOutput(Slot &slot, const QByteArray &chunk) {
    slot.line += chunk;
    qsizetype start = 0;
    for (qsizetype end = slot.line.indexOf('\n'); end >= 0; end = slot.line.indexOf('\n', start)) {
        chainLine(slot, slot.line.mid(start, end - start));
        start = end + 1;
    }
    slot.line.remove(0, start);
    if (slot.line.size() > MaxPendingLine) {
        slot.line = slot.line.right(MaxPendingLine);
    }
}

// "chain <i> <exit code>": the i-th point of the list has ended, its files
// complete. Other lines are the solver's own.
void LocalEngine::chainLine(Slot &slot, const QByteArray &line) {
    const QList<QByteArray> f = line.trimmed().split(' ');
    bool indexOk = false;
    bool codeOk = false;
    if (f.size() != 3 || f[0] != "chain") {
        return;
    }
    const int i = f[1].toInt(&indexOk);
    const int code = f[2].toInt(&codeOk);
    if (!indexOk || !codeOk || i < 0 || static_cast<std::size_t>(i) != slot.done ||
        slot.done >= slot.points.size()) {
        return;
    }
    const int index = slot.points[slot.done++];
    slot.lastCode = code;
    report(index, {PointOutcome::Kind::Exited, code,
                   static_cast<double>(slot.clock.nsecsElapsed()) / 1e9});
    slot.clock.start();
    slot.timedOut = false;
    startLimit(slot);
}

// How the running point ended when its process did.
PointOutcome LocalEngine::endOf(const Slot &slot, const RunOutcome &o) const {
    PointOutcome outcome = pointOutcome(o);
    if (slot.timedOut && outcome.kind == PointOutcome::Kind::Stopped) {
        outcome = {PointOutcome::Kind::Timeout, 0, -1,
                   QStringLiteral("local time limit of %1 s").arg(limitSeconds_)};
    }
    // Slurm signals every process of the task: the solver may die of
    // the SIGTERM before the runner has passed it on.
    if (inTask_ && (outcome.kind == PointOutcome::Kind::Stopped ||
                    (outcome.kind == PointOutcome::Kind::Crashed && outcome.value == SIGTERM))) {
        outcome = {PointOutcome::Kind::Terminated, 0};
    }
    outcome.seconds = static_cast<double>(slot.clock.nsecsElapsed()) / 1e9;
    return outcome;
}

void LocalEngine::ended(Slot &slot, const RunOutcome &o) {
    slot.limit.stop();
    if (!chains_) {
        report(slot.points.front(), endOf(slot, o));
        slot.points.clear();
        // The next start waits for the event loop: this runs inside the
        // process's own finished handler.
        QTimer::singleShot(0, this, [this] { fill(); });
        return;
    }
    chainLine(slot, slot.line);
    // A point whose exit file was written but whose line was lost with the
    // process has ended all the same.
    int code = 0;
    while (slot.done < slot.points.size() &&
           readChainExit(pointFolder(folder_, slot.points[slot.done]), code)) {
        slot.lastCode = code;
        report(slot.points[slot.done++], {PointOutcome::Kind::Exited, code});
    }
    // The next chunk goes on warm only from a chain that ran to its end
    // and left its last solution.
    slot.warm = slot.done == slot.points.size() && slot.lastCode == 0 &&
                o.kind == RunOutcome::Kind::Exited && o.value == 0;
    std::vector<int> rest(slot.points.begin() + static_cast<std::ptrdiff_t>(slot.done),
                          slot.points.end());
    slot.points.clear();
    if (!rest.empty() && o.kind == RunOutcome::Kind::Exited) {
        // The solver ended without running them (a list it refused): each
        // is a point whose solver exited so, as a run of its own would.
        for (int index : rest) {
            report(index, {PointOutcome::Kind::Exited, o.value == 0 ? EXIT_FAILURE : o.value, -1,
                           QStringLiteral("the chain ended before the point ran")});
        }
        rest.clear();
    }
    if (!rest.empty()) {
        // The running point ends as its own process would have; the ones
        // after it never started.
        report(rest.front(), endOf(slot, o));
        rest.erase(rest.begin());
        if (stopping_) {
            // Slurm's stop leaves them without an outcome, for its reason.
            for (int index : rest) {
                if (!inTask_) {
                    report(index, {PointOutcome::Kind::Stopped, 0});
                }
            }
        } else {
            putBack(rest);
        }
    }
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
    bool launched = false;
    for (auto &slot : slots_) {
        if (!slot->busy() && !waiting_.empty() && !stopping_) {
            launch(*slot, nextChunk(*slot));
            launched = true;
        }
    }
    if (launched && !waiting_.empty()) {
        QTimer::singleShot(0, this, [this] { prepareAhead(); });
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
        if (slot->busy()) {
            slot->process->stop();
        }
    }
    QTimer::singleShot(0, this, [this] { fill(); });
}

int LocalEngine::running() const {
    int n = 0;
    for (const auto &slot : slots_) {
        n += slot->busy() ? 1 : 0;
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
