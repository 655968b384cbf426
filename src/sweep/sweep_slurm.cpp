#include "sweep/sweep_slurm.h"

#include "platform/orvalis_error.h"
#include "sweep/sweep_engines.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_point.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

namespace sweep {

QString shellQuote(const QString &text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString slurmJobName(const QString &scriptName) {
    QString name = scriptName;
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('_') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("sweep") : name;
}

QString slurmBatchScript(const SweepPlan &plan, const QString &runner, const QString &sweepFolder) {
    QString array = QStringLiteral("0-%1").arg(plan.pointCount() - 1);
    if (plan.jobs > 0)
        array += QStringLiteral("%%1").arg(plan.jobs);
    // sbatch reads the #SBATCH lines itself, without a shell: only words
    // without blanks go there; the paths are on the command line below.
    return QStringLiteral("#!/bin/sh\n"
                          "# Written by Orvalis: one task per point of the sweep in this\n"
                          "# folder, submitted from here with: sbatch --parsable %1\n"
                          "#SBATCH --job-name=%2\n"
                          "#SBATCH --array=%3\n"
                          "#SBATCH --output=%4/task-%a.txt\n"
                          "exec %5 %6 \"$SLURM_ARRAY_TASK_ID\"\n")
        .arg(QLatin1String(SlurmScriptFile), slurmJobName(plan.scriptName), array,
             QLatin1String(SlurmLogFolder), shellQuote(runner), shellQuote(sweepFolder));
}

namespace {

// "4-9:2" or "12": how many indices.
int indexCount(const QString &range) {
    const QStringList stepped = range.split(QLatin1Char(':'));
    const QStringList ends = stepped.front().split(QLatin1Char('-'));
    bool ok = true;
    const int first = ends.front().toInt(&ok);
    if (!ok)
        return 0;
    const int last = ends.size() > 1 ? ends.back().toInt(&ok) : first;
    const int step = stepped.size() > 1 ? stepped.back().toInt() : 1;
    if (!ok || last < first || step <= 0)
        return 0;
    return (last - first) / step + 1;
}

// "42_[4-9,12%2]", "42_3" or "42": the tasks one squeue line stands for.
int taskCount(const QString &id) {
    const qsizetype open = id.indexOf(QLatin1Char('['));
    if (open < 0)
        return 1;
    QString inside = id.mid(open + 1);
    inside = inside.left(inside.indexOf(QLatin1Char(']')));
    inside = inside.left(inside.indexOf(QLatin1Char('%'))); // the throttle
    int count = 0;
    for (const QString &range : inside.split(QLatin1Char(','), Qt::SkipEmptyParts))
        count += indexCount(range);
    return count;
}

} // namespace

SlurmQueueState parseSqueue(const QString &output) {
    SlurmQueueState state;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        if (fields.size() != 2)
            continue;
        const QString &taskState = fields[1];
        const int count = taskCount(fields[0]);
        if (taskState == QLatin1String("PENDING"))
            state.pending += count;
        else if (taskState == QLatin1String("RUNNING") ||
                 taskState == QLatin1String("CONFIGURING") ||
                 taskState == QLatin1String("COMPLETING"))
            state.running += count;
        else
            state.other += count;
    }
    return state;
}

QString parseSbatchJobId(const QString &output) {
    const QString id = output.trimmed().section(QLatin1Char(';'), 0, 0);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(id).hasMatch() ? id : QString();
}

QString sbatchMissingMessage() {
    return QStringLiteral(
        "A Slurm sweep needs sbatch on the PATH, and there is none here. Run Orvalis (or "
        "orvalis-sweep) on a login node of the cluster, where sbatch, squeue and scancel "
        "are installed and munge is running; put the sweep on a file system that the "
        "compute nodes share, and install orvalis-sweep-point on the nodes at the same "
        "path as here. Or run the sweep on this computer.");
}

QString slurmFolderWarning(const QString &sweepFolder) {
    const QString path = QFileInfo(sweepFolder).absoluteFilePath();
    if (path != QLatin1String("/tmp") && !path.startsWith(QLatin1String("/tmp/")))
        return QString();
    return QStringLiteral("The sweep folder %1 is under /tmp, which compute nodes usually do "
                          "not share: the points will fail unless the jobs run on this machine.")
        .arg(path);
}

namespace {

// How often the point folders are looked at, squeue asked.
constexpr int PollMs = 500;
// Every so many polls all unfinished points are read, not just the first.
constexpr int FullScanEvery = 20;
// Bounds of the Slurm commands; a controller that does not answer must not
// hang the sweep.
constexpr int SubmitTimeoutMs = 60000;
constexpr int CancelTimeoutMs = 15000;
constexpr int SqueueTimeoutMs = 30000;
// After scancel, how long the runners get to write their outcomes before
// the rest are reported stopped anyway.
constexpr int StopGraceMs = 20000;
// How long the array must have left the queue before its points without an
// outcome count as failed: an outcome written on a node just before may take
// a moment to show through a shared file system. After Stop, a short one.
constexpr int GoneGraceMs = 5000;
constexpr int StoppedGoneGraceMs = 1000;

QString firstLine(const QByteArray &text) {
    return QString::fromLocal8Bit(text).trimmed().section(QLatin1Char('\n'), 0, 0);
}

// Runs a Slurm command to its end (argument vector, no shell, bounded in
// time). True with its standard output, or false with why it failed.
bool runCommand(const QString &program, const QStringList &arguments, const QString &folder,
                int timeoutMs, QString &output, QString &error) {
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        error = QStringLiteral("%1 did not answer within %2 s").arg(program).arg(timeoutMs / 1000);
        return false;
    }
    output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = firstLine(process.readAllStandardError());
        if (error.isEmpty())
            error =
                QStringLiteral("%1 ended with exit code %2").arg(program).arg(process.exitCode());
        return false;
    }
    return true;
}

