#include "sweep/sweep_collect.h"

#include "contract/solver_contract.h"
#include "control/solver_files.h"
#include "datafile/ch_datafile.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "sweep/sweep_outcome.h"
#include "sweep/sweep_point.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace sweep {

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The solver's own diagnosis first; how its process ended otherwise.
// What Slurm or the user did to the point; empty when the solver itself ended.
QString endedFromOutside(const PointOutcome &o) {
    const QString detail = o.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(o.detail);
    switch (o.kind) {
    case PointOutcome::Kind::Stopped:
        return QStringLiteral("stopped");
    case PointOutcome::Kind::Terminated:
        return QStringLiteral("ended by Slurm (SIGTERM)") + detail;
    case PointOutcome::Kind::Timeout:
        // The local engine's own limit says so in its detail.
        if (o.detail.startsWith(QLatin1String("local "))) {
            return QStringLiteral("TIMEOUT: ended at its ") + o.detail;
        }
        return QStringLiteral("TIMEOUT: Slurm ended the task at its time limit") + detail;
    case PointOutcome::Kind::OutOfMemory:
        return QStringLiteral("OUT_OF_MEMORY: the task went past its memory limit") + detail;
    case PointOutcome::Kind::Cancelled:
        return QStringLiteral("CANCELLED in Slurm") + detail;
    case PointOutcome::Kind::NodeFail:
        return QStringLiteral("NODE_FAIL: the node running the task failed") + detail;
    case PointOutcome::Kind::FolderUnseen:
        return QStringLiteral("the node could not see the sweep folder") + detail;
    case PointOutcome::Kind::Lost:
        return QStringLiteral("the task left Slurm without an outcome") + detail;
    default:
        return QString();
    }
}

// The first "Error" line of the status report, empty when there is none.
QString reportedError(const SweepPlan &plan, const QString &folder) {
    const QString report = solverFileName(folder, plan.scriptName, SolverContract::Suffix::Status);
    try {
        // Most reports hold no error: their bytes say so without a decoding.
        if (!readWholeBytes(report).contains("Error")) {
            return QString();
        }
        const QStringList lines = readWholeText(report).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("Error"))) {
                return line.trimmed();
            }
        }
    } catch (const OrvalisError &) {
        // A solver need not write a report.
    }
    return QString();
}

QString failureText(const SweepPlan &plan, const QString &folder, const PointOutcome &o) {
    QString outside = endedFromOutside(o);
    if (!outside.isEmpty()) {
        return outside;
    }
    if (o.kind == PointOutcome::Kind::FailedToStart) {
        return QStringLiteral("%1 could not be started: %2")
            .arg(plan.program, o.detail.isEmpty() ? qt_error_string(o.value) : o.detail);
    }
    QString error = reportedError(plan, folder);
    if (!error.isEmpty()) {
        return error;
    }
    try {
        QString first =
            readWholeText(solverFileName(folder, plan.scriptName, SolverContract::Suffix::Status))
                .section(QLatin1Char('\n'), 0, 0)
                .trimmed();
        if (!first.isEmpty()) {
            return first;
        }
    } catch (const OrvalisError &) {
        // No report: say how the process ended.
    }
    if (o.kind == PointOutcome::Kind::Crashed) {
        return QStringLiteral("%1 crashed (signal %2)").arg(plan.program).arg(o.value);
    }
    return QStringLiteral("%1 ended with exit code %2").arg(plan.program).arg(o.value);
}

struct Scalar {
    double value = NaN;
    QString unit;
};

// A result the solver left unusable: what and why. Thrown inside the
// collection of one point and caught there: it becomes the point's data.
struct ProblemFound {
    ResultProblem problem;
    QString error;
};

