// What Slurm says about tasks: squeue's list, sacct's states and the task
// logs, read into queue counts and into the reason a point ended.
#include "sweep/sweep_slurm.h"

#include <QRegularExpression>

namespace sweep {

namespace {

// "4-9:2" or "12": how many indices.
int indexCount(const QString &range) {
    // Counts by the step: "4-9:2" has first 4, last 9 and step 2, so (9 - 4) / 2 + 1 = 3 indices
    // (4, 6, 8). Text that is not a number, a reversed range or a step of 0 counts as 0.
    const QStringList stepped = range.split(QLatin1Char(':'));
    const QStringList ends = stepped.front().split(QLatin1Char('-'));
    bool ok = true;
    const int first = ends.front().toInt(&ok);
    if (!ok) {
        return 0;
    }
    const int last = ends.size() > 1 ? ends.back().toInt(&ok) : first;
    const int step = stepped.size() > 1 ? stepped.back().toInt() : 1;
    if (!ok || last < first || step <= 0) {
        return 0;
    }
    return (last - first) / step + 1;
}

// "42_[4-9,12%2]", "42_3" or "42": the tasks one squeue line stands for.
int taskCount(const QString &id) {
    const qsizetype open = id.indexOf(QLatin1Char('['));
    if (open < 0) {
        return 1;
    }
    QString inside = id.mid(open + 1);
    inside = inside.left(inside.indexOf(QLatin1Char(']')));
    // left() with -1 returns the whole string, so an id without a throttle passes unchanged.
    // "4-9,12%2" becomes "4-9,12", which is 6 + 1 = 7 tasks.
    inside = inside.left(inside.indexOf(QLatin1Char('%'))); // the throttle
    int count = 0;
    for (const QString &range : inside.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        count += indexCount(range);
    }
    return count;
}

} // namespace

SlurmQueueState parseSqueue(const QString &output) {
    SlurmQueueState state;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Captures the job id in front of the underscore, so "42_3" and "42_[4-9]" both belong to job
    // 42.
    static const QRegularExpression id(QStringLiteral("^([0-9]+)(_.*)?$"));
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        if (fields.size() != 2) {
            continue;
        }
        const QRegularExpressionMatch m = id.match(fields[0]);
        const int count = taskCount(fields[0]);
        // Drops headers and messages that happen to have two words, and ids whose index list
        // cannot be counted.
        if (!m.hasMatch() || count <= 0) {
            continue;
        }
        // An array usually takes several lines, one per running task and one for the waiting rest;
        // its id is listed once.
        if (!state.jobs.contains(m.captured(1))) {
            state.jobs << m.captured(1);
        }
        const QString &taskState = fields[1];
        if (taskState == QLatin1String("PENDING")) {
            state.pending += count;
        } else if (taskState == QLatin1String("RUNNING") ||
                   taskState == QLatin1String("CONFIGURING") ||
                   taskState == QLatin1String("COMPLETING")) {
            state.running += count;
            // Only an id that stands for a single task can be compared with the "42_3" names that
            // reasonFor looks up.
            if (count == 1) {
                state.runningTasks << fields[0];
            }
        } else {
            state.other += count;
        }
    }
    return state;
}

std::vector<std::pair<QString, QString>> parseSacct(const QString &output) {
    std::vector<std::pair<QString, QString>> states;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(QLatin1Char('|'));
        // Further fields, such as an exit code, are allowed and ignored.
        if (f.size() >= 2 && !f[0].isEmpty() && !f[1].isEmpty()) {
            states.emplace_back(f[0], f[1].trimmed());
        }
    }
    return states;
}

