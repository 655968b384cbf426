#include "sweep/sweep_outcome.h"

#include "platform/orvalis_error.h"
#include "platform/text_file.h"

#include <QDir>
#include <QFileInfo>

namespace sweep {

namespace {
struct KindName {
    PointOutcome::Kind kind;
    const char *name; ///< in outcome.txt
    const char *word; ///< in the status column
};
constexpr KindName KindNames[] = {
    {PointOutcome::Kind::Exited, "exited", "exit"},
    {PointOutcome::Kind::Crashed, "crashed", "signal"},
    {PointOutcome::Kind::Stopped, "stopped", "stopped"},
    {PointOutcome::Kind::FailedToStart, "failed-to-start", "not-started"},
    {PointOutcome::Kind::Terminated, "terminated", "terminated"},
    {PointOutcome::Kind::Timeout, "timeout", "TIMEOUT"},
    {PointOutcome::Kind::OutOfMemory, "out-of-memory", "OUT_OF_MEMORY"},
    {PointOutcome::Kind::Cancelled, "cancelled", "CANCELLED"},
    {PointOutcome::Kind::NodeFail, "node-fail", "NODE_FAIL"},
    {PointOutcome::Kind::FolderUnseen, "folder-unseen", "folder-unseen"},
    {PointOutcome::Kind::Lost, "lost", "lost"}};

const KindName &nameOf(PointOutcome::Kind kind) {
    for (const KindName &k : KindNames) {
        if (k.kind == kind) {
            return k;
        }
    }
    return KindNames[0];
}
} // namespace

void writeOutcome(const QString &pointFolder, const PointOutcome &outcome) {
    QString text = QLatin1String(nameOf(outcome.kind).name) + QLatin1Char(' ') +
                   QString::number(outcome.value);
    if (outcome.seconds >= 0) {
        text += QStringLiteral("\nseconds ") + QString::number(outcome.seconds, 'g', 6);
    }
    QString detail = outcome.detail;
    detail.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!detail.isEmpty()) {
        text += QStringLiteral("\ndetail ") + detail;
    }
    // A point made on demand may end before its folder was made (stopped
    // before it started, or its folder could not be prepared). One look,
    // not mkpath's two system calls, for the folder that is there.
    if (!QFileInfo::exists(pointFolder)) {
        QDir().mkpath(pointFolder);
    }
    // writeWholeText goes through a temporary file: a reader never sees half a line.
    writeWholeText(QDir(pointFolder).filePath(QLatin1String(OutcomeFile)), text,
                   WriteSync::Checked);
}

bool readOutcome(const QString &pointFolder, PointOutcome &outcome) {
    QString text;
    try {
        text = readWholeText(QDir(pointFolder).filePath(QLatin1String(OutcomeFile)));
    } catch (const OrvalisError &) {
        return false;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QStringList fields = lines.front().trimmed().split(QLatin1Char(' '));
    if (fields.size() != 2) {
        return false;
    }
    bool ok = false;
    const int value = fields[1].toInt(&ok);
    if (!ok) {
        return false;
    }
    for (const KindName &k : KindNames) {
        if (fields[0] == QLatin1String(k.name)) {
            outcome = {k.kind, value, -1, QString()};
            for (const QString &line : lines.mid(1)) {
                if (line.startsWith(QLatin1String("seconds "))) {
                    outcome.seconds = line.mid(8).trimmed().toDouble();
                } else if (line.startsWith(QLatin1String("detail "))) {
                    outcome.detail = line.mid(7).trimmed();
                }
            }
            return true;
        }
    }
    return false;
}

QString statusWord(const PointOutcome &outcome) {
    if (outcome.succeeded()) {
        return QStringLiteral("ok");
    }
    QString word = QLatin1String(nameOf(outcome.kind).word);
    if (outcome.kind == PointOutcome::Kind::Exited || outcome.kind == PointOutcome::Kind::Crashed) {
        return word + QLatin1Char('-') + QString::number(outcome.value);
    }
    return word;
}

} // namespace sweep
