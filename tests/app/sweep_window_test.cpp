// Sweeps started from the script area: the proposal, the dialog's checks,
// the sweep window's curves, failures and Stop, and the window's own
// script and results left as they were.
#include "app/sweep_dialog.h"
#include "app/sweep_window.h"
#include "charts/result_chart.h"
#include "sweep/sweep_lock.h"
#include "sweep/sweep_run.h"
#include "window_state.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTextCursor>
#include <QThread>

#include <csignal>
#include <string>
#include <vector>

namespace {
QString sampleScript() {
    QFile file(ORVALIS_WORKSPACE_DIR "/Input/quantum_well.txt");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

class SweepFromWindowTest : public WindowTest {
protected:
    void startWithOurSolver() {
        start("");
        ASSERT_TRUE(installOurSolver(folder, ORVALIS_SOLVER_EXE, ORVALIS_WORKSPACE_DIR));
    }
    /// Selects the first occurrence of text in the script area.
    void select(const QString &text) {
        const auto at = static_cast<int>(form->MemoScript->toPlainText().indexOf(text));
        ASSERT_GE(at, 0);
        QTextCursor cursor(form->MemoScript->document());
        cursor.setPosition(at);
        cursor.setPosition(at + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
        form->MemoScript->setTextCursor(cursor);
    }
    SweepDialog *openDialog() {
        auto *action = form->MemoScript->findChild<QAction *>("ActionSweep");
        EXPECT_NE(action, nullptr);
        if (action) {
            action->trigger();
        }
        return form->window().findChild<SweepDialog *>();
    }
    static void setField(SweepDialog *dialog, const char *name, const QString &text) {
        auto *edit = dialog->findChild<QLineEdit *>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }
    /// Starts the sweep and waits for its end; the sweep window.
    SweepWindow *startAndWait(SweepDialog *dialog, int timeoutMs = 60000) {
        dialog->findChild<QPushButton *>("SweepStart")->click();
        auto *window = form->window().findChild<SweepWindow *>();
        EXPECT_NE(window, nullptr) << ui.messages.join("|").toStdString();
        if (!window) {
            return nullptr;
        }
        EXPECT_TRUE(support::waitUntil([window] { return window->isFinished(); }, timeoutMs));
        return window;
    }
    /// A sweep of {w} over values with the fake solver, started, not waited for.
    SweepWindow *startFakeSweep(const char *values) {
        form->MemoScript->setPlainText("layer GaAs {w}\n");
        SweepDialog *dialog = openDialog();
        if (!dialog) {
            return nullptr;
        }
        setField(dialog, "SweepValues_w", values);
        dialog->findChild<QPushButton *>("SweepStart")->click();
        return form->window().findChild<SweepWindow *>();
    }
    /// The folder of a finished fake sweep over 1 and 2 whose window is closed
    /// ("" when it did not finish).
    QString finishedSweepFolder() {
        start("echo $$ > ran.txt\n");
        SweepWindow *window = startFakeSweep("1, 2");
        if (!window || !support::waitUntil([&] { return window->isFinished(); }, 20000)) {
            return {};
        }
        QString sweep = window->run().sweepFolder();
        window->close();
        return sweep;
    }
    static ChartSeries *seriesStartingWith(ResultChart *chart, const QString &title) {
        for (int i = 0; i < chart->seriesCount(); ++i) {
            if (chart->series(i)->title().startsWith(title)) {
                return chart->series(i);
            }
        }
        return nullptr;
    }
};
} // namespace

TEST_F(SweepFromWindowTest, WellWidthSweepDrawsFallingLowestLevelsAndTouchesNothingElse) {
    startWithOurSolver();
    form->MemoScript->setPlainText(sampleScript());
    clickAndWait(form->ButtonRun);
    const std::string status = output("noname_status.txt");
    const QString script = form->MemoScript->toPlainText();

    select("10\n");
    SweepDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit *>("SweepStart_W")->text(), "5");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("SweepStop_W")->text(), "20");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("SweepStep_W")->text(), "1");
    EXPECT_EQ(dialog->findChild<QLabel *>("SweepScalarsNote"), nullptr); // the run's own names
    auto *scalars = dialog->findChild<QListWidget *>("SweepScalars");
    ASSERT_NE(scalars, nullptr);
    ASSERT_FALSE(scalars->findItems("el1", Qt::MatchExactly).isEmpty());
    EXPECT_EQ(scalars->findItems("el1", Qt::MatchExactly)[0]->checkState(), Qt::Checked);

    SweepWindow *window = startAndWait(dialog);
    ASSERT_NE(window, nullptr);
    ChartSeries *el1 = seriesStartingWith(window->chart(), "el1 (eV)");
    ASSERT_NE(el1, nullptr);
    ASSERT_EQ(el1->pointCount(), 16);
    for (int i = 1; i < el1->pointCount(); ++i) {
        EXPECT_EQ(el1->x(i), 5 + i);
        EXPECT_LT(el1->y(i), el1->y(i - 1)) << "at " << el1->x(i) << " nm";
    }
    EXPECT_NE(seriesStartingWith(window->chart(), "hh1 (eV)"), nullptr);
    EXPECT_TRUE(window->progressText().startsWith("16 done, 0 failed, 0 left"))
        << window->progressText().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(window->run().sweepFolder()).filePath("sweep.txt")));

    // The window's script and its run's results are as they were.
    EXPECT_EQ(form->MemoScript->toPlainText(), script);
    EXPECT_EQ(output("noname_status.txt"), status);
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
}

