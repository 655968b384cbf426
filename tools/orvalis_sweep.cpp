// orvalis-sweep: runs a script over ranges of values, each point in its own
// folder, and collects the named numbers of every point into sweep.txt.
// The window's sweeps use the same library (src/sweep).
#include "control/solver_files.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_run.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ExitAllSucceeded = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsage = 2;

const char *const Description =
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
    "script and the solver folder's own files are not touched.\n"
    "\n"
    "Prints progress, the failed points with the first error line of each, and the\n"
    "sweep table's path. Ctrl-C stops every point. Exit code: 0 when every point\n"
    "succeeded, 1 when some failed or the sweep was stopped, 2 when it could not start\n"
    "(bad arguments, no solver, no sbatch).";

void say(std::FILE *to, const QString &line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}

int usageError(const QString &message) {
    say(stderr, QStringLiteral("orvalis-sweep: %1").arg(message));
    say(stderr, QStringLiteral("Try 'orvalis-sweep --help'."));
    return ExitUsage;
}

// The solver file: --solver (a file or a folder), else the first 1dpoi.exe
// found where a start folder keeps it.
QString findSolver(const QString &given, const QString &scriptFile) {
    const QString program = QLatin1String(SolverContract::ProgramFile);
    if (!given.isEmpty())
        return QFileInfo(given).isDir() ? QDir(given).filePath(program) : given;
    const QDir scriptDir = QFileInfo(scriptFile).absoluteDir();
    for (const QString &candidate : {scriptDir.filePath(QStringLiteral("../Output/")),
                                     scriptDir.path(), QDir::currentPath()}) {
        QString file = QDir(candidate).filePath(program);
        if (fileExists(file))
            return file;
    }
    return QString();
}

struct Command {
    sweep::SweepPlan plan;
    QString error; ///< a usage error, or empty
};

void readVary(Command &c, const QStringList &varies) {
    for (const QString &vary : varies) {
        const qsizetype eq = vary.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            c.error = QStringLiteral("--vary %1: write NAME=VALUES, e.g. W=5:20:1").arg(vary);
            return;
        }
        c.plan.variables.push_back({vary.left(eq).trimmed(), sweep::parseValues(vary.mid(eq + 1))});
    }
}

Command readCommand(const QCommandLineParser &parser) {
    Command c;
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        c.error =
            args.isEmpty() ? QStringLiteral("no script given") : QStringLiteral("one script only");
        return c;
    }
    const QString &script = args.first();
    sweep::SweepPlan &plan = c.plan;
    try {
        plan.scriptTemplate = readWholeText(script);
        plan.scriptName = ExtractFileNameEx(script);
        readVary(c, parser.values(QStringLiteral("vary")));
        for (const QString &spec : parser.values(QStringLiteral("collect")))
            plan.collect.push_back(sweep::Quantity::parse(spec));
    } catch (const OrvalisError &e) {
        c.error = QString::fromStdString(e.what());
        return c;
    }
    const QString engine = parser.value(QStringLiteral("engine"));
    if (engine != QLatin1String("local") && engine != QLatin1String("slurm"))
        c.error = QStringLiteral("--engine is local or slurm, not \"%1\"").arg(engine);
    plan.engine =
        engine == QLatin1String("slurm") ? sweep::EngineKind::Slurm : sweep::EngineKind::Local;
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        plan.jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || plan.jobs < 1)
            c.error = QStringLiteral("--jobs wants a whole number of at least 1");
    }
    const QString solver = findSolver(parser.value(QStringLiteral("solver")), script);
    if (solver.isEmpty()) {
        c.error = QStringLiteral("no %1 found next to the script; give --solver")
                      .arg(QLatin1String(SolverContract::ProgramFile));
    } else {
        const QFileInfo info(solver);
        plan.solverFolder = info.absolutePath() + QLatin1Char('/');
        plan.program = info.fileName();
    }
    if (c.error.isEmpty())
        c.error = plan.check();
    return c;
}

// Ctrl-C and SIGTERM reach the event loop through a pipe.
int signalPipe[2] = {-1, -1};
extern "C" void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void catchStopSignals() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

