// Windows has no Slurm. A plan may still name it (plans and sweep folders
// are the same on every system); such a sweep is refused before anything
// is written, with what to do instead.
#include "sweep/sweep_engines.h"

#include "platform/orvalis_error.h"

namespace sweep {

namespace {

[[noreturn]] void refuse() {
    throw OrvalisError("Slurm sweeps are submitted from Linux (a cluster's login node). On "
                       "Windows, run the sweep with the local engine (--engine local).");
}

class NoSlurmEngine : public SweepEngine {
public:
    void check(const SweepPlan & /*plan*/) override { refuse(); }
    void start(const SweepPlan & /*plan*/, const QString & /*sweepFolder*/,
               const std::vector<int> & /*points*/, bool /*resume*/) override {
        refuse();
    }
    void stop() override {}
};

} // namespace

std::unique_ptr<SweepEngine> makeSlurmEngine(const QString & /*programDir*/) {
    return std::make_unique<NoSlurmEngine>();
}

} // namespace sweep
