// The spectra window as a user reaches it: "Spectra…" in a chart's menu, the
// choices of kind, polarization and axis, and the window following each run
// (a run without an optics table, a failed one, a table without a column),
// and our solver's own table.
#include "app/spectra_window.h"
#include "charts/result_chart.h"
#include "fake_solver.h"
#include "window_state.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QRadioButton>

#include <string>

namespace {

using namespace SolverContract;

const std::string OpticsLabels = "photon energy (eV)\twavelength (nm)\tabsorption TE (1/cm)\t"
                                 "absorption TM (1/cm)\tgain TE (1/cm)\tgain TM (1/cm)\t"
                                 "spontaneous emission (1/(s cm^3 eV))";
const std::string IntersubbandLabel = "\tintersubband absorption TM (1/cm)";

/// Three rows; column c of row r holds c + 10 r, photon energy 1.4, 1.5, 1.6
/// eV, wavelength the other way round. Without intersubband: seven columns.
std::string writeOptics(bool intersubband) {
    std::string rows;
    for (int r = 0; r < 3; ++r) {
        rows += std::to_string(14 + r) + "e-1\\t" + std::to_string(900 - 50 * r);
        for (int c = 2; c < (intersubband ? 8 : 7); ++c) {
            rows += "\\t" + std::to_string(c + 10 * r);
        }
        rows += "\\n";
    }
    return "printf '" + OpticsLabels + (intersubband ? IntersubbandLabel : "") + "\\n" + rows +
           "' > \"$1" + Suffix::Optics + "\"\n";
}

std::string solverWith(const std::string &optics) {
    return plainSolver() + "rm -f \"$1" + Suffix::Optics + "\"\n" + optics;
}

/// The chart's series titles joined by "|".
std::string titles(const ResultChart *chart) {
    QStringList t;
    for (int i = 0; i < chart->seriesCount(); ++i) {
        t << chart->series(i)->title();
    }
    return t.join('|').toStdString();
}

struct SpectraWindowTest : WindowTest {
    QAction *spectraEntry(ResultChart *chart) {
        for (QAction *a : chart->contextMenu()->actions()) {
            if (a->objectName() == QLatin1String("ActionSpectra")) {
                return a;
            }
        }
        return nullptr;
    }
    SpectraWindow *spectra() { return form->window().findChild<SpectraWindow *>(); }
    template <class T> T *control(const char *name) {
        auto *c = spectra()->findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void rerun(const std::string &optics) {
        writeShellScript(folder.file("Output/1dpoi.exe"), solverWith(optics));
        clickAndWait(form->ButtonRun2);
    }
    QString opticsFile() const {
        return form->PoissonPath + form->ScriptName + QLatin1String(Suffix::Optics);
    }
};

} // namespace

TEST_F(SpectraWindowTest, MenuEntryOpensOneWindowWhoseChoicesPickTheColumns) {
    start(solverWith(writeOptics(true)));
    clickAndWait(form->ButtonRun);
    ASSERT_NE(spectraEntry(form->Chart2), nullptr); // both charts offer it
    QAction *entry = spectraEntry(form->Chart1);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_NE(spectra(), nullptr);
    EXPECT_TRUE(spectra()->isVisible());
    EXPECT_EQ(spectra()->fileText(), QStringLiteral("Optics table: ") + opticsFile());
    entry->trigger(); // raises the same window
    EXPECT_EQ(form->window().findChildren<SpectraWindow *>().size(), 1);

    struct Case {
        const char *kind;
        bool te, tm;
        QStringList titles;
        const char *yTitle;
        double firstY; ///< of the first series, at 1.4 eV
    };
    const Case cases[] = {
        {"SpectraAbsorption",
         true,
         true,
         {"absorption TE (1/cm)", "absorption TM (1/cm)"},
         "Absorption (1/cm)",
         2},
        {"SpectraAbsorption", false, true, {"absorption TM (1/cm)"}, "Absorption (1/cm)", 3},
        {"SpectraGain", true, false, {"gain TE (1/cm)"}, "Gain (1/cm)", 4},
        {"SpectraGain", false, false, {}, "Gain (1/cm)", 0},
        // One column each, whatever the polarization boxes say.
        {"SpectraEmission",
         false,
         false,
         {"spontaneous emission (1/(s cm^3 eV))"},
         "Spontaneous emission (1/(s cm^3 eV))",
         6},
        {"SpectraIntersubband",
         true,
         false,
         {"intersubband absorption TM (1/cm)"},
         "Intersubband absorption (1/cm)",
         7},
    };
    ResultChart *chart = spectra()->chart();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind + std::string(c.te ? " TE" : "") + (c.tm ? " TM" : ""));
        control<QRadioButton>(c.kind)->click();
        control<QCheckBox>("SpectraTE")->setChecked(c.te);
        control<QCheckBox>("SpectraTM")->setChecked(c.tm);
        EXPECT_EQ(titles(chart), c.titles.join('|').toStdString());
        EXPECT_EQ(spectra()->seriesList()->count(), c.titles.size());
        EXPECT_EQ(chart->yAxisTitle(), c.yTitle);
        EXPECT_EQ(chart->xAxisTitle(), "photon energy (eV)");
        if (!c.titles.isEmpty()) {
            ASSERT_EQ(chart->series(0)->pointCount(), 3);
            EXPECT_EQ(chart->series(0)->x(0), 1.4);
            EXPECT_EQ(chart->series(0)->y(0), c.firstY);
            EXPECT_EQ(chart->series(0)->y(2), c.firstY + 20);
        }
    }
    control<QRadioButton>("SpectraWavelength")->click();
    EXPECT_EQ(chart->xAxisTitle(), "wavelength (nm)");
    ASSERT_EQ(chart->seriesCount(), 1);
    EXPECT_EQ(chart->series(0)->x(0), 900);
    EXPECT_EQ(chart->series(0)->y(0), 7);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
}

