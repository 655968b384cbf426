#pragma once
// The names exchanged with the solver: every file is the solver folder +
// the script's base name + a fixed suffix.

#include <QString>

namespace SolverFiles {
inline constexpr char ScriptCopy[] = ".txt";
inline constexpr char Status[] = "_status.txt";
inline constexpr char StatesStatus[] = "_st_status.txt";
inline constexpr char Out[] = "_Out.txt";
inline constexpr char StatesOut[] = "_st_Out.txt";
inline constexpr char Wave[] = "_Wave.txt";
inline constexpr char StatesWave[] = "_st_Wave.txt";
inline constexpr char Materials[] = "materials.txt";
} // namespace SolverFiles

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
