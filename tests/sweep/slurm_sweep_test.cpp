// Whole sweeps against a real Slurm (scripts/slurm-up starts a single-node
// one). Without a Slurm that answers these tests skip, unless
// ORVALIS_REQUIRE_SLURM is set (CI): then they fail.

#include "sweep/sweep_outcome.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep/sweep_slurm.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace sweep;
using namespace sweeptest;

#include "slurm_test_fixture.h"

namespace {

using namespace slurmtest;

// Packed three a task, and a '%' in the script's name (Slurm would expand
// %A of the log path). One CPU a task: the time-limit test may hold the
// other CPU of the single node meanwhile.
TEST_F(SlurmSweep, PackedSweepGivesTheTableOfTheLocalEngine) {
    SolverFolder solver;
    // Widths 5 to 20 make 16 points, so that packing by three leaves a last task with a single
    // point.
    SweepPlan plan = wellPlan(solver.folder, widths(5, 20), 2);
    plan.scriptName = QStringLiteral("well_30%Al");
    // The last argument is the second of the start time; 1 and 2 keep the two sweeps apart in the
    // same solver folder. startSweep takes the plan by value, so changing it below does not touch
    // this run.
    const auto local = startSweep(plan, EngineKind::Local, 1);
    ASSERT_TRUE(waitUntil([&] { return !local->isRunning(); }, 30000));
    plan.jobs = 0;
    plan.slurm.pointsPerTask = 3;
    const auto slurm = startSweep(plan, EngineKind::Slurm, 2);
    ASSERT_TRUE(waitUntil([&] { return !slurm->isRunning(); }, 80000))
        << qPrintable(slurm->engineStatus());

    for (const PointResult &r : slurm->results()) {
        EXPECT_TRUE(r.ok) << "point " << r.index << ": " << qPrintable(r.error);
    }
    // The values must agree byte for byte between the engines; only the last column, the status,
    // is left out.
    EXPECT_EQ(valueColumns(slurm->sweepFolder()), valueColumns(local->sweepFolder()));
    EXPECT_EQ(fileBytes(local->sweepFolder() + QLatin1String(SweepTableFile)).count('\n'), 17);
    EXPECT_EQ(jobIds(slurm->sweepFolder()).size(), 1);
    // The first line of the array file is skipped; after it comes one line a task with its points.
    // 16 points in threes give five full tasks and one with point 15 alone.
    EXPECT_EQ(fileBytes(slurm->sweepFolder() + slurmArrayFile(1)).split('\n').mid(1, 6).join(' '),
              "0-2 3-5 6-8 9-11 12-14 15");
    // Arrays count from 1 and tasks from 0, so this is the log of the sixth and last task. It is
    // found under this name only if Slurm did not expand the '%' in the path.
    EXPECT_TRUE(QFile::exists(slurm->sweepFolder() + slurmTaskLog(1, 5)));
}

// Without --points-per-task the tasks claim chunks of the points as they
// go: one array, no first round to measure a point, every point claimed once.
TEST_F(SlurmSweep, ClaimingSweepGivesTheTableOfTheLocalEngine) {
    SolverFolder solver;
    SweepPlan plan = wellPlan(solver.folder, widths(5, 20), 2);
    const auto local = startSweep(plan, EngineKind::Local, 8);
    ASSERT_TRUE(waitUntil([&] { return !local->isRunning(); }, 30000));
    plan.jobs = 0;
    const auto slurm = startSweep(plan, EngineKind::Slurm, 9);
    ASSERT_TRUE(waitUntil([&] { return !slurm->isRunning(); }, 80000))
        << qPrintable(slurm->engineStatus());
    for (const PointResult &r : slurm->results()) {
        EXPECT_TRUE(r.ok) << "point " << r.index << ": " << qPrintable(r.error);
    }
    EXPECT_EQ(valueColumns(slurm->sweepFolder()), valueColumns(local->sweepFolder()));
    EXPECT_EQ(jobIds(slurm->sweepFolder()).size(), 1);
    EXPECT_TRUE(fileBytes(slurm->sweepFolder() + slurmArrayFile(1))
                    .split('\n')
                    .value(1)
                    .startsWith("claim "));
    std::set<int> claimed;
    for (const auto &claim : readClaims(slurm->sweepFolder(), 1)) {
        EXPECT_TRUE(claimed.insert(claim.first).second) << "point " << claim.first << " twice";
    }
    EXPECT_EQ(claimed.size(), 16u);
}

// A task that Slurm requeues in the middle of its chunk runs again under
// its task id: it ends what it claimed, the point it was running included,
// and the sweep ends with every point run once to its end.
TEST_F(SlurmSweep, RequeuedTaskLosesNoPointAndRunsNoneTwice) {
    SolverFolder solver(std::string("sleep 0.5\n") + FakeSummary +
                        "echo \"$(basename \"$(pwd)\")\" >> ../../../ran.log\n");
    SweepPlan plan = wellPlan(solver.folder, widths(1, 12), 2);
    plan.collect = {Quantity::parse(QStringLiteral("el1"))};
    const auto run = startSweep(plan, EngineKind::Slurm, 10);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !jobIds(run->sweepFolder()).isEmpty() &&
                   QFile::exists(run->sweepFolder() + slurmClaimsFile(1));
        },
        30000));
    const QString task = jobIds(run->sweepFolder())[0] + QStringLiteral("_0");
    ASSERT_TRUE(waitUntil(
        [&] {
            return runCommand("squeue", {"-h", "-t", "R", "-j", task}).output.contains(task);
        },
        30000));
    const Outcome requeue = runCommand(QStringLiteral("scontrol"), {"requeue", task});
    ASSERT_EQ(requeue.code, 0) << qPrintable(requeue.output);
    // Slurm holds a requeued task back for two minutes; the test lets it go
    // once the requeue is done (the task pending for its begin time).
    ASSERT_TRUE(waitUntil(
        [&] {
            return runCommand("squeue", {"-h", "-t", "PD", "-j", task, "-o", "%r"})
                .output.contains("BeginTime");
        },
        30000));
    const Outcome release =
        runCommand(QStringLiteral("scontrol"), {"update", "JobId=" + task, "StartTime=now"});
    ASSERT_EQ(release.code, 0) << qPrintable(release.output);
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 60000))
        << qPrintable(run->engineStatus());
    for (const PointResult &r : run->results()) {
        EXPECT_TRUE(r.ok) << "point " << r.index << ": " << qPrintable(r.error);
    }
    QStringList ran =
        QString::fromLatin1(fileBytes(solver.folder + "ran.log")).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ran.size(), 12) << qPrintable(ran.join(' '));
    ran.removeDuplicates();
    EXPECT_EQ(ran.size(), 12);
}

