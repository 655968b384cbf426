#pragma once
// Solver folders for sweep tests: our real solver or a fake one, and
// waiting for a sweep or a process on the event loop.

#include "sweep/sweep_run.h"

#include <QString>

#include <string>

namespace sweeptest {

/// root/Output/ (returned, ending with '/') with the workspace's
/// materials.txt and 1dpoi.exe: a copy of our real solver, or a shell
/// script with fakeBody when given.
QString makeSolverFolder(const QString &root, const std::string &fakeBody = {});

/// The quantum-well sample with the well width (the 10 of "layer GaAs   10")
/// as the placeholder {W}.
QString quantumWellTemplate();

/// Runs the event loop until the sweep has finished; false on timeout.
/// tableError receives the finished signal's text.
bool waitFinished(sweep::SweepRun &run, QString &tableError, int timeoutMs = 60000);

/// A normal run of the solver in folder (script copy already there):
/// started as the window starts it. Returns the process's exit code, -1 otherwise.
int runOnce(const QString &solverFile, const QString &folder, const QString &scriptName);

/// The bytes of a file; a status report without its "Run time:" line,
/// which differs from run to run.
std::string comparableBytes(const QString &fileName);

} // namespace sweeptest
