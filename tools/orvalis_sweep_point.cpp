// orvalis-sweep-point SWEEPFOLDER TASK: runs point TASK (0-based) of the
// sweep in SWEEPFOLDER exactly as a normal run does, in the point's folder,
// passes the solver's output on, writes the point's outcome.txt and exits
// with the solver's exit code. Each task of a Slurm sweep runs it once.
// SIGTERM (scancel) stops the solver's whole process group too.

#include "control/solver_process.h"
#include "control/solver_run.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_point.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
// Set on SIGTERM: the solver may die of the same signal (Slurm signals the
// whole job) before the loop has stopped it, and the point is stopped all
// the same, not crashed.
volatile std::sig_atomic_t terminated = 0;

extern "C" void onTerminate(int) {
    terminated = 1;
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop reads it.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void fail(const QString &message) {
    std::fprintf(stderr, "orvalis-sweep-point: %s\n", qPrintable(message));
}

// The shell's convention, so Slurm's exit code of the task says the same.
int exitCodeOf(const sweep::PointOutcome &outcome) {
    switch (outcome.kind) {
    case sweep::PointOutcome::Kind::Exited:
        return outcome.value;
    case sweep::PointOutcome::Kind::Crashed:
        return 128 + outcome.value;
    case sweep::PointOutcome::Kind::Stopped:
        return 128 + SIGTERM;
    case sweep::PointOutcome::Kind::FailedToStart:
        break;
    }
    return 127;
}

// Writes the outcome; a point whose outcome cannot be written is lost to
// the sweep, which the exit code still tells Slurm.
int endPoint(const QString &pointFolder, const sweep::PointOutcome &outcome) {
    try {
        sweep::writeOutcome(pointFolder, outcome);
    } catch (const OrvalisError &e) {
        fail(QString::fromStdString(e.what()));
        return 1;
    }
    return exitCodeOf(outcome);
}

bool readPlan(const QString &sweepFolder, sweep::SweepPlan &plan) {
    const QString file = sweepFolder + QLatin1String(sweep::PlanFile);
    try {
        plan = sweep::parsePlan(readWholeText(file));
    } catch (const OrvalisError &e) {
        fail(QStringLiteral("%1: %2").arg(file, QString::fromStdString(e.what())));
        return false;
    }
    return true;
}

// The notifier belongs to the application and lives as long as the loop.
void watchTerminate(SolverProcess &process) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [&process] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        process.stop();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int index = args.size() == 3 ? args[2].toInt(&ok) : -1;
    if (!ok || index < 0) {
        std::fprintf(stderr, "usage: orvalis-sweep-point SWEEPFOLDER TASK\n"
                             "Runs point TASK (0-based) of the sweep in SWEEPFOLDER.\n");
        return 2;
    }
    QString sweepFolder = args[1];
    if (!sweepFolder.endsWith(QLatin1Char('/')))
        sweepFolder += QLatin1Char('/');
    const QString pointFolder = sweep::pointFolder(sweepFolder, index);
    sweep::SweepPlan plan;
    if (!readPlan(sweepFolder, plan))
        return endPoint(pointFolder, {sweep::PointOutcome::Kind::FailedToStart, ENOENT});
    if (index >= plan.pointCount()) {
        fail(QStringLiteral("the sweep has %1 points, no point %2")
                 .arg(plan.pointCount())
                 .arg(index));
        return 2;
    }

    SolverProcess process;
    watchTerminate(process);
    process.onOutput([](const QByteArray &chunk) {
        std::fwrite(chunk.constData(), 1, static_cast<std::size_t>(chunk.size()), stdout);
        std::fflush(stdout);
    });
    int exitCode = 0;
    process.onFinished([&](const RunOutcome &run) {
        exitCode =
            endPoint(pointFolder, terminated != 0
                                      ? sweep::PointOutcome{sweep::PointOutcome::Kind::Stopped, 0}
                                      : sweep::pointOutcome(run));
        QCoreApplication::exit(exitCode);
    });

    const int error = sweep::startPoint(process, plan, pointFolder);
    if (error != 0) {
        fail(solverCommand(plan.solverFolder + plan.program).kind ==
                     SolverCommand::Kind::WineMissing
                 ? wineMissingMessage(plan.program)
                 : QStringLiteral("cannot start %1: %2")
                       .arg(plan.solverFolder + plan.program,
                            QString::fromLocal8Bit(std::strerror(error))));
        return endPoint(pointFolder, {sweep::PointOutcome::Kind::FailedToStart, error});
    }
    QCoreApplication::exec();
    return exitCode;
}