QString progressLine(const sweep::SweepRun &run) {
    const sweep::SweepProgress p = run.progress();
    QString line = QStringLiteral("done %1 of %2, failed %3, left %4")
                       .arg(p.done)
                       .arg(p.done + p.left)
                       .arg(p.failed)
                       .arg(p.left);
    if (p.left > 0 && p.secondsLeft >= 0)
        line += QStringLiteral(", time left %1 s").arg(qRound(p.secondsLeft));
    const QString engine = run.engineStatus();
    return engine.isEmpty() || p.left == 0 ? line : line + QStringLiteral(" (") + engine + ')';
}

void report(const sweep::SweepRun &run, const QString &tableError) {
    say(stdout, progressLine(run));
    const sweep::SweepPlan &plan = run.plan();
    for (const sweep::PointResult &r : run.results()) {
        if (r.ok)
            continue;
        QStringList values;
        for (std::size_t k = 0; k < r.swept.size(); ++k)
            values << plan.variables[k].name + QLatin1Char('=') + sweep::formatValue(r.swept[k]);
        say(stdout,
            QStringLiteral("failed %1 (%2): %3")
                .arg(sweep::pointFolderName(r.index), values.join(QStringLiteral(", ")), r.error));
    }
    say(stdout, QStringLiteral("sweep folder: %1").arg(run.sweepFolder()));
    if (tableError.isEmpty())
        say(stdout, QStringLiteral("sweep table: %1%2")
                        .arg(run.sweepFolder(), QLatin1String(sweep::SweepTableFile)));
    else
        say(stderr, QStringLiteral("orvalis-sweep: %1").arg(tableError));
}

void addOptions(QCommandLineParser &parser) {
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("SCRIPT"),
                                 QStringLiteral("the solver script with {NAME} placeholders"));
    parser.addOptions({
        {QStringLiteral("vary"), QStringLiteral("values of placeholder NAME (repeatable)"),
         QStringLiteral("NAME=VALUES")},
        {QStringLiteral("collect"), QStringLiteral("a quantity to collect (repeatable)"),
         QStringLiteral("QUANTITY")},
        {QStringLiteral("engine"), QStringLiteral("where the points run: local or slurm"),
         QStringLiteral("ENGINE"), QStringLiteral("local")},
        {QStringLiteral("jobs"), QStringLiteral("points at once (default: the number of cores)"),
         QStringLiteral("N")},
        {QStringLiteral("solver"), QStringLiteral("the solver, or its folder"),
         QStringLiteral("PATH")},
    });
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalis-sweep"));
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        say(stdout, parser.helpText());
        return ExitAllSucceeded;
    }
    const Command command = readCommand(parser);
    if (!command.error.isEmpty())
        return usageError(command.error);

    sweep::SweepRun run(command.plan);
    catchStopSignals();
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&run] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        say(stderr, QStringLiteral("orvalis-sweep: stopping every point"));
        run.stop();
    });
    qint64 lastLine = 0;
    QObject::connect(&run, &sweep::SweepRun::progressChanged, [&run, &lastLine] {
        // One line a second at most: sweeps of thousands of points stay readable.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (run.isRunning() && now - lastLine >= 1000) {
            lastLine = now;
            say(stdout, progressLine(run));
        }
    });
    QObject::connect(&run, &sweep::SweepRun::finished, [&run](const QString &tableError) {
        report(run, tableError);
        const sweep::SweepProgress p = run.progress();
        QCoreApplication::exit(p.failed == 0 && tableError.isEmpty() ? ExitAllSucceeded
                                                                     : ExitSomeFailed);
    });
    const QString refused =
        run.start(sweep::makeEngine(command.plan.engine, QCoreApplication::applicationDirPath()),
                  QDateTime::currentDateTime());
    if (!refused.isEmpty()) {
        say(stderr, QStringLiteral("orvalis-sweep: %1").arg(refused));
        return ExitUsage;
    }
    say(stdout, QStringLiteral("sweep of %1 points in %2")
                    .arg(command.plan.pointCount())
                    .arg(run.sweepFolder()));
    return QCoreApplication::exec();
}
