// Following a Slurm sweep: ended points from their folders, the arrays'
// presence from squeue at the poll interval, the reason of points whose
// array left without their outcome, Stop and detaching.
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_engines.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_slurm_command.h"
#include "sweep/sweep_slurm_engine.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace sweep {

namespace {
constexpr int QueryTimeoutMs = 30000;
// Time between squeue no longer listing an array and the last look at its folders; outcomes that
// appear meanwhile still count. After Stop the shorter time below is used.
constexpr int GoneGraceMs = 5000;
constexpr int StoppedGoneGraceMs = 1000;
constexpr int FoldersPerPass = 200;
constexpr qint64 LogTailBytes = 65536;

// Reads at most the last 64 KiB, so a huge log costs little; the marks and the last line that
// slurmReason looks for are sought in this tail only. exists is false for a log that cannot be
// opened as well as for a missing one.
QString logTail(const QString &fileName, bool &exists) {
    QFile file(fileName);
    exists = file.open(QIODevice::ReadOnly);
    if (!exists) {
        return QString();
    }
    if (file.size() > LogTailBytes) {
        file.seek(file.size() - LogTailBytes);
    }
    return QString::fromLocal8Bit(file.readAll());
}
} // namespace

void appendLine(const QString &fileName, const QString &line) {
    QFile file(fileName);
    const QByteArray bytes = line.toUtf8() + '\n';
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size()) {
        throw createError(fileName.toStdString());
    }
}

// A bounded pass from where the last one stopped: a sweep of thousands of
// points does not stat every folder every second. Only the folders found
// without an outcome count: every ended point met on the way is taken, so
// the pass keeps up with tasks that end hundreds of points a second.
void SlurmEngine::scanFolders(bool all) {
    const std::size_t n = reported_.size();
    int looked = 0;
    const std::size_t from = cursor_;
    for (std::size_t k = 0; k < n && (all || looked < FoldersPerPass); ++k) {
        const std::size_t p = (from + k) % n;
        if (reported_[p] || where_[p].array < 0) {
            continue;
        }
        cursor_ = p + 1;
        const QString folder = pointFolder(folder_, static_cast<int>(p));
        PointOutcome outcome;
        if (QFile::exists(folder + QLatin1String(OutcomeFile)) && readOutcome(folder, outcome)) {
            seen(static_cast<int>(p), outcome);
        } else {
            ++looked;
        }
    }
}

// "terminated" is the runner's word for a SIGTERM it could not explain:
// Stop, or Slurm's reason where the log or sacct gives one. Not before the
// point's array has left the queue: a task that Slurm requeues runs the
// point again (its log then says "DUE TO JOB REQUEUE" only until it starts).
void SlurmEngine::seen(int point, const PointOutcome &outcome) {
    if (outcome.kind == PointOutcome::Kind::Terminated && !stopping_) {
        for (const Array &a : arrays_) {
            if (a.number == where_[static_cast<std::size_t>(point)].array && !a.gone) {
                return;
            }
        }
    }
    if (outcome.kind == PointOutcome::Kind::Terminated) {
        PointOutcome why =
            stopping_ ? PointOutcome{PointOutcome::Kind::Stopped, 0, -1, {}} : reasonFor(point, {});
        if (why.kind != PointOutcome::Kind::Lost) {
            why.seconds = outcome.seconds;
            endPoint(point, why);
            return;
        }
    }
    reported_[static_cast<std::size_t>(point)] = 1;
    --unreported_;
    emit pointEnded(point);
}

// Ends a point whose outcome the engine decides. The file is written before pointEnded is emitted,
// so a receiver can read it. Call it once per point: a second call would lower unreported_ again,
// and finishIfDone could end the sweep while points are still open.
void SlurmEngine::endPoint(int point, const PointOutcome &outcome) {
    try {
        writeOutcome(pointFolder(folder_, point), outcome);
    } catch (const OrvalisError &e) {
        qWarning("%s", e.what()); // the point still ends, as failed
    }
    reported_[static_cast<std::size_t>(point)] = 1;
    --unreported_;
    emit pointEnded(point);
}

QStringList SlurmEngine::liveJobIds() const {
    QStringList ids;
    for (const Array &a : arrays_) {
        if (!a.gone && !a.jobId.isEmpty()) {
            ids << a.jobId;
        }
    }
    return ids;
}

void SlurmEngine::askQueue() {
    const QStringList ids = liveJobIds();
    // Restarted even when there is nothing to ask, so the interval counts from this attempt.
    squeueClock_.restart();
    if (ids.isEmpty()) {
        return;
    }
    squeue_->run(
        QStringLiteral("squeue"),
        {QStringLiteral("-h"), QStringLiteral("-j"), ids.join(QLatin1Char(',')),
         QStringLiteral("-o"), QStringLiteral("%i %T")},
        QString(), QueryTimeoutMs,
        [this](bool ok, const QString &out, const QString &err) { onQueue(ok, out, err); });
}

