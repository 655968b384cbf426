#include "sweep/sweep_point.h"

#include "contract/solver_contract.h"

#include "control/solver_files.h"
#include "control/solver_run.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"

#include <QDir>
#include <QFile>

namespace sweep {

namespace {
QString pointFolderBase(const QString &sweepFolder) {
    return sweepFolder.endsWith(QLatin1Char('/')) ? sweepFolder : sweepFolder + QLatin1Char('/');
}

// A copy through the one atomic write: QFile::copy leaves a cut file behind
// when it is killed and does not check its last flush on a full disk.
void copyFile(const QString &from, const QString &to) {
    writeFileAtomically(to, readWholeBytes(from));
}
} // namespace

QString pointFolder(const QString &sweepFolder, int index) {
    return pointFolderBase(sweepFolder) + pointFolderName(index) + QLatin1Char('/');
}

QString createSweepFolder(const SweepPlan &plan, const QDateTime &now) {
    const QString parent = plan.solverFolder + QStringLiteral("sweeps/");
    if (!QDir().mkpath(parent)) {
        throw createError(parent.toStdString());
    }
    const QString base = parent + plan.scriptName + QLatin1Char('-') +
                         now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // mkdir fails on a folder that exists, so two sweeps started in the same
    // second get folders of their own.
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QDir().mkdir(name)) {
            return name + QLatin1Char('/');
        }
        if (!QFileInfo::exists(name)) {
            throw createError(name.toStdString());
        }
    }
    throw createError(base.toStdString());
}

void prepareSweep(const SweepPlan &plan, const QString &sweepFolder) {
    const QString materials = plan.solverFolder + QLatin1String(SolverContract::MaterialsFile);
    if (fileExists(materials)) {
        const QString copy =
            pointFolderBase(sweepFolder) + QLatin1String(SolverContract::MaterialsFile);
        copyFile(materials, copy);
    }
    writeWholeText(pointFolderBase(sweepFolder) + QLatin1String(PlanFile), planText(plan));
}

void preparePoint(const SweepPlan &plan, const QString &sweepFolder, int index) {
    const QString folder = pointFolder(sweepFolder, index);
    if (!QDir().mkpath(folder)) {
        throw createError(folder.toStdString());
    }
    const SolverRun run{folder, plan.program, plan.scriptName};
    if (!fileExists(solverFileName(folder, plan.scriptName, SolverContract::Suffix::ScriptCopy))) {
        writeScriptCopy(
            run, fillTemplate(plan.scriptTemplate, plan.variableNames(), plan.pointValues(index)));
    }
    const QString materials =
        pointFolderBase(sweepFolder) + QLatin1String(SolverContract::MaterialsFile);
    const QString copy = folder + QLatin1String(SolverContract::MaterialsFile);
    if (fileExists(materials) && !fileExists(copy)) {
        copyFile(materials, copy);
    }
}

int startPoint(SolverProcess &process, const SweepPlan &plan, const QString &pointFolder,
               bool oneThread) {
    SolverCommand command = solverCommand(plan.solverFolder + plan.program);
    // One thread per point also for the solver's numeric libraries: an
    // OpenBLAS thread pool costs each short run a third more CPU for nothing.
    if (oneThread) {
        command.environment << QLatin1String(SolverContract::ThreadsVariable) + QStringLiteral("=1")
                            << QStringLiteral("OPENBLAS_NUM_THREADS=1")
                            << QStringLiteral("OMP_NUM_THREADS=1");
    }
    return LaunchProgram(process, command, SolverRun{pointFolder, plan.program, plan.scriptName});
}

PointOutcome pointOutcome(const RunOutcome &outcome) {
    switch (outcome.kind) {
    case RunOutcome::Kind::Exited:
        return {PointOutcome::Kind::Exited, outcome.value};
    case RunOutcome::Kind::Crashed:
        return {PointOutcome::Kind::Crashed, outcome.value};
    case RunOutcome::Kind::Stopped:
        return {PointOutcome::Kind::Stopped, 0};
    case RunOutcome::Kind::FailedToStart:
        return {PointOutcome::Kind::FailedToStart, outcome.value};
    }
    return {};
}

} // namespace sweep
