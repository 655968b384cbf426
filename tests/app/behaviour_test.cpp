// The window's control states after each operation, the overlap report as
// the user reaches it, the manual and exit.
#include "charts/result_chart.h"
#include "fake_solver.h"
#include "test_support.h"
#include "window_state.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Wave tables with known overlaps on the grid x = 0, 1, 2:
// el1 = 1, el2 = -1, hh1 = 2, lh1 = 0 everywhere (plain run);
// el1 = 0.5, hh1 = 2 (quantized states).
std::string waveTable(const std::string &suffix, const char *el1, const char *el2) {
    // The doubled backslashes leave \t and \n as two characters each in the generated script; the
    // shell's printf turns them into tabs and line ends when the fake solver runs.
    std::string rows;
    for (int x = 0; x < 3; ++x) {
        rows += std::to_string(x) + "\\t" + el1 + "\\t" + el2 + "\\t2\\t0\\t9\\n";
    }
    // The script's first argument is the path prefix of the output, so the suffix alone picks
    // which result table is written.
    return "printf 'x\\tel1\\tel2\\thh1\\tlh1\\tx5\\n" + rows + "' > \"$1" + suffix + "\"\n";
}

// Without states no _st_ files are added to those of plainSolver, which lets a test replace the
// solver between runs and see how the window takes their absence.
std::string waveSolver(bool states) {
    std::string s = plainSolver() + waveTable("_Wave.txt", "1", "-1");
    if (states) {
        s += writeStatus("_st_status.txt", "states") + writeTable("_st_Out.txt") +
             waveTable("_st_Wave.txt", "0.5", "0");
    }
    return s;
}

QList<bool> checks(SeriesListBox *list) {
    QList<bool> out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->isChecked(i);
    }
    return out;
}

class BehaviourTest : public WindowTest {
protected:
    // The report memo as lines. Tests that need one line use value(i), which gives an empty string
    // when the report is too short, where at(i) would assert.
    QStringList report() { return form->MemoWFoverlap->toPlainText().split('\n'); }
};

} // namespace

