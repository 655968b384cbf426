#pragma once
// The engines behind makeEngine, one file each. Internal to the library.

#include "sweep/sweep_run.h"

namespace sweep {

/// A pool of child processes on this computer (sweep_local.cpp).
std::unique_ptr<SweepEngine> makeLocalEngine();
/// Slurm job arrays (sweep_slurm.cpp, sweep_slurm_follow.cpp).
std::unique_ptr<SweepEngine> makeSlurmEngine(const QString &programDir);

} // namespace sweep
