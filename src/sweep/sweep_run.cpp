#include "sweep/sweep_run.h"

#include "platform/orvalis_error.h"
#include "sweep/sweep_point.h"

#include <QDir>

namespace sweep {

SweepRun::SweepRun(SweepPlan plan, QObject *parent) : QObject(parent), plan_(std::move(plan)) {}

SweepRun::~SweepRun() = default;

QString SweepRun::start(std::unique_ptr<SweepEngine> engine, const QDateTime &now) {
    if (running_)
        return QStringLiteral("The sweep is running");
    if (!engine)
        return QStringLiteral("No engine to run the points");
    QString problem = plan_.check();
    if (!problem.isEmpty())
        return problem;
    try {
        folder_ = createSweepFolder(plan_, now);
        preparePoints(plan_, folder_);
    } catch (const OrvalisError &e) {
        return QString::fromStdString(e.what());
    }
    const int points = plan_.pointCount();
    results_.assign(static_cast<std::size_t>(points), PointResult{});
    for (int i = 0; i < points; ++i) {
        results_[static_cast<std::size_t>(i)].index = i;
        results_[static_cast<std::size_t>(i)].swept = plan_.pointValues(i);
    }
    ended_.assign(static_cast<std::size_t>(points), false);
    engine_ = std::move(engine);
    connect(engine_.get(), &SweepEngine::pointEnded, this, &SweepRun::onPointEnded);
    connect(engine_.get(), &SweepEngine::allEnded, this, &SweepRun::onAllEnded);
    startMs_ = QDateTime::currentMSecsSinceEpoch();
    QString refused = engine_->start(plan_, folder_);
    if (!refused.isEmpty()) {
        // Nothing ran: the folder would only hold unrun points.
        engine_.reset();
        QDir(folder_).removeRecursively();
        folder_.clear();
        return refused;
    }
    running_ = true;
    return QString();
}

void SweepRun::stop() {
    if (running_ && engine_)
        engine_->stop();
}

bool SweepRun::isRunning() const {
    return running_;
}

SweepProgress SweepRun::progress() const {
    SweepProgress p;
    for (std::size_t i = 0; i < ended_.size(); ++i) {
        if (!ended_[i])
            continue;
        ++p.done;
        p.failed += results_[i].ok ? 0 : 1;
    }
    p.left = static_cast<int>(ended_.size()) - p.done;
    if (startMs_ > 0)
        p.secondsElapsed =
            static_cast<double>(QDateTime::currentMSecsSinceEpoch() - startMs_) / 1e3;
    // Points end at the pool's rate, so the time per point so far scales to the rest.
    if (p.done > 0)
        p.secondsLeft = p.secondsElapsed / p.done * p.left;
    return p;
}

QString SweepRun::engineStatus() const {
    return engine_ ? engine_->statusLine() : QString();
}

void SweepRun::onPointEnded(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ended_.size() ||
        ended_[static_cast<std::size_t>(index)])
        return;
    results_[static_cast<std::size_t>(index)] = collectPoint(plan_, folder_, index);
    ended_[static_cast<std::size_t>(index)] = true;
    emit pointCollected(index);
    emit progressChanged();
}

void SweepRun::onAllEnded() {
    if (!running_)
        return;
    // An engine that lost a point: collect it as it lies (ended without an outcome).
    for (std::size_t i = 0; i < ended_.size(); ++i)
        if (!ended_[i])
            onPointEnded(static_cast<int>(i));
    running_ = false;
    QString tableError;
    try {
        writeSweepTable(plan_, folder_, results_);
    } catch (const OrvalisError &e) {
        tableError = QString::fromStdString(e.what());
    }
    emit progressChanged();
    emit finished(tableError);
}

} // namespace sweep
