#include "sweep/sweep_point.h"

#include "contract/solver_contract.h"

#include "contract/chain_marker.h"
#include "control/solver_files.h"
#include "control/solver_run.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace sweep {

namespace {
QString pointFolderBase(const QString &sweepFolder) {
    return sweepFolder.endsWith(QLatin1Char('/')) ? sweepFolder : sweepFolder + QLatin1Char('/');
}

// A copy through the one atomic write: QFile::copy leaves a cut file behind
// when it is killed and does not check its last flush on a full disk.
void copyFile(const QString &from, const QString &to, WriteSync sync) {
    writeFileAtomically(to, readWholeBytes(from), sync);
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
        copyFile(materials, copy, WriteSync::ToDisk);
    }
    writeWholeText(pointFolderBase(sweepFolder) + QLatin1String(PlanFile), planText(plan));
}

std::optional<QByteArray> readSweepMaterials(const QString &sweepFolder) {
    const QString materials =
        pointFolderBase(sweepFolder) + QLatin1String(SolverContract::MaterialsFile);
    if (!fileExists(materials)) {
        return std::nullopt;
    }
    return readWholeBytes(materials);
}

bool preparePoint(const SweepPlan &plan, const QString &sweepFolder, int index,
                  const std::optional<QByteArray> &materials) {
    const QString folder = pointFolder(sweepFolder, index);
    // A folder made just now holds nothing: no file to look for first.
    const bool made = QDir().mkdir(folder);
    if (!made && !QFileInfo(folder).isDir()) {
        throw createError(folder.toStdString());
    }
    const SolverRun run{folder, plan.program, plan.scriptName};
    if (made ||
        !fileExists(solverFileName(folder, plan.scriptName, SolverContract::Suffix::ScriptCopy))) {
        writeScriptCopy(
            run, fillTemplate(plan.scriptTemplate, plan.variableNames(), plan.pointValues(index)),
            WriteSync::Checked);
    }
    const QString copy = folder + QLatin1String(SolverContract::MaterialsFile);
    if (materials && (made || !fileExists(copy))) {
        writeFileAtomically(copy, *materials, WriteSync::Checked);
    }
    return made;
}

namespace {
SolverCommand pointCommand(const SweepPlan &plan, bool oneThread) {
    SolverCommand command = solverCommand(plan.solverFolder + plan.program);
    // One thread per point also for the solver's numeric libraries: an
    // OpenBLAS thread pool costs each short run a third more CPU for nothing.
    if (oneThread) {
        command.environment << QLatin1String(SolverContract::ThreadsVariable) + QStringLiteral("=1")
                            << QStringLiteral("OPENBLAS_NUM_THREADS=1")
                            << QStringLiteral("OMP_NUM_THREADS=1");
    }
    return command;
}
} // namespace

int startPoint(SolverProcess &process, const SweepPlan &plan, const QString &pointFolder,
               bool oneThread) {
    const SolverCommand command = pointCommand(plan, oneThread);
    return LaunchProgram(process, command, SolverRun{pointFolder, plan.program, plan.scriptName});
}

int startChain(SolverProcess &process, const SweepPlan &plan, const QString &sweepFolder,
               const std::vector<int> &points, const QString &listFile, bool oneThread,
               const QString &warmFile) {
    QString list;
    for (int p : points) {
        list += QDir::cleanPath(pointFolder(sweepFolder, p)) + QLatin1Char('\t') + plan.scriptName +
                QLatin1Char('\n');
    }
    const QString listFolder = QFileInfo(listFile).absolutePath();
    if (!QDir().mkpath(listFolder)) {
        throw createError(listFolder.toStdString());
    }
    // Plain line feeds: the solver splits the lines as they are.
    writeFileAtomically(listFile, QFile::encodeName(list), WriteSync::Checked);
    const SolverCommand command = pointCommand(plan, oneThread);
    QStringList arguments = command.arguments;
    arguments << QStringLiteral("--chain") << listFile;
    const QString write = chainWriteArgument(plan);
    if (!write.isEmpty()) {
        arguments << QStringLiteral("--write") << write;
    }
    if (!warmFile.isEmpty()) {
        arguments << QLatin1String(SolverContract::Chain::WarmOption) << warmFile;
    }
    return process.start(command.program, arguments, sweepFolder, command.environment);
}

std::vector<int> chainOrder(const SweepPlan &plan, std::vector<int> points) {
    std::vector<double> first(static_cast<std::size_t>(plan.pointCount()));
    for (int i : points) {
        first[static_cast<std::size_t>(i)] = plan.pointValues(i).front();
    }
    std::stable_sort(points.begin(), points.end(), [&first](int a, int b) {
        return first[static_cast<std::size_t>(a)] < first[static_cast<std::size_t>(b)];
    });
    return points;
}

int chunkSize(int left, int chains) {
    constexpr int MinChunk = 4;
    chains = std::max(chains, 1);
    return std::min(left, std::max(MinChunk, (left + chains) / (chains + 1)));
}

bool runsAsChain(const SweepPlan &plan, const QString &sweepFolder) {
    const QString solver = plan.solverFolder + plan.program;
    if (sweepFolder.contains(QLatin1Char('\t')) || sweepFolder.contains(QLatin1Char('\n')) ||
        sweepFolder.contains(QLatin1Char('\r')) || plan.scriptName.contains(QLatin1Char('\t')) ||
        plan.scriptName.contains(QLatin1Char('\n')) ||
        solverCommand(solver).kind != SolverCommand::Kind::Native) {
        return false;
    }
    return SolverContract::solverSupportsChain(solver.toStdString());
}

bool readChainExit(const QString &pointFolder, int &code) {
    QString text;
    try {
        text = readWholeText(pointFolder + QLatin1String(SolverContract::Chain::ExitFile));
    } catch (const OrvalisError &) {
        return false;
    }
    bool ok = false;
    code = text.trimmed().toInt(&ok);
    return ok;
}

bool recoverChainOutcome(const QString &pointFolder) {
    int code = 0;
    if (QFile::exists(pointFolder + QLatin1String(OutcomeFile)) ||
        !readChainExit(pointFolder, code)) {
        return false;
    }
    try {
        writeOutcome(pointFolder, {PointOutcome::Kind::Exited, code});
    } catch (const OrvalisError &) {
        return false;
    }
    return true;
}

void clearPointEnd(const QString &pointFolder) {
    QFile::remove(pointFolder + QLatin1String(OutcomeFile));
    QFile::remove(pointFolder + QLatin1String(SolverContract::Chain::ExitFile));
}

void trimPointFiles(const SweepPlan &plan, const QString &pointFolder, bool failed) {
    if (plan.keep == Keep::All || (plan.keep == Keep::Failed && failed)) {
        return;
    }
    const QStringList tables = plan.keep == Keep::Collected ? collectedTables(plan) : QStringList();
    namespace S = SolverContract::Suffix;
    for (const char *suffix : SolverContract::ResultSuffixes) {
        const QLatin1String name(suffix);
        if (name == QLatin1String(S::Status) || name == QLatin1String(S::StatesStatus) ||
            name == QLatin1String(S::Summary) || tables.contains(name)) {
            continue;
        }
        QFile::remove(solverFileName(pointFolder, plan.scriptName, suffix));
    }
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