// A task stops claiming once it has run --task-seconds: what no task
// claimed goes to a next array, and still every point runs once.
TEST_F(SlurmSweep, PointsLeftUnclaimedGoToANextArray) {
    SolverFolder solver(std::string("sleep 0.4\n") + FakeSummary);
    // Two tasks at once, each past its time after its first chunk of four.
    SweepPlan plan = wellPlan(solver.folder, widths(1, 16), 2);
    plan.collect = {Quantity::parse(QStringLiteral("el1"))};
    plan.slurm.taskSeconds = 1;
    const auto run = startSweep(plan, EngineKind::Slurm, 10);
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 80000))
        << qPrintable(run->engineStatus());
    for (const PointResult &r : run->results()) {
        EXPECT_TRUE(r.ok) << "point " << r.index << ": " << qPrintable(r.error);
    }
    const int arrays = static_cast<int>(jobIds(run->sweepFolder()).size());
    EXPECT_GE(arrays, 2);
    std::set<int> claimed;
    for (int k = 1; k <= arrays; ++k) {
        for (const auto &claim : readClaims(run->sweepFolder(), k)) {
            EXPECT_TRUE(claimed.insert(claim.first).second) << "point " << claim.first << " twice";
        }
    }
    EXPECT_EQ(claimed.size(), 16u);
}

