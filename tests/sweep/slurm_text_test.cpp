// The Slurm engine without a cluster: the texts it writes and reads, how it
// packs points and names failures, and the runner run by hand.

#include "contract/solver_contract.h"
#include "platform/orvalis_error.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep/sweep_slurm.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace sweep;
using namespace sweeptest;

namespace {

const QString ProgramDir = QStringLiteral(ORVALIS_PROGRAM_DIR);
const QString Runner = ProgramDir + QLatin1Char('/') + QLatin1String(PointRunnerName);

TEST(SlurmTexts, ShellQuoteKeepsEveryCharacter) {
    const QString nasty = QStringLiteral("/a b/it's $HOME `x` \"q\" \\ ;|&*");
    const Outcome out =
        runCommand(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("printf %s ") + shellQuote(nasty)});
    EXPECT_EQ(out.output, nasty);
    EXPECT_EQ(shellQuote(QString()), QStringLiteral("''"));
}

TEST(SlurmTexts, BatchScriptStartsTheRunnerWithItsArguments) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/it's a $weep 30%A-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString runner = dir.filePath(QStringLiteral("run ner"));
    writeShellScript(runner, "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    SweepPlan plan;
    plan.scriptName = QStringLiteral("quantum well");
    const QString script = slurmBatchScript(plan, runner, dir.path(), 3, {"--a=b c"});
    writeBytes(dir.filePath(slurmScriptFile(3)), script.toStdString());
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("2"));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {dir.filePath(slurmScriptFile(3))});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(QString::fromLocal8Bit(sh.readAllStandardOutput()),
              QStringLiteral("[%1][--array][3][2]").arg(dir.path()));
    EXPECT_TRUE(script.contains(QStringLiteral("#   sbatch '--a=b c' slurm-job-3.sh\n")));
    EXPECT_FALSE(script.contains(QLatin1Char('\r')));
}

TEST(SlurmTexts, SbatchArgumentsAskForWhatThePlanSays) {
    SweepPlan plan;
    plan.scriptName = QStringLiteral("well 30%Al");
    plan.slurm.cpusPerTask = 4;
    plan.slurm.time = QStringLiteral("0:10:00");
    plan.slurm.mem = QStringLiteral("2G");
    plan.slurm.partition = QStringLiteral("short");
    plan.slurm.account = QStringLiteral("phys");
    plan.slurm.sbatchArgs = {QStringLiteral("--qos=low"), QStringLiteral("--comment=a b")};
    EXPECT_EQ(sbatchArguments(plan, QStringLiteral("/s/w 30%A/"), 2, 10, 3),
              (QStringList{"--parsable", "--job-name=well_30_Al", "--array=0-9%3",
                           "--output=/s/w 30%%A/slurm-logs/a2-%a.txt", "--cpus-per-task=4",
                           "--export=NONE", "--time=0:10:00", "--mem=2G", "--partition=short",
                           "--account=phys", "--qos=low", "--comment=a b"}));
    EXPECT_EQ(
        sbatchArguments(SweepPlan{}, QStringLiteral("/f"), 1, 1, 0).mid(0, 6),
        (QStringList{"--parsable", "--job-name=sweep", "--array=0-0",
                     "--output=/f/slurm-logs/a1-%a.txt", "--cpus-per-task=1", "--export=NONE"}));
}

