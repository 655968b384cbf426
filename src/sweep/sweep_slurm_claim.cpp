// Tasks of a Slurm array that claim their points from a shared file as
// they go: a task that ends early takes more, so no CPU idles while
// another task still has a long list. The file is the only thing the
// tasks share; its lock is the file system's (flock, which Linux maps to
// POSIX locks on NFS).
#include "sweep/sweep_point.h"
#include "sweep/sweep_slurm.h"

#include "platform/orvalis_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sweep {

QString slurmClaimsFile(int array) {
    return QStringLiteral("slurm-claims-%1.txt").arg(array);
}

namespace {
// The claims file open and locked for this scope; closing lets the lock go.
class LockedFile {
public:
    explicit LockedFile(const QString &fileName) : name_(fileName) {
        fd_ = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
        if (fd_ < 0) {
            throw createError(fileName.toStdString());
        }
        int rc = 0;
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            ::close(fd_);
            throw createError(fileName.toStdString());
        }
    }
    ~LockedFile() { ::close(fd_); }
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    QByteArray readAll() const {
        QByteArray bytes;
        char buffer[8192];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw createError(name_.toStdString());
            }
            if (n == 0) {
                return bytes;
            }
            bytes.append(buffer, static_cast<qsizetype>(n));
            at += n;
        }
    }
    // Appended and on the disk before another task may read it.
    void append(const QByteArray &bytes) const {
        if (::lseek(fd_, 0, SEEK_END) < 0) {
            throw createError(name_.toStdString());
        }
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.constData() + done,
                                      static_cast<std::size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw createError(name_.toStdString());
            }
            done += n;
        }
        if (::fdatasync(fd_) != 0) {
            throw createError(name_.toStdString());
        }
    }

private:
    QString name_;
    int fd_ = -1;
};

// (point, task) of every whole line: a line still being written has no
// line end yet.
std::vector<std::pair<int, int>> parseClaims(const QByteArray &bytes) {
    std::vector<std::pair<int, int>> claims;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        bool ok = false;
        const int task = f.front().toInt(&ok);
        if (f.size() != 2 || !ok) {
            continue;
        }
        for (int p : parsePointRanges(QString::fromLatin1(f[1]))) {
            claims.emplace_back(p, task);
        }
    }
    return claims;
}
} // namespace

std::vector<int> claimChunk(const QString &sweepFolder, int array, int task,
                            const std::vector<int> &pool, int tasks) {
    const LockedFile file(sweepFolder + slurmClaimsFile(array));
    // Chunks are taken from the pool in order: what was claimed is its head.
    const QByteArray bytes = file.readAll();
    const auto taken = static_cast<int>(parseClaims(bytes).size());
    const int left = static_cast<int>(pool.size()) - taken;
    if (left <= 0) {
        return {};
    }
    const int n = chunkSize(left, tasks);
    std::vector<int> chunk(pool.begin() + taken, pool.begin() + taken + n);
    // A line cut short by a task that died as it claimed counts for
    // nothing (that task ran none of it): ours starts on a line of its own.
    const QByteArray start = bytes.isEmpty() || bytes.endsWith('\n') ? QByteArray() : "\n";
    file.append(start + QByteArray::number(task) + ' ' + pointRanges(chunk).toLatin1() + '\n');
    return chunk;
}

std::vector<std::pair<int, int>> readClaims(const QString &sweepFolder, int array) {
    QFile file(sweepFolder + slurmClaimsFile(array));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return parseClaims(file.readAll());
}

std::vector<int> claimsOfTask(const QString &sweepFolder, int array, int task) {
    std::vector<int> points;
    for (const auto &[point, by] : readClaims(sweepFolder, array)) {
        if (by == task) {
            points.push_back(point);
        }
    }
    return points;
}

} // namespace sweep
