#pragma once
// What a sweep is: a script with {name} placeholders, the values of each
// name (several names make a grid), what to collect from every point, and
// where the points run. Plain data, no process, no window.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sweep {

/// One swept name and its values in sweep order.
struct SweepVariable {
    SweepVariable() = default;
    // A constructor, so that {name, values} still reads without a unit.
    SweepVariable(QString n, std::vector<double> v, QString u = QString())
        : name(std::move(n)), values(std::move(v)), unit(std::move(u)) {}

    QString name;               ///< as written in the placeholder: {W} is "W"
    std::vector<double> values; ///< at least one
    QString unit;               ///< "nm"; empty when unknown or none

    /// The axis and column title: "W (nm)", or the name without a unit.
    QString title() const;
};

/// The most values of one variable, and the most points of a sweep.
inline constexpr int MaxValues = 100000;
inline constexpr int MaxPoints = 100000;

/// "5:20:1" (start:stop:step; stop is included when a whole number of steps
/// reaches it within 1e-9 of a step; step may be negative, never 0) or
/// "5, 7.5, 10" (a list, blanks allowed; without commas blanks separate). Values of a range are
/// start + i*step, rounded to 12 significant digits so 0.1 steps give 0.3,
/// not 0.30000000000000004. Throws OrvalisError naming the bad text. At most
/// 100000 values.
std::vector<double> parseValues(const QString &text);

/// The shortest text that reads back as v ("5", "7.5", "1e-05").
QString formatValue(double v);

/// The names of the {name} placeholders in order of first appearance; a name
/// is a letter or '_' followed by letters, digits or '_'. Braces around
/// anything else are left alone (they are not placeholders).
QStringList placeholderNames(const QString &scriptTemplate);
bool isPlaceholderName(const QString &name);

/// The template with each {names[i]} written {newNames[i]}, all at once (two
/// names may swap); other placeholders stay.
QString renamePlaceholders(const QString &scriptTemplate, const QStringList &names,
                           const QStringList &newNames);

/// The template with each {name} replaced by formatValue of its value.
/// Throws OrvalisError when a placeholder has no value.
QString fillTemplate(const QString &scriptTemplate, const QStringList &names,
                     const std::vector<double> &values);

/// Refuses text that cannot be part of a sweep's names and paths: a line
/// break or another control character would break plan.txt's lines and a
/// Slurm batch script's (a comment that ends early runs the rest as a
/// command). Throws OrvalisError saying what (e.g. "The script name") and
/// showing the text with the characters written as \n, \t or \xNN.
void refuseControlCharacters(const QString &what, const QString &text);

/// One number collected from every point.
struct Quantity {
    enum class Kind {
        Summary,    ///< a scalar of the solver's summary file, by name
        ColumnAt,   ///< a table column's value at x (linear between rows)
        ColumnMin,  ///< a table column's minimum
        ColumnMax,  ///< a table column's maximum
        Derivative, ///< d(inner)/d(variable) across the sweep, central differences
    };
    Kind kind = Kind::Summary;
    QString name;   ///< scalar name, or the column's label ("Ec (eV)")
    QString suffix; ///< for columns: the result file's suffix ("_st_Out.txt")
    double x = 0;   ///< for ColumnAt
    QString by;     ///< for Derivative: the swept name; name holds the inner quantity's spec

    /// The command-line form, read back by parse():
    ///   el1                       a summary scalar
    ///   _st_Out.txt:Ec (eV)@25    column at x = 25
    ///   _Out.txt:n (cm-3)@min     column minimum (or @max)
    ///   d(electrons)/d(bias)      the derivative of a quantity against a swept name
    QString spec() const;
    /// Throws OrvalisError naming the bad text.
    static Quantity parse(const QString &spec);
    /// For Derivative: the quantity differentiated.
    Quantity inner() const { return parse(name); }
};

/// The seconds of a time limit in Slurm's forms: "M" (minutes), "M:S",
/// "H:M:S", "D-H", "D-H:M", "D-H:M:S"; 0 for an empty text, "UNLIMITED"
/// or "INFINITE"; -1 for a text of none of these forms.
long long timeLimitSeconds(const QString &text);

/// Where the points run.
enum class EngineKind { Local, Slurm };
/// "local", "slurm": in plan.txt, sweep.json and orvalis-sweep --engine.
QString engineName(EngineKind kind);
/// Throws OrvalisError on a name engineName does not give.
EngineKind parseEngine(const QString &name);

