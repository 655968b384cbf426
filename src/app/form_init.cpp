// Start-up: the workspace folders, the presence checks, the controls' state
// before the first run and the ReadMe.
#include "app/orvalis_main.h"

#include "app/post_processing_panel.h"
#include "app/script_editor.h"
#include "app/show_panel.h"
#include "charts/chart_content_panel.h"
#include "charts/result_chart.h"
#include "control/solver_files.h"
#include "control/solver_run.h"
#include "platform/error_guard.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

void TForm1::FormCreate() {
    Init();
}

void TForm1::disableUntilRun() {
    ButtonRun2->setEnabled(false);
    ButtonExpand->setEnabled(false);
    GroupBoxShow->setEnabled(false);
    GroupBoxChart1->setEnabled(false);
    GroupBoxChart2->setEnabled(false);
}

void TForm1::Init() {
    // The start folder is the current folder, not the program's own.
    const QString start = QDir::currentPath();

    PoissonPath = start + QStringLiteral("/Output/");
    PoissonExe = QLatin1String(SolverContract::ProgramFile);

    MemoLog->clear();

    if (fileExists(PoissonPath + PoissonExe)) {
        log(QStringLiteral("#Found: ") + PoissonExe);
        const QString how =
            solverCommandLogLine(solverCommand(PoissonPath + PoissonExe), PoissonExe);
        if (!how.isEmpty()) {
            log(how);
        }
    } else {
        services_.messageBox(this, QStringLiteral("Fatal Error: 1dpoi.exe not found"));
    }
    if (fileExists(PoissonPath + QLatin1String(SolverContract::MaterialsFile))) {
        log(QStringLiteral("#Found: materials.txt"));
        refreshMaterialNames();
    } else {
        services_.messageBox(this, QStringLiteral("Fatal Error: materials.txt not found"));
    }

    ScriptName = QStringLiteral("noname");

    // A failed creation shows up later, where a write into the folder fails.
    ScriptPath = start + QStringLiteral("/Input/");
    if (!QDir(ScriptPath).exists()) {
        QDir().mkdir(ScriptPath);
    }
    OutputPath = PoissonPath;
    if (!QDir(OutputPath).exists()) {
        QDir().mkdir(OutputPath);
    }

    DocuPath = start + QStringLiteral("/Docu/");

    // The controls' state before the first run.
    MemoScript->clear();
    MemoStatus->clear();
    MemoWFoverlap->clear();
    disableUntilRun();
    setCheckedNotify(RadioButtonShowStatus, true); // runs the status view
    RadioButtonShowStatusSt->setEnabled(false);
    RadioButtonShowCharts->setEnabled(false);
    setCheckedNotify(CheckBoxWF2, false);
    showStatusArea(true);

    Chart1Data = std::make_unique<TChDataFile>();
    Chart1Data->Init();
    Chart2Data = std::make_unique<TChDataFile>();
    Chart2Data->Init();

    resize(1100, height());
    move((services_.screenWidth() - width()) / 2, 5);
    setWindowTitle(QString::fromUtf8(VERSION));

    WithStates = false;

    // A missing ReadMe is reported, and start-up still completes.
    guarded(services_, this, [this] {
        MemoStatus->setPlainText(readWholeText(DocuPath + QStringLiteral("ReadMe.txt")));
    });

    GroupWF2->hide();
    WithWaveFunc = false;
}
