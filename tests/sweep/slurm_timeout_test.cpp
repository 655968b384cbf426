// A Slurm time limit against a real Slurm: a test of its own, as Slurm's
// shortest limit is a minute (scripts/slurm-up starts a single-node Slurm).

#include "slurm_test_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace slurmtest;

// Slurm's minimal time limit is a minute: the task is killed after 60 to
// 90 s, its point reads TIMEOUT; the retry, with more time, succeeds.
TEST_F(SlurmSweep, TimeLimitIsTimeoutThenRetried) {
    SolverFolder solver("if [ -e ../../../tried ]; then\n"
                        "  printf 'name\\tvalue\\tunit\\nel1\\t0.1\\teV\\n' > \"$1_summary.txt\"\n"
                        "  exit 0\nfi\ntouch ../../../tried\nexec sleep 300\n");
    SweepPlan plan = wellPlan(solver.folder, {5}, 0);
    plan.collect = {Quantity::parse(QStringLiteral("el1"))};
    plan.slurm.pointsPerTask = 1;
    plan.slurm.time = QStringLiteral("1");
    plan.slurm.retries = 1;
    plan.slurm.retryTime = QStringLiteral("5");
    const auto run = startSweep(plan, EngineKind::Slurm, 6);
    std::vector<QString> errors;
    QObject::connect(run.get(), &SweepRun::pointCollected, [&](int index) {
        errors.push_back(run->results()[std::size_t(index)].error);
    });
    ASSERT_TRUE(waitUntil([&] { return !run->isRunning(); }, 150000))
        << qPrintable(run->engineStatus());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("TIMEOUT"))) << qPrintable(errors[0]);
    EXPECT_TRUE(run->results()[0].ok) << qPrintable(run->results()[0].error);
    EXPECT_EQ(jobIds(run->sweepFolder()).size(), 2);
    EXPECT_TRUE(fileBytes(run->sweepFolder() + slurmScriptFile(2)).contains("'--time=5'"));
}

} // namespace
