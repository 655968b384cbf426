#include "sweep/sweep_run.h"

#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_lock.h"
#include "sweep/sweep_meta.h"
#include "sweep/sweep_point.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace sweep {

SweepPlan readSweepPlan(const QString &sweepFolder) {
    const QString file = QDir(sweepFolder).filePath(QLatin1String(PlanFile));
    SweepPlan plan;
    try {
        plan = parsePlan(readWholeText(file));
    } catch (const OrvalisError &e) {
        // The same failure, said of the folder the user named.
        throw OrvalisError(QStringLiteral("%1 is not a sweep folder: %2")
                               .arg(sweepFolder, QString::fromStdString(e.what()))
                               .toStdString());
    }
    if (plan.pointCount() <= 0) {
        throw OrvalisError(
            QStringLiteral("The sweep in %1 has no points").arg(sweepFolder).toStdString());
    }
    return plan;
}

namespace {
std::unique_ptr<SweepLock> lockFolder(const QString &sweepFolder) {
    return SweepLock::acquire(sweepFolder, QCoreApplication::applicationName());
}
} // namespace

SweepRun::SweepRun(SweepPlan plan, QObject *parent) : QObject(parent), plan_(std::move(plan)) {}

SweepRun::~SweepRun() = default;

void SweepRun::start(std::unique_ptr<SweepEngine> engine, const QDateTime &now) {
    if (running_) {
        throw OrvalisError("The sweep is running");
    }
    if (!engine) {
        throw OrvalisError("No engine to run the points");
    }
    plan_.check();
    engine->check(plan_);
    hashSolver();
    try {
        folder_ = createSweepFolder(plan_, now);
        lock_ = lockFolder(folder_);
        prepareSweep(plan_, folder_);
    } catch (const OrvalisError &) {
        // A refused sweep leaves no folder behind.
        lock_.reset();
        if (!folder_.isEmpty()) {
            QDir(folder_).removeRecursively();
        }
        folder_.clear();
        throw;
    }
    const int points = plan_.pointCount();
    results_.assign(static_cast<std::size_t>(points), PointResult{});
    std::vector<int> all(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        all[static_cast<std::size_t>(i)] = i;
        results_[static_cast<std::size_t>(i)].index = i;
        results_[static_cast<std::size_t>(i)].swept = plan_.pointValues(i);
    }
    ended_.assign(static_cast<std::size_t>(points), false);
    try {
        launch(std::move(engine), all, false);
    } catch (const OrvalisError &) {
        // Nothing ran: the folder would only hold unrun points.
        lock_.reset();
        QDir(folder_).removeRecursively();
        folder_.clear();
        throw;
    }
}

namespace {
// A stopped point never ran to its end: a resume runs it again.
bool toRunAgain(const PointResult &r, ReopenMode mode) {
    if (!r.ended || r.outcome.kind == PointOutcome::Kind::Stopped) {
        return true;
    }
    // Resume leaves failed points as they are, since they did run to their end; only RerunFailed
    // takes them up again.
    return mode == ReopenMode::RerunFailed && !r.ok;
}
} // namespace