TEST(SlurmTexts, SqueueLines) {
    struct Case {
        const char *output;
        int running, pending, other;
        const char *jobs, *runningTasks;
    } cases[] = {
        {"", 0, 0, 0, "", ""},
        {"42_0 RUNNING\n42_1 COMPLETING\n42_[2-15%2] PENDING\n", 2, 14, 0, "42", "42_0 42_1"},
        {"42_[4-9,12,20-24:2%3] PENDING\n43_1 RUNNING\n", 1, 10, 0, "42 43", "43_1"},
        {"42_7 PENDING\n42_8 SUSPENDED\n", 0, 1, 1, "42", ""},
        {"slurm_load_jobs error: Invalid job id specified\n42_[x-y] PENDING\n", 0, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        const SlurmQueueState s = parseSqueue(QString::fromLatin1(c.output));
        EXPECT_EQ(s.running, c.running) << c.output;
        EXPECT_EQ(s.pending, c.pending) << c.output;
        EXPECT_EQ(s.other, c.other) << c.output;
        EXPECT_EQ(s.jobs.join(' '), QLatin1String(c.jobs)) << c.output;
        EXPECT_EQ(s.runningTasks.join(' '), QLatin1String(c.runningTasks)) << c.output;
    }
    EXPECT_EQ(parseSbatchJobId(QStringLiteral("1234;cluster2\n")), QStringLiteral("1234"));
    EXPECT_EQ(parseSbatchJobId(QStringLiteral("Submitted batch job 42\n")), QString());
    EXPECT_FALSE(slurmFolderWarning(QStringLiteral("/tmp/x/sweeps/a/")).isEmpty());
    EXPECT_TRUE(slurmFolderWarning(QStringLiteral("/tmpx/sweeps/a")).isEmpty());
}

TEST(SlurmPacking, LimitsRangesAndPacks) {
    const SlurmLimits limits = parseSlurmLimits(
        "Configuration data as of 2026\nMaxArraySize            = 4\nMaxJobCount = 20\n");
    EXPECT_EQ(limits.maxArraySize, 4);
    EXPECT_EQ(limits.maxJobs, 20);
    EXPECT_EQ(parseSlurmLimits("MaxJobCount = 20\nMaxSubmitJobs = 7\n").maxJobs, 7);
    const std::vector<int> some{0, 1, 2, 3, 7, 9, 10};
    EXPECT_EQ(pointRanges(some), QStringLiteral("0-3,7,9-10"));
    EXPECT_EQ(parsePointRanges(QStringLiteral("0-3,7,9-10\r")), some);
    EXPECT_TRUE(parsePointRanges(QStringLiteral("3-1")).empty());

    // 10 points, 3 a task, at most 2 tasks an array: two arrays of 2 tasks.
    std::vector<int> ten(10);
    for (int i = 0; i < 10; ++i) {
        ten[static_cast<std::size_t>(i)] = i;
    }
    const auto arrays = packPoints(ten, 3, {2, 100});
    ASSERT_EQ(arrays.size(), 2u);
    EXPECT_EQ(arrays[0].size(), 2u);
    EXPECT_EQ(arrays[1].back(), (std::vector<int>{9}));
}

TEST(SlurmPacking, PointsPerTaskAndClaimingTasks) {
    struct Packed {
        int perTask, points, maxJobs, expected;
    } packed[] = {
        {7, 400, 10000, 7}, // as asked
        {1, 400, 100, 5},   // as asked, but within nine tenths of the job limit
    };
    for (const Packed &c : packed) {
        SlurmOptions o;
        o.pointsPerTask = c.perTask;
        EXPECT_EQ(pointsPerTask(o, c.points, {1000, c.maxJobs}), c.expected) << c.perTask;
    }
    struct Claiming {
        int cpus, points, clusterCpus, throttle, maxArraySize, maxJobs, expected;
    } claiming[] = {
        {1, 400, 2, 0, 1000, 10000, 2},      // one task a CPU of the cluster
        {2, 400, 20, 0, 1000, 10000, 10},    // tasks of two CPUs
        {1, 400, 0, 0, 1000, 10000, 1},      // the cluster's CPUs unknown
        {1, 400, 64, 8, 1000, 10000, 8},     // no more than may run at once
        {1, 10, 64, 0, 1000, 10000, 2},      // a few points a task
        {1, 3, 64, 0, 1000, 10000, 1},       // never none
        {1, 4000, 5000, 0, 300, 10000, 300}, // within MaxArraySize
        {1, 4000, 5000, 0, 1000, 100, 90},   // within the job limit
    };
    for (const Claiming &c : claiming) {
        SlurmOptions o;
        o.cpusPerTask = c.cpus;
        EXPECT_EQ(
            claimingTasks(o, c.points, c.clusterCpus, c.throttle, {c.maxArraySize, c.maxJobs}),
            c.expected)
            << c.points << " points on " << c.clusterCpus;
    }
}

// Tasks claim the pool chunk by chunk, in order, each point once, until
// none is left; the claims say which task took which point.
TEST(SlurmClaims, ChunksInOrderEachPointOnce) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    std::vector<int> pool(40);
    for (int i = 0; i < 40; ++i) {
        pool[static_cast<std::size_t>(i)] = 39 - i;
    }
    std::vector<int> claimed;
    std::vector<std::size_t> sizes;
    for (int round = 0;; ++round) {
        const std::vector<int> chunk = claimChunk(folder, 1, round % 2, pool, 2);
        if (chunk.empty()) {
            break;
        }
        sizes.push_back(chunk.size());
        claimed.insert(claimed.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(claimed, pool);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{14, 9, 6, 4, 4, 3}));
    const auto claims = readClaims(folder, 1);
    ASSERT_EQ(claims.size(), 40u);
    EXPECT_EQ(claims[0], (std::pair<int, int>{39, 0}));
    EXPECT_EQ(claims[14], (std::pair<int, int>{25, 1}));
    EXPECT_TRUE(claimChunk(folder, 1, 0, pool, 2).empty());
}

