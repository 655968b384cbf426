#include "control/solver_run.h"

#include "control/solver_files.h"
#include "control/solver_process.h"
#include "platform/text_file.h"

#include <QFileInfo>

QString overwrittenSolverFile(const SolverRun &run) {
    const QString copy = run.scriptName + QLatin1String(SolverContract::Suffix::ScriptCopy);
    for (const QString &own : {QString(QLatin1String(SolverContract::MaterialsFile)), run.program}) {
        if (copy.compare(own, Qt::CaseInsensitive) == 0)
            return own;
        for (const char *suffix : SolverContract::ResultSuffixes)
            if ((run.scriptName + QLatin1String(suffix)).compare(own, Qt::CaseInsensitive) == 0)
                return own;
    }
    return QString();
}

void writeScriptCopy(const SolverRun &run, const QString &scriptText) {
    writeWholeText(solverFileName(run.folder, run.scriptName, SolverContract::Suffix::ScriptCopy),
                   scriptText);
}

int LaunchProgram(SolverProcess &process, const SolverRun &run) {
    return process.start(run.folder + run.program, {run.scriptName}, run.folder);
}

FileStamp FileStamp::of(const QString &fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile())
        return {};
    return {true, info.size(), info.lastModified()};
}