// One window goes through the whole sequence, so each stage starts from the controls the previous
// one left behind. The solver script is replaced between stages.
TEST_F(BehaviourTest, StateTableThroughLoadRunRun2AndO2) {
    start(waveSolver(true));
    writeBytes(folder.file("Input/well.txt"), "layer GaAs 10");

    // The answer has to be queued before the click, since the load asks for its file during it.
    // The name well then becomes the prefix of the output files used further down.
    ui.openAnswers.push_back(folder.file("Input/well.txt"));
    form->ButtonLoad->click();
    expectStates(*form, {
                            {"ButtonLoad", 1},
                            {"ButtonSave", 1},
                            {"ButtonRun", 1},
                            {"ButtonDocu", 1},
                            {"ButtonExit", 1},
                            {"ButtonRun2", 0},
                            {"ButtonExpand", 0, -1, -1, ">>"},
                            {"GroupWF2", -1, 0},
                            {"GroupBoxShow", 0},
                            {"RadioButtonShowStatus", -1, -1, 1},
                            {"RadioButtonShowStatusSt", 0, -1, 0},
                            {"RadioButtonShowCharts", 0, -1, 0},
                            {"GroupBoxChart1", 0},
                            {"GroupBoxChart2", 0},
                            {"RadioButtonCh1Bands", 1, -1, 0},
                            {"RadioButtonCh1Wave", 1, -1, 0},
                            {"CheckBoxWF2", -1, -1, 0},
                            {"MemoStatus", -1, 1},
                            {"Chart1", -1, 0},
                        });
    EXPECT_EQ(form->MemoScript->toPlainText(), "layer GaAs 10");
    EXPECT_TRUE(form->MemoStatus->toPlainText().isEmpty());

    clickAndWait(form->ButtonRun);
    ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    const std::initializer_list<ControlState> afterRun = {
        {"ButtonRun2", 1},
        {"ButtonExpand", 1, -1, -1, ">>"},
        {"GroupWF2", -1, 0},
        {"GroupBoxShow", 1},
        {"RadioButtonShowStatus", 1, -1, 1},
        {"RadioButtonShowStatusSt", 1, -1, 0},
        {"RadioButtonShowCharts", 1, -1, 0},
        {"GroupBoxChart1", 1},
        {"GroupBoxChart2", 1},
        {"RadioButtonCh1Bands", 1, -1, 1},
        {"RadioButtonCh2Carriers", 1, -1, 1},
        {"RadioButtonCh1Wave", 1, -1, 0},
        {"RadioButtonCh2Wave", 1, -1, 0},
        {"RadioButtonCh1BandsSt", 1, -1, 0},
        {"RadioButtonCh1WaveSt", 1, -1, 0},
        {"RadioButtonCh2BandsSt", 1, -1, 0},
        {"RadioButtonCh2WaveSt", 1, -1, 0},
        {"CheckBoxWF2", -1, -1, 0},
        {"MemoStatus", -1, 1},
        {"Chart1", -1, 0},
        {"ChartListbox1", -1, 0},
        {"Chart2", -1, 0},
        {"ChartListbox2", -1, 0},
    };
    expectStates(*form, afterRun);
    EXPECT_EQ(form->MemoStatus->toPlainText(), "plain report\nline 2");
    EXPECT_EQ(form->ChartListbox1->count(), 7);
    EXPECT_EQ(form->MemoWFoverlap->toPlainText(), QString::fromUtf8(OverlapHintLine));

    // Run2 changes no control; its status report is reloaded.
    writeShellScript(folder.file("Output/1dpoi.exe"), waveSolver(false));
    // The new solver script doesn't write this file, so the one from the first run would still be
    // found and make the states look present.
    QFile::remove(folder.file("Output/well_st_status.txt"));
    clickAndWait(form->ButtonRun2);
    EXPECT_FALSE(form->WithStates);
    // The status button follows the missing report, while the .st chart buttons stay enabled from
    // the earlier run.
    expectStates(*form, {{"RadioButtonShowStatusSt", 0, -1, 0},
                         {"RadioButtonCh1WaveSt", 1},
                         {"RadioButtonCh1BandsSt", 1},
                         {"RadioButtonCh1Bands", 1, -1, 1},
                         {"ButtonRun2", 1},
                         {"MemoStatus", -1, 1}});

    // O2 after a run with quantized states: the WaveSt contents.
    writeShellScript(folder.file("Output/1dpoi.exe"), waveSolver(true));
    // A full run with states again, so that O2 has the _st_ wave table to choose over the plain
    // one.
    clickAndWait(form->ButtonRun);
    form->ButtonExpand->click();
    form->ButtonWFoverlap2->click();
    ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    expectStates(*form, {
                            {"GroupWF2", -1, 1},
                            {"ButtonExpand", 1, -1, -1, "<<"},
                            {"RadioButtonShowStatus", -1, -1, 0},
                            {"RadioButtonShowStatusSt", -1, -1, 0},
                            {"RadioButtonShowCharts", 1, -1, 1},
                            {"RadioButtonCh1Bands", -1, -1, 0},
                            {"RadioButtonCh2Carriers", -1, -1, 0},
                            {"RadioButtonCh1Wave", -1, -1, 0},
                            {"RadioButtonCh2Wave", -1, -1, 0},
                            {"RadioButtonCh1WaveSt", -1, -1, 1},
                            {"RadioButtonCh2WaveSt", -1, -1, 1},
                            {"CheckBoxWF2", -1, -1, 0},
                            {"MemoStatus", -1, 0},
                            {"Chart1", -1, 1},
                            {"ChartListbox1", -1, 1},
                            {"Chart2", -1, 1},
                            {"ChartListbox2", -1, 1},
                        });
    // The series are el1, el2, hh1, lh1 and x5. Chart 1 gets the electrons and chart 2 the holes;
    // x5 is neither and stays unchecked in both.
    EXPECT_EQ(checks(form->ChartListbox1), QList<bool>({true, true, false, false, false}));
    EXPECT_EQ(checks(form->ChartListbox2), QList<bool>({false, false, true, true, false}));
    // el1 is 0.5 and hh1 is 2 over two intervals, so the overlap is 2 and its square 4. The plain
    // table would give 16, which shows that the .st table was read. el2 is 0 here and keeps its
    // heading without a pair line.
    EXPECT_EQ(report(), QStringList({"<el1: ", "<el1 | hh1>^2 : 4.0000000E+00", "<el2: "}));
}

TEST_F(BehaviourTest, O2ReportsEveryNonZeroElectronHolePair) {
    start(waveSolver(false));
    clickAndWait(form->ButtonRun);
    form->ButtonExpand->click();
    form->ButtonWFoverlap2->click();
    ASSERT_TRUE(ui.errorMessages.isEmpty()) << ui.errorMessages.join("|").toStdString();
    // el·hh1 = 2 intervals × 1 × 2 = ±4; lh1 is zero everywhere and gets no line.
    EXPECT_EQ(report(), QStringList({"<el1: ", "<el1 | hh1>^2 : 1.6000000E+01",
                                     "<el2: ", "<el2 | hh1>^2 : 1.6000000E+01"}));
    expectStates(*form, {{"RadioButtonCh1Wave", -1, -1, 1}, {"RadioButtonCh2Wave", -1, -1, 1}});

    // The plain overlap keeps the sign.
    form->ButtonWFoverlapClick();
    EXPECT_EQ(report(), QStringList({"<el1: ", "<el1 | hh1> : 4.0000000E+00",
                                     "<el2: ", "<el2 | hh1> : -4.0000000E+00"}));
}

