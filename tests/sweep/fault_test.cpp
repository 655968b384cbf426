// Sweep folders under faults: a second tool on a folder in use, a sweep
// killed before its points were made, a point folder deleted, a solver
// that exits 0 without results, odd names. Fake solvers write a summary
// "el1 = the script's text" so every point's value is known.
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
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace sweep;

namespace {
const char SummaryOfScript[] =
    "printf 'name\\tvalue\\tunit\\nel1\\t0.%s\\teV\\n' \"$(cat s.txt)\" > s_summary.txt\n";

SweepPlan scriptPlan(const QString &solverFolder, const QString &values) {
    SweepPlan plan;
    plan.solverFolder = solverFolder;
    plan.program = "1dpoi.exe";
    plan.scriptName = "s";
    plan.scriptTemplate = "{V}";
    plan.variables = {{"V", parseValues(values)}};
    plan.collect = {Quantity::parse("el1")};
    plan.jobs = 2;
    return plan;
}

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
    const SweepPlan plan = scriptPlan(solver.folder, "1:3:1");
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
        EXPECT_EQ(window.reopen(folder, ReopenMode::Resume, makeEngine(EngineKind::Local, {}))
                      .toStdString(),
                  inUse);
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
    const SweepPlan plan = scriptPlan(solver.folder, "1:2:1");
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
        SweepPlan plan = scriptPlan(c.solverFolder, "1:2:1");
        plan.scriptName = c.scriptName;
        EXPECT_EQ(plan.check(), c.message);
        SweepRun run(plan);
        EXPECT_EQ(run.start(makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()),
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
    EXPECT_THROW(slurmBatchScript(scriptPlan(solver.folder, "1"), "/bin/runner",
                                  solver.folder + "a\ntouch INJECTED;#/", 1, {"--output=x"}),
                 OrvalisError);
    auto slurm = makeEngine(EngineKind::Slurm, QStringLiteral(ORVALIS_PROGRAM_DIR));
    const QString odd = solver.folder + "sweeps/odd\nfolder/";
    EXPECT_EQ(slurm->start(scriptPlan(solver.folder, "1"), odd, {0}, false),
              "The sweep folder \"" + odd.left(odd.size() - 1).replace('\n', "\\n") +
                  "/\" holds a line break or another control character");
}

// A local point has the plan's time limit; a solver's children end with it.
TEST(SweepFaults, LocalTimeLimitAndLeftoverChildren) {
    sweeptest::SolverFolder solver(std::string("[ \"$(cat s.txt)\" = 2 ] && exec sleep 30\n"
                                               "sleep 30 &\necho $! > child.pid\n") +
                                   SummaryOfScript);
    SweepPlan plan = scriptPlan(solver.folder, "1:2:1");
    plan.slurm.time = "0:01";
    SweepRun run(plan);
    ASSERT_EQ(run.start(makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()), "");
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
