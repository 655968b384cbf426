// Sweep folders under faults: a second tool on a folder in use, a sweep
// killed before its points were made, a point folder deleted, a solver
// that exits 0 without results, odd names. Fake solvers write a summary
// "el1 = the script's text" so every point's value is known.
#include "expect_throw_msg.h"
#include "sweep/sweep_collect.h"
#include "sweep/sweep_lock.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep/sweep_slurm.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include "platform/orvalis_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace sweep;

namespace {
const char SummaryOfScript[] =
    "printf 'name\\tvalue\\tunit\\nel1\\t0.%s\\teV\\n' \"$(cat s.txt)\" > s_summary.txt\n";

sweeptest::Outcome sweepTool(const QStringList &args) {
    return sweeptest::runCommand(QStringLiteral(ORVALIS_SWEEP_EXE), args);
}

const char AllOk[] = "V\tel1 (eV)\tstatus\r\n1\t0.1\tok\r\n2\t0.2\tok\r\n3\t0.3\tok\r\n";
} // namespace

// While one program holds a sweep folder, no other runs, resumes or
// collects it, and each says who holds it; the kernel's release lets the
// next one in.
TEST(SweepFaults, SecondToolOnAFolderInUseIsRefused) {
    sweeptest::SolverFolder solver(SummaryOfScript);
    const SweepPlan plan = sweeptest::valuePlan(solver.folder, "1:3:1");
    const QString folder = createSweepFolder(plan, QDateTime::currentDateTime());
    prepareSweep(plan, folder);
    {
        const auto held = SweepLock::acquire(folder, "orvalis");
        const std::string inUse = "The sweep in " + folder.toStdString() +
                                  " is in use by orvalis (pid " + std::to_string(::getpid()) +
                                  " on " + QSysInfo::machineHostName().toStdString() + ")";
        for (const char *action : {"--resume", "--rerun-failed", "--collect-only"}) {
            const sweeptest::Outcome r = sweepTool({action, folder});
            EXPECT_EQ(r.code, 2) << action;
            EXPECT_TRUE(r.output.toStdString().find(inUse) != std::string::npos)
                << action << '\n'
                << r.output.toStdString();
        }
        SweepRun window(plan);
        EXPECT_EQ(sweeptest::reopenSweep(window, folder, ReopenMode::Resume).toStdString(), inUse);
        EXPECT_FALSE(QFile::exists(pointFolder(folder, 0)));
    }
    const sweeptest::Outcome r = sweepTool({"--resume", folder});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_EQ(readBytes(folder + SweepTableFile), AllOk);
}