// Exactly these bytes: the batch script must keep its LF line ends.
void writeSmallFile(const QString &fileName, const QByteArray &bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw createError(fileName.toStdString());
}

class SlurmEngine : public SweepEngine {
public:
    explicit SlurmEngine(QString programDir) : programDir_(std::move(programDir)) {
        timer_.setInterval(PollMs);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        connect(&squeue_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                [this](int code, QProcess::ExitStatus status) { onSqueueEnded(code, status); });
        connect(&squeue_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                status_ = QStringLiteral("job %1: squeue is missing").arg(jobId_);
        });
    }

    ~SlurmEngine() override {
        // The job itself stays: its points still end in their folders.
        if (squeue_.state() != QProcess::NotRunning) {
            squeue_.kill();
            squeue_.waitForFinished(1000);
        }
    }
    SlurmEngine(const SlurmEngine &) = delete;
    SlurmEngine &operator=(const SlurmEngine &) = delete;

    QString start(const SweepPlan &plan, const QString &sweepFolder) override;
    void stop() override;
    QString statusLine() const override { return status_; }

private:
    QString pointFolder(int index) const { return sweep::pointFolder(folder_, index); }
    QString submit(const QString &sbatch);
    void poll();
    void scanOutcomes(bool all, bool fresh = false);
    void report(int index);
    void askQueue();
    void onSqueueEnded(int code, QProcess::ExitStatus status);
    void endUnreported();
    void finishIfDone();

    QString programDir_;
    SweepPlan plan_;
    QString folder_;
    QString jobId_;
    std::vector<char> reported_;
    int unreported_ = 0;
    int polls_ = 0;
    bool stopping_ = false;
    bool ended_ = false;
    QElapsedTimer stopClock_;
    QElapsedTimer goneClock_; ///< since squeue first answered without the array
    QElapsedTimer squeueClock_;
    QString status_;
    QTimer timer_;
    QProcess squeue_;
};