// MaxArraySize lowered to 3 for this test only: scontrol as the engine
// sees it says so, the real cluster runs what it gets.
TEST_F(SlurmSweep, ArrayPastMaxArraySizeIsSplit) {
    QTemporaryDir bin;
    writeShellScript(
        bin.filePath(QStringLiteral("scontrol")),
        "PATH=${PATH#*:} scontrol \"$@\" | sed 's/^MaxArraySize .*/MaxArraySize = 3/'\n");
    PathOverride path((bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toStdString());
    SolverFolder solver(FakeSummary);
    SweepPlan plan = wellPlan(solver.folder, widths(1, 7), 0);
    plan.collect = {Quantity::parse(QStringLiteral("el1"))};
    plan.slurm.pointsPerTask = 1;
    const auto run = startSweep(plan, EngineKind::Slurm, 5);
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 60000))
        << qPrintable(run->engineStatus());
    for (const PointResult &r : run->results()) {
        EXPECT_TRUE(r.ok) << "point " << r.index << ": " << qPrintable(r.error);
    }
    EXPECT_EQ(jobIds(run->sweepFolder()).size(), 3);
    EXPECT_TRUE(fileBytes(run->sweepFolder() + slurmScriptFile(3)).contains("--array=0-0"));
}

TEST_F(SlurmSweep, StopCancelsEveryPoint) {
    // exec puts sleep in the place of the shell under the same process id, so the number in
    // solver.pid is that of the process that has to die.
    SolverFolder solver("echo $$ > solver.pid\nexec sleep 60\n");
    SweepPlan plan = wellPlan(solver.folder, widths(1, 6), 2);
    plan.slurm.pointsPerTask = 1;
    const auto run = startSweep(plan, EngineKind::Slurm, 3);
    // A file counts only once its line end is there, so a half-written process id is never read.
    const auto pidFiles = [&] {
        QStringList files;
        for (int i = 0; i < 6; ++i) {
            if (fileBytes(pointFolder(run->sweepFolder(), i) + QStringLiteral("solver.pid"))
                    .endsWith('\n')) {
                files << pointFolder(run->sweepFolder(), i) + QStringLiteral("solver.pid");
            }
        }
        return files;
    };
    // With two jobs at once, two of the six points are running and four still wait when Stop
    // comes, so both kinds are put to the test.
    ASSERT_TRUE(waitUntil([&] { return pidFiles().size() == 2; }, 60000))
        << qPrintable(run->engineStatus());
    QElapsedTimer clock;
    clock.start();
    run->stop();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 40000))
        << qPrintable(run->engineStatus());
    // Far below the 60 s the solver sleeps: the tasks must have been ended, not waited for.
    EXPECT_LT(clock.elapsed(), 15000) << "Stop waited for its grace time";
    // Running or still waiting, all points get the same word.
    for (const PointResult &r : run->results()) {
        EXPECT_EQ(r.error, QStringLiteral("stopped")) << "point " << r.index;
    }
    // The run may be over a moment before the processes are, so each one gets up to 5 s to vanish.
    for (const QString &file : pidFiles()) {
        EXPECT_TRUE(waitUntil([&] { return !alive(fileBytes(file).trimmed().toLongLong()); }, 5000))
            << qPrintable(file);
    }
    EXPECT_FALSE(inQueue(jobIds(run->sweepFolder()).value(0)));
    EXPECT_EQ(pidFiles().size(), 2) << "a point started after Stop";
}

