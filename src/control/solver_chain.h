#pragma once
// Whether a solver file is ours, able to run a chain of points in one
// process, told from its bytes alone: nothing unknown is started to ask.
// No Qt: the Slurm runner and the tools use it too.

#include <string>

/// True when the file holds SolverContract::ChainMarker; false when it does
/// not or cannot be read (a solver we cannot read runs point by point).
bool solverSupportsChain(const std::string &path);
