#pragma once
// The one window of Orvalis. Controls carry the names of the layout and are
// created in code at its pixel positions (orvalis_main.cpp). The operations
// keep their names and live beside it, one file per subject: form_init.cpp
// (start-up), form_run.cpp (runs, status), form_script.cpp (script files),
// form_charts.cpp (chart loads, selection memory), form_overlap.cpp (overlap
// report), form_spectra.cpp (the spectra window); the window's own operations (panel, manual, exit)
// are in orvalis_main.cpp. They hand plain inputs to control/, charts/ and overlap/. The group
// boxes are panels that own their controls (show_panel.h, charts/chart_content_panel.h,
// post_processing_panel.h); the window places and wires them. Everything is private: main() and
// tools create the window through main_window.h, the window tests reach it through their
// tests/support/window_access.h.

#include "control/solver_process.h"
#include "control/solver_run.h"
#include "datafile/ch_datafile.h"
#include "platform/change_dispatcher.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QAbstractButton;
class QCloseEvent;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class ChartContentPanel;
class ChartSeries;
class ChartSide;
class LiveOutput;
class ScriptEditor;
class PostProcessingPanel;
class ShowPanel;
class ResultChart;
class SeriesListBox;
class SpectraWindow;
class UiServices;
class QAction;
namespace sweep {
struct SweepPlan;
class SweepRun;
} // namespace sweep

/// The window caption.
extern const char *const VERSION;

/// The hint line of the overlap report area after a run.
extern const char *const OverlapHintLine;

/// What "Spectra…" says when the run wrote no optics table.
extern const char *const NoSpectraMessage;

/// What a file dialog is given before each use.
struct FileDialogSettings {
    QString InitialDir;
    QString FileName;
};

class TForm1 : public QWidget {
public:
    /// Builds the layout, then runs FormCreate (start-up) inside the error
    /// guard. The start folder is the current folder at this moment.
    explicit TForm1(UiServices &services, QWidget *parent = nullptr);
    ~TForm1() override;

private:
    // The window tests' way in (tests/support/window_access.h).
    friend class WindowAccess;

    // Controls on the window, in creation (stacking) order. The group boxes
    // are panels that own their controls; the names below point into them.
    ScriptEditor *MemoScript = nullptr;
    QPushButton *ButtonLoad = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonRun = nullptr;
    QPushButton *ButtonExit = nullptr;
    QPlainTextEdit *MemoStatus = nullptr;
    ResultChart *Chart2 = nullptr;
    ResultChart *Chart1 = nullptr;
    QPlainTextEdit *MemoLog = nullptr;
    SeriesListBox *ChartListbox1 = nullptr;
    SeriesListBox *ChartListbox2 = nullptr;
    ShowPanel *GroupBoxShow = nullptr;
    ChartContentPanel *GroupBoxChart1 = nullptr;
    ChartContentPanel *GroupBoxChart2 = nullptr;
    QPushButton *ButtonDocu = nullptr;
    QPushButton *ButtonRun2 = nullptr;
    QPushButton *ButtonExpand = nullptr;
    PostProcessingPanel *GroupWF2 = nullptr;
    FileDialogSettings OpenDialog1;
    FileDialogSettings SaveDialog1;

    // Controls inside the panels.
    QRadioButton *RadioButtonShowStatus = nullptr;
    QRadioButton *RadioButtonShowStatusSt = nullptr;
    QRadioButton *RadioButtonShowCharts = nullptr;
    QRadioButton *RadioButtonCh1Bands = nullptr;
    QRadioButton *RadioButtonCh1BandsSt = nullptr;
    QRadioButton *RadioButtonCh1Carriers = nullptr;
    QRadioButton *RadioButtonCh1Field = nullptr;
    QRadioButton *RadioButtonCh1Wave = nullptr;
    QRadioButton *RadioButtonCh1WaveSt = nullptr;
    QRadioButton *RadioButtonCh2Bands = nullptr;
    QRadioButton *RadioButtonCh2BandsSt = nullptr;
    QRadioButton *RadioButtonCh2Carriers = nullptr;
    QRadioButton *RadioButtonCh2Field = nullptr;
    QRadioButton *RadioButtonCh2Wave = nullptr;
    QRadioButton *RadioButtonCh2WaveSt = nullptr;
    QCheckBox *CheckBoxWF2 = nullptr;
    QPlainTextEdit *MemoWFoverlap = nullptr;
    QPushButton *ButtonWFoverlap2 = nullptr;

    // Workspace. Folder names are absolute and end with the separator.
    QString PoissonPath;
    QString PoissonExe;
    QString ScriptPath;
    QString OutputPath;
    QString DocuPath;
    QString ScriptName;
    std::unique_ptr<TChDataFile> Chart1Data;
    std::unique_ptr<TChDataFile> Chart2Data;
    std::vector<ChartSeries *> Chart1Series; ///< entry i: data column i + 1; owned by Chart1
    std::vector<ChartSeries *> Chart2Series;
    bool WithStates = false;
    bool WithWaveFunc = false;
    /// Remembered check states of the series lists by position (45 at
    /// start; grows with a longer list).
    std::vector<bool> ChartListBoxSelected1 = std::vector<bool>(45, false);
    std::vector<bool> ChartListBoxSelected2 = std::vector<bool>(45, false);