void SlurmEngine::onQueue(bool ok, const QString &output, const QString &error) {
    if (ended_ || detached_) {
        return;
    }
    // A job that has left the controller's memory is an invalid id.
    if (!ok && !error.contains(QLatin1String("Invalid job id"))) {
        // A squeue that fails for another reason says nothing about the jobs, so no array is
        // marked as leaving; only the status line changes.
        status_ = QStringLiteral("squeue does not answer: %1").arg(error);
        return;
    }
    // With an invalid job id the queue counts as empty, and every live array is marked as leaving
    // below.
    const SlurmQueueState queue = ok ? parseSqueue(output) : SlurmQueueState{};
    for (const QString &task : queue.runningTasks) {
        seenRunning_.insert(task);
    }
    bool leaving = false;
    for (Array &a : arrays_) {
        if (!a.gone && !a.jobId.isEmpty() && !queue.jobs.contains(a.jobId)) {
            a.leaving = true;
            leaving = true;
        }
    }
    status_ = QStringLiteral("job %1: %2 running, %3 pending")
                  .arg(liveJobIds().join(QLatin1Char(',')))
                  .arg(queue.running)
                  .arg(queue.pending);
    if (queue.other > 0) {
        status_ += QStringLiteral(", %1 held or suspended").arg(queue.other);
    }
    if (stopping_) {
        status_ += QStringLiteral(", cancelling");
    }
    if (leaving) {
        // The next squeue answer may set another timer for the same array before this one fires.
        // That is harmless, because endArrays marks the array gone the first time and skips it
        // afterwards.
        QTimer::singleShot(stopping_ ? StoppedGoneGraceMs : GoneGraceMs, this,
                           [this] { endArrays(false); });
    }
}

// Arrays that left the queue: a last full look at their folders, then sacct
// (where accounting answers) and the task logs for the points without an
// outcome. evenIfListed: Stop's grace time is over, every array ends.
void SlurmEngine::endArrays(bool evenIfListed) {
    if (ended_ || detached_) {
        return;
    }
    std::vector<int> leaving;
    QStringList ids;
    for (std::size_t k = 0; k < arrays_.size(); ++k) {
        if (!arrays_[k].gone && (arrays_[k].leaving || evenIfListed)) {
            leaving.push_back(static_cast<int>(k));
            ids << arrays_[k].jobId;
        }
    }
    for (int k : leaving) {
        arrays_[static_cast<std::size_t>(k)].gone = true; // once only
    }
    // Gone first: their "terminated" points are given their reason now.
    scanFolders(true);
    if (leaving.empty()) {
        return;
    }
    if (stopping_ || other_->busy()) {
        classify(leaving, QString());
        return;
    }
    other_->run(
        QStringLiteral("sacct"),
        {QStringLiteral("-n"), QStringLiteral("-P"), QStringLiteral("-X"), QStringLiteral("-j"),
         ids.join(QLatin1Char(',')), QStringLiteral("-o"), QStringLiteral("JobID,State")},
        QString(), QueryTimeoutMs, [this, leaving](bool ok, const QString &out, const QString &) {
            classify(leaving, ok ? out : QString());
        });
}

void SlurmEngine::classify(const std::vector<int> &arrays, const QString &sacctOutput) {
    if (ended_ || detached_) {
        return;
    }
    const auto sacct = parseSacct(sacctOutput);
    for (int k : arrays) {
        readClaimsOf(arrays_[static_cast<std::size_t>(k)]);
    }
    // Points no task claimed: every task ended before the pool did.
    std::vector<int> unclaimed;
    bool claimedAny = false;
    for (std::size_t p = 0; p < reported_.size(); ++p) {
        if (where_[p].array < 0) {
            continue;
        }
        for (int k : arrays) {
            if (arrays_[static_cast<std::size_t>(k)].number != where_[p].array) {
                continue;
            }
            claimedAny = claimedAny || where_[p].task >= 0;
            if (reported_[p]) {
                break;
            }
            if (where_[p].task < 0 && !stopping_) {
                unclaimed.push_back(static_cast<int>(p));
            } else {
                endPoint(static_cast<int>(p), reasonFor(static_cast<int>(p), sacct));
            }
            break;
        }
    }
    if (!unclaimed.empty() && claimedAny) {
        // The tasks ran out of time for claiming (or were ended): the rest
        // go to a new array.
        for (int p : unclaimed) {
            where_[static_cast<std::size_t>(p)] = {-1, -1};
        }
        enqueueClaiming(unclaimed);
        submitNext();
    } else {
        // No task claimed anything: what ended them is every point's reason.
        for (int p : unclaimed) {
            where_[static_cast<std::size_t>(p)].task = 0;
            endPoint(p, reasonFor(p, sacct));
        }
    }
    finishIfDone();
}

PointOutcome SlurmEngine::reasonFor(int point,
                                    const std::vector<std::pair<QString, QString>> &sacct) {
    if (stopping_) {
        return {PointOutcome::Kind::Stopped, 0, -1, {}};
    }
    QString jobId;
    for (const Array &a : arrays_) {
        if (a.number == where_[static_cast<std::size_t>(point)].array) {
            jobId = a.jobId;
            if (where_[static_cast<std::size_t>(point)].task < 0) {
                readClaimsOf(a);
            }
        }
    }
    const Place place = where_[static_cast<std::size_t>(point)];
    const QString task = jobId + QLatin1Char('_') + QString::number(place.task);
    QString state;
    for (const auto &s : sacct) {
        if (s.first == task) {
            state = s.second;
        }
    }
    bool exists = false;
    const QString log = logTail(folder_ + slurmTaskLog(place.array, place.task), exists);
    return slurmReason(state, log, exists, seenRunning_.count(task) > 0);
}

