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

/// fileSha256, kept in cacheFile with the file's size, modification and
/// change times: a sweep of short points should not spend a core's
/// 30 ms on the same megabyte each time. A cache that does not match, or
/// cannot be read or written, means the checksum is computed.
QString cachedFileSha256(const QString &fileName, const QString &cacheFile);

/// Where cachedFileSha256 keeps the checksum of a solver folder's solver:
/// beside the sweep folders (sweeps/.solver-sha256), so that nothing of the
/// program lies outside its start folder.
QString solverShaCacheFile(const QString &solverFolder);

/// Writes sweep.json whole. What the file already says about the first
/// start (command, start time) is kept; each call adds to its "runs" list
/// when the command or start differs. Throws OrvalisError.
void writeSweepMeta(const SweepPlan &plan, const QString &sweepFolder, const SweepMeta &meta,
                    const std::vector<PointResult> &results);

} // namespace sweep
