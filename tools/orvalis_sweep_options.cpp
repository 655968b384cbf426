/*
 * Declares the command's options and turns the parsed command line into a SweepCommand.
 * addSweepOptions has to run before the parser parses, and readSweepCommand after it. A folder
 * option leads to a command holding just that folder, while a script leads to a full plan built
 * step by step: template, variables, quantities, engine, limits and solver, then the checks that
 * need all of these. Errors thrown by the sweep library on the way end up as text in the command's
 * error field, so a caller must look at that field before it uses the action or the plan.
 */
#include "orvalis_sweep_options.h"

#include "control/solver_files.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_collect.h"

#include <QDir>
#include <QFileInfo>

// Read as Latin-1 by addSweepOptions, so keep the text to ASCII; other characters saved as UTF-8
// would come out garbled. The exit codes named at the end are the constants of orvalis_sweep.cpp.
const char *const SweepDescription =
    "Runs the solver on SCRIPT once per point of a sweep and collects numbers from every point.\n"
    "\n"
    "SCRIPT holds {NAME} placeholders; --vary NAME=VALUES gives each its values, as\n"
    "START:STOP:STEP (5:20:1) or a list (5,7.5,10). Several --vary make a grid, the first\n"
    "varying slowest. --collect names what to take from each point: a scalar of the\n"
    "solver's summary file (el1, hh1, el1-hh1, electrons, ...), a column of a result table at\n"
    "x (_Out.txt:Ec (eV)@55), or its minimum or maximum (_Out.txt:n (cm-3)@max).\n"
    "\n"
    "The solver is --solver (a file, or a folder holding 1dpoi.exe); without it, the first\n"
    "1dpoi.exe of: the script folder's sibling Output/ (a start folder's layout, Input/ and\n"
    "Output/), the script's folder, the current folder. The sweep lives in\n"
    "<solver folder>/sweeps/<script>-<date>-<time>/, one folder per point with the filled\n"
    "script and a copy of materials.txt; the solver runs there as in a normal run. The\n"
    "script and the solver folder's own files are not touched. sweep.txt holds the\n"
    "collected table (a status column last), sweep.json what made it.\n"
    "\n"
    "--engine slurm submits a job array whose tasks claim chunks of the points as they go\n"
    "(each for about --task-seconds at most), or run --points-per-task points each, on\n"
    "--cpus-per-task CPUs; see docs/slurm.md. --resume, --rerun-failed and --collect-only\n"
    "take a sweep folder instead of SCRIPT.\n"
    "\n"
    "Prints progress, the failed points with the reason of each, and the sweep table's\n"
    "path. Ctrl-C stops every point. A hang-up (the terminal or SSH link closed) or a\n"
    "closed output pipe stops a local sweep and leaves a Slurm sweep running, to be\n"
    "collected with --resume. Exit code: 0 when every point succeeded, 1 when some failed\n"
    "or the sweep was stopped, 2 when it could not start (bad arguments, no solver, no\n"
    "sbatch), 3 when a Slurm sweep was left running.";