TEST(SlurmReasons, FromSacctTheLogOrWhatWasSeen) {
    using K = PointOutcome::Kind;
    const char *const timeLimit =
        "p0001: ok\nslurmstepd: error: *** JOB 42 ON n1 CANCELLED AT 2026-01-02T03:04:05 DUE TO "
        "TIME LIMIT ***\n";
    struct Case {
        const char *sacct, *log;
        bool logExists, seenRunning;
        K kind;
        const char *detail;
    } cases[] = {
        {"TIMEOUT", "", true, true, K::Timeout, ""},
        {"CANCELLED by 1000", "", true, true, K::Cancelled, "by uid 1000"},
        {"OUT_OF_MEMORY", "", true, true, K::OutOfMemory, ""},
        {"NODE_FAIL", "", false, true, K::NodeFail, ""},
        {"FAILED", "", false, true, K::FolderUnseen, "sacct: FAILED, no task log"},
        {"", timeLimit, true, true, K::Timeout, ""},
        {"", "*** JOB 42 ON n1 CANCELLED AT 2026-01-02T03:04:05 ***\n", true, true, K::Cancelled,
         "at 2026-01-02T03:04:05"},
        {"", "slurmstepd: error: Detected 1 oom-kill event(s)\n", true, true, K::OutOfMemory, ""},
        {"", "orvalis-sweep-point: the node could not see the sweep folder /x/", true, true,
         K::FolderUnseen, ""},
        {"", "", false, true, K::FolderUnseen, "the task ran and left no task log"},
        {"", "", false, false, K::Lost,
         "no task log: cancelled before it ran, or the node could not see the sweep folder"},
        {"", "p0001: ok (0.1 s)\n", true, true, K::Lost, "the task log ends: p0001: ok (0.1 s)"},
    };
    for (const Case &c : cases) {
        const PointOutcome o =
            slurmReason(QLatin1String(c.sacct), QLatin1String(c.log), c.logExists, c.seenRunning);
        EXPECT_EQ(o.kind, c.kind) << c.sacct << " / " << c.log;
        EXPECT_EQ(o.detail, QLatin1String(c.detail)) << c.sacct << " / " << c.log;
    }
    EXPECT_EQ(parseSacct("42_3|TIMEOUT\n42_4|CANCELLED by 0\n").back(),
              (std::pair<QString, QString>{"42_4", "CANCELLED by 0"}));
}

// ---- the runner by hand ------------------------------------------------------

QString preparedSweep(const SweepPlan &plan) {
    QString folder = createSweepFolder(plan, QDateTime::currentDateTime());
    prepareSweep(plan, folder);
    return folder;
}

