// The optical spectra: "Spectra…" in both charts' menus opens one window on
// the run's optics table, and the window follows each run while it is open.
#include "app/orvalis_main.h"

#include "app/spectra_window.h"
#include "charts/result_chart.h"
#include "contract/solver_contract.h"
#include "control/solver_files.h"
#include "platform/error_guard.h"
#include "platform/ui_services.h"

#include <QAction>
#include <QMenu>

const char *const NoSpectraMessage =
    "No optical spectra: the last run wrote no optics table (it needs a Schr\u00f6dinger region "
    "with a bound electron and hole pair)";

void TForm1::createSpectraAction() {
    spectraAction_ = new QAction(QStringLiteral("Spectra…"), this);
    spectraAction_->setObjectName(QStringLiteral("ActionSpectra"));
    connect(spectraAction_, &QAction::triggered, this,
            [this] { guarded(services_, this, [this] { openSpectra(); }); });
    for (ResultChart *chart : {Chart1, Chart2}) {
        chart->contextMenu()->addSeparator();
        chart->contextMenu()->addAction(spectraAction_);
    }
}

QString TForm1::spectraFile() const {
    return solverFileName(PoissonPath, ScriptName, SolverContract::Suffix::Optics);
}

void TForm1::openSpectra() {
    const QString file = spectraFile();
    if (!fileExists(file)) {
        services_.messageBox(this, QString::fromUtf8(NoSpectraMessage));
        return;
    }
    if (!spectra_) {
        spectra_ = new SpectraWindow(services_, this);
    }
    spectra_->show();
    spectra_->raise();
    spectra_->activateWindow();
    spectra_->load(file);
}

void TForm1::refreshSpectra() {
    if (!spectra_ || spectra_->isHidden()) {
        return;
    }
    const QString file = spectraFile();
    if (!fileExists(file)) {
        spectra_->clear(QString::fromUtf8(NoSpectraMessage) + QLatin1Char('.'));
        return;
    }
    // A table that cannot be read is reported; the run's other steps go on.
    guarded(services_, this, [this, &file] { spectra_->load(file); });
}

void TForm1::clearSpectra(const QString &why) {
    if (spectra_) {
        spectra_->clear(why);
    }
}
