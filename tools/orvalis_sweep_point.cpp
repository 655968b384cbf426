// orvalis-sweep-point SWEEPFOLDER TASK
// orvalis-sweep-point SWEEPFOLDER --array K TASK
// Runs point TASK (0-based) of the sweep in SWEEPFOLDER, or the points of
// task TASK of array K (line TASK+2 of slurm-array-K.txt; for an array
// whose tasks claim their points, chunk after chunk from its pool), each exactly as
// a normal run does, in its point folder, at most the plan's CPUs per task
// at once; writes each point's outcome.txt and a line per point to standard
// output (the task log). Each task of a Slurm sweep runs it once. SIGTERM
// (scancel, a time limit) ends the running solvers with their process
// groups; their points read "terminated" and the points not started keep
// no outcome, so the engine can name Slurm's reason.

#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_collect.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep/sweep_slurm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t terminated = 0;

extern "C" void onTerminate(int) {
    terminated = 1;
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop reads it.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void say(std::FILE *to, const QString &line) {
    std::fprintf(to, "%s\n", qPrintable(line));
    std::fflush(to);
}

void fail(const QString &message) {
    say(stderr, QStringLiteral("orvalis-sweep-point: %1").arg(message));
}

// The shell's convention, so Slurm's exit code of a one-point task says the same.
int exitCodeOf(const sweep::PointOutcome &outcome) {
    switch (outcome.kind) {
    case sweep::PointOutcome::Kind::Exited:
        return outcome.value;
    case sweep::PointOutcome::Kind::Crashed:
        return 128 + outcome.value;
    case sweep::PointOutcome::Kind::FailedToStart:
        return 127;
    default:
        return 128 + SIGTERM;
    }
}

// What a task runs: its points, or the pool of a claiming array that it
// claims chunks of as it goes.
struct TaskWork {
    std::vector<int> points;
    bool claiming = false;
    int array = 0;
    int task = 0;
    int tasks = 1;
    std::vector<int> pool;
};

// The points of the task: one given by number, or a line of the array file.
bool taskPoints(const QStringList &args, const QString &sweepFolder, TaskWork &work) {
    std::vector<int> &points = work.points;
    bool ok = false;
    if (args.size() == 3) {
        const int index = args[2].toInt(&ok);
        points = {index};
        return ok && index >= 0;
    }
    if (args.size() != 5 || args[2] != QLatin1String("--array")) {
        return false;
    }
    const int array = args[3].toInt(&ok);
    bool okTask = false;
    const int task = args[4].toInt(&okTask);
    if (!ok || !okTask || task < 0) {
        return false;
    }
    try {
        const QStringList lines =
            readWholeText(sweepFolder + sweep::slurmArrayFile(array)).split(QLatin1Char('\n'));
        const QStringList claim = lines.value(1).split(QLatin1Char(' '));
        if (claim.size() == 2 && claim[0] == QLatin1String(sweep::SlurmClaimWord)) {
            work.claiming = true;
            work.array = array;
            work.task = task;
            work.tasks = std::max(claim[1].toInt(), 1);
            work.pool = sweep::parsePointRanges(lines.value(2));
            return !work.pool.empty();
        }
        if (task + 1 < lines.size()) {
            points = sweep::parsePointRanges(lines[task + 1]);
        }
    } catch (const OrvalisError &e) {
        fail(QString::fromStdString(e.what()));
    }
    return !points.empty();
}

// The points of a chunk that have not ended: a task run again (requeued)
// leaves the points that have ended alone, also one whose chain had
// written its files but not yet its outcome when the task was killed. A
// point its earlier run left "terminated" (Slurm's SIGTERM of the requeue)
// runs again.
std::vector<int> notEnded(const QString &sweepFolder, const std::vector<int> &points) {
    std::vector<int> toRun;
    for (int p : points) {
        const QString folder = sweep::pointFolder(sweepFolder, p);
        sweep::PointOutcome done;
        if (sweep::recoverChainOutcome(folder)) {
            continue;
        }
        if (!sweep::readOutcome(folder, done) ||
            done.kind == sweep::PointOutcome::Kind::Terminated) {
            toRun.push_back(p);
        }
    }
    return toRun;
}

// A claiming task's next chunk, empty when there is none or the task has
// run long enough: past --task-seconds, or half its time limit, it leaves
// the rest to the tasks of a next array rather than to Slurm's time limit.
std::vector<int> claimNext(const QString &sweepFolder, const sweep::SweepPlan &plan,
                           const TaskWork &work, const QElapsedTimer &clock) {
    const long long limit = sweep::timeLimitSeconds(plan.slurm.time);
    long long runFor = plan.slurm.taskSeconds;
    if (limit > 0) {
        runFor = std::min(runFor, limit / 2);
    }
    while (clock.elapsed() < runFor * 1000) {
        std::vector<int> chunk;
        try {
            chunk = sweep::claimChunk(sweepFolder, work.array, work.task, work.pool, work.tasks);
        } catch (const OrvalisError &e) {
            fail(QStringLiteral("no claim: %1").arg(QString::fromStdString(e.what())));
            return {};
        }
        if (chunk.empty()) {
            return {};
        }
        chunk = notEnded(sweepFolder, chunk);
        if (!chunk.empty()) {
            return chunk;
        }
    }
    return {};
}

// What the task runs first: a claiming task what an earlier run of it
// (requeued) claimed and did not end, else its first chunk; a packed task
// its points that have not ended.
std::vector<int> firstPoints(const QString &sweepFolder, const sweep::SweepPlan &plan,
                             const TaskWork &work, const QElapsedTimer &clock) {
    if (!work.claiming) {
        return notEnded(sweepFolder, work.points);
    }
    std::vector<int> points =
        notEnded(sweepFolder, sweep::claimsOfTask(sweepFolder, work.array, work.task));
    return points.empty() ? claimNext(sweepFolder, plan, work, clock) : points;
}

// Points the engine refused to start end as failed to start, each with why.
void refuse(const QString &sweepFolder, const std::vector<int> &points, const OrvalisError &e) {
    const QString why = QString::fromStdString(e.what());
    fail(why);
    for (int p : points) {
        try {
            sweep::writeOutcome(sweep::pointFolder(sweepFolder, p),
                                {sweep::PointOutcome::Kind::FailedToStart, ENOENT, -1, why});
        } catch (const OrvalisError &) {
            // Without it the sweep finds the point ended without an outcome.
        }
    }
}

void watchTerminate(sweep::SweepEngine &engine) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [&engine] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        engine.stop();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int usage() {
    std::fprintf(stderr, "usage: orvalis-sweep-point SWEEPFOLDER TASK\n"
                         "       orvalis-sweep-point SWEEPFOLDER --array K TASK\n"
                         "Runs point TASK (0-based), or task TASK of array K, of the sweep in "
                         "SWEEPFOLDER.\n");
    return 2;
}

// Whether every point is one of the plan's; says which is not.
bool inSweep(const sweep::SweepPlan &plan, const std::vector<int> &points) {
    for (int p : points) {
        if (p >= plan.pointCount()) {
            fail(QStringLiteral("the sweep has %1 points, no point %2")
                     .arg(plan.pointCount())
                     .arg(p));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        return usage();
    }
    QString sweepFolder = args[1];
    if (!sweepFolder.endsWith(QLatin1Char('/'))) {
        sweepFolder += QLatin1Char('/');
    }
    sweep::SweepPlan plan;
    try {
        plan = sweep::parsePlan(readWholeText(sweepFolder + QLatin1String(sweep::PlanFile)));
    } catch (const OrvalisError &e) {
        fail(QStringLiteral("the node could not see the sweep folder %1 (%2)")
                 .arg(sweepFolder, QString::fromStdString(e.what())));
        return 66;
    }
    TaskWork work;
    if (!taskPoints(args, sweepFolder, work)) {
        return usage();
    }
    const std::vector<int> &points = work.claiming ? work.pool : work.points;
    if (!inSweep(plan, points)) {
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const std::vector<int> toRun = firstPoints(sweepFolder, plan, work, clock);
    if (toRun.empty()) {
        return 0;
    }

    plan.jobs = std::max(plan.slurm.cpusPerTask, 1);
    const auto engine = sweep::makeTaskEngine();
    watchTerminate(*engine);
    int exitCode = 0;
    QObject::connect(engine.get(), &sweep::SweepEngine::pointEnded, [&](int p) {
        sweep::PointOutcome o;
        if (!sweep::readOutcome(sweep::pointFolder(sweepFolder, p), o)) {
            o = {sweep::PointOutcome::Kind::Lost, 0, -1, {}};
        }
        say(stdout, QStringLiteral("%1: %2 (%3 s)")
                        .arg(sweep::pointFolderName(p), sweep::statusWord(o))
                        .arg(o.seconds, 0, 'f', 3));
        if (!o.succeeded() && exitCode == 0) {
            exitCode = points.size() == 1 && !work.claiming ? exitCodeOf(o) : 1;
        }
    });
    QObject::connect(engine.get(), &sweep::SweepEngine::allEnded, [&] {
        if (terminated == 0 && work.claiming) {
            const std::vector<int> next = claimNext(sweepFolder, plan, work, clock);
            try {
                if (!next.empty()) {
                    engine->start(plan, sweepFolder, next, false);
                    return;
                }
            } catch (const OrvalisError &e) {
                refuse(sweepFolder, next, e);
                exitCode = 1;
            }
        }
        QCoreApplication::exit(terminated != 0 ? 128 + SIGTERM : exitCode);
    });
    try {
        engine->start(plan, sweepFolder, toRun, false);
    } catch (const OrvalisError &e) {
        refuse(sweepFolder, toRun, e);
        return 127;
    }
    return QCoreApplication::exec();
}
