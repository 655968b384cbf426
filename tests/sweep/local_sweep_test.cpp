// The local engine with our real solver: the quantum-well width from 5 to
// 20 nm, a point with a bad value, and Stop with a solver that sleeps.
#include "sweep/sweep_collect.h"
#include "sweep/sweep_meta.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep_test_util.h"
#include "test_support.h"

#include "contract/solver_contract.h"
#include "control/solver_run.h"
#include "datafile/ch_datafile.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <map>

using namespace sweep;

namespace {
SweepPlan wellPlan(const QString &solverFolder, const QString &values) {
    SweepPlan plan;
    plan.solverFolder = solverFolder;
    plan.program = "1dpoi.exe";
    plan.scriptName = "quantum_well";
    plan.scriptTemplate = sweeptest::quantumWellTemplate();
    plan.variables = {{"W", parseValues(values)}};
    plan.jobs = 2;
    return plan;
}

// Every file under folder (relative name -> bytes), leaving out one subfolder.
std::map<QString, std::string> filesUnder(const QString &folder, const QString &leaveOut = {}) {
    std::map<QString, std::string> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(folder).relativeFilePath(it.next());
        if (leaveOut.isEmpty() || !name.startsWith(leaveOut)) {
            files[name] = sweeptest::comparableBytes(it.filePath());
        }
    }
    return files;
}
} // namespace

TEST(SweepLocal, WellWidthPointsEqualSingleRuns) {
    QTemporaryDir root;
    const QString solver = sweeptest::makeSolverFolder(root.path());
    SweepPlan plan = wellPlan(solver, "5:20:1");
    for (const char *spec : {"el1", "hh1", "el1-hh1", "electrons_region", "el9",
                             "_Out.txt:Ec (eV)@55", "_Wave.txt:el1@max"}) {
        plan.collect.push_back(Quantity::parse(spec));
    }
    const auto before = filesUnder(solver);

    SweepRun run(plan);
    ASSERT_EQ(sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}),
                                    QDateTime({2026, 1, 2}, {3, 4, 5})),
              "");
    EXPECT_EQ(run.sweepFolder(), solver + "sweeps/quantum_well-20260102-030405/");
    QString tableError;
    ASSERT_TRUE(sweeptest::waitFinished(run, tableError));
    EXPECT_EQ(tableError, "");
    EXPECT_EQ(filesUnder(solver, "sweeps/"), before) << "the solver folder's own files";

    const auto &r = run.results();
    ASSERT_EQ(r.size(), 16u);
    for (std::size_t i = 0; i < r.size(); ++i) {
        ASSERT_TRUE(r[i].ok) << i << ": " << r[i].error.toStdString();
        EXPECT_EQ(r[i].swept, std::vector<double>{5.0 + static_cast<double>(i)});
        EXPECT_TRUE(std::isnan(r[i].values[4])) << "el9 is never bound";
        if (i > 0) {
            EXPECT_LT(r[i].values[0], r[i - 1].values[0]) << "el1 falls as the well widens";
            EXPECT_GT(r[i].values[1], r[i - 1].values[1]) << "hh1 rises";
        }
    }

    // Each point equals a normal run of its filled script, file for file.
    for (int i = 0; i < 16; i += 1) {
        const QString single = root.filePath(QStringLiteral("single%1/").arg(i));
        QDir().mkpath(single);
        ASSERT_TRUE(QFile::copy(solver + "materials.txt", single + "materials.txt"));
        const SolverRun once{single, plan.program, plan.scriptName};
        writeScriptCopy(once, fillTemplate(plan.scriptTemplate, {"W"}, plan.pointValues(i)));
        ASSERT_EQ(sweeptest::runOnce(solver + plan.program, single, plan.scriptName), 0);
        auto point = filesUnder(pointFolder(run.sweepFolder(), i));
        EXPECT_EQ(point.erase(OutcomeFile), 1u);
        point.erase(SolverContract::Chain::ExitFile); // our solver's chain leaves it
        EXPECT_EQ(point, filesUnder(single)) << "point " << i;
    }

    TChDataFile t;
    t.LoadFromFile((run.sweepFolder() + SweepTableFile).toStdString(), "\t", DetectByHeader, 0);
    EXPECT_EQ(t.ChannelLabels,
              (TStrArray{"W", "el1 (eV)", "hh1 (eV)", "el1-hh1 (eV)", "electrons_region (cm-2)",
                         "el9", "Ec (eV) @ 55 nm", "el1 max", "status"}));
    ASSERT_EQ(t.XValues, 16);
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t k = 0; k < 7; ++k) {
            if (k != 4) { // el9: nan
                EXPECT_EQ(t.DataBuf[i][k + 1], r[i].values[k]) << i << ' ' << k;
            }
        }
    }
}

