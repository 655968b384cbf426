#pragma once
// How one point's run ended, as a file in the point folder: the local
// engine and the Slurm runner both write it, the collection reads it, so
// both engines give the same sweep table.

#include <QString>

namespace sweep {

struct PointOutcome {
    enum class Kind { Exited, Crashed, Stopped, FailedToStart };
    Kind kind = Kind::Exited;
    int value = 0; ///< exit code, signal number or errno
    bool succeeded() const { return kind == Kind::Exited && value == 0; }
};

/// outcome.txt in the point folder: one line, "exited 0", "crashed 11",
/// "stopped 0" or "failed-to-start 2", written whole (temporary file, then
/// renamed) after the solver has ended and its files are complete.
inline constexpr char OutcomeFile[] = "outcome.txt";

/// Throws OrvalisError when the file cannot be written.
void writeOutcome(const QString &pointFolder, const PointOutcome &outcome);
/// False while the point has not ended (no file yet) or the file is unreadable.
bool readOutcome(const QString &pointFolder, PointOutcome &outcome);

} // namespace sweep
