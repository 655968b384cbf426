#include "sweep/sweep_outcome.h"

#include "platform/orvalis_error.h"
#include "platform/text_file.h"

#include <QDir>

namespace sweep {

namespace {
struct KindName {
    PointOutcome::Kind kind;
    const char *name;
};
constexpr KindName KindNames[] = {{PointOutcome::Kind::Exited, "exited"},
                                  {PointOutcome::Kind::Crashed, "crashed"},
                                  {PointOutcome::Kind::Stopped, "stopped"},
                                  {PointOutcome::Kind::FailedToStart, "failed-to-start"}};
} // namespace

void writeOutcome(const QString &pointFolder, const PointOutcome &outcome) {
    QString name;
    for (const KindName &k : KindNames)
        if (k.kind == outcome.kind)
            name = QLatin1String(k.name);
    // writeWholeText goes through a temporary file: a reader never sees half a line.
    writeWholeText(QDir(pointFolder).filePath(QLatin1String(OutcomeFile)),
                   name + QLatin1Char(' ') + QString::number(outcome.value));
}

bool readOutcome(const QString &pointFolder, PointOutcome &outcome) {
    QString text;
    try {
        text = readWholeText(QDir(pointFolder).filePath(QLatin1String(OutcomeFile)));
    } catch (const OrvalisError &) {
        return false;
    }
    const QStringList fields = text.trimmed().split(QLatin1Char(' '));
    if (fields.size() != 2)
        return false;
    bool ok = false;
    const int value = fields[1].toInt(&ok);
    if (!ok)
        return false;
    for (const KindName &k : KindNames)
        if (fields[0] == QLatin1String(k.name)) {
            outcome = {k.kind, value};
            return true;
        }
    return false;
}

} // namespace sweep
