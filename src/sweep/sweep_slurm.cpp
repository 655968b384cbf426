// The Slurm engine: packs points into array tasks, submits the arrays one
// after the other, learns of ended points from their folders and asks
// squeue now and then which arrays are still there; points of an array
// that left without an outcome get the reason sacct or the task log gives.
// No Slurm command blocks the event loop once the sweep runs.
#include "sweep/sweep_slurm.h"

#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_engines.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_slurm_command.h"
#include "sweep/sweep_slurm_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>

namespace sweep {

namespace {
// The usual time between two calls of onPass(), in milliseconds.
constexpr int PassMs = 1000;
// A young sweep looks at its folders four times as often: a short sweep
// ends seconds sooner (its last points), a long one soon settles to the
// usual pass.
constexpr int YoungPassMs = 250;
// Compared with the time since start(), so each new start, a retry too, begins with the quick
// passes again.
constexpr int YoungForMs = 30000;
constexpr int SubmitTimeoutMs = 60000;
// After scancel, how long the runners get to write their outcomes before
// the rest are reported stopped anyway.
constexpr int StopGraceMs = 20000;
} // namespace

// Separate command objects let an sbatch that takes long run beside a squeue query; each one's
// busy() guards only its own call.
SlurmEngine::SlurmEngine(QString programDir)
    : programDir_(std::move(programDir)), squeue_(new SlurmCommand), sbatch_(new SlurmCommand),
      other_(new SlurmCommand) {
    pass_.setInterval(PassMs);
    connect(&pass_, &QTimer::timeout, this, [this] { onPass(); });
}

SlurmEngine::~SlurmEngine() = default;

// Throws OrvalisError when Slurm does not answer.
void SlurmEngine::loadLimits() {
    if (limitsLoaded_) {
        return;
    }
    QString out, err;
    if (!SlurmCommand::runNow(QStringLiteral("scontrol"),
                              {QStringLiteral("show"), QStringLiteral("config")}, 10000, out,
                              err)) {
        throw OrvalisError(QStringLiteral("Slurm does not answer (scontrol show config: %1)")
                               .arg(err)
                               .toStdString());
    }
    limits_ = parseSlurmLimits(out);
    // "allocated/idle/other/total" CPUs of the partitions we may use.
    if (SlurmCommand::runNow(QStringLiteral("sinfo"),
                             {QStringLiteral("-h"), QStringLiteral("-o"), QStringLiteral("%C")},
                             10000, out, err)) {
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            clusterCpus_ += line.section(QLatin1Char('/'), 3, 3).toInt();
        }
    }
    limitsLoaded_ = true;
}

void SlurmEngine::check(const SweepPlan &plan) {
    if (QStandardPaths::findExecutable(QStringLiteral("sbatch")).isEmpty()) {
        throw OrvalisError(sbatchMissingMessage().toStdString());
    }
    const QString runner = runnerPath();
    if (!QFileInfo(runner).isExecutable()) {
        throw OrvalisError(
            QStringLiteral("A Slurm sweep needs our runner %1, which is missing. Install "
                           "Orvalis completely, at the same path on every compute node.")
                .arg(runner)
                .toStdString());
    }
    loadLimits();
    const int points = plan.pointCount();
    if (plan.slurm.pointsPerTask > 0) {
        const int tasks = (points + plan.slurm.pointsPerTask - 1) / plan.slurm.pointsPerTask;
        if (tasks > limits_.maxJobs) {
            throw OrvalisError(
                QStringLiteral("%1 tasks are more than the cluster takes (%2 jobs): ask for "
                               "at least %3 points per task")
                    .arg(tasks)
                    .arg(limits_.maxJobs)
                    .arg((points + limits_.maxJobs - 1) / limits_.maxJobs)
                    .toStdString());
        }
    }
}

QString SlurmEngine::runnerPath() const {
    return QDir(programDir_).absoluteFilePath(QLatin1String(PointRunnerName));
}

