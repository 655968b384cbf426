// orvalis-sweep end to end: a start folder's layout (Input/, Output/ with our
// solver), its exit codes and messages, and Ctrl-C.
#include "sweep_test_util.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {
struct CliResult {
    int exitCode = -1;
    QString out, err;
};

CliResult runSweep(const QString &folder, const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(ORVALIS_SWEEP_EXE), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The only sweep folder under solverFolder/sweeps/.
QString theSweep(const QString &solverFolder) {
    const QStringList sweeps =
        QDir(solverFolder + "sweeps").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(sweeps.size(), 1) << sweeps.join(' ').toStdString();
    return sweeps.isEmpty() ? QString() : solverFolder + "sweeps/" + sweeps.first() + "/";
}
} // namespace

TEST(SweepCli, WellWidthFromAStartFolder) {
    QTemporaryDir root;
    const QString solver = sweeptest::makeSolverFolder(root.path());
    writeBytes(root.filePath("Input/well.txt"), sweeptest::quantumWellTemplate().toStdString());
    const CliResult r = runSweep(root.path(), {"Input/well.txt", "--vary", "W=5:8:1", "--collect",
                                               "el1", "--collect", "_Out.txt:Ec (eV)@55", "--jobs",
                                               "2", "--keep", "collected"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString sweep = theSweep(solver);
    EXPECT_TRUE(r.out.contains("done 4 of 4, failed 0, left 0\n")) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.endsWith("sweep folder: " + sweep + "\nsweep table: " + sweep + "sweep.txt\n"))
        << r.out.toStdString();
    const std::string table = readBytes(sweep + "sweep.txt");
    EXPECT_EQ(table.substr(0, table.find('\r')), "W\tel1 (eV)\tEc (eV) @ 55 nm\tstatus");
    EXPECT_EQ(QString::fromStdString(table).count("\tok\r\n"), 4);
    // The table a quantity reads stays, the others go.
    EXPECT_TRUE(QFile::exists(sweep + "p0001/well_Out.txt"));
    EXPECT_TRUE(QFile::exists(sweep + "p0001/well_summary.txt"));
    EXPECT_FALSE(QFile::exists(sweep + "p0001/well_Wave.txt"));
}

TEST(SweepCli, FailedPointsAndBadUsage) {
    QTemporaryDir root;
    const QString solver = sweeptest::makeSolverFolder(root.path());
    writeBytes(root.filePath("Input/well.txt"), sweeptest::quantumWellTemplate().toStdString());
    writeBytes(root.filePath("plain.txt"), "layer GaAs 10\n");

    const CliResult failed = runSweep(root.path(), {"Input/well.txt", "--vary", "W=10,-5",
                                                    "--collect", "el1", "--solver", solver});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.out.contains(
        "failed p0002 (W=-5): Error: line 15: layer thickness must be positive\n"))
        << failed.out.toStdString();

    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{}, "no script given"},
        {{"Input/well.txt", "Input/well.txt", "--vary", "W=1"}, "one script only"},
        {{"Input/well.txt", "--vary", "W", "--collect", "el1"}, "--vary W: write NAME=VALUES"},
        {{"Input/well.txt", "--vary", "W=5:1:1", "--collect", "el1"},
         "Bad range \"5:1:1\": the step leads away from the stop"},
        {{"Input/well.txt", "--vary", "W=5", "--collect", "_Out.txt:Ec"}, "Bad quantity"},
        {{"Input/well.txt", "--vary", "W=5", "--collect", "el1", "--engine", "cloud"},
         "--engine: unknown engine \"cloud\" (local or slurm)"},
        {{"Input/well.txt", "--vary", "W=5", "--collect", "el1", "--keep", "some"},
         "Unknown --keep \"some\" (all, collected or failed)"},
        {{"Input/well.txt", "--vary", "W=5", "--collect", "el1", "--jobs", "0"},
         "--jobs wants a whole number of at least 1"},
        {{"Input/well.txt", "--vary", "W=5", "--collect", "el1", "--engine", "slurm",
          "--cpus-per-task", "0"},
         "--cpus-per-task wants a whole number of at least 1"},
        {{"--resume", "Input", "Input/well.txt"}, "--resume takes a sweep folder, no script"},
        {{"--collect-only", "Input"}, "is not a sweep folder"},
        {{"Input/well.txt", "--vary", "W=5"}, "Nothing to collect"},
        {{"Input/well.txt", "--vary", "X=5", "--collect", "el1"},
         "The script has no placeholder {X}"},
        {{"Input/well.txt", "--frobnicate"}, "frobnicate"},
        {{"Input/none.txt", "--vary", "W=5", "--collect", "el1"}, "Unable to open file"},
        {{"plain.txt", "--vary", "W=5", "--collect", "el1"},
         "no 1dpoi.exe found next to the script"},
    };
    for (const auto &c : cases) {
        const CliResult r = runSweep(root.path(), c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(QDir(solver + "sweeps").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(runSweep(root.path(), {"--help"}).exitCode, 0);
}

namespace {
// orvalis-sweep of four points on a solver that sleeps, two at once, started
// in p and waited for until both run: the sweep folder and the two pids.
QString startSleepySweep(QProcess &p, const QTemporaryDir &root, std::vector<qint64> &pids) {
    const QString solver =
        sweeptest::makeSolverFolder(root.path(), "echo $$ > pid.txt\nexec sleep 30\n");
    writeBytes(root.filePath("Output/s.txt"), "{V}");
    p.setWorkingDirectory(root.path());
    p.start(QStringLiteral(ORVALIS_SWEEP_EXE),
            {"Output/s.txt", "--vary", "V=1:4:1", "--collect", "el1", "--jobs", "2"});
    EXPECT_TRUE(p.waitForStarted());
    QString sweep;
    const bool running = sweeptest::waitUntil(
        [&] {
            // The tool makes sweeps/ and then the sweep's own folder in it.
            if (sweep.isEmpty() &&
                !QDir(solver + "sweeps").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) {
                sweep = theSweep(solver);
            }
            return !sweep.isEmpty() &&
                   sweeptest::fileBytes(sweep + "p0001/pid.txt").endsWith('\n') &&
                   sweeptest::fileBytes(sweep + "p0002/pid.txt").endsWith('\n');
        },
        10000);
    EXPECT_TRUE(running);
    for (const char *point : {"p0001", "p0002"}) {
        pids.push_back(sweeptest::fileBytes(sweep + point + "/pid.txt").trimmed().toLongLong());
    }
    return sweep;
}
} // namespace

// Ctrl-C and a lost terminal (SIGHUP) stop every point and write the table;
// killed outright (SIGKILL) the tool takes its solvers with it. No solver
// outlives it.
TEST(SweepCli, InterruptHangUpOrKillLeavesNoSolverBehind) {
    for (const int signal : {SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        QTemporaryDir root;
        QProcess p;
        std::vector<qint64> pids;
        const QString sweep = startSleepySweep(p, root, pids);
        ASSERT_FALSE(sweep.isEmpty());
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(10000));
        for (qint64 pid : pids) {
            EXPECT_TRUE(sweeptest::waitUntil([&] { return !sweeptest::alive(pid); }, 5000)) << pid;
        }
        if (signal == SIGKILL) {
            continue;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        // Stopped, not failed: counted apart and not listed among the failures.
        EXPECT_TRUE(out.contains("done 0 of 4, failed 0, stopped 4, left 0\n"))
            << out.toStdString();
        EXPECT_FALSE(out.contains("failed p0")) << out.toStdString();
        EXPECT_EQ(readBytes(sweep + "sweep.txt"),
                  "V\tel1\tstatus\r\n1\tnan\tstopped\r\n2\tnan\tstopped\r\n"
                  "3\tnan\tstopped\r\n4\tnan\tstopped\r\n");
    }
}

// A sweep whose points all failed: --rerun-failed runs them again once the
// cause is gone, --collect-only rebuilds the table with other quantities.
TEST(SweepCli, RerunFailedThenCollectOnly) {
    QTemporaryDir root;
    const QString solver = sweeptest::makeSolverFolder(
        root.path(),
        "[ -e ../../../broken ] && exit 3\n"
        "printf 'name\\tvalue\\tunit\\nel1\\t0.%s\\teV\\nhh1\\t-0.1\\teV\\n' \"$(cat s.txt)\" "
        "> s_summary.txt\n");
    writeBytes(root.filePath("Output/s.txt"), "{V}");
    writeBytes(root.filePath("Output/broken"), "");
    const CliResult failed =
        runSweep(root.path(), {"Output/s.txt", "--vary", "V=1:3:1", "--collect", "el1"});
    EXPECT_EQ(failed.exitCode, 1);
    const QString sweep = theSweep(solver);
    EXPECT_EQ(QString::fromStdString(readBytes(sweep + "sweep.txt")).count("\texit-3\r\n"), 3);

    QFile::remove(root.filePath("Output/broken"));
    const CliResult rerun = runSweep(root.path(), {"--rerun-failed", sweep});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.out.toStdString() << rerun.err.toStdString();
    EXPECT_EQ(readBytes(sweep + "sweep.txt"),
              "V\tel1 (eV)\tstatus\r\n1\t0.1\tok\r\n2\t0.2\tok\r\n3\t0.3\tok\r\n");

    const CliResult collected =
        runSweep(root.path(), {"--collect-only", sweep, "--collect", "hh1"});
    EXPECT_EQ(collected.exitCode, 0) << collected.err.toStdString();
    EXPECT_EQ(readBytes(sweep + "sweep.txt"),
              "V\thh1 (eV)\tstatus\r\n1\t-0.1\tok\r\n2\t-0.1\tok\r\n3\t-0.1\tok\r\n");
    const std::string meta = readBytes(sweep + "sweep.json");
    for (const char *field : {"\"orvalis_version\"", "\"sha256\"", "\"--collect-only\"",
                              "\"engine\": \"local\"", "\"seconds\"", "\"status\": \"ok\""}) {
        EXPECT_NE(meta.find(field), std::string::npos) << field << '\n' << meta;
    }
}