void SweepRun::reopen(const QString &sweepFolder, ReopenMode mode, const QString &programDir) {
    if (running_) {
        throw OrvalisError("The sweep is running");
    }
    plan_ = readSweepPlan(sweepFolder);
    std::unique_ptr<SweepEngine> engine = makeEngine(plan_.engine, programDir);
    hashSolver();
    folder_ = QDir::cleanPath(QFileInfo(sweepFolder).absoluteFilePath()) + QLatin1Char('/');
    // Every solver would run only to find it cannot leave its results.
    if (!QFileInfo(folder_).isWritable()) {
        throw OrvalisError(
            QStringLiteral("The sweep folder %1 cannot be written").arg(folder_).toStdString());
    }
    lock_ = lockFolder(folder_);
    const int points = plan_.pointCount();
    results_.assign(static_cast<std::size_t>(points), PointResult{});
    ended_.assign(static_cast<std::size_t>(points), false);
    std::vector<int> again;
    for (int i = 0; i < points; ++i) {
        PointResult &r = results_[static_cast<std::size_t>(i)];
        PointOutcome outcome;
        if (recoverChainOutcome(pointFolder(folder_, i)) ||
            readOutcome(pointFolder(folder_, i), outcome)) {
            r = collectPoint(plan_, folder_, i);
            trimPointFiles(plan_, pointFolder(folder_, i), !r.ok);
        } else {
            r.index = i;
            r.swept = plan_.pointValues(i);
        }
        if (!toRunAgain(r, mode)) {
            ended_[static_cast<std::size_t>(i)] = true;
            continue;
        }
        // Its old outcome must not count as the new one's end.
        if (r.ended) {
            clearPointEnd(pointFolder(folder_, i));
        }
        r = unended(plan_, i);
        again.push_back(i);
    }
    updateAllDerivatives(plan_, results_);
    if (again.empty()) {
        // Nothing left to run: the table is rebuilt all the same.
        running_ = true;
        engine_ = std::move(engine);
        startMs_ = QDateTime::currentMSecsSinceEpoch();
        QMetaObject::invokeMethod(
            this, [this] { onAllEnded(); }, Qt::QueuedConnection);
        return;
    }
    try {
        launch(std::move(engine), again, mode == ReopenMode::Resume);
    } catch (const OrvalisError &) {
        lock_.reset();
        throw;
    }
}

void SweepRun::launch(std::unique_ptr<SweepEngine> engine, const std::vector<int> &points,
                      bool resume) {
    engine_ = std::move(engine);
    // Told what to write (--write), our solver leaves nothing to remove.
    keptBySolver_ = plan_.keep == Keep::Collected && runsAsChain(plan_, folder_);
    connect(engine_.get(), &SweepEngine::pointEnded, this, &SweepRun::onPointEnded);
    connect(engine_.get(), &SweepEngine::allEnded, this, &SweepRun::onAllEnded);
    startMs_ = QDateTime::currentMSecsSinceEpoch();
    started_ = QDateTime::currentDateTime();
    try {
        engine_->start(plan_, folder_, points, resume);
    } catch (const OrvalisError &) {
        engine_.reset();
        throw;
    }
    running_ = true;
    // After the engine's first start of points, which is queued before it:
    // sweep.json waits for the solver's checksum, the points need not.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (running_) {
                writeMetadata(QStringLiteral("running"));
            }
        },
        Qt::QueuedConnection);
}

// Only passes the wish on: the sweep counts as running until the engine has reported its points
// and allEnded() arrives.
void SweepRun::stop() {
    if (running_ && engine_) {
        engine_->stop();
    }
}

void SweepRun::detach() {
    if (!running_ || !engine_) {
        return;
    }
    if (!engine_->detach()) {
        engine_->stop();
        return;
    }
    detached_ = true;
    running_ = false;
    writeMetadata(QStringLiteral("detached"));
    lock_.reset(); // a later resume follows the jobs
    emit progressChanged();
    emit finished(QString());
}

bool SweepRun::isRunning() const {
    return running_;
}

SweepProgress SweepRun::progress() const {
    SweepProgress p;
    for (std::size_t i = 0; i < ended_.size(); ++i) {
        if (!ended_[i]) {
            continue;
        }
        if (results_[i].outcome.kind == PointOutcome::Kind::Stopped) {
            ++p.stopped;
            continue;
        }
        ++p.done;
        p.failed += results_[i].ok ? 0 : 1;
    }
    p.left = static_cast<int>(ended_.size()) - p.done - p.stopped;
    if (startMs_ > 0) {
        p.secondsElapsed =
            static_cast<double>(QDateTime::currentMSecsSinceEpoch() - startMs_) / 1e3;
    }
    // Points end at the pool's rate, so the time per point so far scales to the rest.
    if (p.done > 0) {
        p.secondsLeft = p.secondsElapsed / p.done * p.left;
    }
    return p;
}