TEST_F(SpectraWindowTest, WindowFollowsRunsAndTheEntryExplainsAMissingTable) {
    // A run without a Schrödinger region writes no optics table.
    start(solverWith(""));
    clickAndWait(form->ButtonRun);
    ui.messages.clear();
    spectraEntry(form->Chart1)->trigger();
    EXPECT_EQ(ui.messages, QStringList{QString::fromUtf8(NoSpectraMessage)});
    EXPECT_EQ(spectra(), nullptr);

    rerun(writeOptics(true));
    spectraEntry(form->Chart2)->trigger();
    ASSERT_NE(spectra(), nullptr);
    control<QRadioButton>("SpectraIntersubband")->click();
    ASSERT_EQ(spectra()->chart()->seriesCount(), 1);

    // A table without the intersubband column: back to absorption.
    rerun(writeOptics(false));
    EXPECT_FALSE(control<QRadioButton>("SpectraIntersubband")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("SpectraAbsorption")->isChecked());
    EXPECT_EQ(spectra()->chart()->seriesCount(), 2);

    rerun("");
    EXPECT_EQ(spectra()->chart()->seriesCount(), 0);
    EXPECT_EQ(spectra()->fileText(), QString::fromUtf8(NoSpectraMessage) + '.');

    // A failed run leaves nothing of an earlier one on screen.
    rerun(writeOptics(true));
    EXPECT_EQ(spectra()->chart()->seriesCount(), 2);
    writeShellScript(folder.file("Output/1dpoi.exe"), "exit 1\n");
    clickAndWait(form->ButtonRun2);
    EXPECT_EQ(spectra()->chart()->seriesCount(), 0);
    EXPECT_EQ(spectra()->fileText(), "The last run failed: no spectra.");
    EXPECT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
}

TEST_F(SpectraWindowTest, TableWithoutPhotonEnergyIsReportedNotDrawn) {
    start(plainSolver() + writeTable(Suffix::Optics));
    clickAndWait(form->ButtonRun);
    spectraEntry(form->Chart1)->trigger();
    ASSERT_EQ(ui.errorMessages.size(), 1);
    const QString why =
        opticsFile() + " is no optics table: it has no column \"photon energy (eV)\"";
    EXPECT_TRUE(ui.errorMessages[0].startsWith(why)) << ui.errorMessages[0].toStdString();
    ASSERT_NE(spectra(), nullptr);
    EXPECT_EQ(spectra()->fileText(), why);
    EXPECT_EQ(spectra()->chart()->seriesCount(), 0);
}

// Our solver's table, as the window reads it: the laser sample's gain.
TEST_F(SpectraWindowTest, OurSolversLaserSampleShowsItsGain) {
    start("");
    ASSERT_TRUE(installOurSolver(folder, ORVALIS_SOLVER_EXE, ORVALIS_WORKSPACE_DIR));
    const QString script = QString::fromStdString(
        readBytes(QStringLiteral(ORVALIS_WORKSPACE_DIR "/Input/laser_well.txt")));
    ASSERT_FALSE(script.isEmpty());
    form->MemoScript->setPlainText(script);
    clickAndWait(form->ButtonRun);
    ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    spectraEntry(form->Chart1)->trigger();
    ASSERT_NE(spectra(), nullptr) << ui.messages.join("|").toStdString();
    EXPECT_TRUE(control<QRadioButton>("SpectraIntersubband")->isEnabled());
    control<QRadioButton>("SpectraGain")->click();
    ResultChart *chart = spectra()->chart();
    ASSERT_EQ(titles(chart), "gain TE (1/cm)|gain TM (1/cm)");
    const ChartSeries *te = chart->series(0);
    ASSERT_GT(te->pointCount(), 10);
    int peak = 0;
    for (int i = 1; i < te->pointCount(); ++i) {
        peak = te->y(i) > te->y(peak) ? i : peak;
    }
    // The sample's comment: gain between el1-hh1 (1.461 eV) and the
    // quasi-Fermi level splitting (1.55 eV).
    EXPECT_GT(te->y(peak), 0);
    EXPECT_GT(te->x(peak), 1.46);
    EXPECT_LT(te->x(peak), 1.55);
}
