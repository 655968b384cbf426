#pragma once
// One solver run with plain inputs: what it writes, how it is started, and
// what of the solver folder it may not touch.

#include "platform/text_file.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class SolverProcess;

struct SolverRun {
    QString folder;     ///< the solver folder, absolute, ending with the separator
    QString program;    ///< the solver's file name in that folder
    QString scriptName; ///< the script's base name, passed as the one argument

    /// "1dpoi.exe noname": how the run is named in messages.
    QString commandLine() const { return program + QLatin1Char(' ') + scriptName; }
};

/// The name of the solver's own file (the program or materials.txt) that a
/// run of this script would replace, or an empty string when there is none.
/// Compared without regard to case, as a Windows solver folder would.
QString overwrittenSolverFile(const SolverRun &run);

/// Writes scriptText to folder + scriptName + ".txt", exactly as given
/// (lines joined by CR LF). Throws the write's OrvalisError.
void writeScriptCopy(const SolverRun &run, const QString &scriptText,
                     WriteSync sync = WriteSync::ToDisk);

/// How the solver file is started on this system.
struct SolverCommand {
    enum class Kind {
        Native,      ///< started directly
        Wine,        ///< a Windows program, started through wine
        WineMissing, ///< a Windows program, and no wine on the PATH
    };
    Kind kind = Kind::Native;
    QString program;         ///< what is executed: the solver, or wine
    QStringList arguments;   ///< before the script name: the solver's full name for wine
    QStringList environment; ///< "NAME=value" added to the program's environment
};

/// Looks at the solver file: a Windows program (the "MZ" header) runs
/// through wine on other systems, found on the PATH.
SolverCommand solverCommand(const QString &solverFile);

/// The log line that start-up writes for a Windows solver; empty otherwise.
QString solverCommandLogLine(const SolverCommand &command, const QString &solverName);

/// What a run without wine says instead of a bare error number.
QString wineMissingMessage(const QString &solverName);

/// Starts the solver as command says (through wine for a Windows solver)
/// with the script name as its last argument (no shell: blanks and shell
/// characters reach it unchanged) in the solver folder. Returns 0, or the
/// system's error number (ENOEXEC when a Windows solver has no wine).
int LaunchProgram(SolverProcess &process, const SolverCommand &command, const SolverRun &run);

/// What is known of a file before a run, to tell afterwards whether the run
/// wrote it.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    static FileStamp of(const QString &fileName);
    bool operator==(const FileStamp &o) const {
        return exists == o.exists && size == o.size && modified == o.modified;
    }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};
