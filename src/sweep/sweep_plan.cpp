/*
 * Turns the texts that describe a sweep (values, quantities, time limits, keep and engine words)
 * into plain data and back, fills the script template, and checks a whole plan. For one point,
 * pointValues turns the index into one value per variable, and fillTemplate writes these into the
 * script by matching names and values by position, so both lists must be in the order of the
 * variables. SweepPlan::check belongs before that, because pointValues divides by the value
 * counts. Bad text is reported by throwing OrvalisError, except that timeLimitSeconds returns -1
 * and isPlaceholderName false.
 */
#include "sweep/sweep_plan.h"

#include "contract/solver_contract.h"
#include "control/solver_run.h"
#include "datafile/ch_datafile.h"
#include "platform/orvalis_error.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace sweep {

namespace {

OrvalisError error(const QString &message) {
    return OrvalisError(message.toStdString());
}

// A finite number in our number text; std::nullopt-like through ok.
bool readFinite(const QString &field, double &value) {
    const std::string text = field.trimmed().toStdString();
    // Infinities and NaN are refused here, so the range arithmetic starts from finite numbers.
    return !text.empty() && ReadNumber(text, value) && std::isfinite(value);
}

// Rounded to 12 significant digits through text, locale-free.
double roundTo12Digits(double v) {
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 12).ptr;
    double rounded = v;
    std::from_chars(buf, end, rounded);
    return rounded;
}

// Works out the number of steps first and then each value from its index. 20:5:-5 gives -15 / -5 =
// 3 steps, so the four values 20, 15, 10 and 5.
std::vector<double> parseRange(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) {
        throw error(QStringLiteral("Bad range \"%1\": write start:stop:step").arg(text));
    }
    double v[3];
    for (int i = 0; i < 3; ++i) {
        if (!readFinite(parts[i], v[i])) {
            throw error(
                QStringLiteral("Bad number \"%1\" in \"%2\"").arg(parts[i].trimmed(), text));
        }
    }
    const double start = v[0], stop = v[1], step = v[2];
    if (step == 0) {
        throw error(QStringLiteral("Bad range \"%1\": the step must not be 0").arg(text));
    }
    const double steps = (stop - start) / step;
    // The tolerance lets a stop that misses the start by a rounding error count as zero steps,
    // which gives one value.
    if (steps < -1e-9) {
        throw error(
            QStringLiteral("Bad range \"%1\": the step leads away from the stop").arg(text));
    }
    // Must come before the cast below: stop - start can overflow to infinity, and converting a
    // double that does not fit an integer is undefined. Written as a negation, the test would
    // refuse NaN too.
    if (!(steps + 1 <= MaxValues)) {
        throw error(
            QStringLiteral("Too many values in \"%1\" (at most %2)").arg(text).arg(MaxValues));
    }
    // 0:0.3:0.1 divides to 2.9999999999999996; the added 1e-9 lifts it to 3 steps, so 4 values
    // with 0.3 among them. 0:1:0.3 has 3.33 steps and ends at 0.9.
    const auto count = static_cast<std::size_t>(std::floor(steps + 1e-9)) + 1;
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Multiplying from the start keeps rounding errors from piling up as they would with
        // repeated adding.
        values[i] = roundTo12Digits(start + static_cast<double>(i) * step);
    }
    return values;
}

std::vector<double> parseList(const QString &text) {
    // Commas separate when there are any, else blanks: "5, 7.5" or "5 7.5".
    const bool commas = text.contains(QLatin1Char(','));
    // Between commas empty parts are kept, so that "5,,7" is reported as a missing value below;
    // runs of blanks count as one separator.
    const QStringList parts =
        commas ? text.split(QLatin1Char(','))
               : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() > MaxValues) {
        throw error(
            QStringLiteral("Too many values in \"%1\" (at most %2)").arg(text).arg(MaxValues));
    }
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString &part : parts) {
        double v = 0;
        if (part.trimmed().isEmpty()) {
            throw error(QStringLiteral("Bad list \"%1\": a value is missing").arg(text));
        }
        if (!readFinite(part, v)) {
            throw error(QStringLiteral("Bad number \"%1\" in \"%2\"").arg(part.trimmed(), text));
        }
        values.push_back(v);
    }
    return values;
}

// Renaming, listing and filling share this pattern, so they agree on what a placeholder is.
// Capture 0 is the text with its braces, capture 1 the bare name; "{1a}" and "{ W }" do not match.
const QRegularExpression &placeholderPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    return pattern;
}

} // namespace

