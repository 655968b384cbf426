#include "sweep/sweep_meta.h"

#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_lock.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_run.h"
#include "sweep/sweep_slurm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

namespace sweep {

QString fileSha256(const QString &fileName) {
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

namespace {
// What tells the file apart from any other at the same name: its size, the
// modification time to the nanosecond and the inode change time, which no
// copy that keeps the modification time can keep. Empty when unknown.
QString fileStamp(const QString &fileName) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::u8path(fileName.toStdString());
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec) {
        return QString();
    }
    const auto written = std::filesystem::last_write_time(p, ec);
    const QFileInfo info(fileName);
    const QDateTime changed = info.metadataChangeTime();
    if (ec || !changed.isValid()) {
        return QString();
    }
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::number(size),
             QString::number(static_cast<long long>(written.time_since_epoch().count())),
             QString::number(changed.toMSecsSinceEpoch()), info.absoluteFilePath());
}
} // namespace

QString cachedFileSha256(const QString &fileName, const QString &cacheFile) {
    const QString stamp = fileStamp(fileName);
    if (stamp.isEmpty() || cacheFile.isEmpty()) {
        return fileSha256(fileName);
    }
    // Two lines: the stamp, then the checksum.
    try {
        const QStringList cached = readWholeText(cacheFile).split(QLatin1Char('\n'));
        if (cached.size() == 2 && cached[0] == stamp && cached[1].size() == 64) {
            return cached[1];
        }
    } catch (const OrvalisError &) {
        // No cache yet.
    }
    QString sha = fileSha256(fileName);
    if (!sha.isEmpty() && fileStamp(fileName) == stamp &&
        QDir().mkpath(QFileInfo(cacheFile).absolutePath())) {
        try {
            writeWholeText(cacheFile, stamp + QLatin1Char('\n') + sha, WriteSync::Checked);
        } catch (const OrvalisError &) {
            // The next sweep computes it again.
        }
    }
    return sha;
}

QString solverShaCacheFile(const QString &solverFolder) {
    return solverFolder + QStringLiteral("sweeps/.solver-sha256");
}

