#pragma once
// One solver run with plain inputs: what it writes, how it is started, and
// what of the solver folder it may not touch.

#include <QDateTime>
#include <QString>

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
void writeScriptCopy(const SolverRun &run, const QString &scriptText);

/// Starts the solver by its full name with the script name as its one
/// argument (no shell: blanks and shell characters reach it unchanged) in
/// the solver folder. Returns 0, or the system's error number.
int LaunchProgram(SolverProcess &process, const SolverRun &run);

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
