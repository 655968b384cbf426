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

/// run.start, run.reopen and plan.check with their OrvalisError as a text:
/// empty when they went through.
QString startSweep(sweep::SweepRun &run, std::unique_ptr<sweep::SweepEngine> engine,
                   const QDateTime &now = QDateTime::currentDateTime());
QString reopenSweep(sweep::SweepRun &run, const QString &sweepFolder, sweep::ReopenMode mode,
                    const QString &programDir = {});
QString checkPlan(const sweep::SweepPlan &plan);

/// Runs the event loop until the sweep has finished; false on timeout.
/// tableError receives the finished signal's text.
bool waitFinished(sweep::SweepRun &run, QString &tableError, int timeoutMs = 60000);

/// A normal run of the solver in folder (script copy already there):
/// started as the window starts it. Returns the process's exit code, -1 otherwise.
int runOnce(const QString &solverFile, const QString &folder, const QString &scriptName);

/// The bytes of a file; a status report without its "Run time:" line,
/// which differs from run to run, and reports and summaries without their
/// Newton iteration counts, which a point of our solver's chain, started
/// from its neighbour's solution, needs fewer of than a cold run.
std::string comparableBytes(const QString &fileName);

} // namespace sweeptest

#include "sweep/sweep_plan.h"
#include "test_support.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace sweeptest {

/// The bytes of a file, "<missing>" when it cannot be read.
QByteArray fileBytes(const QString &fileName);

using support::waitUntil;

/// A process that still runs (a zombie has ended: nobody may reap it here).
bool alive(qint64 pid);

struct Outcome {
    QProcess::ExitStatus status;
    int code;
    QString output; ///< standard output and error
};
/// Runs a program to its end (20 s at most).
Outcome runCommand(const QString &program, const QStringList &arguments);

/// Output/ in a temporary folder with our solver, or a fake one, and materials.txt.
struct SolverFolder {
    QTemporaryDir dir;
    QString folder;
    explicit SolverFolder(const std::string &fakeBody = {})
        : folder(makeSolverFolder(dir.path(), fakeBody)) {}
};

/// A fake solver's line that writes a summary holding el1 for its script ($1):
/// a point counts as done only with the results its collection reads.
inline constexpr char FakeSummary[] =
    "printf 'name\\tvalue\\tunit\\nel1\\t0.5\\teV\\n' > \"$1_summary.txt\"\n";

/// A sweep of script "s", which is just the value {V} (values as the dialog
/// takes them, "1:3:1"), collecting el1, two points at once: for fake
/// solvers that answer from the script.
sweep::SweepPlan valuePlan(const QString &solverFolder, const QString &values);

/// The quantum-well width sweep collecting el1, hh1, el2 and Ec's minimum.
sweep::SweepPlan wellPlan(const QString &solverFolder, std::vector<double> widths, int jobs);
std::vector<double> widths(int from, int to);

} // namespace sweeptest