TEST(SweepPointRunner, EndsAsTheSolverEnds) {
    const struct {
        const char *solver; ///< the fake solver's body, empty: no solver at all
        int exitCode;
        const char *outcome;
    } cases[] = {
        {"echo \"solving $1 in $(basename \"$PWD\")\"", 0, "exited 0"},
        {"echo bad >&2; exit 3", 3, "exited 3"},
        {"kill -SEGV $$", 128 + SIGSEGV, "crashed 11"},
        {"", 127, "failed-to-start 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.solver);
        SolverFolder solver(std::string(c.solver) + '\n');
        if (*c.solver == '\0') {
            QFile::remove(solver.folder + QStringLiteral("1dpoi.exe"));
        }
        const QString folder = preparedSweep(wellPlan(solver.folder, {5, 6}, 1));
        QProcess runner;
        runner.start(Runner, {folder, QStringLiteral("1")});
        ASSERT_TRUE(runner.waitForFinished(20000));
        EXPECT_EQ(runner.exitCode(), c.exitCode);
        EXPECT_EQ(
            fileBytes(pointFolder(folder, 1) + QLatin1String(OutcomeFile)).split('\n')[0].trimmed(),
            c.outcome);
        EXPECT_FALSE(QFile::exists(pointFolder(folder, 0) + QLatin1String(OutcomeFile)));
        if (*c.solver != '\0') {
            EXPECT_TRUE(runner.readAllStandardOutput().startsWith("p0002: "));
        }
    }
}

TEST(SweepPointRunner, PackedTaskRunsItsPointsOnItsCpus) {
    SolverFolder solver("echo $$ > pid.txt\nsleep 0.3\n");
    SweepPlan plan = wellPlan(solver.folder, widths(1, 6), 0);
    plan.slurm.cpusPerTask = 2;
    const QString folder = preparedSweep(plan);
    writeBytes(folder + slurmArrayFile(1), "job 42\n0\n1-3,5\n");
    QProcess runner;
    runner.start(Runner,
                 {folder, QStringLiteral("--array"), QStringLiteral("1"), QStringLiteral("1")});
    ASSERT_TRUE(runner.waitForFinished(20000));
    EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().constData();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(QFile::exists(pointFolder(folder, i) + QLatin1String(OutcomeFile)),
                  i >= 1 && i != 4)
            << i;
    }
    // Four points of 0.3 s, two at once.
    EXPECT_EQ(runner.readAllStandardOutput().count('\n'), 4);
    for (const QStringList &args :
         {QStringList{folder, QStringLiteral("9")}, QStringList{folder, QStringLiteral("-1")},
          QStringList{folder}, QStringList{folder, "--array", "1", "7"}}) {
        EXPECT_EQ(runCommand(Runner, args).code, 2) << qPrintable(args.join(QLatin1Char(' ')));
    }
    EXPECT_EQ(runCommand(Runner, {solver.folder + "nowhere", QStringLiteral("0")}).code, 66);
}

// Two tasks of a claiming array, started together, claim chunks of the
// pool until none is left: every point runs once, by the task that claimed it.
TEST(SweepPointRunner, ClaimingTasksRunEveryPointOnce) {
    SolverFolder solver("sleep 0.05\necho \"$(pwd)\" >> ../../../ran.log\n");
    SweepPlan plan = wellPlan(solver.folder, widths(1, 30), 0);
    const QString folder = preparedSweep(plan);
    writeBytes(folder + slurmArrayFile(1), "job 42\nclaim 2\n0-29\n");
    QProcess tasks[2];
    for (int t = 0; t < 2; ++t) {
        tasks[t].start(
            Runner, {folder, QStringLiteral("--array"), QStringLiteral("1"), QString::number(t)});
    }
    for (QProcess &task : tasks) {
        ASSERT_TRUE(task.waitForFinished(30000));
        EXPECT_EQ(task.exitCode(), 0) << task.readAllStandardError().constData();
    }
    QStringList ran = QString::fromLocal8Bit(fileBytes(solver.folder + "ran.log"))
                          .split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ran.size(), 30);
    ran.removeDuplicates();
    EXPECT_EQ(ran.size(), 30);
    std::set<int> byTask[2];
    for (const auto &[point, task] : readClaims(folder, 1)) {
        ASSERT_TRUE(task == 0 || task == 1);
        byTask[task].insert(point);
    }
    EXPECT_EQ(byTask[0].size() + byTask[1].size(), 30u);
    EXPECT_FALSE(byTask[0].empty());
    EXPECT_FALSE(byTask[1].empty());
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(QFile::exists(pointFolder(folder, i) + QLatin1String(OutcomeFile))) << i;
    }
}