TEST_F(SlurmSweep, TaskCancelledFromOutsideIsCancelled) {
    SolverFolder solver(std::string("sleep 1\n") + FakeSummary);
    SweepPlan plan = wellPlan(solver.folder, {5, 6, 7}, 1);
    plan.collect = {Quantity::parse(QStringLiteral("el1"))};
    plan.slurm.pointsPerTask = 1;
    const auto run = startSweep(plan, EngineKind::Slurm, 4);
    ASSERT_TRUE(waitUntil([&] { return !jobIds(run->sweepFolder()).isEmpty(); }, 20000));
    const Outcome cancel = runCommand(QStringLiteral("scancel"),
                                      {jobIds(run->sweepFolder())[0] + QStringLiteral("_2")});
    ASSERT_EQ(cancel.code, 0) << qPrintable(cancel.output);
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 60000))
        << qPrintable(run->engineStatus());
    const std::vector<PointResult> &r = run->results();
    EXPECT_TRUE(r[0].ok) << qPrintable(r[0].error);
    EXPECT_TRUE(r[1].ok) << qPrintable(r[1].error);
    EXPECT_FALSE(r[2].ok);
    // Cancelled while pending leaves no log; while running, Slurm's line says so.
    EXPECT_TRUE(r[2].error.startsWith(QStringLiteral("CANCELLED")) ||
                r[2].error.contains(QStringLiteral("cancelled before it ran")))
        << qPrintable(r[2].error);
}

// The tool killed while its tasks run; --resume follows the same jobs and
// collects every point.
TEST_F(SlurmSweep, KilledToolThenResumeCollectsEverything) {
    SolverFolder solver(std::string("sleep 2\n") + FakeSummary);
    writeBytes(solver.folder + QStringLiteral("w.txt"), "layer {W}\n");
    QProcess tool;
    tool.start(QStringLiteral(ORVALIS_SWEEP_EXE),
               {solver.folder + QStringLiteral("w.txt"), "--vary", "W=1:4:1", "--collect", "el1",
                "--engine", "slurm", "--points-per-task", "2", "--poll", "1"});
    QString sweepFolder;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList s = QDir(solver.folder + QStringLiteral("sweeps"))
                                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            sweepFolder = s.isEmpty() ? QString() : solver.folder + "sweeps/" + s[0] + "/";
            return !sweepFolder.isEmpty() && !jobIds(sweepFolder).isEmpty();
        },
        30000));
    ::kill(static_cast<pid_t>(tool.processId()), SIGKILL);
    ASSERT_TRUE(tool.waitForFinished(5000));
    EXPECT_FALSE(QFile::exists(sweepFolder + QLatin1String(SweepTableFile)));
    QProcess resume;
    resume.start(QStringLiteral(ORVALIS_SWEEP_EXE), {"--resume", sweepFolder});
    ASSERT_TRUE(resume.waitForFinished(60000));
    EXPECT_EQ(resume.exitCode(), 0) << resume.readAll().constData();
    const QByteArray table = fileBytes(sweepFolder + QLatin1String(SweepTableFile));
    EXPECT_EQ(table.count("\tok\r\n"), 4) << table.constData();
    EXPECT_EQ(jobIds(sweepFolder).size(), 1) << "the resume submitted again";
}

} // namespace

namespace {

// --dry-run prints the plan and the batch scripts and submits nothing.
TEST_F(SlurmSweep, DryRunPrintsTheScriptsAndSubmitsNothing) {
    SolverFolder solver("exit 0\n");
    writeBytes(solver.folder + QStringLiteral("w.txt"), "layer {W}\n");
    const Outcome out = runCommand(QStringLiteral(ORVALIS_SWEEP_EXE),
                                   {solver.folder + QStringLiteral("w.txt"), "--vary", "W=1:5:1",
                                    "--collect", "el1", "--engine", "slurm", "--points-per-task",
                                    "2", "--time", "0:05:00", "--dry-run"});
    EXPECT_EQ(out.code, 0) << qPrintable(out.output);
    // The range 1:5:1 is printed as its values, and 5 points at two a task need 3 tasks. The time
    // limit shows up as a quoted sbatch argument.
    for (const char *text : {"vary\tW\t1,2,3,4,5\n", "slurm-points-per-task\t2\n",
                             "array 1: 3 tasks", "#!/bin/sh\n", "'--time=0:05:00'"}) {
        EXPECT_TRUE(out.output.contains(QLatin1String(text))) << text << '\n'
                                                              << qPrintable(out.output);
    }
    // Not even the parent folder of the sweeps may appear.
    EXPECT_FALSE(QDir(solver.folder + QStringLiteral("sweeps")).exists());
}

} // namespace