QString SlurmEngine::start(const SweepPlan &plan, const QString &sweepFolder) {
    const QString sbatch = QStandardPaths::findExecutable(QStringLiteral("sbatch"));
    if (sbatch.isEmpty())
        return sbatchMissingMessage();
    const QString runner = QDir(programDir_).absoluteFilePath(QLatin1String(PointRunnerName));
    if (!QFileInfo(runner).isExecutable())
        return QStringLiteral("A Slurm sweep needs our runner %1, which is missing. Install "
                              "Orvalis completely, at the same path on every compute node.")
            .arg(runner);
    if (plan.pointCount() <= 0)
        return QStringLiteral("The sweep has no points.");
    plan_ = plan;
    folder_ = QFileInfo(sweepFolder).absoluteFilePath();
    const QString warning = slurmFolderWarning(folder_);
    if (!warning.isEmpty())
        qWarning("%s", qPrintable(warning));
    reported_.assign(static_cast<std::size_t>(plan.pointCount()), 0);
    unreported_ = plan.pointCount();
    try {
        QDir(folder_).mkpath(QLatin1String(SlurmLogFolder));
        writeSmallFile(QDir(folder_).filePath(QLatin1String(SlurmScriptFile)),
                       slurmBatchScript(plan_, runner, folder_).toUtf8());
    } catch (const OrvalisError &e) {
        return QString::fromStdString(e.what());
    }
    QString failure = submit(sbatch);
    if (!failure.isEmpty())
        return failure;
    status_ = QStringLiteral("job %1 submitted").arg(jobId_);
    timer_.start();
    return QString();
}

QString SlurmEngine::submit(const QString &sbatch) {
    QString output, error;
    if (!runCommand(sbatch, {QStringLiteral("--parsable"), QLatin1String(SlurmScriptFile)}, folder_,
                    SubmitTimeoutMs, output, error))
        return QStringLiteral("Slurm did not take the sweep: %1").arg(error);
    jobId_ = parseSbatchJobId(output);
    if (jobId_.isEmpty())
        return QStringLiteral("sbatch gave no job id: %1").arg(output.trimmed());
    try {
        writeSmallFile(QDir(folder_).filePath(QLatin1String(SlurmJobIdFile)),
                       jobId_.toUtf8() + '\n');
    } catch (const OrvalisError &) {
        // The sweep runs all the same; only a later scancel by hand lacks the id.
        qWarning("Slurm job %s: its id could not be written to the sweep folder",
                 qPrintable(jobId_));
    }
    return QString();
}

void SlurmEngine::poll() {
    if (ended_)
        return;
    ++polls_;
    scanOutcomes(polls_ % FullScanEvery == 0);
    if (stopping_ && stopClock_.elapsed() > StopGraceMs)
        endUnreported();
    finishIfDone();
    if (!ended_)
        askQueue();
}

// Tasks start in index order, so the points that may just have ended are
// among the first unfinished ones; a full scan now and then catches the rest.
// fresh lists each folder instead of asking for the file: on NFS that
// revalidates the folder, where a cached "no such file" could linger.
void SlurmEngine::scanOutcomes(bool all, bool fresh) {
    const int window = std::max(256, 2 * plan_.jobs);
    const QStringList outcomeFile{QLatin1String(OutcomeFile)};
    int looked = 0;
    for (int i = 0; i < plan_.pointCount() && (all || looked < window); ++i) {
        if (reported_[static_cast<std::size_t>(i)])
            continue;
        ++looked;
        const QString folder = pointFolder(i);
        const bool there = fresh ? !QDir(folder).entryList(outcomeFile, QDir::Files).isEmpty()
                                 : QFile::exists(folder + QLatin1String(OutcomeFile));
        PointOutcome outcome;
        if (there && readOutcome(folder, outcome))
            report(i);
    }
}

void SlurmEngine::report(int index) {
    reported_[static_cast<std::size_t>(index)] = 1;
    --unreported_;
    emit pointEnded(index);
}

