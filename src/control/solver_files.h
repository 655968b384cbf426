#pragma once
// The solver's file names for the window's QString folders, and script names.

#include "contract/solver_contract.h"

#include <QString>

/// solverFolder (ending with the separator) + scriptName + suffix, where
/// suffix is one of SolverContract::Suffix.
inline QString solverFileName(const QString &solverFolder, const QString &scriptName,
                              const char *suffix) {
    return solverFolder + scriptName + QLatin1String(suffix);
}

/// True when a file (not a folder) of that name exists.
bool fileExists(const QString &fileName);

/// The base name of a path: no folder ("\", "/" or ":" end it) and no last
/// extension. "run.1.txt" gives "run.1", ".txt" gives "".
QString ExtractFileNameEx(const QString &fileName);