// name -> value and unit from the summary file. Throws ProblemFound for a
// missing file or a line that is no "name<TAB>number[<TAB>unit]", a value
// that is not finite (1e999) or a name given twice.
std::map<QString, Scalar> readSummary(const QString &fileName) {
    const QString shortName = fileName.section(QLatin1Char('/'), -1);
    std::map<QString, Scalar> scalars;
    QString text;
    try {
        text = readWholeText(fileName);
    } catch (const OrvalisError &) {
        throw ProblemFound{ResultProblem::NoResults, QStringLiteral("no ") + shortName};
    }
    const auto bad = [&shortName](qsizetype line, const QString &why) {
        return ProblemFound{ResultProblem::BadSummary,
                            QStringLiteral("%1 line %2: %3").arg(shortName).arg(line + 1).arg(why)};
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) {
            continue;
        }
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        double v = NaN;
        const QString name = f[0].trimmed();
        if (f.size() < 2 || name.isEmpty() || !ReadNumber(f[1].trimmed().toStdString(), v)) {
            throw bad(i, QStringLiteral("not a name and a number"));
        }
        if (!std::isfinite(v)) {
            throw bad(i, QStringLiteral("%1 is not finite (%2)").arg(name, f[1].trimmed()));
        }
        if (!scalars.emplace(name, Scalar{v, f.size() > 2 ? f[2].trimmed() : QString()}).second) {
            throw bad(i, QStringLiteral("%1 is given twice").arg(name));
        }
    }
    return scalars;
}

// "nm" from "x (nm)"; empty without parentheses.
QString unitOf(const std::string &label) {
    const QString l = QString::fromStdString(label);
    const qsizetype open = l.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !l.endsWith(QLatin1Char(')'))) {
        return QString();
    }
    return l.mid(open + 1, l.size() - open - 2).trimmed();
}

double finiteOrNaN(double v) {
    return std::isfinite(v) ? v : NaN;
}

// The column's value at x, linear between neighbouring rows; at a repeated
// x (an interface) the first row's value. NaN outside the table.
double valueAt(const TChDataFile &t, std::size_t c, double x) {
    const auto rows = static_cast<std::size_t>(std::max(t.XValues, 0));
    for (std::size_t r = 0; r < rows; ++r) {
        const double x0 = t.DataBuf[r][0];
        if (x0 == x) {
            return finiteOrNaN(t.DataBuf[r][c]);
        }
        if (r + 1 == rows) {
            break;
        }
        const double x1 = t.DataBuf[r + 1][0];
        if ((x0 < x && x < x1) || (x1 < x && x < x0)) {
            const double v0 = t.DataBuf[r][c], v1 = t.DataBuf[r + 1][c];
            return finiteOrNaN(v0 + (v1 - v0) * (x - x0) / (x1 - x0));
        }
    }
    return NaN;
}

double extremum(const TChDataFile &t, std::size_t c, bool max) {
    double best = NaN;
    const auto rows = static_cast<std::size_t>(std::max(t.XValues, 0));
    for (std::size_t r = 0; r < rows; ++r) {
        const double v = t.DataBuf[r][c];
        if (std::isfinite(v) && (std::isnan(best) || (max ? v > best : v < best))) {
            best = v;
        }
    }
    return best;
}

// The point's result files, each read once.
class PointFiles {
public:
    PointFiles(const SweepPlan &plan, QString folder) : plan_(plan), folder_(std::move(folder)) {}

    Scalar summary(const QString &name) {
        if (!summaryRead_) {
            summary_ = readSummary(
                solverFileName(folder_, plan_.scriptName, SolverContract::Suffix::Summary));
            summaryRead_ = true;
        }
        const auto it = summary_.find(name);
        return it == summary_.end() ? Scalar{} : it->second;
    }

    Scalar column(const Quantity &q) {
        const TChDataFile *t = table(q.suffix);
        const bool at = q.kind == Quantity::Kind::ColumnAt;
        Scalar s{NaN, at ? unitOf(t->ChannelLabels[0]) : QString()};
        std::size_t c = 0;
        while (c < t->ChannelLabels.size() &&
               QString::fromStdString(t->ChannelLabels[c]) != q.name) {
            ++c;
        }
        if (c >= t->ChannelLabels.size() || c >= t->DataBuf.width()) {
            throw ProblemFound{ResultProblem::BadTable,
                               QStringLiteral("%1%2 has no column \"%3\"")
                                   .arg(plan_.scriptName, q.suffix, q.name)};
        }
        s.value = at ? valueAt(*t, c, q.x) : extremum(*t, c, q.kind == Quantity::Kind::ColumnMax);
        return s;
    }

private:
    // The table, read once; throws ProblemFound when it is missing or unreadable.
    const TChDataFile *table(const QString &suffix) {
        auto &slot = tables_[suffix];
        const QString shortName = plan_.scriptName + suffix;
        if (!slot) {
            slot = std::make_unique<TChDataFile>();
            const QString name = folder_ + shortName;
            if (!fileExists(name)) {
                slot->XValues = -2;
            } else {
                try {
                    // The reader takes UTF-8 names on every system.
                    slot->LoadFromFile(name.toStdString(), std::string(1, TabDelimiter),
                                       DetectByHeader, 0);
                } catch (const OrvalisError &) {
                    slot->XValues = -1;
                }
            }
        }
        if (slot->XValues == -2) {
            throw ProblemFound{ResultProblem::NoResults, QStringLiteral("no ") + shortName};
        }
        if (slot->XValues <= 0 || slot->ChannelLabels.empty()) {
            throw ProblemFound{ResultProblem::BadTable,
                               shortName + QStringLiteral(" is no table with rows")};
        }
        return slot.get();
    }

