#include "sweep/sweep_engines.h"

namespace sweep {

namespace {
// TODO: the job-array engine; until then a Slurm sweep refuses to start.
class SlurmEngine : public SweepEngine {
public:
    QString start(const SweepPlan &, const QString &) override {
        return QStringLiteral("Slurm sweeps are not available in this build");
    }
    void stop() override {}
};
} // namespace

std::unique_ptr<SweepEngine> makeSlurmEngine(const QString &) {
    return std::make_unique<SlurmEngine>();
}

} // namespace sweep
