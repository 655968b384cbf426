#pragma once
// sweep.json: what made a sweep table (program version, solver and its
// checksum, command, engine, host, Slurm jobs, times) and how each point
// ended, beside sweep.txt. docs/slurm.md describes its fields.

#include "sweep/sweep_collect.h"
#include "sweep/sweep_plan.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

namespace sweep {

inline constexpr char MetaFile[] = "sweep.json";

struct SweepMeta {
    QStringList command; ///< the tool's arguments; empty: the window's dialog
    QString state;       ///< running, ended, detached, collected
    QDateTime started;   ///< invalid: kept from the file
    QDateTime ended;     ///< invalid while running
    /// The solver's SHA-256 when the caller has it; empty: computed here.
    QString solverSha256;
};

/// The solver file's SHA-256 in hex; empty when it cannot be read.
QString fileSha256(const QString &fileName);

/// Writes sweep.json whole. What the file already says about the first
/// start (command, start time) is kept; each call adds to its "runs" list
/// when the command or start differs. Throws OrvalisError.
void writeSweepMeta(const SweepPlan &plan, const QString &sweepFolder, const SweepMeta &meta,
                    const std::vector<PointResult> &results);

} // namespace sweep
