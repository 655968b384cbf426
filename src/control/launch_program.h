#pragma once
// Starting the solver.

#include <QString>
#include <QStringList>

/// Starts program (a full file name) with arguments, each passed unchanged as
/// one argument (no shell, no splitting on blanks), in the current folder,
/// and waits until it has ended, with no time limit. Standard streams are
/// inherited; the exit code is not read, so a failing or crashing program is
/// not reported. Throws OrvalisError "Failed to execute <commandLine> : <errno>"
/// when the program cannot be started.
void LaunchProgram(const QString &program, const QStringList &arguments,
                   const QString &commandLine);