namespace {

using Kind = PointOutcome::Kind;

PointOutcome fromSacct(const QString &state, bool logExists) {
    // The first word decides: "CANCELLED by 1000" gives CANCELLED, and the rest becomes the detail
    // "by uid 1000".
    const QString word = state.section(QLatin1Char(' '), 0, 0);
    struct Map {
        const char *state;
        Kind kind;
    };
    static const Map map[] = {{"TIMEOUT", Kind::Timeout},           {"DEADLINE", Kind::Timeout},
                              {"OUT_OF_MEMORY", Kind::OutOfMemory}, {"NODE_FAIL", Kind::NodeFail},
                              {"BOOT_FAIL", Kind::NodeFail},        {"CANCELLED", Kind::Cancelled},
                              {"PREEMPTED", Kind::Cancelled}};
    for (const Map &m : map) {
        if (word == QLatin1String(m.state)) {
            QString detail = state.section(QLatin1Char(' '), 1); // "by 1000"
            if (detail.startsWith(QLatin1String("by "))) {
                detail = QStringLiteral("by uid ") + detail.mid(3);
            }
            if (word == QLatin1String("PREEMPTED")) {
                detail = QStringLiteral("preempted");
            }
            return {m.kind, 0, -1, detail};
        }
    }
    // A task that failed without even a log most likely ran where the sweep folder could not be
    // seen, since Slurm writes the log into that folder.
    if (word == QLatin1String("FAILED") && !logExists) {
        return {Kind::FolderUnseen, 0, -1, QStringLiteral("sacct: FAILED, no task log")};
    }
    // Any other state ends as Lost, with sacct's text kept so the user can see it.
    return {Kind::Lost, 0, -1, QStringLiteral("sacct: ") + state};
}

PointOutcome fromLog(const QString &log) {
    struct Mark {
        const char *text;
        Kind kind;
        const char *detail;
    };
    static const Mark marks[] = {
        {"DUE TO TIME LIMIT", Kind::Timeout, ""},
        {"DUE TO NODE FAIL", Kind::NodeFail, ""},
        {"DUE TO PREEMPTION", Kind::Cancelled, "preempted"},
        {"oom-kill", Kind::OutOfMemory, ""},
        {"Out Of Memory", Kind::OutOfMemory, ""},
        {"OUT_OF_MEMORY", Kind::OutOfMemory, ""},
        {"could not see the sweep folder", Kind::FolderUnseen, ""},
    };
    // The marks are tried before the general pattern below, because a line about a time limit also
    // contains "CANCELLED AT" and would otherwise pass as a plain cancel. The first mark in table
    // order wins, wherever it stands in the log.
    for (const Mark &m : marks) {
        if (log.contains(QLatin1String(m.text), Qt::CaseInsensitive)) {
            return {m.kind, 0, -1, QLatin1String(m.detail)};
        }
    }
    // "*** JOB 42 ON node CANCELLED AT 2026-01-02T03:04:05 ***"; newer
    // Slurm adds "DUE TO ..." or the user.
    static const QRegularExpression cancelled(
        QStringLiteral("CANCELLED AT (\\S+)( [^*]*)?\\*\\*\\*"));
    const QRegularExpressionMatch m = cancelled.match(log);
    if (m.hasMatch()) {
        // The detail is the time plus whatever follows it up to the stars, so a reason missing
        // from the table is still shown.
        return {Kind::Cancelled, 0, -1,
                (QStringLiteral("at ") + m.captured(1) + m.captured(2)).trimmed()};
    }
    // With no known mark, the last line of the log is the best hint; it is cut to 200 characters
    // to keep the detail short.
    const QString last = log.trimmed().section(QLatin1Char('\n'), -1).trimmed();
    return {Kind::Lost, 0, -1,
            last.isEmpty() ? QStringLiteral("the task log is empty")
                           : QStringLiteral("the task log ends: ") + last.left(200)};
}

} // namespace

// Asks the sources in order: sacct's state, the task log, then whether the task was ever seen
// running.
PointOutcome slurmReason(const QString &sacctState, const QString &taskLog, bool logExists,
                         bool seenRunning) {
    // These three states do not explain a missing outcome: COMPLETED names no failure, and RUNNING
    // or PENDING can be accounting that lags behind squeue. They are treated like no answer, and
    // the log decides.
    if (!sacctState.isEmpty() && !sacctState.startsWith(QLatin1String("COMPLETED")) &&
        !sacctState.startsWith(QLatin1String("RUNNING")) &&
        !sacctState.startsWith(QLatin1String("PENDING"))) {
        return fromSacct(sacctState, logExists);
    }
    if (logExists) {
        return fromLog(taskLog);
    }
    // squeue showed the task running, so being cancelled before its start is ruled out, which
    // leaves the folder as the likely cause. Without that sighting both remain possible, and the
    // text below names both.
    if (seenRunning) {
        return {Kind::FolderUnseen, 0, -1, QStringLiteral("the task ran and left no task log")};
    }
    return {Kind::Lost, 0, -1,
            QStringLiteral("no task log: cancelled before it ran, or the node could not see the "
                           "sweep folder")};
}

} // namespace sweep
