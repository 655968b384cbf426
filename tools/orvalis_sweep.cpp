// orvalis-sweep: runs a script over ranges of values, each point in its own
// folder, and collects the named numbers of every point into sweep.txt.
// The window's sweeps use the same library (src/sweep).
#include "orvalis_sweep_options.h"
#include "platform/orvalis_error.h"
#include "stop_request.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdio>

namespace {

// The help text in SweepDescription promises these codes to calling scripts, so the two must
// change together.
constexpr int ExitAllSucceeded = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitLeftRunning = 3;

// Set when the output has gone (a closed pipe): nothing more is written.
bool outputGone = false;
// A plain function pointer cannot capture a run, so hangUp reaches it through theRun. While it is
// null, as in a dry run or collect-only, a closed pipe only silences the output.
void (*onOutputGone)() = nullptr;

// Both streams share outputGone: a broken pipe on either one silences the other too.
void say(std::FILE *to, const QString &line) {
    if (outputGone) {
        return;
    }
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    // Flushing per line gives a reader each line at once and makes a closed pipe show up here, not
    // at some later write.
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()),
                                     to) == static_cast<std::size_t>(bytes.size()) &&
                         std::fflush(to) == 0;
    // Other write errors, such as a full disk, leave the output on, and the next line is tried as
    // usual.
    if (!written && errno == EPIPE) {
        // Set before the callback, so that a say() reached from within it returns at once instead
        // of failing and calling back again.
        outputGone = true;
        if (onOutputGone) {
            onOutputGone();
        }
    }
}

// A folder or file as the user types it on this system.
QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
}

int usageError(const QString &message) {
    say(stderr, QStringLiteral("orvalis-sweep: %1").arg(message));
    say(stderr, QStringLiteral("Try 'orvalis-sweep --help'."));
    return ExitUsage;
}

// The total is done + stopped + left. Failed points are not added, as they count among the done: 7
// done, 1 of them failed, and 3 left read "done 7 of 10, failed 1, left 3".
QString progressLine(const sweep::SweepRun &run) {
    const sweep::SweepProgress p = run.progress();
    QString line = QStringLiteral("done %1 of %2, failed %3")
                       .arg(p.done)
                       .arg(p.done + p.stopped + p.left)
                       .arg(p.failed);
    if (p.stopped > 0) {
        line += QStringLiteral(", stopped %1").arg(p.stopped);
    }
    line += QStringLiteral(", left %1").arg(p.left);
    // A negative secondsLeft means there is no estimate, so the line gives no time.
    if (p.left > 0 && p.secondsLeft >= 0) {
        line += QStringLiteral(", time left %1 s").arg(qRound(p.secondsLeft));
    }
    const QString engine = run.engineStatus();
    return engine.isEmpty() || p.left == 0 ? line : line + QStringLiteral(" (") + engine + ')';
}

void reportFailures(const sweep::SweepPlan &plan, const std::vector<sweep::PointResult> &results) {
    for (const sweep::PointResult &r : results) {
        // Stopped points are counted in the progress line; a resume runs them.
        if (r.ok || !r.ended || r.outcome.kind == sweep::PointOutcome::Kind::Stopped) {
            continue;
        }
        QStringList values;
        // swept runs parallel to the plan's variables, so the results must belong to this plan;
        // value k is printed under name k.
        for (std::size_t k = 0; k < r.swept.size(); ++k) {
            values << plan.variables[k].name + QLatin1Char('=') + sweep::formatValue(r.swept[k]);
        }
        // The three-string arg() fills all places in one pass, so a "%1" inside a value or an
        // error text stays as it is.
        say(stdout,
            QStringLiteral("failed %1 (%2): %3")
                .arg(sweep::pointFolderName(r.index), values.join(QStringLiteral(", ")), r.error));
    }
}

void report(const sweep::SweepRun &run, const QString &tableError) {
    say(stdout, progressLine(run));
    reportFailures(run.plan(), run.results());
    say(stdout, QStringLiteral("sweep folder: %1").arg(shown(run.sweepFolder())));
    if (run.wasDetached()) {
        say(stderr, QStringLiteral("orvalis-sweep: the sweep goes on in Slurm; collect it with: "
                                   "orvalis-sweep --resume %1")
                        .arg(shown(run.sweepFolder())));
    } else if (tableError.isEmpty()) {
        // Plain concatenation works because the run's folder ends with a slash; collectOnly joins
        // with QDir, since a folder typed by the user may lack one.
        say(stdout, QStringLiteral("sweep table: %1")
                        .arg(shown(run.sweepFolder() + QLatin1String(sweep::SweepTableFile))));
    } else {
        say(stderr, QStringLiteral("orvalis-sweep: %1").arg(tableError));
    }
}