    const SweepPlan &plan_;
    QString folder_;
    bool summaryRead_ = false;
    std::map<QString, Scalar> summary_;
    std::map<QString, std::unique_ptr<TChDataFile>> tables_;
};
} // namespace

namespace {
void collectValues(const SweepPlan &plan, const QString &folder, PointResult &r);
} // namespace

PointResult unended(const SweepPlan &plan, int index) {
    PointResult r;
    r.index = index;
    r.swept = plan.pointValues(index);
    return r;
}

PointResult collectPoint(const SweepPlan &plan, const QString &sweepFolder, int index) {
    PointResult r;
    r.index = index;
    r.swept = plan.pointValues(index);
    const QString folder = pointFolder(sweepFolder, index);
    PointOutcome outcome;
    r.ended = true;
    if (!readOutcome(folder, outcome)) {
        r.outcome = {PointOutcome::Kind::Lost, 0, -1, QString()};
        r.error =
            QStringLiteral("ended without an outcome (no %1)").arg(QLatin1String(OutcomeFile));
        return r;
    }
    r.outcome = outcome;
    if (!outcome.succeeded()) {
        r.error = failureText(plan, folder, outcome);
        return r;
    }
    // An exit code of 0 is not enough: a solver may report its error and exit 0.
    const QString report = reportedError(plan, folder);
    if (!report.isEmpty()) {
        r.problem = ResultProblem::SolverError;
        r.error = report;
        return r;
    }
    try {
        collectValues(plan, folder, r);
    } catch (const ProblemFound &p) {
        r.problem = p.problem;
        r.error = p.error;
        r.values.clear();
        r.raw.clear();
        r.units.clear();
        return r;
    }
    r.ok = true;
    return r;
}

QStringList summaryNames(const QString &summaryFile) {
    QString text;
    try {
        text = readWholeText(summaryFile);
    } catch (const OrvalisError &) {
        return {};
    }
    QStringList names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString name = lines[i].section(QLatin1Char('\t'), 0, 0).trimmed();
        if (!name.isEmpty()) {
            names << name;
        }
    }
    return names;
}

namespace {
// "el#" for "el12", "el#-hh#_overlap" for "el1-hh3_overlap", "elD#_#" for
// "elD4_2": the family of a numbered state.
QString stateFamily(const QString &name) {
    static const QRegularExpression digits(
        QStringLiteral("(?<=[A-Za-z])\\d+(?=-|_|$)|(?<=[A-Za-z0-9]_)\\d+$"));
    QString family = name;
    family.replace(digits, QStringLiteral("#"));
    return family;
}
} // namespace

QStringList offeredSummaryNames(const QString &summaryFile) {
    QStringList names = summaryNames(summaryFile);
    if (names.isEmpty()) {
        for (const char *name : SolverContract::SummaryFile::Names) {
            names << QLatin1String(name);
        }
    }
    return names;
}

void checkSummaryNames(const std::vector<Quantity> &collect, const QStringList &offered) {
    if (offered.isEmpty()) {
        return;
    }
    QSet<QString> known;
    for (const QString &name : offered) {
        known.insert(name);
        known.insert(stateFamily(name));
    }
    for (const Quantity &q : collect) {
        const Quantity c = q.kind == Quantity::Kind::Derivative ? q.inner() : q;
        if (c.kind == Quantity::Kind::Summary && !known.contains(c.name) &&
            (stateFamily(c.name) == c.name || !known.contains(stateFamily(c.name)))) {
            throw OrvalisError(QStringLiteral("The summary has no value \"%1\"; it offers %2")
                                   .arg(c.name, offered.join(QStringLiteral(", ")))
                                   .toStdString());
        }
    }
}

