#include "platform/native_file.h"

#include <QDir>

#include <io.h>
#include <windows.h>

bool syncToDisk(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A pipe or a console cannot be flushed to a disk, and need not be.
    return FlushFileBuffers(handle) || GetFileType(handle) != FILE_TYPE_DISK;
}

bool replaceFile(const QString &from, const QString &to) {
    // Wide names: the ANSI code page cannot name every file.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