TEST_F(SweepFromWindowTest, FailedPointIsListedWithItsErrorAndLeftOutOfTheCurve) {
    startWithOurSolver();
    form->MemoScript->setPlainText(sampleScript());
    select("10\n");
    SweepDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    setField(dialog, "SweepValues_W", "8, -1, 12");
    SweepWindow *window = startAndWait(dialog);
    ASSERT_NE(window, nullptr);
    ChartSeries *el1 = seriesStartingWith(window->chart(), "el1 (eV)");
    ASSERT_NE(el1, nullptr);
    ASSERT_EQ(el1->pointCount(), 2);
    EXPECT_EQ(el1->x(0), 8);
    EXPECT_EQ(el1->x(1), 12);
    EXPECT_TRUE(window->failuresText().contains("p0002 W=-1: Error"))
        << window->failuresText().toStdString();
    EXPECT_TRUE(window->progressText().startsWith("3 done, 1 failed, 0 left"))
        << window->progressText().toStdString();

    // A column of every point's band table as a family, one titled curve per
    // point, the failed point left out; then back to the quantities.
    ASSERT_TRUE(window->showFamily("_Out.txt:Ec (eV)"));
    ASSERT_EQ(window->chart()->seriesCount(), 2);
    EXPECT_EQ(window->chart()->series(0)->title(), "W=8");
    EXPECT_EQ(window->chart()->series(1)->title(), "W=12");
    EXPECT_GT(window->chart()->series(0)->pointCount(), 10);
    ASSERT_TRUE(window->showFamily("_Out.txt:Ec (eV)", "3"));
    EXPECT_EQ(window->chart()->seriesCount(), 1);
    EXPECT_FALSE(window->showFamily("_Out.txt:no such column"));
    EXPECT_FALSE(window->showFamily("_Out.txt:Ec (eV)", "x"));
    ASSERT_TRUE(window->showFamily(QString()));
    EXPECT_NE(seriesStartingWith(window->chart(), "el1 (eV)"), nullptr);
}

