#pragma once
// One solver run with plain inputs: the script copy, then the solver started
// in its own folder.

#include <QString>

struct SolverRun {
    QString folder;     ///< the solver folder, absolute, ending with the separator
    QString program;    ///< the solver's file name in that folder
    QString scriptName; ///< the script's base name, passed as the one argument
};

/// Writes scriptText to folder + scriptName + ".txt" (throws the write's
/// OrvalisError), makes the solver folder current, starts the solver and
/// waits for its end, and restores the previous current folder on every
/// path. Throws "Failed to execute <program> <scriptName> : <errno>" when the
/// solver cannot be started.
void runSolver(const SolverRun &run, const QString &scriptText);
