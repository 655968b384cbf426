#include "app/sweep_dialog.h"

#include "platform/orvalis_error.h"
#include "sweep/sweep_collect.h"
#include "sweep/sweep_slurm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QLineEdit *field(QWidget *parent, const QString &objectName, const QString &accessibleName) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    return edit;
}

// The lowest level of each band is what most sweeps are after.
bool tickedByDefault(const QString &scalar) {
    return scalar == QLatin1String("el1") || scalar == QLatin1String("hh1");
}
} // namespace

SweepDialog::SweepDialog(const SweepDialogInput &input, QWidget *parent)
    : QDialog(parent), input_(input) {
    setObjectName(QStringLiteral("SweepDialog"));
    setWindowTitle(QStringLiteral("Sweep %1").arg(input.scriptName));
    auto *layout = new QVBoxLayout(this);

    auto *valuesBox = new QGroupBox(QStringLiteral("Values"), this);
    auto *grid = new QGridLayout(valuesBox);
    addVariableRows(grid);
    layout->addWidget(valuesBox);

    addCollectBox(layout);
    addWhereBox(layout);
    addMoreBox(layout);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("SweepError"));
    error_->setStyleSheet(QStringLiteral("color: #b00000"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Start"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("SweepStart"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SweepDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SweepDialog::reject);
    layout->addWidget(buttons);
}

void SweepDialog::addCollectBox(QVBoxLayout *layout) {
    const SweepDialogInput &input = input_;
    auto *collectBox = new QGroupBox(QStringLiteral("Collect"), this);
    auto *collectLayout = new QVBoxLayout(collectBox);
    scalars_ = new QListWidget(collectBox);
    scalars_->setObjectName(QStringLiteral("SweepScalars"));
    scalars_->setAccessibleName(QStringLiteral("Summary values to collect"));
    for (const QString &name : input.scalars) {
        auto *item = new QListWidgetItem(name, scalars_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(tickedByDefault(name) ? Qt::Checked : Qt::Unchecked);
    }
    if (input.scalars.isEmpty()) {
        scalars_->hide();
    }
    if (input.scalarsBeforeRun) {
        auto *note = new QLabel(QStringLiteral("The script has not run yet: these are the names "
                                               "the solver's summary may hold."),
                                collectBox);
        note->setObjectName(QStringLiteral("SweepScalarsNote"));
        collectLayout->addWidget(note);
    }
    collectLayout->addWidget(scalars_);
    collectLayout->addWidget(new QLabel(
        QStringLiteral("More, separated by \";\": a summary value (el2), or a column of a result "
                       "table at x, its minimum or maximum:\n_st_Out.txt:Ec (eV)@25 ; "
                       "_Out.txt:n (cm-3)@max"),
        collectBox));
    otherQuantities_ =
        field(collectBox, QStringLiteral("SweepOther"), QStringLiteral("More values to collect"));
    if (input.scalars.isEmpty()) {
        otherQuantities_->setText(QStringLiteral("el1 ; hh1"));
    }
    collectLayout->addWidget(otherQuantities_);
    layout->addWidget(collectBox);
}

void SweepDialog::addWhereBox(QVBoxLayout *layout) {
    const SweepDialogInput &input = input_;
    auto *whereBox = new QGroupBox(QStringLiteral("Where"), this);
    auto *where = new QGridLayout(whereBox);
    local_ = new QRadioButton(QStringLiteral("This computer"), whereBox);
    local_->setObjectName(QStringLiteral("SweepLocal"));
    local_->setChecked(true);
    slurm_ = new QRadioButton(QStringLiteral("Slurm cluster (sbatch)"), whereBox);
    slurm_->setObjectName(QStringLiteral("SweepSlurm"));
    jobs_ = new QSpinBox(whereBox);
    jobs_->setObjectName(QStringLiteral("SweepJobs"));
    jobs_->setAccessibleName(QStringLiteral("Points at once"));
    jobs_->setRange(1, 4096);
    localJobs_ = std::max(1, QThread::idealThreadCount());
    jobs_->setValue(localJobs_);
    // On a cluster the login node's cores say nothing: Slurm decides there,
    // unless a limit is asked for.
    connect(slurm_, &QRadioButton::toggled, this, [this](bool slurm) {
        if (slurm) {
            localJobs_ = jobs_->value();
            jobs_->setRange(0, 100000);
            jobs_->setSpecialValueText(QStringLiteral("no limit"));
            jobs_->setValue(0);
        } else {
            jobs_->setSpecialValueText(QString());
            jobs_->setRange(1, 4096);
            jobs_->setValue(localJobs_);
        }
    });
    where->addWidget(local_, 0, 0);
    where->addWidget(slurm_, 0, 1);
    where->addWidget(new QLabel(QStringLiteral("Points at once"), whereBox), 1, 0);
    where->addWidget(jobs_, 1, 1);
    // A hanging solver must not stall a local sweep; Slurm has its own --time.
    localTime_ = field(whereBox, QStringLiteral("SweepLocalTime"),
                       QStringLiteral("Time limit of each point"));
    localTime_->setPlaceholderText(QStringLiteral("none, or minutes, M:S, H:M:S"));
    where->addWidget(new QLabel(QStringLiteral("Time limit of each point"), whereBox), 3, 0);
    where->addWidget(localTime_, 3, 1);
    connect(slurm_, &QRadioButton::toggled, localTime_, &QWidget::setDisabled);
    // Tables nobody reads cost half of a small point's time and most of its disk.
    keep_ = new QComboBox(whereBox);
    keep_->setObjectName(QStringLiteral("SweepKeep"));
    keep_->setAccessibleName(QStringLiteral("Files kept of each point"));
    keep_->addItem(QStringLiteral("Every file"), static_cast<int>(sweep::Keep::All));
    keep_->addItem(QStringLiteral("Summary, status and the tables collected from"),
                   static_cast<int>(sweep::Keep::Collected));
    keep_->addItem(QStringLiteral("Every file of failed points, the summary of the rest"),
                   static_cast<int>(sweep::Keep::Failed));
    where->addWidget(new QLabel(QStringLiteral("Files kept of each point"), whereBox), 4, 0);
    where->addWidget(keep_, 4, 1);
    auto *note = new QLabel(
        QStringLiteral("Each point runs in its own folder under\n%1sweeps/%2-<date and time>/.\n"
                       "For Slurm this folder must lie on a file system that the cluster's "
                       "nodes share,\nand Orvalis must run where sbatch works (a login node).")
            .arg(input.solverFolder, input.scriptName),
        whereBox);
    note->setObjectName(QStringLiteral("SweepFolderNote"));
    where->addWidget(note, 2, 0, 1, 2);
    // A folder the nodes cannot see is worth a word before the points fail.
    const QString folderWarning = sweep::slurmFolderWarning(input.solverFolder);
    if (!folderWarning.isEmpty()) {
        auto *warning = new QLabel(folderWarning, whereBox);
        warning->setObjectName(QStringLiteral("SweepSlurmWarning"));
        warning->setWordWrap(true);
        warning->setStyleSheet(QStringLiteral("color: #b00000"));
        warning->hide();
        where->addWidget(warning, 3, 0, 1, 2);
        connect(slurm_, &QRadioButton::toggled, warning, &QWidget::setVisible);
    }
    layout->addWidget(whereBox);
}

void SweepDialog::addMoreBox(QVBoxLayout *layout) {
    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("SweepMore"));
    more_->setText(QStringLiteral("More"));
    more_->setCheckable(true);
    more_->setArrowType(Qt::RightArrow);
    more_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(more_);
    moreBox_ = new QGroupBox(QStringLiteral("Slurm"), this);
    moreBox_->setObjectName(QStringLiteral("SweepMoreBox"));
    auto *form = new QFormLayout(moreBox_);
    auto spin = [this, form](const char *name, const QString &label, int low, int value,
                             const QString &special) {
        auto *box = new QSpinBox(moreBox_);
        box->setObjectName(QLatin1String(name));
        box->setAccessibleName(label);
        box->setRange(low, 100000);
        box->setValue(value);
        box->setSpecialValueText(special);
        form->addRow(label, box);
        return box;
    };
    pointsPerTask_ = spin("SweepPointsPerTask", QStringLiteral("Points per task"), 0, 0,
                          QStringLiteral("by time (about 5 min a task)"));
    cpusPerTask_ = spin("SweepCpusPerTask", QStringLiteral("CPUs per task"), 1, 1, QString());
    const std::pair<const char *, const char *> texts[] = {{"time", "Time limit (--time)"},
                                                           {"mem", "Memory (--mem)"},
                                                           {"partition", "Partition"},
                                                           {"account", "Account"},
                                                           {"sbatch-args", "More sbatch arguments"},
                                                           {"retry-time", "Time limit of retries"}};
    for (const auto &[key, label] : texts) {
        QLineEdit *edit = field(moreBox_, QStringLiteral("SweepSlurm_") + QLatin1String(key),
                                QLatin1String(label));
        slurmFields_[QLatin1String(key)] = edit;
        form->addRow(QLatin1String(label), edit);
    }
    slurmFields_[QStringLiteral("sbatch-args")]->setPlaceholderText(
        QStringLiteral("--qos=short --constraint=\"intel\""));
    retries_ = spin("SweepRetries", QStringLiteral("Retries after TIMEOUT or OUT_OF_MEMORY"), 0, 0,
                    QStringLiteral("none"));
    moreBox_->setEnabled(false);
    moreBox_->hide();
    layout->addWidget(moreBox_);
    connect(more_, &QToolButton::toggled, this, [this](bool shown) {
        more_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
        moreBox_->setVisible(shown);
        adjustSize();
    });
    connect(slurm_, &QRadioButton::toggled, moreBox_, &QWidget::setEnabled);
}

void SweepDialog::readSlurmOptions(sweep::SweepPlan &plan) const {
    sweep::SlurmOptions &o = plan.slurm;
    o.pointsPerTask = pointsPerTask_->value();
    o.cpusPerTask = cpusPerTask_->value();
    o.retries = retries_->value();
    o.time = slurmFields_.at(QStringLiteral("time"))->text().trimmed();
    o.mem = slurmFields_.at(QStringLiteral("mem"))->text().trimmed();
    o.partition = slurmFields_.at(QStringLiteral("partition"))->text().trimmed();
    o.account = slurmFields_.at(QStringLiteral("account"))->text().trimmed();
    o.retryTime = slurmFields_.at(QStringLiteral("retry-time"))->text().trimmed();
    // Split as a shell would split words, quotes kept together; never run by one.
    o.sbatchArgs = QProcess::splitCommand(slurmFields_.at(QStringLiteral("sbatch-args"))->text());
}

void SweepDialog::addVariableRows(QGridLayout *grid) {
    const QStringList headings = {QStringLiteral("Name"),  QStringLiteral("Unit"),
                                  QStringLiteral("Start"), QStringLiteral("Stop"),
                                  QStringLiteral("Step"),  QStringLiteral("or the values")};
    for (int c = 0; c < headings.size(); ++c) {
        grid->addWidget(new QLabel(headings[c]), 0, c);
    }
    const QStringList names = sweep::placeholderNames(input_.scriptTemplate);
    for (int r = 0; r < names.size(); ++r) {
        const QString &name = names[r];
        auto *parent = grid->parentWidget();
        VariableRow row{name,
                        field(parent, QStringLiteral("SweepName_") + name, name + " name"),
                        field(parent, QStringLiteral("SweepUnit_") + name, name + " unit"),
                        field(parent, QStringLiteral("SweepStart_") + name, name + " start"),
                        field(parent, QStringLiteral("SweepStop_") + name, name + " stop"),
                        field(parent, QStringLiteral("SweepStep_") + name, name + " step"),
                        field(parent, QStringLiteral("SweepValues_") + name, name + " values")};
        row.list->setPlaceholderText(QStringLiteral("5, 7.5, 10"));
        row.newName->setText(name);
        row.newName->setMaxLength(64);
        const auto unit = input_.proposedUnits.find(name);
        if (unit != input_.proposedUnits.end()) {
            row.unit->setText(unit->second);
        }
        const auto proposal = input_.proposedValues.find(name);
        if (proposal != input_.proposedValues.end()) {
            const QStringList parts = proposal->second.split(QLatin1Char(':'));
            if (parts.size() == 3) {
                row.start->setText(parts[0]);
                row.stop->setText(parts[1]);
                row.step->setText(parts[2]);
            } else {
                row.list->setText(proposal->second);
            }
        }
        int column = 0;
        for (QLineEdit *edit : {row.newName, row.unit, row.start, row.stop, row.step, row.list}) {
            grid->addWidget(edit, r + 1, column++);
        }
        rows_.push_back(row);
    }
}

QString SweepDialog::renamedTemplate() const {
    QStringList names;
    for (const VariableRow &row : rows_) {
        const QString name = row.newName->text().trimmed();
        if (!sweep::isPlaceholderName(name)) {
            throw OrvalisError(
                QStringLiteral(
                    "The name \"%1\" of {%2}: use letters, digits and _, not first a digit")
                    .arg(name, row.name)
                    .toStdString());
        }
        if (names.contains(name)) {
            throw OrvalisError(
                QStringLiteral("The name %1 is given to two placeholders").arg(name).toStdString());
        }
        names << name;
    }
    QStringList old;
    for (const VariableRow &row : rows_) {
        old << row.name;
    }
    return sweep::renamePlaceholders(input_.scriptTemplate, old, names);
}

QString SweepDialog::valuesText(const VariableRow &row) const {
    if (!row.list->text().trimmed().isEmpty()) {
        return row.list->text();
    }
    return row.start->text().trimmed() + QLatin1Char(':') + row.stop->text().trimmed() +
           QLatin1Char(':') + row.step->text().trimmed();
}

sweep::SweepPlan SweepDialog::plan() const {
    sweep::SweepPlan plan;
    plan.solverFolder = input_.solverFolder;
    plan.program = input_.program;
    plan.scriptName = input_.scriptName;
    plan.scriptTemplate = renamedTemplate();
    for (const VariableRow &row : rows_) {
        const QString name = row.newName->text().trimmed();
        try {
            plan.variables.push_back(
                {name, sweep::parseValues(valuesText(row)), row.unit->text().trimmed()});
        } catch (const OrvalisError &e) {
            throw OrvalisError("{" + name.toStdString() + "}: " + e.what());
        }
    }
    if (plan.variables.empty()) {
        throw OrvalisError("The script has no {name} to sweep");
    }
    for (int i = 0; i < scalars_->count(); ++i) {
        if (scalars_->item(i)->checkState() == Qt::Checked) {
            plan.collect.push_back(sweep::Quantity::parse(scalars_->item(i)->text()));
        }
    }
    for (const QString &spec :
         otherQuantities_->text().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (spec.trimmed().isEmpty()) {
            continue;
        }
        // A ticked name typed again would be a second, equal column.
        const sweep::Quantity q = sweep::Quantity::parse(spec.trimmed());
        const bool twice =
            std::any_of(plan.collect.begin(), plan.collect.end(),
                        [&q](const sweep::Quantity &c) { return c.spec() == q.spec(); });
        if (!twice) {
            plan.collect.push_back(q);
        }
    }
    if (plan.collect.empty()) {
        throw OrvalisError("Choose at least one value to collect");
    }
    sweep::checkSummaryNames(plan.collect, input_.scalars);
    plan.engine = slurm_->isChecked() ? sweep::EngineKind::Slurm : sweep::EngineKind::Local;
    plan.jobs = jobs_->value();
    plan.keep = static_cast<sweep::Keep>(keep_->currentData().toInt());
    if (plan.engine == sweep::EngineKind::Slurm) {
        readSlurmOptions(plan);
    } else {
        plan.slurm.time = localTime_->text().trimmed();
    }
    // The rest of the plan is checked as the sweep starts.
    plan.checkOptions();
    return plan;
}

void SweepDialog::accept() {
    try {
        (void)plan();
    } catch (const OrvalisError &e) {
        error_->setText(QString::fromStdString(e.what()));
        error_->show();
        return;
    }
    QDialog::accept();
}