void SlurmEngine::start(const SweepPlan &plan, const QString &sweepFolder,
                        const std::vector<int> &points, bool resume) {
    // The folder and the runner go into batch scripts: refused before anything is asked.
    const QString folder =
        QDir::cleanPath(QFileInfo(sweepFolder).absoluteFilePath()) + QLatin1Char('/');
    for (const auto &[what, path] :
         {std::pair{"The sweep folder", folder}, std::pair{"The point runner", runnerPath()}}) {
        refuseControlCharacters(QLatin1String(what), path);
    }
    check(plan);
    if (points.empty()) {
        throw OrvalisError("The sweep has no points to run.");
    }
    plan_ = plan;
    folder_ = folder;
    const QString warning = slurmFolderWarning(folder_);
    if (!warning.isEmpty()) {
        qWarning("%s", qPrintable(warning));
    }
    const auto n = static_cast<std::size_t>(plan.pointCount());
    reported_.assign(n, 1);
    where_.assign(n, {-1, -1});
    for (int p : points) {
        reported_[static_cast<std::size_t>(p)] = 0;
    }
    unreported_ = static_cast<int>(points.size());
    stopping_ = ended_ = detached_ = false;
    seenRunning_.clear();
    cursor_ = 0;
    arrays_.clear();
    toSubmit_.clear();
    std::vector<int> fresh = points;
    loadArrays(resume, fresh);
    planSubmissions(fresh);
    pass_.setInterval(YoungPassMs);
    age_.start();
    pass_.start();
    squeueClock_.start();
    submitNext();
}

// Arrays already in the folder: numbered on from them; on resume, the
// points they cover are followed, not submitted again. Throws OrvalisError
// (findSubmitted).
void SlurmEngine::loadArrays(bool resume, std::vector<int> &fresh) {
    nextArray_ = 1;
    for (int k = 1;; ++k) {
        QString text;
        try {
            text = readWholeText(folder_ + slurmArrayFile(k));
        } catch (const OrvalisError &) {
            break;
        }
        nextArray_ = k + 1;
        const QStringList lines = text.split(QLatin1Char('\n'));
        const SlurmArrayHead head = parseSlurmArrayHead(lines.front());
        if (!resume) {
            continue;
        }
        Array a{k, head.jobId, {}, false, false, head.token, head.stopped, false, {}};
        const QStringList claim = lines.value(1).split(QLatin1Char(' '));
        if (claim.size() == 2 && claim[0] == QLatin1String(SlurmClaimWord)) {
            a.claiming = true;
            a.tasks.resize(static_cast<std::size_t>(std::max(claim[1].toInt(), 1)));
            a.pool = parsePointRanges(lines.value(2));
        } else {
            for (qsizetype t = 1; t < lines.size(); ++t) {
                a.tasks.push_back(parsePointRanges(lines[t]));
            }
        }
        if (a.jobId.isEmpty() && !a.token.isEmpty()) {
            findSubmitted(a);
        }
        if (a.stopped && !a.jobId.isEmpty()) {
            // Stop's scancel may not have reached Slurm before the tool went.
            QString out, err;
            SlurmCommand::runNow(QStringLiteral("scancel"), {a.jobId}, 10000, out, err);
        }
        // Stopped or never submitted: its points are run anew.
        if (a.jobId.isEmpty() || a.stopped) {
            continue;
        }
        for (std::size_t t = 0; t < a.tasks.size(); ++t) {
            for (int p : a.tasks[t]) {
                if (p >= 0 && static_cast<std::size_t>(p) < where_.size() &&
                    !reported_[static_cast<std::size_t>(p)]) {
                    where_[static_cast<std::size_t>(p)] = {k, static_cast<int>(t)};
                }
            }
        }
        for (int p : a.pool) {
            if (p >= 0 && static_cast<std::size_t>(p) < where_.size() &&
                !reported_[static_cast<std::size_t>(p)]) {
                where_[static_cast<std::size_t>(p)] = {k, -1};
            }
        }
        readClaimsOf(a);
        arrays_.push_back(std::move(a));
    }
    fresh.erase(
        std::remove_if(fresh.begin(), fresh.end(),
                       [this](int p) { return where_[static_cast<std::size_t>(p)].array > 0; }),
        fresh.end());
}

