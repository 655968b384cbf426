#pragma once
// The solver's file names for the window's QString folders, and script names.

#include "datafile/solver_files.h"

#include <QString>

/// poissonPath (ending with the separator) + scriptName + suffix.
inline QString solverFileName(const QString &poissonPath, const QString &scriptName,
                              const char *suffix) {
    return poissonPath + scriptName + QLatin1String(suffix);
}

/// True when a file (not a folder) of that name exists.
bool fileExists(const QString &fileName);

/// The base name of a path: no folder ("\", "/" or ":" end it) and no last
/// extension. "run.1.txt" gives "run.1", ".txt" gives "".
QString ExtractFileNameEx(const QString &fileName);