void SlurmEngine::finishIfDone() {
    if (ended_ || detached_ || unreported_ > 0 || !toSubmit_.empty() || sbatch_->busy()) {
        return;
    }
    ended_ = true;
    pass_.stop();
    squeue_->abort();
    const QString jobs = liveJobIds().join(QLatin1Char(','));
    status_ = stopping_ ? QStringLiteral("cancelled") : QStringLiteral("done");
    emit allEnded();
}

void SlurmEngine::stop() {
    if (ended_ || stopping_ || detached_) {
        return;
    }
    stopping_ = true;
    stopClock_.start();
    // What was never submitted ends here; an array being submitted is
    // cancelled once its id is known.
    std::vector<int> never;
    for (std::size_t k = sbatch_->busy() ? 1 : 0; k < toSubmit_.size(); ++k) {
        const std::vector<int> points = pointsOf(toSubmit_[k]);
        never.insert(never.end(), points.begin(), points.end());
    }
    if (toSubmit_.size() > 1 || (!toSubmit_.empty() && !sbatch_->busy())) {
        toSubmit_.erase(toSubmit_.begin() + (sbatch_->busy() ? 1 : 0), toSubmit_.end());
    }
    for (int p : never) {
        endPoint(p, {PointOutcome::Kind::Stopped, 0, -1, {}});
    }
    markStopped();
    cancel(liveJobIds());
    status_ = QStringLiteral("cancelling");
    finishIfDone();
}

// Before scancel: a resume runs the points of a stopped array anew and
// never follows it, whether or not the cancel was seen through.
void SlurmEngine::markStopped() {
    for (Array &a : arrays_) {
        if (a.gone) {
            continue;
        }
        a.stopped = true;
        try {
            writeFileAtomically(folder_ + slurmArrayFile(a.number), arrayText(a).toUtf8());
        } catch (const OrvalisError &e) {
            qWarning("%s", e.what());
        }
    }
    // One being submitted is marked when its id comes back.
    if (sbatch_->busy() && !toSubmit_.empty()) {
        toSubmit_.front().stopped = true;
    }
}

// Detached: the window closing right after Stop destroys the engine, and
// the cancel must still reach Slurm.
void SlurmEngine::cancel(const QStringList &ids) {
    if (ids.isEmpty()) {
        return;
    }
    // The result tells only whether scancel started, not whether Slurm cancelled the jobs; squeue
    // shows that later.
    if (!QProcess::startDetached(QStringLiteral("scancel"), ids)) {
        qWarning("scancel %s did not start", qPrintable(ids.join(QLatin1Char(' '))));
    }
}

// Leaves the submitted jobs running in Slurm and stops following them. From here on the handlers
// return early because of detached_. False means the sweep had already ended and there was nothing
// to detach from.
bool SlurmEngine::detach() {
    if (ended_) {
        return false;
    }
    detached_ = true;
    pass_.stop();
    squeue_->abort();
    other_->abort();
    return true;
}

QString SlurmEngine::dryRun(const SweepPlan &plan, const QString &sweepFolder) {
    check(plan);
    plan_ = plan;
    folder_ = sweepFolder;
    const auto n = static_cast<std::size_t>(plan.pointCount());
    reported_.assign(n, 0);
    where_.assign(n, {-1, -1});
    std::vector<int> all(n);
    for (std::size_t i = 0; i < n; ++i) {
        all[i] = static_cast<int>(i);
    }
    planSubmissions(all);
    QString text = QStringLiteral("cluster: MaxArraySize %1, at most %2 jobs, %3 CPUs\n")
                       .arg(limits_.maxArraySize)
                       .arg(limits_.maxJobs)
                       .arg(clusterCpus_);
    for (const Array &a : toSubmit_) {
        const QStringList args =
            sbatchArguments(plan_, folder_, a.number, static_cast<int>(a.tasks.size()), throttle());
        text +=
            QStringLiteral("\narray %1: %2 tasks, points %3\n")
                .arg(a.number)
                .arg(a.tasks.size())
                .arg(a.claiming
                         ? QStringLiteral("%1, claimed as the tasks go").arg(pointRanges(a.pool))
                         : pointRanges(a.tasks.front()) + QStringLiteral(" ... ") +
                               pointRanges(a.tasks.back()));
        text += QStringLiteral("--- %1\n").arg(slurmScriptFile(a.number));
        try {
            text += slurmBatchScript(plan_, runnerPath(), folder_, a.number, args);
        } catch (const OrvalisError &e) {
            text += QString::fromStdString(e.what()) + QLatin1Char('\n');
        }
    }
    toSubmit_.clear();
    return text;
}

} // namespace sweep