    // Start-up (form_init.cpp).
    void FormCreate();
    void Init();

    // Runs and status (form_run.cpp).
    void ButtonRunClick();
    void ButtonRun2Click();
    void LoadStatus();
    void RadioButtonShowStatusChange();
    void RadioButtonShowStatusStChange();
    void RadioButtonShowChartsChange();

    // Script files (form_script.cpp).
    void ButtonLoadClick();
    void ButtonSaveClick();

    // Charts (form_charts.cpp).
    void LoadCharts1(bool ResetSelection);
    void LoadCharts2(bool ResetSelection);
    void InitCharts1();
    void InitCharts2();
    void SaveSeriesSelection();
    void RestoreSeriesSelection();
    void CheckBoxWF2Change();
    void RadioButtonCh1BandsChange();
    void RadioButtonCh1BandsStChange();
    void RadioButtonCh1CarriersChange();
    void RadioButtonCh1WaveChange();
    void RadioButtonCh1WaveStChange();
    void RadioButtonCh2BandsChange();
    void RadioButtonCh2BandsStChange();
    void RadioButtonCh2CarriersChange();
    void RadioButtonCh2FieldChange();
    void RadioButtonCh2WaveChange();
    void RadioButtonCh2WaveStChange();

    // Overlap report (form_overlap.cpp).
    void CalcWFOverlap(int Mode);
    void ButtonWFoverlap2Click();
    void ButtonWFoverlapClick();

    // The window's own operations (orvalis_main.cpp).
    void ButtonExpandClick();
    void ButtonDocuClick();
    void ButtonExitClick();

    void createControls();
    void createPanels();
    void setTabChain();
    void bindOperations();
    void bindPanelChanges();
    /// Runs an operation bound to a user event inside the error guard.
    void connectClick(QPushButton *button, void (TForm1::*operation)());

    /// Sets a radio button's or the check box's state from code and runs
    /// the change operations, as a click would.
    void setCheckedNotify(QAbstractButton *button, bool checked);
    /// Appends one line to the log.
    void log(const QString &line);
    /// Disables Run2, the panel button and the Show and chart groups: what
    /// needs a run, at start and after loading a script.
    void disableUntilRun();
    /// The status text area, or both charts with their series lists.
    void showStatusArea(bool status);

    // Runs (form_run.cpp). A run starts the solver and returns; the rest
    // of Run Script or Run2 follows when the solver has ended.
    enum class RunKind { Script, Run2 };
    void startRun(RunKind kind);
    void enterRunningState();
    void leaveRunningState();
    void solverEnded(const RunOutcome &outcome);
    QString outcomeText(const RunOutcome &outcome) const;
    void endFailedRun(const QString &diagnosis);
    void finishRunScript();
    void finishRun2();
    void detectResults();
    void resetOverlapArea();
    /// The script exactly as the area holds it, lines joined by '\n'.
    QString scriptText() const;

    void closeEvent(QCloseEvent *event) override;

    // The keyboard, tooltips and the script area's help (form_keys.cpp).
    void createShortcuts();
    void setToolTips();
    /// Ctrl+F asks what to find; F3 finds the same again (asks when nothing
    /// was asked yet).
    void findInScript(bool ask);
    /// Marks the line a failed run's diagnosis names in the script area;
    /// an error in another file (materials.txt) is named in the log.
    void markScriptError(const QString &diagnosis);
    void refreshMaterialNames();
    QString findText_;

    // Sweeps (form_sweep.cpp): the script area's "Sweep this value…".
    void createSweepAction();
    void openSweepDialog();
    void startSweep(const sweep::SweepPlan &plan);
    void openSweepFolder();
    void showSweep(std::unique_ptr<sweep::SweepRun> run, const QString &error);
    QAction *sweepAction_ = nullptr;
    bool exiting_ = false; ///< Exit closes the window: no questions

    // Optical spectra (form_spectra.cpp): "Spectra…" in the charts' menus.
    void createSpectraAction();
    QString spectraFile() const;
    void openSpectra();
    /// The open spectra window reads the run's table (or says there is none).
    void refreshSpectra();
    void clearSpectra(const QString &why);
    QAction *spectraAction_ = nullptr;
    SpectraWindow *spectra_ = nullptr; ///< one, created on first use, a child window

    /// Loads one chart side into its reader (created when start-up did not
    /// get that far), squaring by the check box.
    void loadChart(ChartSide &side, std::unique_ptr<TChDataFile> &reader, bool resetSelection);
    /// Waits for chart loads running on workers and fills those charts.
    void finishChartLoads();

    UiServices &services_;
    ChangeDispatcher dispatcher_;
    // Built after the controls, which they point at.
    std::unique_ptr<ChartSide> side1_;
    std::unique_ptr<ChartSide> side2_;

    std::unique_ptr<SolverProcess> solver_;
    RunKind runKind_ = RunKind::Script;
    std::unique_ptr<LiveOutput> liveOutput_;
    FileStamp statusBefore_;
    bool chartsShownBeforeRun_ = false;
    std::vector<std::pair<QWidget *, bool>> enabledBeforeRun_;
};