std::vector<double> parseValues(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        throw error(QStringLiteral("No values given"));
    }
    // One colon anywhere makes the text a range, so a list that holds one is refused with the
    // range's message.
    return t.contains(QLatin1Char(':')) ? parseRange(t) : parseList(t);
}

QString formatValue(double v) {
    if (v == 0) {
        v = 0; // no "-0" in a script
    }
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    // to_chars writes no terminating zero; the length comes from the end pointer.
    return QString::fromLatin1(buf, end - buf);
}

bool isPlaceholderName(const QString &name) {
    // \A and \z hold the whole name to the rule; a plain $ would also accept a line break at the
    // end. The characters allowed must stay the same as in placeholderPattern, or a name could
    // pass here and not be found in the script.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*\\z"));
    return pattern.match(name).hasMatch();
}

// Walks the matches of the original text and does not scan its own output again, which is why
// names can swap: with W, L to L, W the text "{W} {L}" becomes "{L} {W}". done is the end of the
// last match in the original.
QString renamePlaceholders(const QString &scriptTemplate, const QStringList &names,
                           const QStringList &newNames) {
    QString out;
    qsizetype done = 0;
    auto it = placeholderPattern().globalMatch(scriptTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype k = names.indexOf(m.captured(1));
        out += QStringView(scriptTemplate).mid(done, m.capturedStart() - done);
        // A name that is not listed, or has no partner in newNames, is written back as it was.
        out += QLatin1Char('{') + (k >= 0 && k < newNames.size() ? newNames[k] : m.captured(1)) +
               QLatin1Char('}');
        done = m.capturedEnd();
    }
    out += QStringView(scriptTemplate).mid(done);
    return out;
}

QStringList placeholderNames(const QString &scriptTemplate) {
    QStringList names;
    auto it = placeholderPattern().globalMatch(scriptTemplate);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names;
}

QString fillTemplate(const QString &scriptTemplate, const QStringList &names,
                     const std::vector<double> &values) {
    QString out;
    out.reserve(scriptTemplate.size());
    qsizetype done = 0;
    auto it = placeholderPattern().globalMatch(scriptTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype k = names.indexOf(m.captured(1));
        // Stops at a name that is unknown or lies past the end of values, so no half-filled script
        // is returned.
        if (k < 0 || static_cast<std::size_t>(k) >= values.size()) {
            throw error(QStringLiteral("No value for the placeholder %1").arg(m.captured(0)));
        }
        out += QStringView(scriptTemplate).mid(done, m.capturedStart() - done);
        out += formatValue(values[static_cast<std::size_t>(k)]);
        done = m.capturedEnd();
    }
    out += QStringView(scriptTemplate).mid(done);
    return out;
}

QString Quantity::spec() const {
    switch (kind) {
    case Kind::Summary:
        return name;
    case Kind::ColumnAt:
        return suffix + QLatin1Char(':') + name + QLatin1Char('@') + formatValue(x);
    case Kind::ColumnMin:
        return suffix + QLatin1Char(':') + name + QStringLiteral("@min");
    case Kind::ColumnMax:
        return suffix + QLatin1Char(':') + name + QStringLiteral("@max");
    case Kind::Derivative:
        return QStringLiteral("d(%1)/d(%2)").arg(name, by);
    }
    return name;
}

