// Sweeps from the script area: the context menu's "Sweep this value…", the
// sweep dialog and one sweep window per sweep. A sweep runs in its own
// folders, so the window's script, results and runs are not touched.
#include "app/orvalis_main.h"

#include "app/script_editor.h"
#include "app/sweep_dialog.h"
#include "app/sweep_window.h"
#include "contract/solver_contract.h"
#include "control/solver_files.h"
#include "platform/error_guard.h"
#include "platform/orvalis_error.h"
#include "platform/ui_services.h"
#include "sweep/sweep_collect.h"
#include "sweep/sweep_proposal.h"
#include "sweep/sweep_run.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>

void TForm1::createSweepAction() {
    sweepAction_ = new QAction(QStringLiteral("Sweep this value…"), MemoScript);
    sweepAction_->setObjectName(QStringLiteral("ActionSweep"));
    connect(sweepAction_, &QAction::triggered, this,
            [this] { guarded(services_, this, [this] { openSweepDialog(); }); });
    // A sweep outlives the window that started it: its folder takes it up again.
    auto *openSweep = new QAction(QStringLiteral("Open sweep folder…"), MemoScript);
    openSweep->setObjectName(QStringLiteral("ActionOpenSweep"));
    connect(openSweep, &QAction::triggered, this,
            [this] { guarded(services_, this, [this] { openSweepFolder(); }); });
    MemoScript->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoScript, &QWidget::customContextMenuRequested, this,
            [this, openSweep](const QPoint &pos) {
                std::unique_ptr<QMenu> menu(MemoScript->createStandardContextMenu(pos));
                menu->addSeparator();
                menu->addAction(sweepAction_);
                menu->addAction(openSweep);
                menu->exec(MemoScript->viewport()->mapToGlobal(pos));
            });
}

void TForm1::openSweepDialog() {
    const QString script = scriptText();
    const QTextCursor cursor = MemoScript->textCursor();
    SweepDialogInput input;
    input.solverFolder = PoissonPath;
    input.program = PoissonExe;
    input.scriptName = ScriptName;
    input.scriptTemplate = script;
    if (cursor.hasSelection()) {
        const auto proposal =
            sweep::proposeSweep(script, cursor.selectionStart(), cursor.selectionEnd());
        if (!proposal) {
            services_.messageBox(this, QStringLiteral("Select one number of the script to sweep."));
            return;
        }
        input.scriptTemplate = proposal->scriptTemplate;
        input.proposedValues[proposal->name] = proposal->values;
        input.proposedUnits[proposal->name] = proposal->unit;
    } else if (sweep::placeholderNames(script).isEmpty()) {
        services_.messageBox(this, QStringLiteral("Select a number of the script to sweep, or "
                                                  "write {name} where values should vary."));
        return;
    }
    const QString summary =
        solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Summary);
    input.scalars = sweep::offeredSummaryNames(summary);
    input.scalarsBeforeRun = sweep::summaryNames(summary).isEmpty();
    auto *dialog = new SweepDialog(input, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { guarded(services_, this, [&] { startSweep(dialog->plan()); }); });
    dialog->open();
}

// The sweep folder is chosen as a folder; a file in it (plan.txt, as the
// file dialog once wanted) names it too. The sweep is resumed there, its
// ended points collected at once.
void TForm1::openSweepFolder() {
    const auto chosen = services_.folderDialog(this, PoissonPath + QStringLiteral("sweeps/"));
    if (!chosen) {
        return;
    }
    const QFileInfo info(*chosen);
    const QString folder =
        QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath()) +
        QLatin1Char('/');
    auto run = std::make_unique<sweep::SweepRun>(sweep::SweepPlan{});
    QString error;
    try {
        run->reopen(folder, sweep::ReopenMode::Resume, QCoreApplication::applicationDirPath());
    } catch (const OrvalisError &e) {
        error = QString::fromStdString(e.what());
    }
    showSweep(std::move(run), error);
}

void TForm1::startSweep(const sweep::SweepPlan &plan) {
    auto run = std::make_unique<sweep::SweepRun>(plan);
    QString error;
    try {
        run->start(sweep::makeEngine(plan.engine, QCoreApplication::applicationDirPath()),
                   QDateTime::currentDateTime());
    } catch (const OrvalisError &e) {
        error = QString::fromStdString(e.what());
    }
    showSweep(std::move(run), error);
}

void TForm1::showSweep(std::unique_ptr<sweep::SweepRun> run, const QString &error) {
    if (!error.isEmpty()) {
        log(QStringLiteral("#Sweep not started: ") + error);
        services_.messageBox(this, error);
        return;
    }
    log(QStringLiteral("#Sweep: ") + run->sweepFolder());
    auto *window = new SweepWindow(std::move(run), services_, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}
