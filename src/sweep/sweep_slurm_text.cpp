#include "sweep/sweep_slurm.h"

#include "platform/orvalis_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace sweep {

QString slurmArrayFile(int array) {
    return QStringLiteral("slurm-array-%1.txt").arg(array);
}

QString slurmScriptFile(int array) {
    return QStringLiteral("slurm-job-%1.sh").arg(array);
}

QString slurmTaskLog(int array, int task) {
    return QStringLiteral("%1/a%2-%3.txt").arg(QLatin1String(SlurmLogFolder)).arg(array).arg(task);
}

QString shellQuote(const QString &text) {
    // A line break is one word inside quotes, but not in a comment line:
    // no word of a batch script may carry one.
    refuseControlCharacters(QStringLiteral("A batch script's word"), text);
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString slurmPathPattern(const QString &path) {
    QString escaped = path;
    return escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
}

QString slurmJobName(const QString &scriptName) {
    QString name = scriptName;
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('_') && c != QLatin1Char('.')) {
            c = QLatin1Char('_');
        }
    }
    return name.isEmpty() ? QStringLiteral("sweep") : name;
}

QString pointRanges(const std::vector<int> &points) {
    QStringList parts;
    for (std::size_t i = 0; i < points.size();) {
        std::size_t j = i;
        while (j + 1 < points.size() && points[j + 1] == points[j] + 1) {
            ++j;
        }
        parts << (j == i ? QString::number(points[i])
                         : QStringLiteral("%1-%2").arg(points[i]).arg(points[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

std::vector<int> parsePointRanges(const QString &text) {
    std::vector<int> points;
    for (const QString &part : text.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = true;
        const int first = ends.front().toInt(&ok1);
        const int last = ends.size() == 2 ? ends.back().toInt(&ok2) : first;
        if (!ok1 || !ok2 || ends.size() > 2 || first < 0 || last < first ||
            last - first > MaxPoints) {
            return {};
        }
        for (int p = first; p <= last; ++p) {
            points.push_back(p);
        }
    }
    return points;
}

SlurmLimits parseSlurmLimits(const QString &scontrolOutput) {
    SlurmLimits limits;
    int maxJobCount = 0, maxSubmit = 0;
    static const QRegularExpression line(QStringLiteral("^\\s*(\\w+)\\s*=\\s*(\\d+)"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(scontrolOutput);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int value = m.captured(2).toInt();
        if (m.captured(1) == QLatin1String("MaxArraySize") && value > 0) {
            limits.maxArraySize = value;
        } else if (m.captured(1) == QLatin1String("MaxJobCount")) {
            maxJobCount = value;
        } else if (m.captured(1) == QLatin1String("MaxSubmitJobs")) {
            maxSubmit = value;
        }
    }
    if (maxSubmit > 0) {
        limits.maxJobs = maxSubmit;
    } else if (maxJobCount > 0) {
        limits.maxJobs = maxJobCount;
    }
    return limits;
}

std::vector<SlurmArray> packPoints(const std::vector<int> &points, int perTask,
                                   const SlurmLimits &limits) {
    std::vector<SlurmArray> arrays;
    const auto per = static_cast<std::size_t>(std::max(perTask, 1));
    const auto maxTasks = static_cast<std::size_t>(std::max(limits.maxArraySize, 1));
    for (std::size_t i = 0; i < points.size(); i += per) {
        if (arrays.empty() || arrays.back().size() >= maxTasks) {
            arrays.emplace_back();
        }
        const std::size_t end = std::min(points.size(), i + per);
        arrays.back().emplace_back(points.begin() + static_cast<std::ptrdiff_t>(i),
                                   points.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return arrays;
}

namespace {
// A margin below the cluster's job limit for the user's other jobs.
int maxTasks(const SlurmLimits &limits) {
    return std::max(limits.maxJobs * 9 / 10, 1);
}
} // namespace

int pointsPerTask(const SlurmOptions &o, int points, const SlurmLimits &limits) {
    int per = std::max(o.pointsPerTask, 1);
    if ((points + per - 1) / per > maxTasks(limits)) {
        per = (points + maxTasks(limits) - 1) / maxTasks(limits);
    }
    return per;
}

int claimingTasks(const SlurmOptions &o, int points, int clusterCpus, int throttle,
                  const SlurmLimits &limits) {
    const int cpus = std::max(o.cpusPerTask, 1);
    int tasks = clusterCpus > 0 ? std::max(clusterCpus / cpus, 1) : 1;
    if (throttle > 0) {
        tasks = std::min(tasks, throttle);
    }
    // A few points for each CPU of a task, or its start costs more than it runs.
    tasks = std::min(tasks, std::max(points / (4 * cpus), 1));
    tasks = std::min({tasks, std::max(limits.maxArraySize, 1), maxTasks(limits)});
    return std::max(tasks, 1);
}

QString slurmArrayJobName(const SweepPlan &plan, const QString &token) {
    const QString name = slurmJobName(plan.scriptName);
    return token.isEmpty() ? name : name + QLatin1Char('-') + token;
}

SlurmArrayHead parseSlurmArrayHead(const QString &line) {
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    SlurmArrayHead head;
    if (f.size() < 2 || f[0] != QLatin1String("job")) {
        return head;
    }
    head.jobId = parseSbatchJobId(f[1]);
    static const QRegularExpression tokenForm(QStringLiteral("^[0-9a-f]{8,32}$"));
    if (f.size() > 2 && tokenForm.match(f[2]).hasMatch()) {
        head.token = f[2];
    }
    head.stopped = f.contains(QStringLiteral("stopped"));
    return head;
}

QString slurmArrayHead(const SlurmArrayHead &head) {
    QString line =
        QStringLiteral("job ") + (head.jobId.isEmpty() ? QStringLiteral("-") : head.jobId);
    if (!head.token.isEmpty()) {
        line += QLatin1Char(' ') + head.token;
    }
    if (head.stopped) {
        line += QStringLiteral(" stopped");
    }
    return line;
}

QString jobIdFromListing(const QString &output) {
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString id = parseSbatchJobId(
            line.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('_'), 0, 0));
        if (!id.isEmpty()) {
            return id;
        }
    }
    return QString();
}

QStringList sbatchArguments(const SweepPlan &plan, const QString &sweepFolder, int array, int tasks,
                            int throttle, const QString &token) {
    const SlurmOptions &o = plan.slurm;
    QString range = QStringLiteral("0-%1").arg(tasks - 1);
    if (throttle > 0) {
        range += QStringLiteral("%%1").arg(throttle);
    }
    const QString log =
        slurmPathPattern(
            QDir(sweepFolder)
                .absoluteFilePath(
                    QStringLiteral("%1/a%2-").arg(QLatin1String(SlurmLogFolder)).arg(array))) +
        QStringLiteral("%a.txt");
    QStringList args{QStringLiteral("--parsable"),
                     QStringLiteral("--job-name=") + slurmArrayJobName(plan, token),
                     QStringLiteral("--array=") + range,
                     QStringLiteral("--output=") + log,
                     QStringLiteral("--cpus-per-task=%1").arg(std::max(o.cpusPerTask, 1)),
                     QStringLiteral("--export=NONE")};
    const std::pair<const char *, QString> named[] = {{"--time=", o.time},
                                                      {"--mem=", o.mem},
                                                      {"--partition=", o.partition},
                                                      {"--account=", o.account}};
    for (const auto &[flag, value] : named) {
        if (!value.isEmpty()) {
            args << QLatin1String(flag) + value;
        }
    }
    return args + o.sbatchArgs;
}

QString slurmBatchScript(const SweepPlan &plan, const QString &runner, const QString &sweepFolder,
                         int array, const QStringList &sbatchArgs) {
    Q_UNUSED(plan);
    QStringList quoted;
    for (const QString &a : sbatchArgs) {
        quoted << shellQuote(a);
    }
    return QStringLiteral("#!/bin/sh\n"
                          "# Written by Orvalis: array %1 of the sweep in this folder; task T\n"
                          "# runs the points on line T+2 of %2. Submitted from here with:\n"
                          "#   sbatch %3 %4\n"
                          "exec %5 %6 --array %1 \"$SLURM_ARRAY_TASK_ID\"\n")
        .arg(array)
        .arg(slurmArrayFile(array), quoted.join(QLatin1Char(' ')), slurmScriptFile(array),
             shellQuote(runner), shellQuote(sweepFolder));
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
    if (path != QLatin1String("/tmp") && !path.startsWith(QLatin1String("/tmp/"))) {
        return QString();
    }
    return QStringLiteral("The sweep folder %1 is under /tmp, which compute nodes usually do "
                          "not share: the points will fail unless the jobs run on this machine.")
        .arg(path);
}

} // namespace sweep
