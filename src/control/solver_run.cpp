#include "control/solver_run.h"

#include "control/launch_program.h"
#include "control/solver_files.h"
#include "platform/text_file.h"

#include <QDir>

namespace {

// The solver folder is current only around the solver start; the previous
// folder comes back on every path, failures included.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString &folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    CurrentFolder(const CurrentFolder &) = delete;
    CurrentFolder &operator=(const CurrentFolder &) = delete;

private:
    QString previous_;
};

} // namespace

void runSolver(const SolverRun &run, const QString &scriptText) {
    writeWholeText(solverFileName(run.folder, run.scriptName, SolverContract::Suffix::ScriptCopy),
                   scriptText);
    CurrentFolder inSolverFolder(run.folder);
    // The solver by its full name, the script name as one argument: a name
    // with blanks or shell characters reaches it unchanged.
    LaunchProgram(run.folder + run.program, {run.scriptName},
                  run.program + QLatin1Char(' ') + run.scriptName);
}
