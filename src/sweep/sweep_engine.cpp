#include "sweep/sweep_engines.h"

namespace sweep {

std::unique_ptr<SweepEngine> makeEngine(EngineKind kind, const QString &programDir) {
    switch (kind) {
    case EngineKind::Slurm:
        return makeSlurmEngine(programDir);
    case EngineKind::Local:
        break;
    }
    return makeLocalEngine();
}

} // namespace sweep