TEST_F(SweepFromWindowTest, DialogAndSelectionRefuseWhatCannotBeSwept) {
    startWithOurSolver();
    form->MemoScript->setPlainText(sampleScript());

    const auto before = ui.messages.size();
    select("GaAs");
    EXPECT_EQ(openDialog(), nullptr);
    ASSERT_EQ(ui.messages.size(), before + 1);
    EXPECT_TRUE(ui.messages.last().contains("number")) << ui.messages.last().toStdString();

    select("10\n");
    SweepDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    setField(dialog, "SweepStop_W", "twenty");
    dialog->findChild<QPushButton *>("SweepStart")->click();
    EXPECT_TRUE(dialog->isVisible());
    auto *error = dialog->findChild<QLabel *>("SweepError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(error->text().contains("{W}")) << error->text().toStdString();
    EXPECT_EQ(form->window().findChild<SweepWindow *>(), nullptr);
}

// Before any run the dialog lists the names our solver writes. The proposed
// name can be changed to another placeholder name, not to a taken or a bad
// one; the new name and its unit title the axis and sweep.txt's column.
TEST_F(SweepFromWindowTest, ProposedNameIsEditableAndItsUnitTitlesTheAxis) {
    start("printf 'name\\tvalue\\tunit\\nel1\\t0.%s\\teV\\n' \"$(tr -dc 0-9 < \"$1.txt\")\" "
          "> \"$1_summary.txt\"\n");
    form->MemoScript->setPlainText("layer GaAs 10\nlayer AlAs {d}\n");
    select("10");
    SweepDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QLabel *>("SweepScalarsNote"), nullptr);
    auto *scalars = dialog->findChild<QListWidget *>("SweepScalars");
    for (const char *offered : {"el1", "el1-hh1", "electrons_region", "gain_TE_peak"}) {
        EXPECT_EQ(scalars->findItems(offered, Qt::MatchExactly).size(), 1) << offered;
    }
    EXPECT_EQ(dialog->findChild<QLineEdit *>("SweepName_W")->text(), "W");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("SweepUnit_W")->text(), "nm");
    setField(dialog, "SweepValues_W", "1, 2");
    setField(dialog, "SweepValues_d", "3");
    auto *error = dialog->findChild<QLabel *>("SweepError");
    const struct {
        const char *name, *error;
    } bad[] = {{"d", "The name d is given to two placeholders"},
               {"2w", "The name \"2w\" of {W}: use letters, digits and _, not first a digit"},
               {"", "The name \"\" of {W}: use letters, digits and _, not first a digit"}};
    for (const auto &b : bad) {
        setField(dialog, "SweepName_W", b.name);
        dialog->findChild<QPushButton *>("SweepStart")->click();
        EXPECT_TRUE(dialog->isVisible()) << b.name;
        EXPECT_EQ(error->text().toStdString(), b.error);
    }
    setField(dialog, "SweepName_W", "width");
    SweepWindow *window = startAndWait(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->run().plan().scriptTemplate, "layer GaAs {width}\nlayer AlAs {d}\n");
    EXPECT_EQ(window->chart()->xAxisTitle(), "width (nm)");
    EXPECT_EQ(readBytes(window->run().sweepFolder() + "sweep.txt"),
              "width (nm)\td\tel1 (eV)\thh1\tstatus\r\n1\t3\t0.13\tnan\tok\r\n"
              "2\t3\t0.23\tnan\tok\r\n");
    // A later look at the folder knows the unit too.
    EXPECT_NE(readBytes(window->run().sweepFolder() + "plan.txt").find("vary\twidth\t1,2\tnm\r\n"),
              std::string::npos);
}

TEST_F(SweepFromWindowTest, StopEndsEveryRunningPointAndTheWindowStaysUsable) {
    start("sleep 30\nexit 0\n");
    SweepWindow *window = startFakeSweep("1, 2, 3, 4");
    ASSERT_NE(window, nullptr);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(form->ButtonRun->isEnabled());
    window->findChild<QPushButton *>("SweepStop")->click();
    EXPECT_TRUE(support::waitUntil([window] { return window->isFinished(); }, 10000));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(window->run().progress().left, 0);
    // Stopped points did not fail: they are neither counted nor listed as failed.
    EXPECT_TRUE(window->progressText().startsWith("0 done, 0 failed, 4 stopped, 0 left"))
        << window->progressText().toStdString();
    EXPECT_TRUE(window->failuresText().isEmpty()) << window->failuresText().toStdString();
}