QString pointStatus(const PointResult &r) {
    if (!r.ended) {
        return QStringLiteral("not-ended");
    }
    switch (r.problem) {
    case ResultProblem::NoResults:
        return QStringLiteral("no-results");
    case ResultProblem::BadTable:
        return QStringLiteral("bad-table");
    case ResultProblem::BadSummary:
        return QStringLiteral("bad-summary");
    case ResultProblem::SolverError:
        return QStringLiteral("solver-error");
    case ResultProblem::None:
        break;
    }
    return statusWord(r.outcome);
}

namespace {
void collectValues(const SweepPlan &plan, const QString &folder, PointResult &r) {
    PointFiles files(plan, folder);
    for (const Quantity &q : plan.collect) {
        const bool derivative = q.kind == Quantity::Kind::Derivative;
        const Quantity c = derivative ? q.inner() : q;
        const Scalar s =
            c.kind == Quantity::Kind::Summary ? files.summary(c.name) : files.column(c);
        r.values.push_back(derivative ? NaN : s.value);
        r.raw.push_back(s.value);
        if (!derivative) {
            r.units << s.unit;
        } else {
            r.units << (s.unit.isEmpty() ||
                                s.unit == QLatin1String(SolverContract::SummaryFile::Dimensionless)
                            ? QStringLiteral("per ") + q.by
                            : s.unit + QStringLiteral(" per ") + q.by);
        }
    }
}
} // namespace

QStringList sweepTableTitles(const SweepPlan &plan, const std::vector<PointResult> &results) {
    QStringList titles;
    for (const SweepVariable &v : plan.variables) {
        titles << v.title();
    }
    for (std::size_t k = 0; k < plan.collect.size(); ++k) {
        QString unit;
        for (const PointResult &r : results) {
            if (r.ok && k < static_cast<std::size_t>(r.units.size()) &&
                !r.units[static_cast<qsizetype>(k)].isEmpty()) {
                unit = r.units[static_cast<qsizetype>(k)];
                break;
            }
        }
        const Quantity &q = plan.collect[k];
        switch (q.kind) {
        case Quantity::Kind::Summary:
            titles << (unit.isEmpty() ||
                               unit == QLatin1String(SolverContract::SummaryFile::Dimensionless)
                           ? q.name
                           : QStringLiteral("%1 (%2)").arg(q.name, unit));
            break;
        case Quantity::Kind::ColumnAt:
            titles << QStringLiteral("%1 @ %2%3")
                          .arg(q.name, formatValue(q.x),
                               unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
            break;
        case Quantity::Kind::ColumnMin:
            titles << q.name + QStringLiteral(" min");
            break;
        case Quantity::Kind::ColumnMax:
            titles << q.name + QStringLiteral(" max");
            break;
        case Quantity::Kind::Derivative:
            titles << (unit.isEmpty() ? q.spec() : QStringLiteral("%1 (%2)").arg(q.spec(), unit));
            break;
        }
    }
    return titles;
}

void writeSweepTable(const SweepPlan &plan, const QString &sweepFolder,
                     const std::vector<PointResult> &results) {
    QStringList lines{sweepTableTitles(plan, results).join(QLatin1Char('\t')) +
                      QStringLiteral("\tstatus")};
    for (const PointResult &r : results) {
        QStringList fields;
        for (double v : r.swept) {
            fields << formatValue(v);
        }
        for (std::size_t k = 0; k < plan.collect.size(); ++k) {
            fields << (r.ok && k < r.values.size() && !std::isnan(r.values[k])
                           ? formatValue(r.values[k])
                           : QStringLiteral("nan"));
        }
        fields << pointStatus(r);
        lines << fields.join(QLatin1Char('\t'));
    }
    QString folder = sweepFolder;
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    writeWholeText(folder + QLatin1String(SweepTableFile),
                   lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

} // namespace sweep