void SlurmEngine::askQueue() {
    if (squeue_.state() != QProcess::NotRunning) {
        if (squeueClock_.elapsed() > SqueueTimeoutMs)
            squeue_.kill(); // ends in onSqueueEnded as a failed answer
        return;
    }
    squeueClock_.start();
    squeue_.start(QStringLiteral("squeue"), {QStringLiteral("-h"), QStringLiteral("-j"), jobId_,
                                             QStringLiteral("-o"), QStringLiteral("%i %T")});
}

void SlurmEngine::onSqueueEnded(int code, QProcess::ExitStatus status) {
    const QString out = QString::fromLocal8Bit(squeue_.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(squeue_.readAllStandardError());
    if (ended_)
        return;
    // A job that has left the controller's memory is an invalid id.
    const bool answered = status == QProcess::NormalExit && code == 0;
    const bool unknownJob = err.contains(QLatin1String("Invalid job id"));
    if (!answered && !unknownJob) {
        goneClock_.invalidate();
        status_ = QStringLiteral("job %1: squeue does not answer").arg(jobId_);
        return;
    }
    const SlurmQueueState queue = answered ? parseSqueue(out) : SlurmQueueState{};
    if (queue.listed()) {
        goneClock_.invalidate();
        status_ = QStringLiteral("job %1: %2 running, %3 pending")
                      .arg(jobId_)
                      .arg(queue.running)
                      .arg(queue.pending);
        if (queue.other > 0)
            status_ += QStringLiteral(", %1 held or suspended").arg(queue.other);
        if (stopping_)
            status_ += QStringLiteral(", cancelling");
        return;
    }
    if (!goneClock_.isValid())
        goneClock_.start();
    scanOutcomes(true, true);
    if (goneClock_.elapsed() >= (stopping_ ? StoppedGoneGraceMs : GoneGraceMs))
        endUnreported();
    finishIfDone();
}

// The array has left the queue (or was cancelled) and these points never
// wrote how they ended: the runner was killed (time limit, memory, a node
// lost) or never ran. They are failed points, not points still to come.
void SlurmEngine::endUnreported() {
    for (int i = 0; i < plan_.pointCount(); ++i) {
        if (reported_[static_cast<std::size_t>(i)])
            continue;
        PointOutcome outcome;
        const QString log =
            QDir(folder_).filePath(QStringLiteral("%1/task-%2.txt").arg(SlurmLogFolder).arg(i));
        if (stopping_)
            outcome = {PointOutcome::Kind::Stopped, 0};
        else if (QFileInfo::exists(log))
            outcome = {PointOutcome::Kind::Crashed, SIGKILL};
        else
            outcome = {PointOutcome::Kind::FailedToStart, ECANCELED};
        try {
            writeOutcome(pointFolder(i), outcome);
        } catch (const std::exception &e) {
            qWarning("%s", e.what()); // the point still ends, as failed
        }
        report(i);
    }
}

void SlurmEngine::finishIfDone() {
    if (ended_ || unreported_ > 0)
        return;
    ended_ = true;
    timer_.stop();
    if (squeue_.state() != QProcess::NotRunning) {
        squeue_.kill();
        squeue_.waitForFinished(1000);
    }
    status_ = stopping_ ? QStringLiteral("job %1 cancelled").arg(jobId_)
                        : QStringLiteral("job %1 done").arg(jobId_);
    emit allEnded();
}

void SlurmEngine::stop() {
    if (jobId_.isEmpty() || ended_ || stopping_)
        return;
    stopping_ = true;
    stopClock_.start();
    goneClock_.invalidate();
    QString output, error;
    if (!runCommand(QStringLiteral("scancel"), {jobId_}, QString(), CancelTimeoutMs, output, error))
        qWarning("scancel %s: %s", qPrintable(jobId_), qPrintable(error));
    status_ = QStringLiteral("job %1: cancelling").arg(jobId_);
}

} // namespace

std::unique_ptr<SweepEngine> makeSlurmEngine(const QString &programDir) {
    return std::make_unique<SlurmEngine>(programDir);
}

} // namespace sweep