// An array whose id never reached its file: squeue (still queued) or sacct
// (already ended) by its job name. Asked before anything starts, as the
// limits are. Not found where both answered: sbatch never took it. Throws
// OrvalisError when neither can say.
void SlurmEngine::findSubmitted(Array &a) {
    const QString name = slurmArrayJobName(plan_, a.token);
    QString out, err;
    const bool queued =
        SlurmCommand::runNow(QStringLiteral("squeue"),
                             {QStringLiteral("-h"), QStringLiteral("--name=") + name,
                              QStringLiteral("-o"), QStringLiteral("%F")},
                             10000, out, err);
    QString id = queued ? jobIdFromListing(out) : QString();
    bool accounted = false;
    if (id.isEmpty()) {
        accounted = SlurmCommand::runNow(
            QStringLiteral("sacct"),
            {QStringLiteral("-n"), QStringLiteral("-P"), QStringLiteral("-X"), QStringLiteral("-S"),
             QStringLiteral("now-30days"), QStringLiteral("--name=") + name, QStringLiteral("-o"),
             QStringLiteral("JobID")},
            10000, out, err);
        id = accounted ? jobIdFromListing(out) : QString();
    }
    if (id.isEmpty() && !(queued && accounted)) {
        throw OrvalisError(
            QStringLiteral("Slurm cannot say whether array %1 of this sweep (job name %2) was "
                           "submitted (%3); resume again once squeue and sacct answer")
                .arg(a.number)
                .arg(name, err)
                .toStdString());
    }
    a.jobId = id;
    if (!id.isEmpty()) {
        try {
            writeFileAtomically(folder_ + slurmArrayFile(a.number), arrayText(a).toUtf8());
            appendLine(folder_ + QLatin1String(SlurmJobIdFile), id);
        } catch (const OrvalisError &e) {
            qWarning("Slurm job %s: %s", qPrintable(id), e.what()); // followed all the same
        }
    }
}

// With --points-per-task the points are packed; otherwise the tasks claim
// them as they go, so the sweep needs no first round to measure a point,
// and a task that ends early takes over what another has not started.
void SlurmEngine::planSubmissions(const std::vector<int> &points) {
    if (points.empty()) {
        return;
    }
    if (plan_.slurm.pointsPerTask > 0) {
        enqueue(points, pointsPerTask(plan_.slurm, static_cast<int>(points.size()), limits_));
        return;
    }
    enqueueClaiming(points);
}

void SlurmEngine::enqueueClaiming(const std::vector<int> &points) {
    Array a{nextArray_++, QString(), {},
            false,        false,     QString(),
            false,        true,      chainOrder(plan_, points)};
    a.tasks.resize(static_cast<std::size_t>(claimingTasks(
        plan_.slurm, static_cast<int>(points.size()), clusterCpus_, throttle(), limits_)));
    for (int p : a.pool) {
        where_[static_cast<std::size_t>(p)] = {a.number, -1};
    }
    toSubmit_.push_back(std::move(a));
}

std::vector<int> SlurmEngine::pointsOf(const Array &a) {
    std::vector<int> points = a.pool;
    for (const auto &task : a.tasks) {
        points.insert(points.end(), task.begin(), task.end());
    }
    return points;
}

// Which task took each point: the task's log and sacct line give a
// point's reason.
void SlurmEngine::readClaimsOf(const Array &a) {
    if (!a.claiming) {
        return;
    }
    for (const auto &[p, task] : readClaims(folder_, a.number)) {
        if (p >= 0 && static_cast<std::size_t>(p) < where_.size() &&
            where_[static_cast<std::size_t>(p)].array == a.number) {
            where_[static_cast<std::size_t>(p)].task = task;
        }
    }
}

void SlurmEngine::enqueue(const std::vector<int> &points, int perTask) {
    for (SlurmArray &tasks : packPoints(points, perTask, limits_)) {
        Array a{nextArray_++, QString(), std::move(tasks), false, false, QString(), false,
                false,        {}};
        for (std::size_t t = 0; t < a.tasks.size(); ++t) {
            for (int p : a.tasks[t]) {
                where_[static_cast<std::size_t>(p)] = {a.number, static_cast<int>(t)};
            }
        }
        toSubmit_.push_back(std::move(a));
    }
}

QString SlurmEngine::arrayText(const Array &a) const {
    QString text = slurmArrayHead({a.jobId, a.token, a.stopped}) + QLatin1Char('\n');
    if (a.claiming) {
        return text + QLatin1String(SlurmClaimWord) + QLatin1Char(' ') +
               QString::number(a.tasks.size()) + QLatin1Char('\n') + pointRanges(a.pool) +
               QLatin1Char('\n');
    }
    for (const std::vector<int> &task : a.tasks) {
        text += pointRanges(task) + QLatin1Char('\n');
    }
    return text;
}