TEST_F(BehaviourTest, O2OnChartsAlreadyShowingWavesReloadsNothing) {
    start(waveSolver(false));
    clickAndWait(form->ButtonRun);
    // The panel isn't opened first: click() works on a hidden button as long as it is enabled.
    // This first O2 brings both charts to the wave table.
    form->ButtonWFoverlap2->click();
    // A changed table on disk is not read again: the charts keep their series.
    writeBytes(folder.file("Output/noname_Wave.txt"), "x\tel1\thh1\n0\t5\t5\n1\t5\t5\n");
    form->ButtonWFoverlap2->click();
    EXPECT_EQ(report().value(1), "<el1 | hh1>^2 : 1.6000000E+01");
    EXPECT_EQ(form->ChartListbox1->count(), 5);
}

TEST_F(BehaviourTest, O2UnchecksPlotSquaredAndReportsThePlainValues) {
    start(waveSolver(false));
    clickAndWait(form->ButtonRun);
    // Both charts show waves before O2 is pressed, so the contents already match and the checkbox
    // is what makes a reload necessary.
    form->RadioButtonCh1Wave->click();
    form->RadioButtonCh2Wave->click();
    form->ButtonExpand->click();
    form->CheckBoxWF2->click();
    ASSERT_TRUE(form->CheckBoxWF2->isChecked());
    EXPECT_EQ(form->Chart1Series.at(1)->y(0), 1.0); // el2 = -1 squared
    form->ButtonWFoverlap2->click();
    EXPECT_FALSE(form->CheckBoxWF2->isChecked());
    EXPECT_EQ(form->Chart1Series.at(1)->y(0), -1.0);
    EXPECT_EQ(report().value(3), "<el2 | hh1>^2 : 1.6000000E+01");
}

TEST_F(BehaviourTest, O2WithoutWaveFunctionsTouchesNoChart) {
    // plainSolver alone leaves no wave table, so O2 has nothing to switch the charts to.
    start(plainSolver());
    clickAndWait(form->ButtonRun);
    form->ButtonExpand->click();
    form->ButtonWFoverlap2->click();
    EXPECT_EQ(report(), QStringList({"!! No Wave Funtions", "!! No electron wave function",
                                     "!! No hole wave function"}));
    expectStates(*form, {{"RadioButtonShowStatus", -1, -1, 1},
                         {"RadioButtonCh1Bands", -1, -1, 1},
                         {"MemoStatus", -1, 1}});
    // The default selection of the Bands content, still in place after the failed O2.
    EXPECT_EQ(checks(form->ChartListbox1),
              QList<bool>({true, true, false, true, false, false, false}));
}

TEST_F(BehaviourTest, O2WithoutHoleTitles) {
    // Near misses are part of the header: El3 has a capital and e has no number, and neither is
    // checked as an electron curve. No title begins with hh or lh.
    start(plainSolver() + writeTable("_Wave.txt", "x\tel1\tel2\tEl3\te\tx5\tx6\tx7"));
    clickAndWait(form->ButtonRun);
    form->ButtonWFoverlap2->click();
    // One message and no el headings: without a hole there is no pair to list, even though two
    // electron curves were found.
    EXPECT_EQ(report(), QStringList({"!! No hole wave function"}));
    EXPECT_EQ(checks(form->ChartListbox1),
              QList<bool>({true, true, false, false, false, false, false}));
    EXPECT_EQ(checks(form->ChartListbox2), QList<bool>(7, false));
}

TEST_F(BehaviourTest, DocuStartsTheViewerWhenItIsAProgramOtherwiseOpensTheManual) {
    start(plainSolver());
    const QString manual = folder.path() + "/Docu/1Z Idadaze Manual.pdf";
    form->ButtonDocu->click();
    EXPECT_EQ(ui.openedDocuments, QStringList({manual}));
    EXPECT_TRUE(ui.detachedStarts.empty());

    // The file exists but can't be run, so existence alone must not select the viewer; the manual
    // is opened as a document a second time.
    writeBytes(folder.file("Docu/SumatraPDF.exe"), "not executable");
    form->ButtonDocu->click();
    EXPECT_EQ(ui.openedDocuments.size(), 2);

    // Now the same path holds a runnable script, and the manual is passed to it as its single
    // argument.
    writeShellScript(folder.file("Docu/SumatraPDF.exe"), "exit 0\n");
    form->ButtonDocu->click();
    ASSERT_EQ(ui.detachedStarts.size(), 1u);
    EXPECT_EQ(ui.detachedStarts[0].program, folder.path() + "/Docu/SumatraPDF.exe");
    EXPECT_EQ(ui.detachedStarts[0].arguments, QStringList({manual}));
    EXPECT_TRUE(ui.errorMessages.isEmpty());
}

TEST_F(BehaviourTest, ExitClosesTheWindow) {
    start(plainSolver());
    // A window that was not shown is invisible anyway, so without this the last check would pass
    // even if Exit did nothing.
    form->window().show();
    ASSERT_TRUE(form->window().isVisible());
    form->ButtonExit->click();
    EXPECT_FALSE(form->window().isVisible());
}