// Slurm runs a killed task again (requeue) under its task id: it ends what
// its first run claimed and did not end (also the point Slurm's SIGTERM
// ended), then claims on. A point that ended (also one whose chain wrote
// its files but not yet its outcome) does not run again, nor do another
// task's points; a claim line cut short by a task that died as it claimed
// counts for nothing.
TEST(SweepPointRunner, RequeuedTaskLosesNoPointAndRunsNoneTwice) {
    SolverFolder solver("echo \"$(basename \"$(pwd)\")\" >> ../../../ran.log\n");
    const QString folder = preparedSweep(wellPlan(solver.folder, widths(1, 10), 0));
    writeBytes(folder + slurmArrayFile(1), "job 42\nclaim 2\n0-9\n");
    // Task 0's first run took 0-3 and was killed (SIGTERM) in point 3; task 1 took 4-6.
    writeBytes(folder + slurmClaimsFile(1), "0 0-3\n1 4-6\n1 7-");
    for (int p : {0, 1, 2, 3}) {
        ASSERT_TRUE(QDir().mkpath(pointFolder(folder, p)));
    }
    writeOutcome(pointFolder(folder, 0), {PointOutcome::Kind::Exited, 0});
    writeOutcome(pointFolder(folder, 1), {PointOutcome::Kind::Exited, 0});
    writeOutcome(pointFolder(folder, 3), {PointOutcome::Kind::Terminated, 0});
    writeBytes(pointFolder(folder, 2) + QLatin1String(SolverContract::Chain::ExitFile), "0\n");
    const auto r = runCommand(Runner, {folder, "--array", "1", "0"});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(fileBytes(solver.folder + "ran.log").toStdString(), "p0004\np0008\np0009\np0010\n");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(QFile::exists(pointFolder(folder, i) + QLatin1String(OutcomeFile)),
                  i < 4 || i > 6)
            << i;
    }
    EXPECT_EQ(claimsOfTask(folder, 1, 0), (std::vector<int>{0, 1, 2, 3, 7, 8, 9}));
}

TEST(SweepPointRunner, TerminateLeavesTheReasonToSlurm) {
    SolverFolder solver("echo $$ > solver.pid\nexec sleep 60\n");
    const QString folder = preparedSweep(wellPlan(solver.folder, {5, 6}, 1));
    writeBytes(folder + slurmArrayFile(1), "job 42\n0-1\n");
    const QString pidFile = pointFolder(folder, 0) + QStringLiteral("solver.pid");
    QProcess runner;
    runner.start(Runner,
                 {folder, QStringLiteral("--array"), QStringLiteral("1"), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return fileBytes(pidFile).endsWith('\n'); }, 20000));
    const qint64 solverPid = fileBytes(pidFile).trimmed().toLongLong();
    ::kill(static_cast<pid_t>(runner.processId()), SIGTERM);
    ASSERT_TRUE(runner.waitForFinished(10000));
    EXPECT_EQ(runner.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(
        fileBytes(pointFolder(folder, 0) + QLatin1String(OutcomeFile)).split('\n')[0].trimmed(),
        "terminated 0");
    EXPECT_FALSE(QFile::exists(pointFolder(folder, 1) + QLatin1String(OutcomeFile)));
    EXPECT_TRUE(waitUntil([&] { return !alive(solverPid); }, 5000));
}

TEST(SlurmEngine, RefusesWhatItCannotRun) {
    SolverFolder solver;
    const SweepPlan plan = wellPlan(solver.folder, {5}, 1);
    QTemporaryDir bin;
    {
        PathOverride path(bin.path().toStdString());
        try {
            makeEngine(EngineKind::Slurm, ProgramDir)->check(plan);
            ADD_FAILURE() << "checked without sbatch";
        } catch (const OrvalisError &e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
                QStringLiteral("A Slurm sweep needs sbatch on the PATH")))
                << e.what();
        }
    }
    // sbatch there, the runner not: nothing is submitted, no folder written.
    writeShellScript(bin.filePath(QStringLiteral("sbatch")), "touch submitted\n");
    PathOverride path(bin.path().toStdString());
    SweepRun run(plan);
    const QString why = sweeptest::startSweep(run, makeEngine(EngineKind::Slurm, bin.path()),
                                              QDateTime::currentDateTime());
    EXPECT_TRUE(why.contains(QLatin1String(PointRunnerName))) << qPrintable(why);
    EXPECT_FALSE(QFile::exists(solver.folder + QStringLiteral("submitted")));
    EXPECT_FALSE(QDir(solver.folder + QStringLiteral("sweeps")).exists());
}

} // namespace