/// What of a point's result files stays once it has been collected.
enum class Keep {
    All,       ///< everything the solver writes
    Collected, ///< the status reports, the summary and the tables a quantity names
    Failed,    ///< everything for failed points, as Collected without tables for the rest
};
/// "all", "collected", "failed".
QString keepName(Keep keep);
/// Throws OrvalisError on a name keepName does not give.
Keep parseKeep(const QString &name);

/// What a Slurm sweep asks of the cluster and how it packs its points.
struct SlurmOptions {
    /// Points per array task; 0: the tasks claim chunks of the points as
    /// they go (docs/slurm.md).
    int pointsPerTask = 0;
    int taskSeconds = 300; ///< how long a claiming task claims more points

    int cpusPerTask = 1; ///< points run at once within a task
    QString time;      ///< sbatch --time, empty: the cluster's default; locally each point's limit
    QString mem;       ///< sbatch --mem
    QString partition; ///< sbatch --partition
    QString account;   ///< sbatch --account
    QStringList sbatchArgs; ///< passed to sbatch as they are, one argument each
    int pollSeconds = 30;   ///< squeue at most this often
    int retries = 0;        ///< new tries of points that failed for a resource
    QString retryTime;      ///< --time of those tries; empty: time
    bool operator==(const SlurmOptions &o) const;
};

struct SweepPlan {
    QString solverFolder;   ///< absolute, ending with the separator; holds the solver and materials
    QString program;        ///< the solver's file name in that folder ("1dpoi.exe")
    QString scriptName;     ///< the user's script's base name ("quantum_well")
    QString scriptTemplate; ///< the script text with {name} placeholders
    std::vector<SweepVariable> variables; ///< a grid: the first varies slowest
    std::vector<Quantity> collect;
    EngineKind engine = EngineKind::Local;
    int jobs = 0; ///< points at once; 0: the number of cores (local), no limit (Slurm)
    SlurmOptions slurm;
    Keep keep = Keep::All;

    /// The product of the variables' value counts.
    int pointCount() const;
    /// The value of each variable at point index (0-based, sweep order).
    std::vector<double> pointValues(int index) const;
    QStringList variableNames() const;
    /// Throws OrvalisError saying why the plan cannot run: no variable, a name
    /// twice or not a placeholder name, no values, a variable without its
    /// placeholder in the script or a placeholder without values, more than
    /// MaxPoints points, nothing to collect, a script name that cannot name
    /// a folder (empty, ".", "..", a '/'), a control character in the
    /// script name, the solver folder or the program, and what checkOptions finds.
    void check() const;
    /// Throws OrvalisError for the options a dialog's fields set: a time
    /// limit in no form Slurm reads, a Slurm option with a tab or line end.
    void checkOptions() const;
};

/// The result-file suffixes (SolverContract::Suffix) of the tables the
/// plan's quantities read, in the order first named, each once.
QStringList collectedTables(const SweepPlan &plan);
/// What our solver's "--write" gets in a chain: empty for everything,
/// "summary", or the collected tables' suffixes joined by commas.
QString chainWriteArgument(const SweepPlan &plan);

/// Folder layout of a sweep, under the solver folder:
///   sweeps/<script>-<yyyyMMdd-HHmmss>/   the sweep folder ("-2", "-3", ... when taken)
///     sweep.txt                          the collected table
///     plan.txt                           the plan, as the command-line tool reads it
///     p0001/ p0002/ ...                  one folder per point, in sweep order
///       <script>.txt  materials.txt      what the solver reads
///       <script>_status.txt ...          what the solver writes
///       outcome.txt                      how the point's run ended (sweep_outcome.h)
QString pointFolderName(int index); ///< "p0001" for index 0; more digits past 9999

/// plan.txt: one "key<TAB>value" line each for solver-folder, program,
/// script, engine (local|slurm), jobs, one "vary<TAB>name<TAB>v1,v2,...[<TAB>unit]"
/// per variable, one "collect<TAB>spec" per quantity and "keep<TAB>collected"
/// or "keep<TAB>failed" unless everything is kept; the template follows
/// a line "template" to the end of the file, exactly as given; Slurm
/// options that differ from the defaults as "slurm-<name><TAB>value" lines
/// before it. The Slurm
/// runner and a later look at the sweep read it back.
QString planText(const SweepPlan &plan);
/// Throws OrvalisError on a text planText() did not write.
SweepPlan parsePlan(const QString &text);

} // namespace sweep
