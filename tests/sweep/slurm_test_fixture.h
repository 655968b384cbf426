#pragma once
// The real-Slurm test fixture: skips without a Slurm that answers, fails
// instead when ORVALIS_REQUIRE_SLURM is set (CI); and small helpers.

#include "sweep/sweep_run.h"
#include "sweep/sweep_slurm.h"
#include "sweep_test_util.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <memory>

namespace slurmtest {

using namespace sweep;
using namespace sweeptest;

inline const QString ProgramDir = QStringLiteral(ORVALIS_PROGRAM_DIR);

// Starts a sweep; run->isRunning() is false once it has finished.
inline std::unique_ptr<SweepRun> startSweep(SweepPlan plan, EngineKind engine, int second) {
    plan.engine = engine;
    plan.slurm.pollSeconds = 1; // the tests wait for squeue, users need not
    auto run = std::make_unique<SweepRun>(std::move(plan));
    const QString refused = sweeptest::startSweep(
        *run, makeEngine(engine, ProgramDir), QDateTime(QDate(2026, 1, 2), QTime(3, 4, second)));
    EXPECT_EQ(refused, QString());
    return run;
}

// Whether a Slurm answers here, or why not.
inline QString noSlurm() {
    const Outcome out = runCommand(QStringLiteral("sinfo"), {QStringLiteral("-h")});
    if (out.status == QProcess::NormalExit && out.code == 0) {
        return QString();
    }
    return QStringLiteral("no Slurm answers (sinfo: %1); scripts/slurm-up starts one")
        .arg(out.output.trimmed().isEmpty() ? QStringLiteral("not found") : out.output.trimmed());
}

inline QStringList jobIds(const QString &sweepFolder) {
    if (!QFile::exists(sweepFolder + QLatin1String(SlurmJobIdFile))) {
        return {};
    }
    return QString::fromLatin1(fileBytes(sweepFolder + QLatin1String(SlurmJobIdFile)))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline bool inQueue(const QString &id) {
    const Outcome out =
        runCommand(QStringLiteral("squeue"), {QStringLiteral("-h"), QStringLiteral("-j"), id,
                                              QStringLiteral("-o"), QStringLiteral("%i %T")});
    return out.code == 0 && parseSqueue(out.output).listed();
}

// The table without its status column.
inline QByteArray valueColumns(const QString &sweepFolder) {
    QByteArray kept;
    for (const QByteArray &line :
         fileBytes(sweepFolder + QLatin1String(SweepTableFile)).split('\n')) {
        kept += line.left(line.lastIndexOf('\t')) + '\n';
    }
    return kept;
}

class SlurmSweep : public ::testing::Test {
protected:
    void SetUp() override {
        const QString why = noSlurm();
        if (why.isEmpty()) {
            return;
        }
        if (qEnvironmentVariableIsSet("ORVALIS_REQUIRE_SLURM")) {
            FAIL() << qPrintable(why);
        }
        GTEST_SKIP() << qPrintable(why);
    }
};

} // namespace slurmtest