// Takes the text apart from the outside: derivative first, then column, and what has no colon is a
// summary scalar. The derivative has to be tried first, because its inner quantity may hold the
// ':' and '@' that the column form is split at.
Quantity Quantity::parse(const QString &spec) {
    auto bad = [&spec](const char *why) {
        return error(QStringLiteral("Bad quantity \"%1\": %2").arg(spec, QLatin1String(why)));
    };
    const QString s = spec.trimmed();
    if (s.isEmpty()) {
        throw bad("no name");
    }
    // A spec is one field of a tab-separated line in plan.txt, which a tab or line end inside it
    // would break.
    if (s.contains(QLatin1Char('\t')) || s.contains(QLatin1Char('\n'))) {
        throw bad("tabs and line ends are not allowed");
    }
    Quantity q;
    static const QRegularExpression derivative(
        QStringLiteral("\\Ad\\((.+)\\)/d\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\z"));
    const QRegularExpressionMatch d = derivative.match(s);
    if (d.hasMatch()) {
        q.kind = Kind::Derivative;
        // Parsing the inner text and writing it out again refuses a bad one now and stores it in
        // the form spec() gives, without stray blanks. That inner() can parse the name later
        // relies on this.
        q.name = parse(d.captured(1)).spec();
        if (parse(q.name).kind == Kind::Derivative) {
            throw bad("a derivative of a derivative is not collected");
        }
        q.by = d.captured(2);
        return q;
    }
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        q.name = s;
        return q;
    }
    // The first colon and the last '@' are the cuts, so a column label may itself hold either
    // sign. In "_st_Out.txt:Ec (eV)@25" they are at 11 and 19, which leaves the 7 characters "Ec
    // (eV)". Without an '@' the position is -1 and the test below refuses the text.
    const qsizetype at = s.lastIndexOf(QLatin1Char('@'));
    if (at < colon) {
        throw bad("write FILE_SUFFIX:COLUMN@X, @min or @max");
    }
    q.suffix = s.left(colon).trimmed();
    q.name = s.mid(colon + 1, at - colon - 1).trimmed();
    const QString where = s.mid(at + 1).trimmed();
    // The suffix is part of a file name; a separator would turn it into a path.
    if (q.suffix.isEmpty() || q.suffix.contains(QLatin1Char('/')) ||
        q.suffix.contains(QLatin1Char('\\'))) {
        throw bad("the file suffix must be a plain name such as _Out.txt");
    }
    if (q.name.isEmpty()) {
        throw bad("no column");
    }
    if (where == QLatin1String("min")) {
        q.kind = Kind::ColumnMin;
    } else if (where == QLatin1String("max")) {
        q.kind = Kind::ColumnMax;
    } else {
        q.kind = Kind::ColumnAt;
        if (!readFinite(where, q.x)) {
            throw bad("after @ comes a number, min or max");
        }
    }
    return q;
}

int SweepPlan::pointCount() const {
    // Without this an empty plan would count as one point, the value of an empty product.
    if (variables.empty()) {
        return 0;
    }
    // Multiplied as double, so a huge grid cannot overflow; the result is cut to the largest int.
    double count = 1;
    for (const SweepVariable &v : variables) {
        count *= static_cast<double>(v.values.size());
    }
    return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(count);
}

// Reads the index as a number whose digits are the positions in the value lists, last variable
// first. With 2 and 3 values, index 4 gives 4 % 3 = 1 for the last and 4 / 3 = 1 for the first, so
// the second value of both. Needs an index from 0 to pointCount() - 1 and at least one value per
// variable: an empty list would mean a division by zero.
std::vector<double> SweepPlan::pointValues(int index) const {
    std::vector<double> values(variables.size());
    auto rest = static_cast<std::size_t>(index);
    // The last variable varies fastest.
    for (std::size_t k = variables.size(); k-- > 0;) {
        const std::size_t n = variables[k].values.size();
        values[k] = variables[k].values[rest % n];
        rest /= n;
    }
    return values;
}