namespace {

// The solver file: --solver (a file or a folder), else the first 1dpoi.exe
// found where a start folder keeps it.
QString findSolver(const QString &given, const QString &scriptFile) {
    const QString program = QLatin1String(SolverContract::ProgramFile);
    if (!given.isEmpty()) {
        // A given path is returned without a test that it exists; only the search below looks at
        // the disk.
        return QFileInfo(given).isDir() ? QDir(given).filePath(program) : given;
    }
    const QDir scriptDir = QFileInfo(scriptFile).absoluteDir();
    // The order decides which solver wins. For /w/Input/a.txt it tries /w/Input/../Output/, then
    // /w/Input, then the current folder.
    for (const QString &candidate : {scriptDir.filePath(QStringLiteral("../Output/")),
                                     scriptDir.path(), QDir::currentPath()}) {
        QString file = QDir(candidate).filePath(program);
        if (fileExists(file)) {
            return file;
        }
    }
    // Empty means nothing was found; readNewSweep turns that into the error message.
    return QString();
}

// Keeps the order of the command line, which decides how the grid varies, and stops at the first
// malformed argument. Errors in the values themselves are thrown by parseValues and caught in
// readNewSweep.
void readVary(SweepCommand &c, const QStringList &varies) {
    for (const QString &vary : varies) {
        const qsizetype eq = vary.indexOf(QLatin1Char('='));
        // Covers both a missing "=" (-1) and an empty name (0). Only the first "=" splits:
        // "W=5:20:1" has it at 1, giving the name "W" and the values "5:20:1".
        if (eq <= 0) {
            c.error = QStringLiteral("--vary %1: write NAME=VALUES, e.g. W=5:20:1").arg(vary);
            return;
        }
        c.plan.variables.push_back(
            {vary.left(eq).trimmed(), sweep::parseValues(vary.mid(eq + 1)), QString()});
    }
}

// A whole number option of at least least; the error names the option.
void readCount(const QCommandLineParser &parser, const char *name, int least, int &value,
               QString &error) {
    const QString option = QLatin1String(name);
    // An option not given leaves value alone, so the plan's own default stands.
    if (!parser.isSet(option)) {
        return;
    }
    bool ok = false;
    // value is overwritten even when the text is no number (toInt then gives 0), so it is good for
    // use only while error is empty.
    value = parser.value(option).toInt(&ok);
    // An earlier message is kept. "--poll 0" parses but lies below 1, so it gives "--poll wants a
    // whole number of at least 1".
    if ((!ok || value < least) && error.isEmpty()) {
        error = QStringLiteral("--%1 wants a whole number of at least %2").arg(option).arg(least);
    }
}

// Read for either engine, since a time limit applies to local points too.
void readSlurmOptions(const QCommandLineParser &parser, sweep::SweepPlan &plan, QString &error) {
    sweep::SlurmOptions &o = plan.slurm;
    readCount(parser, "points-per-task", 1, o.pointsPerTask, error);
    readCount(parser, "task-seconds", 1, o.taskSeconds, error);
    readCount(parser, "cpus-per-task", 1, o.cpusPerTask, error);
    readCount(parser, "poll", 1, o.pollSeconds, error);
    // Zero is allowed here, unlike the counts above: it asks for no new tries.
    readCount(parser, "retry", 0, o.retries, error);
    // The text options have no default in the parser, so one not given arrives as an empty string.
    o.time = parser.value(QStringLiteral("time"));
    o.mem = parser.value(QStringLiteral("mem"));
    o.partition = parser.value(QStringLiteral("partition"));
    o.account = parser.value(QStringLiteral("account"));
    o.retryTime = parser.value(QStringLiteral("retry-time"));
    o.sbatchArgs = parser.values(QStringLiteral("sbatch-arg"));
}

SweepCommand readNewSweep(const QCommandLineParser &parser, const QString &script) {
    SweepCommand c;
    sweep::SweepPlan &plan = c.plan;
    // An unreadable script or a bad value or quantity ends the reading here, as the later steps
    // would work on half a plan. The action is then still the default Run, which does not matter
    // because the error is looked at first.
    try {
        plan.scriptTemplate = readWholeText(script);
        plan.scriptName = ExtractFileNameEx(script);
        readVary(c, parser.values(QStringLiteral("vary")));
        for (const QString &spec : parser.values(QStringLiteral("collect"))) {
            plan.collect.push_back(sweep::Quantity::parse(spec));
        }
    } catch (const OrvalisError &e) {
        c.error = QString::fromStdString(e.what());
        return c;
    }
    try {
        // Needs no isSet test, because addSweepOptions gives this option a default value.
        plan.engine = sweep::parseEngine(parser.value(QStringLiteral("engine")));
    } catch (const OrvalisError &e) {
        c.error = QStringLiteral("--engine: ") + QString::fromStdString(e.what());
    }
    // 0 is "no limit" for Slurm; locally it would be the number of cores anyway.
    readCount(parser, "jobs", plan.engine == sweep::EngineKind::Slurm ? 0 : 1, plan.jobs, c.error);
    readSlurmOptions(parser, plan, c.error);
    // This option has no default in the parser, so without the test parseKeep would get an empty
    // string instead of the plan's default being kept.
    if (parser.isSet(QStringLiteral("keep"))) {
        try {
            plan.keep = sweep::parseKeep(parser.value(QStringLiteral("keep")));
        } catch (const OrvalisError &e) {
            c.error = QString::fromStdString(e.what());
        }
    }
    const QString solver = findSolver(parser.value(QStringLiteral("solver")), script);
    // Reported only when nothing else is wrong, so that it does not hide an earlier message.
    if (solver.isEmpty() && c.error.isEmpty()) {
        c.error = QStringLiteral("no %1 found next to the script; give --solver")
                      .arg(QLatin1String(SolverContract::ProgramFile));
    } else if (!solver.isEmpty()) {
        const QFileInfo info(solver);
        // absolutePath() gives no closing slash, but the folder is used as a plain prefix, as in
        // dryRun's "sweeps/". /w/Output/1dpoi.exe becomes "/w/Output/" and "1dpoi.exe".
        plan.solverFolder = info.absolutePath() + QLatin1Char('/');
        plan.program = info.fileName();
    }
    // Checks the plan as a whole, so it waits until every part has been read without error.
    if (c.error.isEmpty()) {
        try {
            plan.check();
        } catch (const OrvalisError &e) {
            c.error = QString::fromStdString(e.what());
        }
    }
    // A name the summary lacks would give a column of NaN at every point.
    if (c.error.isEmpty()) {
        // The names on offer come from the summary file that carries the script's name in the
        // solver folder, so both must be set by now.
        try {
            sweep::checkSummaryNames(plan.collect, sweep::offeredSummaryNames(solverFileName(
                                                       plan.solverFolder, plan.scriptName,
                                                       SolverContract::Suffix::Summary)));
        } catch (const OrvalisError &e) {
            c.error = QString::fromStdString(e.what());
        }
    }
    c.action = parser.isSet(QStringLiteral("dry-run")) ? SweepAction::DryRun : SweepAction::Run;
    return c;
}

} // namespace