// What a resume needs is written before any point runs, and points are made
// as they start: whatever a kill or a user's rm left, a resume makes good.
TEST(SweepFaults, ResumeMakesMissingPointsAgain) {
    struct Case {
        const char *name;
        void (*damage)(const QString &sweepFolder);
    };
    const Case cases[] = {
        {"killed before any point was made",
         [](const QString &folder) {
             for (int i = 0; i < 3; ++i) {
                 QDir(pointFolder(folder, i)).removeRecursively();
             }
         }},
        {"a point folder deleted",
         [](const QString &folder) { QDir(pointFolder(folder, 1)).removeRecursively(); }},
        {"a point folder emptied but for its outcome",
         [](const QString &folder) {
             const QString p = pointFolder(folder, 2);
             QFile::remove(p + "s.txt");
             QFile::remove(p + "s_summary.txt");
             QFile::remove(p + QLatin1String(OutcomeFile));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sweeptest::SolverFolder solver(SummaryOfScript);
        writeBytes(solver.folder + "s.txt", "{V}");
        const sweeptest::Outcome first =
            sweepTool({solver.folder + "s.txt", "--vary", "V=1:3:1", "--collect", "el1"});
        ASSERT_EQ(first.code, 0) << first.output.toStdString();
        const QString folder =
            solver.folder + "sweeps/" +
            QDir(solver.folder + "sweeps").entryList(QDir::Dirs | QDir::NoDotAndDotDot).first() +
            "/";
        c.damage(folder);
        QFile::remove(folder + SweepTableFile);
        const sweeptest::Outcome resumed = sweepTool({"--resume", folder});
        EXPECT_EQ(resumed.code, 0) << resumed.output.toStdString();
        EXPECT_EQ(readBytes(folder + SweepTableFile), AllOk);
        EXPECT_EQ(readBytes(pointFolder(folder, 1) + "materials.txt"),
                  readBytes(solver.folder + "materials.txt"));
    }
}

// A resume into a folder it cannot write runs no solver.
TEST(SweepFaults, ReadOnlyFolderIsRefusedBeforeAnythingRuns) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    sweeptest::SolverFolder solver("touch ran\n");
    const SweepPlan plan = sweeptest::valuePlan(solver.folder, "1:2:1");
    const QString folder = createSweepFolder(plan, QDateTime::currentDateTime());
    prepareSweep(plan, folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const sweeptest::Outcome r = sweepTool({"--resume", folder});
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.output.contains("cannot be written")) << r.output.toStdString();
    EXPECT_FALSE(QFile::exists(pointFolder(folder, 0)));
}

// orvalis-sweep checks --collect against the summary of the script's last run.
TEST(SweepFaults, UnknownCollectNameIsRefusedBeforeTheSweep) {
    sweeptest::SolverFolder solver(SummaryOfScript);
    writeBytes(solver.folder + "s.txt", "{V}");
    writeBytes(solver.folder + "s_summary.txt", "name\tvalue\tunit\r\nel1\t0.1\teV\r\n");
    const sweeptest::Outcome r =
        sweepTool({solver.folder + "s.txt", "--vary", "V=1:3:1", "--collect", "sheet_electrons"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.output.contains("The summary has no value \"sheet_electrons\"; it offers el1"))
        << r.output.toStdString();
    EXPECT_FALSE(QFile::exists(solver.folder + "sweeps"));
}

// A line break in a name would break plan.txt and let a batch script's
// comment end early; "." and ".." name no folder of their own.
TEST(SweepFaults, NamesThatCannotBeWrittenSafelyAreRefused) {
    sweeptest::SolverFolder solver(SummaryOfScript);
    const struct {
        QString scriptName, solverFolder, message;
    } cases[] = {
        {"w\ntouch INJECTED;#", solver.folder,
         "The script name \"w\\ntouch INJECTED;#\" holds a line break or another control "
         "character"},
        {"tab\there", solver.folder,
         "The script name \"tab\\there\" holds a line break or another control character"},
        {"bell\a", solver.folder,
         "The script name \"bell\\x07\" holds a line break or another control character"},
        {"..", solver.folder, "The script name \"..\" cannot name a sweep folder"},
        {".", solver.folder, "The script name \".\" cannot name a sweep folder"},
        {"s", solver.folder + "new\nline/",
         "The solver folder \"" + solver.folder +
             "new\\nline/\" holds a line break or another control character"},
    };
    for (const auto &c : cases) {
        SweepPlan plan = sweeptest::valuePlan(c.solverFolder, "1:2:1");
        plan.scriptName = c.scriptName;
        EXPECT_EQ(sweeptest::checkPlan(plan), c.message);
        SweepRun run(plan);
        EXPECT_EQ(sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}),
                                        QDateTime::currentDateTime()),
                  c.message);
    }
    EXPECT_FALSE(QFile::exists(solver.folder + "sweeps"));

    // orvalis-sweep on such a script file, and a batch script for such a folder.
    const QString script = solver.folder + "w\ntouch INJECTED;#.txt";
    writeBytes(script, "{V}");
    const sweeptest::Outcome r = sweepTool({script, "--vary", "V=1:2:1", "--collect", "el1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.output.contains("holds a line break")) << r.output.toStdString();
    EXPECT_FALSE(QFile::exists(solver.folder + "sweeps"));
    EXPECT_THROW(slurmBatchScript(sweeptest::valuePlan(solver.folder, "1"), "/bin/runner",
                                  solver.folder + "a\ntouch INJECTED;#/", 1, {"--output=x"}),
                 OrvalisError);
    auto slurm = makeEngine(EngineKind::Slurm, QStringLiteral(ORVALIS_PROGRAM_DIR));
    const QString odd = solver.folder + "sweeps/odd\nfolder/";
    EXPECT_THROW_MSG(slurm->start(sweeptest::valuePlan(solver.folder, "1"), odd, {0}, false),
                     ("The sweep folder \"" + odd.left(odd.size() - 1).replace('\n', "\\n") +
                      "/\" holds a line break or another control character")
                         .toStdString());
}

// A local point has the plan's time limit; a solver's children end with it.
TEST(SweepFaults, LocalTimeLimitAndLeftoverChildren) {
    sweeptest::SolverFolder solver(std::string("[ \"$(cat s.txt)\" = 2 ] && exec sleep 30\n"
                                               "sleep 30 &\necho $! > child.pid\n") +
                                   SummaryOfScript);
    SweepPlan plan = sweeptest::valuePlan(solver.folder, "1:2:1");
    plan.slurm.time = "0:01";
    SweepRun run(plan);
    ASSERT_EQ(
        sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()),
        "");
    QString tableError;
    ASSERT_TRUE(sweeptest::waitFinished(run, tableError, 20000));
    EXPECT_EQ(readBytes(run.sweepFolder() + SweepTableFile),
              "V\tel1 (eV)\tstatus\r\n1\t0.1\tok\r\n2\tnan\tTIMEOUT\r\n");
    EXPECT_EQ(run.results()[1].error, "TIMEOUT: ended at its local time limit of 1 s");
    const qint64 child =
        QString::fromStdString(readBytes(pointFolder(run.sweepFolder(), 0) + "child.pid"))
            .toLongLong();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(sweeptest::waitUntil([child] { return !sweeptest::alive(child); }, 5000));
}