QString SweepVariable::title() const {
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

QStringList SweepPlan::variableNames() const {
    QStringList names;
    for (const SweepVariable &v : variables) {
        names << v.name;
    }
    return names;
}

long long timeLimitSeconds(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("UNLIMITED"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("INFINITE"), Qt::CaseInsensitive) == 0) {
        return 0;
    }
    // The digit counts are bounded, so the sums below stay far inside a long long.
    static const QRegularExpression form(
        QStringLiteral("^(?:(\\d{1,5})-)?(\\d{1,7})(?::(\\d{1,2}))?(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch()) {
        return -1;
    }
    // The meaning of this field depends on the form: hours after a day count or in H:M:S, minutes
    // in M:S and M. So "1-2:30" is 26 h 30 min = 95400 s, "1:30:00" is 5400 s, and "90" is 5400 s
    // as well.
    const long long a = m.captured(2).toLongLong();
    const bool days = m.hasCaptured(1) && !m.captured(1).isEmpty();
    const bool two = !m.captured(3).isEmpty(), three = !m.captured(4).isEmpty();
    if (days) { // D-H, D-H:M, D-H:M:S
        const long long h = m.captured(1).toLongLong() * 24 + a;
        return h * 3600 + (two ? m.captured(3).toLongLong() * 60 : 0) +
               (three ? m.captured(4).toLongLong() : 0);
    }
    if (three) { // H:M:S
        return a * 3600 + m.captured(3).toLongLong() * 60 + m.captured(4).toLongLong();
    }
    return two ? a * 60 + m.captured(3).toLongLong() : a * 60; // M:S or M
}

void refuseControlCharacters(const QString &what, const QString &text) {
    bool bad = false;
    QString shown;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The category test adds the control characters from 0x80 to 0x9f to the ASCII ones.
        if (u >= 0x20 && u != 0x7f && c.category() != QChar::Other_Control) {
            shown += c;
            continue;
        }
        // The loop goes on after the first bad character, so the message shows the whole text and
        // holds no raw control character itself; a bell, for example, appears as \x07.
        bad = true;
        shown += u == '\n'   ? QStringLiteral("\\n")
                 : u == '\r' ? QStringLiteral("\\r")
                 : u == '\t' ? QStringLiteral("\\t")
                             : QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    if (bad) {
        throw OrvalisError(
            QStringLiteral("%1 \"%2\" holds a line break or another control character")
                .arg(what, shown)
                .toStdString());
    }
}

namespace {
[[noreturn]] void refuse(const QString &problem) {
    throw OrvalisError(problem.toStdString());
}

// Names that cannot be written into plan.txt or a batch script.
void checkNames(const SweepPlan &plan) {
    const struct {
        const char *what;
        const QString &text;
    } names[] = {{"The script name", plan.scriptName},
                 {"The solver folder", plan.solverFolder},
                 {"The solver", plan.program}};
    for (const auto &n : names) {
        refuseControlCharacters(QLatin1String(n.what), n.text);
    }
    // The unit is the last field of its "vary" line in plan.txt; a tab or line break in it would
    // read as a further field or line.
    for (const SweepVariable &v : plan.variables) {
        refuseControlCharacters(QStringLiteral("The unit"), v.unit);
    }
    if (plan.scriptName.isEmpty() || plan.scriptName == QLatin1String(".") ||
        plan.scriptName == QLatin1String("..") || plan.scriptName.contains(QLatin1Char('/'))) {
        refuse(QStringLiteral("The script name \"%1\" cannot name a sweep folder")
                   .arg(plan.scriptName));
    }
}
} // namespace

void SweepPlan::checkOptions() const {
    for (const QString &time : {slurm.time, slurm.retryTime}) {
        // An empty time gives 0 and passes: it stands for the default.
        if (timeLimitSeconds(time) < 0) {
            throw OrvalisError(QStringLiteral("\"%1\" is not a time limit (minutes, M:S, H:M:S, "
                                              "D-H, D-H:M or D-H:M:S)")
                                   .arg(time)
                                   .toStdString());
        }
    }
    // Not covered by the test above: timeLimitSeconds trims its text, so "10" with a line end
    // after it is a valid time there but would break the option's line in plan.txt.
    for (const QString &text :
         QStringList{slurm.time, slurm.mem, slurm.partition, slurm.account, slurm.retryTime} +
             slurm.sbatchArgs) {
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t'))) {
            throw OrvalisError(QStringLiteral("A Slurm option holds a tab or a line end: \"%1\"")
                                   .arg(text.simplified())
                                   .toStdString());
        }
    }
}

namespace {
// Throws OrvalisError saying why the plan cannot run.
void checkPlan(const SweepPlan &plan) {
    if (plan.variables.empty()) {
        refuse(QStringLiteral("Nothing is swept: give at least one name and its values"));
    }
    // Names and placeholders are compared both ways: a swept name missing from the script would
    // give points with equal scripts, and a placeholder without values would make fillTemplate
    // throw.
    const QStringList inScript = placeholderNames(plan.scriptTemplate);
    QStringList seen;
    for (const SweepVariable &v : plan.variables) {
        if (!isPlaceholderName(v.name)) {
            refuse(QStringLiteral("\"%1\" is not a placeholder name (a letter or _, then "
                                  "letters, digits or _)")
                       .arg(v.name));
        }
        // fillTemplate looks a name up by its first position, so the values of a second entry
        // would multiply the points without reaching the script.
        if (seen.contains(v.name)) {
            refuse(QStringLiteral("%1 is swept twice").arg(v.name));
        }
        seen << v.name;
        if (v.values.empty()) {
            refuse(QStringLiteral("%1 has no values").arg(v.name));
        }
        if (!inScript.contains(v.name)) {
            refuse(QStringLiteral("The script has no placeholder {%1}").arg(v.name));
        }
    }
    for (const QString &name : inScript) {
        if (!seen.contains(name)) {
            refuse(QStringLiteral("No values for the placeholder {%1}").arg(name));
        }
    }
    // Counted here as double and not with pointCount(), whose cut at the largest int would hide
    // the true size from the message.
    double count = 1;
    for (const SweepVariable &v : plan.variables) {
        count *= static_cast<double>(v.values.size());
    }
    if (count > MaxPoints) {
        refuse(QStringLiteral("Too many points (%1; at most %2)")
                   .arg(QString::number(count, 'g', 6))
                   .arg(MaxPoints));
    }
    if (plan.collect.empty()) {
        refuse(QStringLiteral("Nothing to collect: name at least one quantity"));
    }
    checkNames(plan);
    for (const Quantity &q : plan.collect) {
        if (q.kind == Quantity::Kind::Derivative && !seen.contains(q.by)) {
            refuse(QStringLiteral("%1: %2 is not swept").arg(q.spec(), q.by));
        }
    }
    const QString replaced =
        overwrittenSolverFile(SolverRun{plan.solverFolder, plan.program, plan.scriptName});
    // An empty answer means that nothing would be replaced.
    if (!replaced.isEmpty()) {
        refuse(QStringLiteral("A run of the script \"%1\" would replace the solver's %2")
                   .arg(plan.scriptName, replaced));
    }
}
} // namespace