QString SweepRun::engineStatus() const {
    return engine_ ? engine_->statusLine() : QString();
}

void SweepRun::onPointEnded(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ended_.size() ||
        ended_[static_cast<std::size_t>(index)]) {
        return;
    }
    results_[static_cast<std::size_t>(index)] = collectPoint(plan_, folder_, index);
    if (!keptBySolver_) {
        trimPointFiles(plan_, pointFolder(folder_, index),
                       !results_[static_cast<std::size_t>(index)].ok);
    }
    ended_[static_cast<std::size_t>(index)] = true;
    updateDerivatives(plan_, results_, index);
    emit pointCollected(index);
    emit progressChanged();
}

// Points that ran out of time or memory, or lost their node, get another
// try, with the longer time limit when one is given.
bool SweepRun::retryResourceFailures() {
    if (retriesDone_ >= plan_.slurm.retries || detached_) {
        return false;
    }
    std::vector<int> again;
    for (const PointResult &r : results_) {
        if (r.ended && r.outcome.resourceFailure()) {
            again.push_back(r.index);
        }
    }
    if (again.empty()) {
        return false;
    }
    ++retriesDone_;
    SweepPlan retry = plan_;
    if (!plan_.slurm.retryTime.isEmpty()) {
        retry.slurm.time = plan_.slurm.retryTime;
    }
    for (int i : again) {
        clearPointEnd(pointFolder(folder_, i));
        ended_[static_cast<std::size_t>(i)] = false;
        results_[static_cast<std::size_t>(i)] = unended(plan_, i);
    }
    qInfo("another try (%d of %d) of %zu points that failed for a resource", retriesDone_,
          plan_.slurm.retries, again.size());
    try {
        engine_->start(retry, folder_, again, false);
        emit progressChanged();
        return true;
    } catch (const OrvalisError &e) {
        // The sweep ends with the points as they are: their first failure stands.
        qWarning("%s", e.what());
    }
    for (int i : again) {
        onPointEnded(i);
    }
    return false;
}

void SweepRun::onAllEnded() {
    if (!running_) {
        return;
    }
    // An engine that lost a point: collect it as it lies (ended without an outcome).
    for (std::size_t i = 0; i < ended_.size(); ++i) {
        if (!ended_[i]) {
            onPointEnded(static_cast<int>(i));
        }
    }
    if (retryResourceFailures()) {
        return;
    }
    running_ = false;
    QString tableError;
    try {
        writeSweepTable(plan_, folder_, results_);
    } catch (const OrvalisError &e) {
        tableError = QString::fromStdString(e.what());
    }
    writeMetadata(QStringLiteral("ended"));
    lock_.reset();
    emit progressChanged();
    emit finished(tableError);
}

// The solver's checksum for sweep.json, read on a thread of its own: a
// megabyte of SHA-256 takes longer than a short sweep's first points.
// Without a thread to spare it is read when first asked for (deferred).
void SweepRun::hashSolver() {
    const QString solver = plan_.solverFolder + plan_.program;
    const QString cache = solverShaCacheFile(plan_.solverFolder);
    solverSha_ = std::async(std::launch::async | std::launch::deferred, [solver, cache] {
                     return cachedFileSha256(solver, cache);
                 }).share();
}

void SweepRun::writeMetadata(const QString &state) {
    SweepMeta meta;
    meta.solverSha256 = solverSha_.valid() ? solverSha_.get() : QString();
    meta.command = command_;
    meta.state = state;
    meta.started = started_;
    if (state != QLatin1String("running")) {
        meta.ended = QDateTime::currentDateTime();
    }
    try {
        writeSweepMeta(plan_, folder_, meta, results_);
    } catch (const OrvalisError &e) {
        qWarning("%s", e.what()); // the table still stands
    }
}

} // namespace sweep