namespace {
// A cluster of shell scripts in state/: sbatch logs its arguments and
// answers 77, 78, ... (or hangs while state/slow exists), squeue -j prints
// state/queue and squeue --name state/by-name (both fail while state/down
// exists), scancel empties the queue.
// The test plays the array tasks by writing the points' files.
class FakeSlurm {
public:
    FakeSlurm() {
        const QString s = state();
        QDir().mkpath(s);
        const auto script = [this](const char *name, const QString &body) {
            writeShellScript(bin_.filePath(name), body.toStdString());
        };
        script("scontrol", "printf 'MaxArraySize = 1001\\nMaxJobCount = 10000\\n'\n");
        script("sinfo", "echo 0/4/0/4\n");
        script("sacct", "exit 0\n");
        script("sbatch", "echo \"$@\" >> " + s + "sbatch.log\n" + "if [ -e " + s +
                             "slow ]; then echo $$ > " + s + "sbatch.pid; exec sleep 30; fi\n" +
                             "echo $(( $(wc -l < " + s + "sbatch.log) + 76 ))\n");
        script("squeue", "[ -e " + s + "down ] && { echo 'slurm_load_jobs error' >&2; exit 1; }\n" +
                             "case \"$*\" in *--name=*) cat " + s + "by-name ;; *) cat " + s +
                             "queue ;; esac 2>/dev/null\nexit 0\n");
        script("scancel", "echo \"$@\" >> " + s + "scancel.log\n: > " + s + "queue\n");
    }
    QString state() const { return bin_.path() + "/state/"; }
    QString path() const { return bin_.path() + ":" + qEnvironmentVariable("PATH"); }
    int submissions() const {
        return static_cast<int>(sweeptest::fileBytes(state() + "sbatch.log").count('\n'));
    }

private:
    QTemporaryDir bin_;
};

struct Tool {
    QProcess process;
    Tool(const QStringList &args) {
        process.start(QStringLiteral(ORVALIS_SWEEP_EXE), args);
        process.waitForStarted();
    }
    int wait() {
        EXPECT_TRUE(sweeptest::waitUntil([this] { return process.state() == QProcess::NotRunning; },
                                         30000));
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    std::string output() {
        return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
    }
};

// A task of the array: the point's summary and outcome, as the runner leaves them.
void pointRan(const QString &sweepFolder, int index) {
    const QString p = pointFolder(sweepFolder, index);
    writeBytes(p + "s_summary.txt",
               "name\tvalue\tunit\nel1\t0." + std::to_string(index + 1) + "\teV\n");
    writeOutcome(p, {PointOutcome::Kind::Exited, 0, 0.1});
}

QByteArray arrayHead(const QString &sweepFolder, int array) {
    return sweeptest::fileBytes(sweepFolder + slurmArrayFile(array)).split('\n').front();
}
} // namespace

// Slurm never runs a point twice or not at all: a tool killed while sbatch
// answers leaves the job's name, by which a resume finds the job; after a
// Stop, a resume submits the stopped points again.
TEST(SweepFaults, SlurmSubmissionIsFoundAndStoppedPointsRunAgain) {
    FakeSlurm slurm;
    PathOverride path(slurm.path().toStdString());
    sweeptest::SolverFolder solver(SummaryOfScript);
    writeBytes(solver.folder + "s.txt", "{V}");
    const QStringList newSweep = {
        solver.folder + "s.txt", "--vary", "V=1:3:1", "--collect", "el1", "--engine", "slurm",
        "--points-per-task",     "1",      "--poll",  "1"};
    const auto sweepFolder = [&] {
        const QStringList s =
            QDir(solver.folder + "sweeps").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return s.isEmpty() ? QString() : solver.folder + "sweeps/" + s.first() + "/";
    };

    // Killed while sbatch answers: the array file has its token, no id.
    writeBytes(slurm.state() + "slow", "");
    {
        Tool killed(newSweep);
        ASSERT_TRUE(sweeptest::waitUntil(
            [&] { return QFile::exists(slurm.state() + "sbatch.pid"); }, 10000));
        ::kill(static_cast<pid_t>(killed.process.processId()), SIGKILL);
        killed.wait();
    }
    ::kill(static_cast<pid_t>(std::stol(readBytes(slurm.state() + "sbatch.pid"))), SIGKILL);
    QFile::remove(slurm.state() + "slow");
    const QString folder = sweepFolder();
    const QByteArray head = arrayHead(folder, 1);
    ASSERT_TRUE(head.startsWith("job - ")) << head.toStdString();
    const QByteArray token = head.mid(6);
    EXPECT_TRUE(
        sweeptest::fileBytes(slurm.state() + "sbatch.log").contains("--job-name=s-" + token));

    // While squeue does not answer, a resume cannot tell: it refuses.
    writeBytes(slurm.state() + "down", "");
    {
        const sweeptest::Outcome refused = sweepTool({"--resume", folder});
        EXPECT_EQ(refused.code, 2);
        EXPECT_TRUE(refused.output.contains("Slurm cannot say whether array 1 of this sweep"))
            << refused.output.toStdString();
    }
    QFile::remove(slurm.state() + "down");
    EXPECT_EQ(slurm.submissions(), 1);

    // squeue knows the job by that name: the resume follows it, submits nothing.
    writeBytes(slurm.state() + "by-name", "77\n77\n");
    writeBytes(slurm.state() + "queue", "77_0 RUNNING\n77_1 PENDING\n77_2 PENDING\n");
    pointRan(folder, 0);
    {
        Tool resumed({"--resume", folder});
        ASSERT_TRUE(
            sweeptest::waitUntil([&] { return arrayHead(folder, 1) == "job 77 " + token; }, 10000))
            << resumed.output();
        pointRan(folder, 1);
        // Stop: the array is marked before scancel; the last point is stopped.
        ::kill(static_cast<pid_t>(resumed.process.processId()), SIGINT);
        EXPECT_EQ(resumed.wait(), 1) << resumed.output();
    }
    EXPECT_EQ(slurm.submissions(), 1);
    EXPECT_EQ(arrayHead(folder, 1), "job 77 " + token + " stopped");
    EXPECT_EQ(readBytes(folder + SweepTableFile),
              "V\tel1 (eV)\tstatus\r\n1\t0.1\tok\r\n2\t0.2\tok\r\n3\tnan\tstopped\r\n");

    // The resume submits the stopped point again and never follows job 77.
    {
        Tool resumed({"--resume", folder});
        ASSERT_TRUE(sweeptest::waitUntil([&] { return slurm.submissions() == 2; }, 10000))
            << resumed.output();
        writeBytes(slurm.state() + "queue", "78_0 RUNNING\n");
        pointRan(folder, 2);
        EXPECT_EQ(resumed.wait(), 0) << resumed.output();
    }
    EXPECT_EQ(slurm.submissions(), 2);
    EXPECT_TRUE(arrayHead(folder, 2).startsWith("job 78 "));
    EXPECT_EQ(readBytes(folder + SweepTableFile), AllOk);
}
