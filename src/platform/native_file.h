#pragma once
// What the atomic writes need of the system, one file per system
// (native_file_posix.cpp, native_file_windows.cpp): the data on the disk
// before the rename, and a rename that replaces the old file in one step.

#include <QString>

/// fd: a C runtime descriptor (QFileDevice::handle()). True when the data
/// is on the disk, or the file is of a kind that cannot be synced (a pipe,
/// a device); false on a failure the writer must report. fsync, or
/// FlushFileBuffers on Windows.
bool syncToDisk(int fd);

/// Renames from to to, replacing a file of that name in one step (the
/// reader sees the old file or the new one, never neither). False when it
/// cannot.
bool replaceFile(const QString &from, const QString &to);
