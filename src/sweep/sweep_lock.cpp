#include "sweep/sweep_lock.h"

#include "platform/orvalis_error.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sweep {

namespace {
// What the holder wrote; a holder that has only just taken the lock may
// not have written yet.
QString holderOf(int fd) {
    QByteArray bytes(512, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), static_cast<std::size_t>(bytes.size()), 0);
    const QStringList f = QString::fromUtf8(bytes.constData(), n > 0 ? static_cast<int>(n) : 0)
                              .trimmed()
                              .split(QLatin1Char(' '));
    if (f.size() < 6 || f[0] != QLatin1String("pid") || f[2] != QLatin1String("host") ||
        f[4] != QLatin1String("tool")) {
        return QStringLiteral("another program");
    }
    return QStringLiteral("%1 (pid %2 on %3)").arg(f.mid(5).join(QLatin1Char(' ')), f[1], f[3]);
}
} // namespace

std::unique_ptr<SweepLock> SweepLock::acquire(const QString &sweepFolder, const QString &tool) {
    const QString name = QDir(sweepFolder).filePath(QLatin1String(LockFile));
    // Close-on-exec: a solver that outlives its point must not keep the lock.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw createError(name.toStdString());
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        const QString holder = holderOf(fd);
        ::close(fd);
        if (error == EWOULDBLOCK) {
            throw OrvalisError(QStringLiteral("The sweep in %1 is in use by %2")
                                   .arg(QDir::toNativeSeparators(sweepFolder), holder)
                                   .toStdString());
        }
        throw createError(name.toStdString());
    }
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QByteArray line = QStringLiteral("pid %1 host %2 tool %3\n")
                                .arg(::getpid())
                                .arg(host.isEmpty() ? QStringLiteral("?") : host,
                                     tool.isEmpty() ? QStringLiteral("?") : tool)
                                .toUtf8();
    // Who holds it is for the message only: a failed write keeps the lock.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n =
            ::pwrite(fd, line.constData(), static_cast<std::size_t>(line.size()), 0);
    }
    return std::unique_ptr<SweepLock>(new SweepLock(fd));
}

SweepLock::~SweepLock() {
    // Closing the last descriptor releases the flock.
    ::close(fd_);
}

} // namespace sweep