void SweepPlan::check() const {
    // The first problem found is the one reported, and the plan's own problems come before those
    // of the options.
    checkPlan(*this);
    checkOptions();
}

QString pointFolderName(int index) {
    // Index 41 gives "p0042". The zeros make sorting by name follow the sweep order up to 9999
    // points.
    return QStringLiteral("p%1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

namespace {
// A name table of an enum: the words plan.txt, sweep.json and the tools use.
template <typename E> struct Named {
    E value;
    const char *name;
};
// The same rows serve writing and reading. The words are stored in plan.txt and compared exactly,
// so changing one makes existing files with the old word unreadable.
constexpr Named<Keep> KeepNames[] = {
    {Keep::All, "all"}, {Keep::Collected, "collected"}, {Keep::Failed, "failed"}};
constexpr Named<EngineKind> EngineNames[] = {{EngineKind::Local, "local"},
                                             {EngineKind::Slurm, "slurm"}};

template <typename E, std::size_t N> QString nameIn(const Named<E> (&table)[N], E value) {
    for (const Named<E> &n : table) {
        if (n.value == value) {
            return QLatin1String(n.name);
        }
    }
    // Reached for a value without a row, which then gets the first row's word ("all" or "local");
    // a new enum value therefore needs its row.
    return QLatin1String(table[0].name);
}

template <typename E, std::size_t N>
std::optional<E> valueIn(const Named<E> (&table)[N], const QString &name) {
    for (const Named<E> &n : table) {
        if (name == QLatin1String(n.name)) {
            return n.value;
        }
    }
    // No match is left to the caller, whose message lists the words it accepts.
    return std::nullopt;
}
} // namespace

QString keepName(Keep keep) {
    return nameIn(KeepNames, keep);
}

Keep parseKeep(const QString &name) {
    if (const std::optional<Keep> keep = valueIn(KeepNames, name)) {
        return *keep;
    }
    throw OrvalisError(
        QStringLiteral("Unknown --keep \"%1\" (all, collected or failed)").arg(name).toStdString());
}

QStringList collectedTables(const SweepPlan &plan) {
    QStringList tables;
    for (const Quantity &q : plan.collect) {
        // A derivative needs the table of its inner quantity. One step inwards is enough, since
        // parse refuses a derivative of a derivative.
        const Quantity read = q.kind == Quantity::Kind::Derivative ? q.inner() : q;
        if (read.kind != Quantity::Kind::Summary && !tables.contains(read.suffix)) {
            tables << read.suffix;
        }
    }
    return tables;
}

QString chainWriteArgument(const SweepPlan &plan) {
    // Failed gets the empty argument too: which points fail is not known when the solver is
    // started, so everything has to be written first.
    if (plan.keep != Keep::Collected) {
        return {};
    }
    const QStringList tables = collectedTables(plan);
    // With summary scalars alone there are no tables, and an empty argument would ask for
    // everything, so the word for the summary is given.
    return tables.isEmpty() ? QLatin1String(SolverContract::Chain::WriteSummary)
                            : tables.join(QLatin1Char(','));
}

QString engineName(EngineKind kind) {
    return nameIn(EngineNames, kind);
}

EngineKind parseEngine(const QString &name) {
    if (const std::optional<EngineKind> kind = valueIn(EngineNames, name)) {
        return *kind;
    }
    throw OrvalisError(
        QStringLiteral("unknown engine \"%1\" (local or slurm)").arg(name).toStdString());
}

} // namespace sweep
