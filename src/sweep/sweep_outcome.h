#pragma once
// How one point's run ended, as a file in the point folder: the local
// engine and the Slurm runner both write it, the collection reads it, so
// both engines give the same sweep table.

#include <QString>

namespace sweep {

struct PointOutcome {
    enum class Kind {
        Exited,        ///< value: the solver's exit code
        Crashed,       ///< value: the signal that ended the solver
        Stopped,       ///< the user's Stop
        FailedToStart, ///< value: errno
        Terminated,    ///< the runner got SIGTERM from Slurm, reason not known yet
        Timeout,       ///< Slurm's time limit (TIMEOUT)
        OutOfMemory,   ///< Slurm's memory limit (OUT_OF_MEMORY)
        Cancelled,     ///< scancel from outside (CANCELLED); detail: by whom
        NodeFail,      ///< the node was lost (NODE_FAIL)
        FolderUnseen,  ///< the task ran but could not see the sweep folder
        Lost,          ///< the task left Slurm without a trace; detail: what is known
    };
    PointOutcome() = default;
    PointOutcome(Kind k, int v = 0, double s = -1, QString d = {})
        : kind(k), value(v), seconds(s), detail(std::move(d)) {}
    Kind kind = Kind::Exited;
    int value = 0;       ///< exit code, signal number or errno
    double seconds = -1; ///< wall time of the solver, -1 when unknown
    QString detail;      ///< one line, may be empty
    bool succeeded() const { return kind == Kind::Exited && value == 0; }
    /// Failed for want of a resource: worth another try with more of it.
    bool resourceFailure() const {
        return kind == Kind::Timeout || kind == Kind::OutOfMemory || kind == Kind::NodeFail;
    }
};

/// outcome.txt in the point folder: a first line "exited 0", "crashed 11",
/// "stopped 0", "failed-to-start 2", "timeout 0", ..., then optional lines
/// "seconds 0.031" and "detail TEXT"; written whole (temporary file, then
/// renamed) after the solver has ended and its files are complete.
inline constexpr char OutcomeFile[] = "outcome.txt";

/// Throws OrvalisError when the file cannot be written.
void writeOutcome(const QString &pointFolder, const PointOutcome &outcome);
/// False while the point has not ended (no file yet) or the file is unreadable.
bool readOutcome(const QString &pointFolder, PointOutcome &outcome);

/// The status column's word: "ok", "exit-3", "signal-11", "stopped",
/// "not-started", "TIMEOUT", "OUT_OF_MEMORY", "CANCELLED", "NODE_FAIL",
/// "folder-unseen", "terminated", "lost".
QString statusWord(const PointOutcome &outcome);

} // namespace sweep
