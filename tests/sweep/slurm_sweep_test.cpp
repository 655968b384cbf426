// The Slurm engine and its runner: the texts it writes and reads, the
// runner run by hand, and whole sweeps against a real Slurm (scripts/slurm-up
// starts a single-node one). Without a Slurm that answers, the cluster tests
// skip, unless ORVALIS_REQUIRE_SLURM is set (CI): then they fail.

#include "sweep/sweep_outcome.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep/sweep_slurm.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>

using namespace sweep;

namespace {

const QString ProgramDir = QStringLiteral(ORVALIS_PROGRAM_DIR);

QByteArray fileBytes(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs the event loop until done() or the time is up; never hangs.
bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A process that still runs (a zombie has ended: nobody may reap it here).
bool alive(qint64 pid) {
    const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

struct Outcome {
    QProcess::ExitStatus status;
    int code;
    QString output;
};

Outcome runCommand(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
        return {QProcess::CrashExit, -1, QStringLiteral("timed out")};
    }
    return {p.exitStatus(), p.exitCode(),
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
}

// ---- texts, no cluster needed ----------------------------------------------

TEST(SlurmTexts, ShellQuoteKeepsEveryCharacter) {
    const QString nasty = QStringLiteral("/a b/it's $HOME `x` \"q\" \\ ;|&*");
    const Outcome out =
        runCommand(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("printf %s ") + shellQuote(nasty)});
    EXPECT_EQ(out.output, nasty);
    EXPECT_EQ(shellQuote(QString()), QStringLiteral("''"));
}

TEST(SlurmTexts, BatchScriptStartsTheRunnerWithItsArguments) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/it's a $weep-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString runner = dir.filePath(QStringLiteral("run ner"));
    writeShellScript(runner, "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    SweepPlan plan;
    plan.scriptName = QStringLiteral("quantum well");
    plan.variables = {{QStringLiteral("W"), {5, 6, 7}}};
    plan.jobs = 2;
    const QString script = slurmBatchScript(plan, runner, dir.path());
    writeBytes(dir.filePath(QLatin1String(SlurmScriptFile)), script.toStdString());

    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("2"));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {dir.filePath(QLatin1String(SlurmScriptFile))});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(QString::fromLocal8Bit(sh.readAllStandardOutput()),
              QStringLiteral("[%1][2]").arg(dir.path()));
    EXPECT_TRUE(script.contains(QStringLiteral("\n#SBATCH --array=0-2%2\n"))) << qPrintable(script);
    EXPECT_TRUE(script.contains(QStringLiteral("\n#SBATCH --job-name=quantum_well\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("\n#SBATCH --output=slurm-logs/task-%a.txt\n")));
    EXPECT_FALSE(script.contains(QLatin1Char('\r')));
}

TEST(SlurmTexts, ArrayAndJobName) {
    struct Case {
        int points, jobs;
        const char *array;
    } cases[] = {{1, 0, "0-0"}, {16, 0, "0-15"}, {16, 2, "0-15%2"}, {3, 100, "0-2%100"}};
    for (const Case &c : cases) {
        SweepPlan plan;
        plan.variables = {
            {QStringLiteral("W"), std::vector<double>(static_cast<std::size_t>(c.points), 1.0)}};
        plan.jobs = c.jobs;
        EXPECT_TRUE(slurmBatchScript(plan, QStringLiteral("/r"), QStringLiteral("/f"))
                        .contains(QStringLiteral("--array=%1\n").arg(QLatin1String(c.array))))
            << c.points << " points, " << c.jobs << " jobs";
    }
    EXPECT_EQ(slurmJobName(QStringLiteral("well-2.x_y")), QStringLiteral("well-2.x_y"));
    EXPECT_EQ(slurmJobName(QStringLiteral("a b;c\u00e9")), QStringLiteral("a_b_c_"));
    EXPECT_EQ(slurmJobName(QString()), QStringLiteral("sweep"));
}

TEST(SlurmTexts, SqueueLines) {
    struct Case {
        const char *output;
        int running, pending, other;
    } cases[] = {
        {"", 0, 0, 0},
        {"42_0 RUNNING\n42_1 COMPLETING\n42_[2-15%2] PENDING\n", 2, 14, 0},
        {"42_[4-9,12,20-24:2%3] PENDING\n", 0, 10, 0},
        {"42_7 PENDING\n42_8 SUSPENDED\n", 0, 1, 1},
        {"  42_3   CONFIGURING  \n", 1, 0, 0},
        {"slurm_load_jobs error: Invalid job id specified\n42_[x-y] PENDING\n", 0, 0, 0},
    };
    for (const Case &c : cases) {
        const SlurmQueueState s = parseSqueue(QString::fromLatin1(c.output));
        EXPECT_EQ(s.running, c.running) << c.output;
        EXPECT_EQ(s.pending, c.pending) << c.output;
        EXPECT_EQ(s.other, c.other) << c.output;
    }
}

TEST(SlurmTexts, SbatchJobId) {
    EXPECT_EQ(parseSbatchJobId(QStringLiteral("42\n")), QStringLiteral("42"));
    EXPECT_EQ(parseSbatchJobId(QStringLiteral("1234;cluster2\n")), QStringLiteral("1234"));
    EXPECT_EQ(parseSbatchJobId(QStringLiteral("Submitted batch job 42\n")), QString());
    EXPECT_EQ(parseSbatchJobId(QString()), QString());
}

TEST(SlurmTexts, FolderUnderTmpIsWarnedAbout) {
    EXPECT_FALSE(slurmFolderWarning(QStringLiteral("/tmp/x/sweeps/a/")).isEmpty());
    EXPECT_FALSE(slurmFolderWarning(QStringLiteral("/tmp")).isEmpty());
    EXPECT_TRUE(slurmFolderWarning(QStringLiteral("/tmpx/sweeps/a")).isEmpty());
    EXPECT_TRUE(slurmFolderWarning(QStringLiteral("/home/u/Orvalis/Output/sweeps/a")).isEmpty());
}

// ---- a solver folder and a sweep of it -------------------------------------

// Output/ in a temporary folder with our solver, or a fake one, and materials.txt.
struct SolverFolder {
    QTemporaryDir dir;
    QString folder;
    explicit SolverFolder(const std::string &fakeBody = {})
        : folder(sweeptest::makeSolverFolder(dir.path(), fakeBody)) {}
};

SweepPlan wellPlan(const QString &solverFolder, std::vector<double> widths, int jobs) {
    SweepPlan plan;
    plan.solverFolder = solverFolder;
    plan.program = QStringLiteral("1dpoi.exe");
    plan.scriptName = QStringLiteral("quantum_well");
    plan.scriptTemplate = sweeptest::quantumWellTemplate();
    plan.variables = {{QStringLiteral("W"), std::move(widths)}};
    for (const char *spec : {"el1", "hh1", "el2", "_Out.txt:Ec (eV)@min"})
        plan.collect.push_back(Quantity::parse(QString::fromLatin1(spec)));
    plan.jobs = jobs;
    return plan;
}

std::vector<double> widths(int from, int to) {
    std::vector<double> w;
    for (int i = from; i <= to; ++i)
        w.push_back(i);
    return w;
}

// Starts a sweep; run->isRunning() is false once it has finished.
std::unique_ptr<SweepRun> startSweep(SweepPlan plan, EngineKind engine, int second) {
    plan.engine = engine;
    auto run = std::make_unique<SweepRun>(std::move(plan));
    const QString refused = run->start(makeEngine(engine, ProgramDir),
                                       QDateTime(QDate(2026, 1, 2), QTime(3, 4, second)));
    EXPECT_EQ(refused, QString());
    return run;
}

// ---- the runner by hand ------------------------------------------------------

struct RunnerCase {
    const char *solver; ///< the fake solver's body, empty: no solver at all
    int exitCode;
    const char *outcome;
};

TEST(SweepPointRunner, EndsAsTheSolverEnds) {
    const RunnerCase cases[] = {
        {"echo \"solving $1 in $(basename \"$PWD\")\"", 0, "exited 0"},
        {"echo bad >&2; exit 3", 3, "exited 3"},
        {"kill -SEGV $$", 128 + SIGSEGV, "crashed 11"},
        {"", 127, "failed-to-start 2"},
    };
    for (const RunnerCase &c : cases) {
        SCOPED_TRACE(c.solver);
        SolverFolder solver(std::string(c.solver) + '\n');
        if (*c.solver == '\0')
            QFile::remove(solver.folder + QStringLiteral("1dpoi.exe"));
        const SweepPlan plan = wellPlan(solver.folder, {5, 6}, 1);
        const QString folder = createSweepFolder(plan, QDateTime::currentDateTime());
        preparePoints(plan, folder);
        QProcess runner;
        runner.start(ProgramDir + QLatin1Char('/') + QLatin1String(PointRunnerName),
                     {folder, QStringLiteral("1")});
        ASSERT_TRUE(runner.waitForFinished(20000));
        EXPECT_EQ(runner.exitCode(), c.exitCode);
        EXPECT_EQ(fileBytes(pointFolder(folder, 1) + QLatin1String(OutcomeFile)), c.outcome);
        EXPECT_FALSE(QFile::exists(pointFolder(folder, 0) + QLatin1String(OutcomeFile)));
        if (c.exitCode == 0) {
            EXPECT_EQ(runner.readAllStandardOutput(), "solving quantum_well in p0002\n");
        }
    }
}

TEST(SweepPointRunner, BadArgumentsWriteNoOutcome) {
    SolverFolder solver;
    const SweepPlan plan = wellPlan(solver.folder, {5}, 1);
    const QString folder = createSweepFolder(plan, QDateTime::currentDateTime());
    preparePoints(plan, folder);
    for (const QStringList &args :
         {QStringList{folder, QStringLiteral("1")}, QStringList{folder, QStringLiteral("-1")},
          QStringList{folder}}) {
        const Outcome out =
            runCommand(ProgramDir + QLatin1Char('/') + QLatin1String(PointRunnerName), args);
        EXPECT_EQ(out.code, 2) << qPrintable(args.join(QLatin1Char(' ')));
    }
    EXPECT_FALSE(QFile::exists(pointFolder(folder, 0) + QLatin1String(OutcomeFile)));
}

TEST(SweepPointRunner, TerminateStopsTheSolver) {
    SolverFolder solver("echo $$ > solver.pid\nexec sleep 60\n");
    const SweepPlan plan = wellPlan(solver.folder, {5}, 1);
    const QString folder = createSweepFolder(plan, QDateTime::currentDateTime());
    preparePoints(plan, folder);
    const QString pidFile = pointFolder(folder, 0) + QStringLiteral("solver.pid");
    QProcess runner;
    runner.start(ProgramDir + QLatin1Char('/') + QLatin1String(PointRunnerName),
                 {folder, QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return fileBytes(pidFile).endsWith('\n'); }, 20000));
    const qint64 solverPid = fileBytes(pidFile).trimmed().toLongLong();
    ::kill(static_cast<pid_t>(runner.processId()), SIGTERM);
    ASSERT_TRUE(runner.waitForFinished(10000));
    EXPECT_EQ(runner.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(fileBytes(pointFolder(folder, 0) + QLatin1String(OutcomeFile)), "stopped 0");
    EXPECT_TRUE(waitUntil([&] { return !alive(solverPid); }, 5000));
}

// ---- the engine without and with Slurm ---------------------------------------

// PATH narrowed to one folder for the test's lifetime.
class PathOf {
public:
    explicit PathOf(const QString &folder) : old_(qgetenv("PATH")) {
        qputenv("PATH", folder.toLocal8Bit());
    }
    ~PathOf() { qputenv("PATH", old_); }
    PathOf(const PathOf &) = delete;
    PathOf &operator=(const PathOf &) = delete;

private:
    QByteArray old_;
};

TEST(SlurmEngine, RefusesWhatItCannotRun) {
    SolverFolder solver;
    const SweepPlan plan = wellPlan(solver.folder, {5}, 1);
    QTemporaryDir bin;
    {
        PathOf path(bin.path());
        const QString why = makeEngine(EngineKind::Slurm, ProgramDir)->start(plan, solver.folder);
        EXPECT_TRUE(why.startsWith(QStringLiteral("A Slurm sweep needs sbatch on the PATH")))
            << qPrintable(why);
        EXPECT_TRUE(why.contains(QStringLiteral("login node"))) << qPrintable(why);
    }
    // sbatch there, the runner not: nothing is submitted.
    writeShellScript(bin.filePath(QStringLiteral("sbatch")), "touch submitted\n");
    PathOf path(bin.path());
    const QString why = makeEngine(EngineKind::Slurm, bin.path())->start(plan, solver.folder);
    EXPECT_TRUE(why.contains(QLatin1String(PointRunnerName))) << qPrintable(why);
    EXPECT_FALSE(QFile::exists(solver.folder + QStringLiteral("submitted")));
}

// Whether a Slurm answers here, or why not.
QString noSlurm() {
    const Outcome out = runCommand(QStringLiteral("sinfo"), {QStringLiteral("-h")});
    if (out.status == QProcess::NormalExit && out.code == 0)
        return QString();
    return QStringLiteral("no Slurm answers (sinfo: %1); scripts/slurm-up starts one")
        .arg(out.output.trimmed().isEmpty() ? QStringLiteral("not found") : out.output.trimmed());
}

class SlurmSweep : public ::testing::Test {
protected:
    void SetUp() override {
        const QString why = noSlurm();
        if (why.isEmpty())
            return;
        if (qEnvironmentVariableIsSet("ORVALIS_REQUIRE_SLURM"))
            FAIL() << qPrintable(why);
        GTEST_SKIP() << qPrintable(why);
    }

    static QString jobId(const SweepRun &run) {
        return QString::fromLatin1(
            fileBytes(run.sweepFolder() + QLatin1String(SlurmJobIdFile)).trimmed());
    }
    static bool inQueue(const QString &id) {
        const Outcome out =
            runCommand(QStringLiteral("squeue"), {QStringLiteral("-h"), QStringLiteral("-j"), id,
                                                  QStringLiteral("-o"), QStringLiteral("%i %T")});
        return out.code == 0 && parseSqueue(out.output).listed();
    }
};

TEST_F(SlurmSweep, GivesTheTableOfTheLocalEngine) {
    SolverFolder solver;
    const SweepPlan plan = wellPlan(solver.folder, widths(5, 20), 2);
    const auto local = startSweep(plan, EngineKind::Local, 1);
    ASSERT_TRUE(waitUntil([&] { return !local->isRunning(); }, 30000));
    const auto slurm = startSweep(plan, EngineKind::Slurm, 2);
    ASSERT_TRUE(waitUntil([&] { return !slurm->isRunning(); }, 80000))
        << qPrintable(slurm->engineStatus());

    for (const PointResult &r : slurm->results())
        EXPECT_TRUE(r.ok) << "point " << r.index << ": " << qPrintable(r.error);
    const QByteArray table = fileBytes(local->sweepFolder() + QLatin1String(SweepTableFile));
    EXPECT_EQ(fileBytes(slurm->sweepFolder() + QLatin1String(SweepTableFile)), table);
    EXPECT_EQ(table.count('\n'), 16) << table.constData();
    EXPECT_FALSE(jobId(*slurm).isEmpty());
    EXPECT_TRUE(QFile::exists(slurm->sweepFolder() + QStringLiteral("slurm-logs/task-15.txt")));
}

TEST_F(SlurmSweep, StopCancelsEveryPoint) {
    SolverFolder solver("echo $$ > solver.pid\nexec sleep 60\n");
    const auto run = startSweep(wellPlan(solver.folder, widths(1, 6), 2), EngineKind::Slurm, 3);
    const auto pidFiles = [&] {
        QStringList files;
        for (int i = 0; i < 6; ++i)
            if (fileBytes(pointFolder(run->sweepFolder(), i) + QStringLiteral("solver.pid"))
                    .endsWith('\n'))
                files << pointFolder(run->sweepFolder(), i) + QStringLiteral("solver.pid");
        return files;
    };
    ASSERT_TRUE(waitUntil([&] { return pidFiles().size() == 2; }, 60000))
        << qPrintable(run->engineStatus());
    QElapsedTimer clock;
    clock.start();
    run->stop();
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 40000))
        << qPrintable(run->engineStatus());
    EXPECT_LT(clock.elapsed(), 15000) << "Stop waited for its grace time";

    for (const PointResult &r : run->results()) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("stopped")) << "point " << r.index;
    }
    for (const QString &file : pidFiles())
        EXPECT_TRUE(waitUntil([&] { return !alive(fileBytes(file).trimmed().toLongLong()); }, 5000))
            << qPrintable(file);
    EXPECT_FALSE(inQueue(jobId(*run)));
    EXPECT_EQ(pidFiles().size(), 2) << "a point started after Stop";
}

TEST_F(SlurmSweep, TaskCancelledFromOutsideIsAFailedPoint) {
    SolverFolder solver;
    const auto run = startSweep(wellPlan(solver.folder, {5, 6, 7}, 1), EngineKind::Slurm, 4);
    const QString id = jobId(*run);
    ASSERT_FALSE(id.isEmpty());
    const Outcome cancel = runCommand(QStringLiteral("scancel"), {id + QStringLiteral("_2")});
    ASSERT_EQ(cancel.code, 0) << qPrintable(cancel.output);
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 60000))
        << qPrintable(run->engineStatus());
    const std::vector<PointResult> &r = run->results();
    EXPECT_TRUE(r[0].ok) << qPrintable(r[0].error);
    EXPECT_TRUE(r[1].ok) << qPrintable(r[1].error);
    EXPECT_FALSE(r[2].ok);
    EXPECT_TRUE(r[2].error.contains(QStringLiteral("could not be started")))
        << qPrintable(r[2].error);
}

} // namespace