namespace {

QJsonObject slurmObject(const SlurmOptions &o) {
    QJsonObject s{{QStringLiteral("points_per_task"), o.pointsPerTask},
                  {QStringLiteral("task_seconds"), o.taskSeconds},
                  {QStringLiteral("cpus_per_task"), o.cpusPerTask},
                  {QStringLiteral("time"), o.time},
                  {QStringLiteral("mem"), o.mem},
                  {QStringLiteral("partition"), o.partition},
                  {QStringLiteral("account"), o.account},
                  {QStringLiteral("sbatch_args"), QJsonArray::fromStringList(o.sbatchArgs)},
                  {QStringLiteral("poll_seconds"), o.pollSeconds},
                  {QStringLiteral("retries"), o.retries},
                  {QStringLiteral("retry_time"), o.retryTime}};
    return s;
}

QJsonArray pointsArray(const SweepPlan &plan, const std::vector<PointResult> &results) {
    QJsonArray points;
    for (const PointResult &r : results) {
        QJsonObject values;
        for (std::size_t k = 0; k < r.swept.size() && k < plan.variables.size(); ++k) {
            values.insert(plan.variables[k].name, r.swept[k]);
        }
        QJsonObject p{
            {QStringLiteral("point"), pointFolderName(r.index)},
            {QStringLiteral("values"), values},
            {QStringLiteral("status"), r.ended ? pointStatus(r) : QStringLiteral("running")}};
        if (r.ended && !r.ok) {
            p.insert(QStringLiteral("error"), r.error);
        }
        if (r.ended && r.outcome.seconds >= 0) {
            p.insert(QStringLiteral("seconds"), r.outcome.seconds);
        }
        points.append(p);
    }
    return points;
}

QJsonObject readOld(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString isoTime(const QDateTime &t) {
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

} // namespace

void writeSweepMeta(const SweepPlan &plan, const QString &sweepFolder, const SweepMeta &meta,
                    const std::vector<PointResult> &results) {
    const QString fileName = QDir(sweepFolder).filePath(QLatin1String(MetaFile));
    QJsonObject old = readOld(fileName);
    const QString solver = plan.solverFolder + plan.program;
    QJsonObject run{{QStringLiteral("command"), meta.command.isEmpty()
                                                    ? QJsonValue(QStringLiteral("sweep dialog"))
                                                    : QJsonArray::fromStringList(meta.command)},
                    {QStringLiteral("host"), QSysInfo::machineHostName()},
                    {QStringLiteral("started"), isoTime(meta.started)},
                    {QStringLiteral("ended"), isoTime(meta.ended)},
                    {QStringLiteral("state"), meta.state}};
    // One entry per start, resume or collection; the latest one is updated.
    QJsonArray runs = old.value(QStringLiteral("runs")).toArray();
    if (!runs.isEmpty() && runs.last().toObject().value(QStringLiteral("started")) ==
                               run.value(QStringLiteral("started"))) {
        runs.removeLast();
    }
    runs.append(run);
    QStringList jobs;
    try {
        jobs = readWholeText(QDir(sweepFolder).filePath(QLatin1String(SlurmJobIdFile)))
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } catch (const OrvalisError &) {
        // A local sweep, or nothing submitted yet.
    }
    QJsonObject doc{
        {QStringLiteral("orvalis_version"), QStringLiteral(ORVALIS_VERSION)},
        {QStringLiteral("solver"),
         QJsonObject{{QStringLiteral("path"), solver},
                     {QStringLiteral("sha256"),
                      meta.solverSha256.isEmpty() ? fileSha256(solver) : meta.solverSha256}}},
        {QStringLiteral("script"), plan.scriptName},
        {QStringLiteral("plan"), QLatin1String(PlanFile)},
        {QStringLiteral("engine"), engineName(plan.engine)},
        {QStringLiteral("jobs"), plan.jobs},
        {QStringLiteral("keep"), keepName(plan.keep)},
        {QStringLiteral("command"), runs.first().toObject().value(QStringLiteral("command"))},
        {QStringLiteral("host"), runs.first().toObject().value(QStringLiteral("host"))},
        {QStringLiteral("started"), runs.first().toObject().value(QStringLiteral("started"))},
        {QStringLiteral("ended"), isoTime(meta.ended)},
        {QStringLiteral("state"), meta.state},
        {QStringLiteral("slurm_job_ids"), QJsonArray::fromStringList(jobs)},
        {QStringLiteral("runs"), runs},
        {QStringLiteral("columns"),
         QJsonArray::fromStringList(sweepTableTitles(plan, results) +
                                    QStringList{QStringLiteral("status")})},
        {QStringLiteral("points"), pointsArray(plan, results)}};
    if (plan.engine == EngineKind::Slurm) {
        doc.insert(QStringLiteral("slurm"), slurmObject(plan.slurm));
    }
    const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Indented);
    writeFileAtomically(fileName, bytes);
}

SweepPlan collectOnly(const QString &sweepFolder, const std::vector<Quantity> &collect,
                      const QStringList &command, std::vector<PointResult> &results) {
    SweepPlan plan = readSweepPlan(sweepFolder);
    if (!collect.empty()) {
        plan.collect = collect;
    }
    // A tool that still runs the sweep writes the table itself.
    const auto lock = SweepLock::acquire(sweepFolder, QCoreApplication::applicationName());
    results.clear();
    for (int i = 0; i < plan.pointCount(); ++i) {
        PointOutcome outcome;
        if (readOutcome(pointFolder(sweepFolder, i), outcome)) {
            results.push_back(collectPoint(plan, sweepFolder, i));
        } else {
            results.push_back(unended(plan, i));
            results.back().error = QStringLiteral("not ended");
        }
    }
    updateAllDerivatives(plan, results);
    writeSweepTable(plan, sweepFolder, results);
    writeSweepMeta(plan, sweepFolder,
                   {command, QStringLiteral("collected"), QDateTime::currentDateTime(),
                    QDateTime::currentDateTime(), QString()},
                   results);
    return plan;
}

} // namespace sweep