TEST_F(SweepFromWindowTest, ClosingTheWindowEndsTheSweepsPoints) {
    start("echo $$ > pid.txt\nexec sleep 30\n");
    SweepWindow *window = startFakeSweep("1, 2");
    ASSERT_NE(window, nullptr);
    const QString folder = window->run().sweepFolder();
    std::vector<pid_t> pids;
    const auto bothStarted = [&] {
        pids.clear();
        for (const char *point : {"p0001", "p0002"}) {
            const std::string pid = readBytes(QDir(folder).filePath(QString(point) + "/pid.txt"));
            if (!pid.empty() && pid.back() == '\n') {
                pids.push_back(static_cast<pid_t>(std::stol(pid)));
            }
        }
        return pids.size() == 2;
    };
    support::waitUntil(bothStarted, 10000);
    ASSERT_EQ(pids.size(), 2u);
    form.reset();
    for (pid_t pid : pids) {
        EXPECT_NE(::kill(pid, 0), 0) << "point process " << pid << " still alive";
    }
}

TEST_F(SweepFromWindowTest, SlurmSweepThatCannotStartSaysWhyAndLeavesNoFolder) {
    // The test program's folder has no point runner (and the machine may
    // lack sbatch): either way the sweep is refused with the reason.
    startWithOurSolver();
    form->MemoScript->setPlainText(sampleScript());
    select("10\n");
    SweepDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QRadioButton *>("SweepSlurm")->setChecked(true);
    const auto before = ui.messages.size();
    dialog->findChild<QPushButton *>("SweepStart")->click();
    EXPECT_EQ(form->window().findChild<SweepWindow *>(), nullptr);
    ASSERT_EQ(ui.messages.size(), before + 1);
    EXPECT_TRUE(ui.messages.last().contains("sbatch") ||
                ui.messages.last().contains("orvalis-sweep-point"))
        << ui.messages.last().toStdString();
    EXPECT_TRUE(logLines(*form).last().startsWith("#Sweep not started: "));
    EXPECT_TRUE(
        QDir(folder.file("Output/sweeps")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(SweepFromWindowTest, SlurmChoiceOffersNoLimitAndMoreOptions) {
    startWithOurSolver();
    form->MemoScript->setPlainText("layer GaAs {w}\n");
    SweepDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    setField(dialog, "SweepValues_w", "5, 6");
    auto *jobs = dialog->findChild<QSpinBox *>("SweepJobs");
    EXPECT_EQ(jobs->value(), std::max(1, QThread::idealThreadCount()));
    dialog->findChild<QRadioButton *>("SweepSlurm")->setChecked(true);
    EXPECT_EQ(jobs->value(), 0);
    EXPECT_EQ(jobs->text(), "no limit");
    dialog->findChild<QSpinBox *>("SweepPointsPerTask")->setValue(20);
    setField(dialog, "SweepSlurm_time", "0:10:00");
    setField(dialog, "SweepSlurm_sbatch-args", "--qos=low --comment=\"a b\"");
    const sweep::SweepPlan plan = dialog->plan();
    EXPECT_EQ(plan.jobs, 0);
    EXPECT_EQ(plan.slurm.pointsPerTask, 20);
    EXPECT_EQ(plan.slurm.time, "0:10:00");
    EXPECT_EQ(plan.slurm.sbatchArgs, (QStringList{"--qos=low", "--comment=a b"}));
    dialog->findChild<QRadioButton *>("SweepLocal")->setChecked(true);
    EXPECT_EQ(jobs->value(), std::max(1, QThread::idealThreadCount()));
}

// Opening a sweep folder resumes the sweep: a point that never ended runs,
// the others are collected as they lie.
TEST_F(SweepFromWindowTest, OpenedSweepFolderIsResumed) {
    const QString sweep = finishedSweepFolder();
    ASSERT_FALSE(sweep.isEmpty());
    ASSERT_TRUE(QFile::remove(sweep + "p0002/outcome.txt"));
    ASSERT_TRUE(QFile::remove(sweep + "p0002/ran.txt"));
    // The folder itself is chosen, as the folder dialog gives it (no separator last).
    ui.folderAnswers.push_back(QDir::cleanPath(sweep));
    form->MemoScript->findChild<QAction *>("ActionOpenSweep")->trigger();
    ASSERT_EQ(ui.folderRequests.size(), 1U);
    EXPECT_EQ(ui.folderRequests[0].initialFolder, form->PoissonPath + "sweeps/");
    const auto windows = form->window().findChildren<SweepWindow *>();
    ASSERT_FALSE(windows.isEmpty()) << ui.messages.join("|").toStdString();
    SweepWindow *resumed = windows.last();
    EXPECT_TRUE(support::waitUntil([&] { return resumed->isFinished(); }, 20000));
    EXPECT_TRUE(QFile::exists(sweep + "p0002/ran.txt"));
    EXPECT_EQ(resumed->run().progress().done, 2);
    EXPECT_EQ(resumed->run().sweepFolder(), sweep);
}

// Closing a window while its sweep runs asks: Cancel keeps the sweep and the
// window, Stop (here asked by the main window) writes sweep.txt from the
// point that had finished.
TEST_F(SweepFromWindowTest, ClosingARunningSweepAsksAndStopWritesTheTable) {
    start("grep -q 'GaAs 2' \"$1.txt\" && exec sleep 30\n"
          "printf 'name\\tvalue\\tunit\\nel1\\t0.5\\teV\\n' > \"$1_summary.txt\"\n");
    form->MemoScript->setPlainText("layer GaAs {w}\n");
    SweepDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    setField(dialog, "SweepValues_w", "1, 2");
    setField(dialog, "SweepOther", "el1");
    dialog->findChild<QPushButton *>("SweepStart")->click();
    auto *window = form->window().findChild<SweepWindow *>();
    ASSERT_NE(window, nullptr) << ui.messages.join("|").toStdString();
    const QString sweep = window->run().sweepFolder();
    ASSERT_TRUE(support::waitUntil([&] { return window->run().progress().done == 1; }, 10000));

    ui.questionAnswers = {1};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith("The sweep in " + sweep + " is running (1 of 2"))
        << ui.questions[0].toStdString();
    EXPECT_TRUE(ui.questions[0].endsWith(" | Stop the sweep | Cancel"));
    EXPECT_TRUE(window->run().isRunning());
    EXPECT_FALSE(QFile::exists(sweep + "sweep.txt"));

    ui.questionAnswers = {0};
    EXPECT_TRUE(form->window().close());
    EXPECT_EQ(ui.questions.size(), 2);
    // el1 and hh1 are ticked before any run; el1 typed again is collected once.
    EXPECT_EQ(readBytes(sweep + "sweep.txt"),
              "w\tel1 (eV)\thh1\tstatus\r\n1\t0.5\tnan\tok\r\n2\tnan\tnan\tstopped\r\n");
}

// A sweep folder that another program works in is not opened beside it.
TEST_F(SweepFromWindowTest, OpeningASweepFolderInUseSaysWhoHoldsIt) {
    const QString sweep = finishedSweepFolder();
    ASSERT_FALSE(sweep.isEmpty());
    const auto held = sweep::SweepLock::acquire(sweep, "orvalis-sweep");
    const auto windows = form->window().findChildren<SweepWindow *>().size();
    // A file of the folder (plan.txt, as users used to pick) names it too.
    ui.folderAnswers.push_back(sweep + "plan.txt");
    form->MemoScript->findChild<QAction *>("ActionOpenSweep")->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(
        ui.messages[0].startsWith("The sweep in " + sweep + " is in use by orvalis-sweep (pid"))
        << ui.messages[0].toStdString();
    EXPECT_EQ(form->window().findChildren<SweepWindow *>().size(), windows);
}
