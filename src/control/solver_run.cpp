#include "control/solver_run.h"

#include "control/solver_files.h"
#include "control/solver_process.h"
#include "platform/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

QString overwrittenSolverFile(const SolverRun &run) {
    const QString copy = run.scriptName + QLatin1String(SolverContract::Suffix::ScriptCopy);
    for (const QString &own :
         {QString(QLatin1String(SolverContract::MaterialsFile)), run.program}) {
        if (copy.compare(own, Qt::CaseInsensitive) == 0) {
            return own;
        }
        for (const char *suffix : SolverContract::ResultSuffixes) {
            if ((run.scriptName + QLatin1String(suffix)).compare(own, Qt::CaseInsensitive) == 0) {
                return own;
            }
        }
    }
    return QString();
}

void writeScriptCopy(const SolverRun &run, const QString &scriptText, WriteSync sync) {
    writeWholeText(solverFileName(run.folder, run.scriptName, SolverContract::Suffix::ScriptCopy),
                   scriptText, sync);
}

SolverCommand solverCommand(const QString &solverFile) {
    SolverCommand command;
    command.program = solverFile;
#ifndef Q_OS_WIN
    QFile file(solverFile);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != "MZ") {
        return command;
    }
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty()) {
        command.kind = SolverCommand::Kind::WineMissing;
        return command;
    }
    command.kind = SolverCommand::Kind::Wine;
    command.program = wine;
    command.arguments = {solverFile};
    // Wine's own diagnostics would drown the solver's output.
    command.environment = {QStringLiteral("WINEDEBUG=-all")};
#endif
    return command;
}

QString solverCommandLogLine(const SolverCommand &command, const QString &solverName) {
    switch (command.kind) {
    case SolverCommand::Kind::Wine:
        return QStringLiteral("#%1 is a Windows program: it runs through Wine (%2)")
            .arg(solverName, command.program);
    case SolverCommand::Kind::WineMissing:
        return QStringLiteral("#%1 is a Windows program: Wine is needed to run it").arg(solverName);
    case SolverCommand::Kind::Native:
        break;
    }
    return QString();
}

QString wineMissingMessage(const QString &solverName) {
    return QStringLiteral("%1 is a Windows program and needs Wine to run here, but no \"wine\" "
                          "was found on the PATH. Install it (on Debian or Ubuntu: sudo apt-get "
                          "install wine) or put a solver built for this system in the solver "
                          "folder, then run again.")
        .arg(solverName);
}

int LaunchProgram(SolverProcess &process, const SolverCommand &command, const SolverRun &run) {
    if (command.kind == SolverCommand::Kind::WineMissing) {
        return ENOEXEC;
    }
    return process.start(command.program, command.arguments + QStringList{run.scriptName},
                         run.folder, command.environment);
}

FileStamp FileStamp::of(const QString &fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        return {};
    }
    return {true, info.size(), info.lastModified()};
}
