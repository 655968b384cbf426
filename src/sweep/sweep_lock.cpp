/*
 * Takes and gives up the lock of a sweep folder, using the lockfile functions for the system
 * calls. acquire opens the file and tries the lock once; it then either writes a line naming this
 * process or reads the other holder's line for the error it throws. That line is written in
 * acquire and parsed in holderOf, so its format must change in both together.
 */
#include "sweep/sweep_lock.h"

#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_lock_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

namespace sweep {

namespace {
// What the holder wrote; a holder that has only just taken the lock may
// not have written yet.
QString holderOf(lockfile::Handle file) {
    const std::string bytes = lockfile::read(file, 512);
    const QStringList f = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                              .trimmed()
                              .split(QLatin1Char(' '));
    if (f.size() < 6 || f[0] != QLatin1String("pid") || f[2] != QLatin1String("host") ||
        f[4] != QLatin1String("tool")) {
        return QStringLiteral("another program");
    }
    // The tool comes last because its name may hold spaces: "pid 7 host a tool my tool" splits
    // into seven fields and gives "my tool (pid 7 on a)".
    return QStringLiteral("%1 (pid %2 on %3)").arg(f.mid(5).join(QLatin1Char(' ')), f[1], f[3]);
}
} // namespace

std::unique_ptr<SweepLock> SweepLock::acquire(const QString &sweepFolder, const QString &tool) {
    const QString name = QDir(sweepFolder).filePath(QLatin1String(LockFile));
    lockfile::Handle file = 0;
    if (!lockfile::open(name.toStdString(), file)) {
        throw createError(shownName(name));
    }
    const lockfile::Take take = lockfile::take(file);
    if (take != lockfile::Take::Taken) {
        // Reading needs the open handle, so it comes before the close.
        const QString holder = holderOf(file);
        lockfile::close(file);
        if (take == lockfile::Take::InUse) {
            throw OrvalisError(QStringLiteral("The sweep in %1 is in use by %2")
                                   .arg(QDir::toNativeSeparators(sweepFolder), holder)
                                   .toStdString());
        }
        throw createError(shownName(name));
    }
    QString host = QSysInfo::machineHostName();
    // holderOf finds its fields by position, so a space in the host would shift them.
    host.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QByteArray line = QStringLiteral("pid %1 host %2 tool %3\n")
                                .arg(QCoreApplication::applicationPid())
                                .arg(host.isEmpty() ? QStringLiteral("?") : host,
                                     tool.isEmpty() ? QStringLiteral("?") : tool)
                                .toUtf8();
    // Who holds it is for the message only: a failed write keeps the lock.
    lockfile::rewrite(file, line.toStdString());
    // The constructor is private, so std::make_unique cannot reach it. From here the object owns
    // the handle.
    return std::unique_ptr<SweepLock>(new SweepLock(file));
}

SweepLock::~SweepLock() {
    lockfile::close(file_);
}

} // namespace sweep
