#pragma once
// The dialog that sets up a sweep: values per placeholder, what to collect,
// how many points at once and where they run. It is opened window-modal and
// emits accepted() with a plan that parses; the window then starts it.

#include "sweep/sweep_plan.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

struct SweepDialogInput {
    QString solverFolder;   ///< absolute, with the separator
    QString program;        ///< the solver's file name there
    QString scriptName;     ///< base name of the script
    QString scriptTemplate; ///< with its {name} placeholders
    /// A proposal per placeholder ("5:20:1"); names without one start empty.
    std::map<QString, QString> proposedValues;
    /// The unit proposed per placeholder ("nm"); the user may change it.
    std::map<QString, QString> proposedUnits;
    /// Scalars a run of this script wrote to its summary file, in its order;
    /// the lowest electron and hole levels among them start ticked.
    QStringList scalars;
    /// The script has no summary yet: scalars are the names our solver writes.
    bool scalarsBeforeRun = false;
};

class SweepDialog : public QDialog {
    Q_OBJECT
public:
    explicit SweepDialog(const SweepDialogInput &input, QWidget *parent = nullptr);

    /// The plan as the fields say; throws OrvalisError naming the field
    /// that does not parse.
    sweep::SweepPlan plan() const;

    /// Checks the fields: closes with accepted() when they parse, otherwise
    /// stays open and shows why in SweepError.
    void accept() override;

private:
    struct VariableRow {
        QString name; ///< as in the script; the name field may rename it
        QLineEdit *newName, *unit, *start, *stop, *step, *list;
    };
    /// The template with each renamed placeholder under its new name; throws
    /// OrvalisError for a name that is no placeholder name or is taken.
    QString renamedTemplate() const;
    void addVariableRows(class QGridLayout *grid);
    void addCollectBox(class QVBoxLayout *layout);
    void addWhereBox(class QVBoxLayout *layout);
    /// "More": what a Slurm sweep asks of the cluster.
    void addMoreBox(class QVBoxLayout *layout);
    void readSlurmOptions(sweep::SweepPlan &plan) const;
    QString valuesText(const VariableRow &row) const;

    SweepDialogInput input_;
    std::vector<VariableRow> rows_;
    QListWidget *scalars_ = nullptr;
    QLineEdit *otherQuantities_ = nullptr;
    QSpinBox *jobs_ = nullptr;
    QLineEdit *localTime_ = nullptr;  ///< each local point's time limit
    class QComboBox *keep_ = nullptr; ///< what of each point's files stays
    QRadioButton *local_ = nullptr;
    QRadioButton *slurm_ = nullptr;
    int localJobs_ = 1; ///< the points at once chosen for this computer
    class QToolButton *more_ = nullptr;
    QWidget *moreBox_ = nullptr;
    QSpinBox *pointsPerTask_ = nullptr;
    QSpinBox *cpusPerTask_ = nullptr;
    QSpinBox *retries_ = nullptr;
    std::map<QString, QLineEdit *>
        slurmFields_; ///< time, mem, partition, account, retry-time, sbatch-args
    QLabel *error_ = nullptr;
};
