// The keyboard, the tooltips and the script area's help with scripts: the
// shortcuts press the buttons (so they do what the buttons do, and nothing
// while a button is disabled), find, the marked error line and the
// material names the area highlights.
#include "app/orvalis_main.h"

#include "app/script_editor.h"
#include "contract/solver_contract.h"
#include "control/script_diagnosis.h"
#include "platform/error_guard.h"
#include "platform/ui_services.h"

#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

void TForm1::createShortcuts() {
    const auto shortcut = [this](const QKeySequence &keys, const char *name, auto &&operation) {
        auto *s = new QShortcut(keys, this);
        s->setObjectName(QString::fromLatin1(name));
        connect(s, &QShortcut::activated, this, operation);
    };
    // click() does nothing on a disabled button; the click runs the
    // button's operation inside the error guard, as a mouse click does.
    const auto press = [](QPushButton *button) { return [button] { button->click(); }; };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), "ShortcutLoad", press(ButtonLoad));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), "ShortcutSave", press(ButtonSave));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), "ShortcutExit", press(ButtonExit));
    shortcut(QKeySequence(Qt::Key_F1), "ShortcutDocu", press(ButtonDocu));
    // While a run goes the Run button is Stop: only Esc presses it then.
    const auto run = [this] {
        if (!solver_->isRunning()) {
            ButtonRun->click();
        }
    };
    shortcut(QKeySequence(Qt::Key_F5), "ShortcutRun", run);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), "ShortcutRunR", run);
    shortcut(QKeySequence(Qt::Key_Escape), "ShortcutStop", [this] {
        if (solver_->isRunning()) {
            ButtonRun->click();
        }
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), "ShortcutFind",
             [this] { guarded(services_, this, [this] { findInScript(true); }); });
    shortcut(QKeySequence(Qt::Key_F3), "ShortcutFindNext",
             [this] { guarded(services_, this, [this] { findInScript(findText_.isEmpty()); }); });
}

void TForm1::setToolTips() {
    const struct {
        QWidget *control;
        const char *tip;
    } tips[] = {
        {MemoScript, "The solver's script. Ctrl+F finds, F3 finds again; the context menu "
                     "sweeps a selected value"},
        {ButtonLoad, "Load a script from a file (Ctrl+O)"},
        {ButtonSave, "Save the script to a file (Ctrl+S)"},
        {ButtonRun, "Run the solver on the script (F5 or Ctrl+R); while it runs: stop it (Esc)"},
        {ButtonExit, "Close Orvalis (Ctrl+Q)"},
        {ButtonDocu, "Open the manual (F1)"},
        {ButtonRun2, "Run the solver again, keeping the curves chosen in the lists"},
        {ButtonExpand, "Show or hide the post-processing panel"},
    };
    for (const auto &t : tips) {
        t.control->setToolTip(QString::fromUtf8(t.tip));
    }
}

void TForm1::findInScript(bool ask) {
    if (ask) {
        const std::optional<QString> text = services_.textDialog(
            this, QStringLiteral("Find"), QStringLiteral("Find in the script:"), findText_);
        if (!text || text->isEmpty()) {
            return;
        }
        findText_ = *text;
    }
    if (MemoScript->findNext(findText_)) {
        MemoScript->setFocus(Qt::ShortcutFocusReason);
    } else {
        services_.messageBox(this, QStringLiteral("\"%1\" is not in the script.").arg(findText_));
    }
}

void TForm1::markScriptError(const QString &diagnosis) {
    const std::optional<ErrorPlace> place = errorPlace(diagnosis);
    if (!place) {
        return;
    }
    if (!place->file.isEmpty()) {
        log(QStringLiteral("#The error is in %1%2, line %3, not in the script")
                .arg(PoissonPath, place->file)
                .arg(place->line));
        return;
    }
    MemoScript->markErrorLine(place->line);
    MemoScript->setFocus(Qt::OtherFocusReason);
}

void TForm1::refreshMaterialNames() {
    MemoScript->setMaterialNames(
        materialNamesOfFile(PoissonPath + QLatin1String(SolverContract::MaterialsFile)));
}