// Needs no event loop: the library call fills results and returns the plan they belong to. A
// folder that cannot be collected ends with the usage code, 2.
int collectOnly(const SweepCommand &command) {
    std::vector<sweep::PointResult> results;
    sweep::SweepPlan plan;
    try {
        plan = sweep::collectOnly(command.folder, command.collect, QCoreApplication::arguments(),
                                  results);
    } catch (const OrvalisError &e) {
        return usageError(QString::fromStdString(e.what()));
    }
    reportFailures(plan, results);
    say(stdout,
        QStringLiteral("sweep table: %1")
            .arg(shown(QDir(command.folder).filePath(QLatin1String(sweep::SweepTableFile)))));
    // Stricter than the printed list: a point that was stopped or never ended is not reported as
    // failed, yet it still makes the exit code 1.
    for (const sweep::PointResult &r : results) {
        if (!r.ok) {
            return ExitSomeFailed;
        }
    }
    return ExitAllSucceeded;
}

int dryRun(const SweepCommand &command) {
    const sweep::SweepPlan &plan = command.plan;
    const QString folder =
        plan.solverFolder + QStringLiteral("sweeps/") + plan.scriptName + QLatin1Char('-') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('/');
    say(stdout, QStringLiteral("sweep of %1 points in %2 (dry run: nothing written)")
                    .arg(plan.pointCount())
                    .arg(shown(folder)));
    say(stdout, QStringLiteral("--- %1").arg(QLatin1String(sweep::PlanFile)));
    // Printed before the engine is asked, so the plan is still shown when the engine's part
    // throws.
    say(stdout, sweep::planText(plan));
    const auto engine = sweep::makeEngine(plan.engine, QCoreApplication::applicationDirPath());
    QString text;
    try {
        text = engine->dryRun(plan, folder);
    } catch (const OrvalisError &e) {
        return usageError(QString::fromStdString(e.what()));
    }
    if (!text.isEmpty()) {
        say(stdout, text);
    }
    return ExitAllSucceeded;
}

// Starts the run as the command says; throws OrvalisError saying why not.
void startRun(sweep::SweepRun &run, const SweepCommand &command) {
    run.setCommand(QCoreApplication::arguments());
    if (command.action == SweepAction::Run) {
        // Only a new sweep picks its engine from the command's plan. The other actions carry a
        // default plan, so reopen gets just the folder and the program's directory.
        run.start(sweep::makeEngine(command.plan.engine, QCoreApplication::applicationDirPath()),
                  QDateTime::currentDateTime());
        return;
    }
    run.reopen(command.folder,
               command.action == SweepAction::Resume ? sweep::ReopenMode::Resume
                                                     : sweep::ReopenMode::RerunFailed,
               QCoreApplication::applicationDirPath());
}

sweep::SweepRun *theRun = nullptr;
// Stays registered after runSweep returns; the null test then makes it do nothing.
void hangUp() {
    if (theRun != nullptr) {
        theRun->detach();
    }
}

// Handlers are connected before startRun, so signals sent while the run starts are not missed. The
// finished handler sets the exit code that exec() returns.
int runSweep(const SweepCommand &command) {
    sweep::SweepRun run(command.plan);
    theRun = &run;
    onOutputGone = hangUp;
    onStopRequest(&run, [&run](StopRequest request) {
        if (request == StopRequest::HangUp) {
            run.detach();
            return;
        }
        say(stderr, QStringLiteral("orvalis-sweep: stopping every point"));
        run.stop();
    });
    // Zero lets the first progress signal through. After that, signals at 0, 400 and 1100 ms print
    // the first and the third; the final state comes from report().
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
        // Detached is tested first, since its points are still unfinished and no table is
        // expected. Otherwise 0 needs no failed point, no stopped point and a written table.
        QCoreApplication::exit(run.wasDetached() ? ExitLeftRunning
                               : p.failed == 0 && p.stopped == 0 && tableError.isEmpty()
                                   ? ExitAllSucceeded
                                   : ExitSomeFailed);
    });
    try {
        startRun(run, command);
    } catch (const OrvalisError &e) {
        say(stderr, QStringLiteral("orvalis-sweep: %1").arg(QString::fromStdString(e.what())));
        return ExitUsage;
    }
    // Asks the run for its plan, not the command, whose plan is filled only for a new sweep.
    say(stdout, QStringLiteral("sweep of %1 points in %2")
                    .arg(run.plan().pointCount())
                    .arg(shown(run.sweepFolder())));
    const int code = QCoreApplication::exec();
    // run is about to go out of scope, so the pointer must not outlive it.
    theRun = nullptr;
    return code;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvalis-sweep"));
    QCommandLineParser parser;
    addSweepOptions(parser);
    // parse() leaves errors and --help to this code, where process() would print and exit by
    // itself, with 1 for a bad option instead of 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        return usageError(parser.errorText());
    }
    // Tested before the command is read, so --help works without a script.
    if (parser.isSet(QStringLiteral("help"))) {
        say(stdout, parser.helpText());
        return ExitAllSucceeded;
    }
    const SweepCommand command = readSweepCommand(parser);
    if (!command.error.isEmpty()) {
        return usageError(command.error);
    }
    switch (command.action) {
    case SweepAction::CollectOnly:
        return collectOnly(command);
    case SweepAction::DryRun:
        return dryRun(command);
    // Run, Resume and RerunFailed share this path; startRun tells them apart.
    default:
        return runSweep(command);
    }
}