// Folder options come first and need no script; without one, exactly one script is wanted. The
// parser must have parsed already.
SweepCommand readSweepCommand(const QCommandLineParser &parser) {
    const QStringList args = parser.positionalArguments();
    const struct {
        const char *option;
        SweepAction action;
    } folderActions[] = {{"resume", SweepAction::Resume},
                         {"rerun-failed", SweepAction::RerunFailed},
                         {"collect-only", SweepAction::CollectOnly}};
    // The first option of the table that is set decides, so with several given the order of the
    // rows matters: resume, rerun-failed, collect-only.
    for (const auto &f : folderActions) {
        if (!parser.isSet(QLatin1String(f.option))) {
            continue;
        }
        // The plan stays at its defaults, since the sweep folder holds the real one.
        SweepCommand c;
        c.action = f.action;
        c.folder = parser.value(QLatin1String(f.option));
        if (!args.isEmpty()) {
            c.error =
                QStringLiteral("--%1 takes a sweep folder, no script").arg(QLatin1String(f.option));
        }
        try {
            // Only collect-only takes quantities here; an empty list leaves the choice to the
            // sweep's own plan.
            if (f.action == SweepAction::CollectOnly) {
                for (const QString &spec : parser.values(QStringLiteral("collect"))) {
                    c.collect.push_back(sweep::Quantity::parse(spec));
                }
            }
        } catch (const OrvalisError &e) {
            c.error = QString::fromStdString(e.what());
        }
        return c;
    }
    if (args.size() != 1) {
        SweepCommand c;
        c.error =
            args.isEmpty() ? QStringLiteral("no script given") : QStringLiteral("one script only");
        return c;
    }
    return readNewSweep(parser, args.first());
}

// Each name asked for with isSet(), value() or values() has to be declared here; Qt answers for an
// unknown one with a warning and an empty result.
void addSweepOptions(QCommandLineParser &parser) {
    parser.setApplicationDescription(QString::fromLatin1(SweepDescription));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("SCRIPT"),
                                 QStringLiteral("the solver script with {NAME} placeholders"));
    // The value name decides how Qt parses the option: with one it takes an argument, without one
    // it is a plain switch. Leaving it out by mistake would turn the argument into a stray
    // positional one.
    auto opt = [&parser](const char *name, const char *help, const char *value = nullptr) {
        if (value) {
            parser.addOption({QLatin1String(name), QLatin1String(help), QLatin1String(value)});
        } else {
            parser.addOption({QLatin1String(name), QLatin1String(help)});
        }
    };
    opt("vary", "values of placeholder NAME (repeatable)", "NAME=VALUES");
    opt("collect", "a quantity to collect (repeatable)", "QUANTITY");
    // Added without the helper, which has no place for a default value.
    parser.addOption({QStringLiteral("engine"),
                      QStringLiteral("where the points run: local or slurm"),
                      QStringLiteral("ENGINE"), sweep::engineName(sweep::EngineKind::Local)});
    opt("jobs", "points at once (local default: the number of cores; Slurm: no limit)", "N");
    opt("solver", "the solver, or its folder", "PATH");
    opt("keep",
        "files kept of each point: all (default), collected (summary, status reports, "
        "the tables collected from) or failed (all of failed points, summary of the rest)",
        "WHAT");
    opt("points-per-task", "Slurm: points per array task (default: packed by time)", "N");
    // The defaults named in these help texts are only words. The numbers in force are those of the
    // plan's SlurmOptions, which readCount leaves alone, so change both together.
    opt("task-seconds", "Slurm: how long a task claims more points (default 300)", "S");
    opt("cpus-per-task", "Slurm: CPUs per task, its points at once (default 1)", "N");
    opt("time", "each point's time limit (local), sbatch --time of each task (Slurm)", "TIME");
    opt("mem", "Slurm: sbatch --mem of each task", "MEM");
    opt("partition", "Slurm: sbatch --partition", "NAME");
    opt("account", "Slurm: sbatch --account", "NAME");
    opt("sbatch-arg", "Slurm: one more sbatch argument, as it is (repeatable)", "ARG");
    opt("poll", "Slurm: ask squeue at most every S seconds (default 30)", "S");
    opt("retry", "Slurm: new tries of points that ran out of time or memory", "N");
    opt("retry-time", "Slurm: --time of those tries", "TIME");
    // The only switch added through opt; the others take a value.
    opt("dry-run", "print the plan and the batch scripts; submit and run nothing");
    opt("resume", "follow a sweep again, start its points that never ended", "FOLDER");
    opt("rerun-failed", "run the failed points of a sweep again", "FOLDER");
    opt("collect-only", "rebuild sweep.txt from the point folders (with --collect: those)",
        "FOLDER");
}
