#include "sweep/sweep_family.h"

#include "datafile/ch_datafile.h"
#include "platform/orvalis_error.h"
#include "sweep/sweep_point.h"
#include "sweep/sweep_slurm.h"

#include <QFile>

#include <cmath>

namespace sweep {

namespace {
// 0-based indices of the picked points; all when the text is "all" or empty.
std::vector<bool> picked(const QString &text, std::size_t count, QString &error) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("all")) {
        return std::vector<bool>(count, true);
    }
    std::vector<bool> pick(count, false);
    QString compact = t;
    compact.remove(QLatin1Char(' '));
    const std::vector<int> numbers = parsePointRanges(compact);
    if (numbers.empty()) {
        error = QStringLiteral("Bad points \"%1\": write all, or numbers and ranges such as 1-5, 9")
                    .arg(t);
    }
    for (int n : numbers) {
        if (n >= 1 && static_cast<std::size_t>(n) <= count) {
            pick[static_cast<std::size_t>(n - 1)] = true;
        }
    }
    return pick;
}
} // namespace

Family readFamily(const SweepPlan &plan, const QString &sweepFolder,
                  const std::vector<PointResult> &results, const QString &column,
                  const QString &points) {
    Family family;
    const qsizetype colon = column.indexOf(QLatin1Char(':'));
    const QString suffix = column.left(colon).trimmed();
    const QString name = column.mid(colon + 1).trimmed();
    if (colon <= 0 || name.isEmpty() || suffix.contains(QLatin1Char('/'))) {
        family.error = QStringLiteral("Write the table's suffix and the column: _Out.txt:Ec (eV)");
        return family;
    }
    const std::vector<bool> pick = picked(points, results.size(), family.error);
    family.yTitle = name;
    for (std::size_t i = 0; i < results.size() && family.error.isEmpty(); ++i) {
        const PointResult &r = results[i];
        if (!pick[i] || !r.ok) {
            continue;
        }
        TChDataFile t;
        const QString file = pointFolder(sweepFolder, r.index) + plan.scriptName + suffix;
        try {
            t.LoadFromFile(file.toStdString(), std::string(1, TabDelimiter), DetectByHeader, 0);
        } catch (const OrvalisError &) {
            continue;
        }
        std::size_t c = 1;
        while (c < t.ChannelLabels.size() && QString::fromStdString(t.ChannelLabels[c]) != name) {
            ++c;
        }
        if (c >= t.ChannelLabels.size() || c >= t.DataBuf.width() || t.XValues <= 0) {
            continue;
        }
        family.xTitle = QString::fromStdString(t.ChannelLabels[0]);
        FamilyCurve curve;
        QStringList values;
        for (std::size_t v = 0; v < r.swept.size() && v < plan.variables.size(); ++v) {
            values << plan.variables[v].name + QLatin1Char('=') + formatValue(r.swept[v]);
        }
        curve.title = values.join(QLatin1Char(' '));
        for (std::size_t row = 0; row < static_cast<std::size_t>(t.XValues); ++row) {
            if (std::isfinite(t.DataBuf[row][c])) {
                curve.xs.push_back(t.DataBuf[row][0]);
                curve.ys.push_back(t.DataBuf[row][c]);
            }
        }
        family.curves.push_back(std::move(curve));
    }
    if (family.error.isEmpty() && family.curves.empty()) {
        family.error = QStringLiteral("No point has the column \"%1\" of %2").arg(name, suffix);
    }
    return family;
}

} // namespace sweep