TEST(SweepLocal, BadValueIsReportedAndLeftOut) {
    QTemporaryDir root;
    SweepPlan plan = wellPlan(sweeptest::makeSolverFolder(root.path()), "10, -5, 12");
    plan.collect = {Quantity::parse("el1")};
    SweepRun run(plan);
    ASSERT_EQ(
        sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()),
        "");
    QString tableError;
    ASSERT_TRUE(sweeptest::waitFinished(run, tableError));
    const auto &r = run.results();
    EXPECT_TRUE(r[0].ok);
    EXPECT_FALSE(r[1].ok);
    EXPECT_EQ(r[1].error, "Error: line 15: layer thickness must be positive");
    EXPECT_TRUE(r[2].ok);
    EXPECT_EQ(run.progress().failed, 1);
    const std::string table = readBytes(run.sweepFolder() + SweepTableFile);
    EXPECT_NE(table.find("\r\n-5\tnan\texit-1\r\n12\t"), std::string::npos) << table;
}

TEST(SweepLocal, StopEndsEveryPoint) {
    QTemporaryDir root;
    SweepPlan plan;
    plan.solverFolder = sweeptest::makeSolverFolder(
        root.path(), "echo $$ > pid.txt\nsleep 30\necho late > late.txt\n");
    plan.program = "1dpoi.exe";
    plan.scriptName = "s";
    plan.scriptTemplate = "{V}";
    plan.variables = {{"V", parseValues("1:6:1")}};
    plan.collect = {Quantity::parse("el1")};
    plan.jobs = 2;
    SweepRun run(plan);
    ASSERT_EQ(
        sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}), QDateTime::currentDateTime()),
        "");
    const QString p1 = pointFolder(run.sweepFolder(), 0), p2 = pointFolder(run.sweepFolder(), 1);
    for (int waited = 0;
         waited < 10000 && !(QFile::exists(p1 + "pid.txt") && QFile::exists(p2 + "pid.txt"));
         waited += 20) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const std::vector<int> pids = {std::stoi(readBytes(p1 + "pid.txt")),
                                   std::stoi(readBytes(p2 + "pid.txt"))};
    run.stop();
    QString tableError;
    ASSERT_TRUE(sweeptest::waitFinished(run, tableError, 10000));
    for (const PointResult &r : run.results()) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "stopped") << r.index;
    }
    for (int pid : pids) {
        EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
    }
    for (int i = 2; i < 6; ++i) {
        EXPECT_FALSE(QFile::exists(pointFolder(run.sweepFolder(), i) + "pid.txt")) << i;
    }
    EXPECT_EQ(readBytes(run.sweepFolder() + SweepTableFile),
              "V\tel1\tstatus\r\n1\tnan\tstopped\r\n2\tnan\tstopped\r\n3\tnan\tstopped\r\n"
              "4\tnan\tstopped\r\n5\tnan\tstopped\r\n6\tnan\tstopped\r\n");
}

TEST(SweepLocal, RefusesToStartAndLeavesNothing) {
    QTemporaryDir root;
    const QString solver = sweeptest::makeSolverFolder(root.path());
    SweepPlan plan = wellPlan(solver, "5:6:1");
    plan.collect = {Quantity::parse("el1")};
    {
        SweepPlan noSolver = plan;
        noSolver.program = "missing.exe";
        SweepRun run(noSolver);
        EXPECT_EQ(sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}),
                                        QDateTime::currentDateTime()),
                  "There is no solver \"" + solver + "missing.exe\"");
        EXPECT_FALSE(run.isRunning());
    }
    {
        SweepPlan noPlaceholder = plan;
        noPlaceholder.scriptTemplate = "layer GaAs 10";
        SweepRun run(noPlaceholder);
        EXPECT_EQ(sweeptest::startSweep(run, makeEngine(EngineKind::Local, {}),
                                        QDateTime::currentDateTime()),
                  "The script has no placeholder {W}");
    }
    EXPECT_TRUE(QDir(solver + "sweeps").isEmpty());
}

// The solver's checksum for sweep.json is kept between sweeps, and only
// while the file is the same: new bytes of the same size with the old
// modification time (cp -p) are hashed again, and a damaged or unwritable
// cache only means the checksum is computed.
TEST(SweepMeta, CachedChecksumFollowsTheFile) {
    TempDir dir;
    const QString solver = QString::fromStdString(dir.file("solver"));
    const QString cache = QString::fromStdString(dir.file("cache/solver.sha256"));
    writeBytes(solver, "first bytes");
    const QString first = fileSha256(solver);
    EXPECT_EQ(first.size(), 64);
    EXPECT_EQ(cachedFileSha256(solver, cache), first);
    EXPECT_TRUE(QFile::exists(cache));
    EXPECT_EQ(cachedFileSha256(solver, cache), first);

    const QDateTime written = QFileInfo(solver).lastModified();
    QThread::msleep(20); // past the file system's clock step
    writeBytes(solver, "other bytes");
    {
        QFile f(solver);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const QString other = cachedFileSha256(solver, cache);
    EXPECT_NE(other, first);
    EXPECT_EQ(other, fileSha256(solver));

    writeBytes(cache, "damaged\n");
    EXPECT_EQ(cachedFileSha256(solver, cache), other);
    writeBytes(QString::fromStdString(dir.file("plain")), "");
    EXPECT_EQ(cachedFileSha256(solver, QString::fromStdString(dir.file("plain/cache"))), other);
    EXPECT_EQ(cachedFileSha256(solver, QString()), other);
    EXPECT_EQ(cachedFileSha256(QString::fromStdString(dir.file("missing")), cache), "");
}
