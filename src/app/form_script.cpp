// Loading and saving scripts.
#include "app/orvalis_main.h"

#include "app/post_processing_panel.h"
#include "app/script_editor.h"
#include "charts/chart_side.h"
#include "control/solver_files.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

void TForm1::ButtonLoadClick() {
    OpenDialog1.InitialDir = ScriptPath;
    const std::optional<QString> chosen = services_.openFileDialog(this, OpenDialog1.InitialDir);
    if (!chosen) {
        return;
    }
    const QString text = readWholeText(*chosen);
    MemoScript->clearErrorMark();
    MemoScript->setPlainText(text);
    log(QStringLiteral("#Scrip Load: ") + *chosen);
    ScriptName = ExtractFileNameEx(*chosen);

    // Back to the state before the first run.
    disableUntilRun();
    MemoStatus->clear();
    side1_->clear();
    side2_->clear();
    GroupWF2->hide();
    ButtonExpand->setText(QStringLiteral(">>"));
}

void TForm1::ButtonSaveClick() {
    SaveDialog1.InitialDir = ScriptPath;
    SaveDialog1.FileName = ScriptName;
    const std::optional<QString> chosen =
        services_.saveFileDialog(this, SaveDialog1.InitialDir, SaveDialog1.FileName);
    if (!chosen) {
        return;
    }
    writeWholeText(*chosen, scriptText());
    log(QStringLiteral("#Script Save as: ") + *chosen);
    ScriptName = ExtractFileNameEx(*chosen);
}
