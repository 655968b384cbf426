#include "platform/native_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

bool syncToDisk(int fd) {
    // EINVAL: a file that cannot be synced (QSaveFile::commit() ignores it too).
    return ::fsync(fd) == 0 || errno == EINVAL;
}

bool replaceFile(const QString &from, const QString &to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
