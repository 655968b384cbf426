#include "sweep_test_util.h"

#include "control/solver_process.h"
#include "control/solver_run.h"
#include "platform/orvalis_error.h"
#include "test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace sweeptest {

QString makeSolverFolder(const QString &root, const std::string &fakeBody) {
    QString folder = root + "/Output/";
    QDir().mkpath(folder);
    const QString materials = QStringLiteral(ORVALIS_WORKSPACE_DIR "/Output/materials.txt");
    EXPECT_TRUE(QFile::copy(materials, folder + "materials.txt"));
    if (fakeBody.empty()) {
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORVALIS_SOLVER_EXE), folder + "1dpoi.exe"));
    } else {
        writeShellScript(folder + "1dpoi.exe", fakeBody);
    }
    return folder;
}

QString quantumWellTemplate() {
    QString text = QString::fromStdString(
        readBytes(QStringLiteral(ORVALIS_WORKSPACE_DIR "/Input/quantum_well.txt")));
    const QString layer = "layer GaAs   10\n";
    EXPECT_TRUE(text.contains(layer));
    return text.replace(layer, "layer GaAs   {W}\n");
}

namespace {
template <typename F> QString errorOf(F &&f) {
    try {
        f();
    } catch (const OrvalisError &e) {
        return QString::fromStdString(e.what());
    }
    return {};
}
} // namespace

QString startSweep(sweep::SweepRun &run, std::unique_ptr<sweep::SweepEngine> engine,
                   const QDateTime &now) {
    return errorOf([&] { run.start(std::move(engine), now); });
}

QString reopenSweep(sweep::SweepRun &run, const QString &sweepFolder, sweep::ReopenMode mode,
                    const QString &programDir) {
    return errorOf([&] { run.reopen(sweepFolder, mode, programDir); });
}

QString checkPlan(const sweep::SweepPlan &plan) {
    return errorOf([&] { plan.check(); });
}

bool waitFinished(sweep::SweepRun &run, QString &tableError, int timeoutMs) {
    if (!run.isRunning()) {
        return true;
    }
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&run, &sweep::SweepRun::finished, &loop, [&](const QString &error) {
        tableError = error;
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return finished;
}

int runOnce(const QString &solverFile, const QString &folder, const QString &scriptName) {
    SolverProcess process;
    QEventLoop loop;
    int code = -1;
    process.onFinished([&](const RunOutcome &o) {
        if (o.kind == RunOutcome::Kind::Exited) {
            code = o.value;
        }
        loop.quit();
    });
    const QString program = solverFile.section('/', -1);
    if (LaunchProgram(process, solverCommand(solverFile), SolverRun{folder, program, scriptName}) !=
        0) {
        return -1;
    }
    loop.exec();
    return code;
}

std::string comparableBytes(const QString &fileName) {
    std::string bytes = readBytes(fileName);
    const std::size_t at = bytes.find("Run time: ");
    if (at != std::string::npos) {
        bytes.erase(at, bytes.find('\n', at) - at);
    }
    for (const char *counted : {"converged after ", "newton_iterations\t"}) {
        for (std::size_t k = bytes.find(counted); k != std::string::npos;
             k = bytes.find(counted, k + 1)) {
            const std::size_t digits = k + std::strlen(counted);
            bytes.erase(digits, bytes.find_first_not_of("0123456789", digits) - digits);
        }
    }
    return bytes;
}

} // namespace sweeptest

#include <QElapsedTimer>

namespace sweeptest {

QByteArray fileBytes(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool alive(qint64 pid) {
    const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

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

sweep::SweepPlan wellPlan(const QString &solverFolder, std::vector<double> widths, int jobs) {
    sweep::SweepPlan plan;
    plan.solverFolder = solverFolder;
    plan.program = QStringLiteral("1dpoi.exe");
    plan.scriptName = QStringLiteral("quantum_well");
    plan.scriptTemplate = quantumWellTemplate();
    plan.variables = {{QStringLiteral("W"), std::move(widths)}};
    for (const char *spec : {"el1", "hh1", "el2", "_Out.txt:Ec (eV)@min"}) {
        plan.collect.push_back(sweep::Quantity::parse(QString::fromLatin1(spec)));
    }
    plan.jobs = jobs;
    return plan;
}

sweep::SweepPlan valuePlan(const QString &solverFolder, const QString &values) {
    sweep::SweepPlan plan;
    plan.solverFolder = solverFolder;
    plan.program = QStringLiteral("1dpoi.exe");
    plan.scriptName = QStringLiteral("s");
    plan.scriptTemplate = QStringLiteral("{V}");
    plan.variables = {{QStringLiteral("V"), sweep::parseValues(values)}};
    plan.collect = {sweep::Quantity::parse(QStringLiteral("el1"))};
    plan.jobs = 2;
    return plan;
}

std::vector<double> widths(int from, int to) {
    std::vector<double> w;
    for (int i = from; i <= to; ++i) {
        w.push_back(i);
    }
    return w;
}

} // namespace sweeptest