int SlurmEngine::throttle() const {
    // "points at once" as tasks at once: each task runs cpusPerTask points.
    if (plan_.jobs <= 0) {
        return 0;
    }
    const int cpus = std::max(plan_.slurm.cpusPerTask, 1);
    // Rounded up, so 10 points at once with 4 CPUs per task allow 3 tasks, which is up to 12
    // points; at least one task is always allowed.
    return std::max((plan_.jobs + cpus - 1) / cpus, 1);
}

QStringList SlurmEngine::writeArray(const Array &a) {
    QStringList args = sbatchArguments(plan_, folder_, a.number, static_cast<int>(a.tasks.size()),
                                       throttle(), a.token);
    QDir(folder_).mkpath(QLatin1String(SlurmLogFolder));
    writeFileAtomically(folder_ + slurmArrayFile(a.number), arrayText(a).toUtf8());
    writeFileAtomically(folder_ + slurmScriptFile(a.number),
                        slurmBatchScript(plan_, runnerPath(), folder_, a.number, args).toUtf8());
    return args;
}

void SlurmEngine::submitNext() {
    if (sbatch_->busy() || toSubmit_.empty() || stopping_ || detached_) {
        return;
    }
    Array &a = toSubmit_.front();
    // Written with the array file before sbatch runs: a tool killed while
    // sbatch answers leaves a name a resume can look for.
    if (a.token.isEmpty()) {
        a.token = QString::number(QRandomGenerator::system()->generate64(), 16)
                      .rightJustified(16, QLatin1Char('0'));
    }
    QStringList args;
    try {
        args = writeArray(a);
    } catch (const OrvalisError &e) {
        onSubmitted(false, QString(), QString::fromStdString(e.what()));
        return;
    }
    status_ = QStringLiteral("submitting array %1 (%2 tasks)").arg(a.number).arg(a.tasks.size());
    sbatch_->run(QStringLiteral("sbatch"), args + QStringList{slurmScriptFile(a.number)}, folder_,
                 SubmitTimeoutMs, [this](bool ok, const QString &out, const QString &err) {
                     onSubmitted(ok, out, err);
                 });
}

void SlurmEngine::onSubmitted(bool ok, const QString &output, const QString &error) {
    if (toSubmit_.empty()) {
        return;
    }
    Array a = std::move(toSubmit_.front());
    toSubmit_.pop_front();
    a.jobId = ok ? parseSbatchJobId(output) : QString();
    if (a.jobId.isEmpty()) {
        const QString why =
            ok ? QStringLiteral("sbatch gave no job id: %1").arg(output.trimmed()) : error;
        // The same refusal would meet the rest: none of it runs.
        std::vector<int> points = pointsOf(a);
        for (const Array &rest : toSubmit_) {
            const std::vector<int> more = pointsOf(rest);
            points.insert(points.end(), more.begin(), more.end());
        }
        toSubmit_.clear();
        for (int p : points) {
            endPoint(p, {PointOutcome::Kind::FailedToStart, 0, -1,
                         QStringLiteral("Slurm did not take the array: ") + why});
        }
        finishIfDone();
        return;
    }
    try {
        writeFileAtomically(folder_ + slurmArrayFile(a.number), arrayText(a).toUtf8());
        appendLine(folder_ + QLatin1String(SlurmJobIdFile), a.jobId);
    } catch (const OrvalisError &e) {
        qWarning("Slurm job %s: %s", qPrintable(a.jobId), e.what()); // it runs all the same
    }
    status_ = QStringLiteral("job %1 submitted").arg(a.jobId);
    if (stopping_) {
        cancel({a.jobId});
    }
    arrays_.push_back(std::move(a));
    emit jobsChanged();
    submitNext();
}

void SlurmEngine::onPass() {
    if (ended_) {
        return;
    }
    if (pass_.interval() != PassMs && age_.elapsed() > YoungForMs) {
        pass_.setInterval(PassMs);
    }
    scanFolders(false);
    if (stopping_ && stopClock_.elapsed() > StopGraceMs) {
        endArrays(true);
    }
    const int pollMs = stopping_ ? 1000 : std::max(plan_.slurm.pollSeconds, 1) * 1000;
    if (squeueClock_.elapsed() >= pollMs && !squeue_->busy() && !other_->busy()) {
        askQueue();
    }
    finishIfDone();
}

} // namespace sweep

namespace sweep {
std::unique_ptr<SweepEngine> makeSlurmEngine(const QString &programDir) {
    return std::make_unique<SlurmEngine>(programDir);
}
} // namespace sweep
