#pragma once
// The window tests' one way into the window: the layout's controls by their
// names, the workspace fields and the operations a test calls directly.
// TForm1 keeps all of these private and names this class its friend, so a
// change to a control touches the window, its panel and this header only.

#include "app/orvalis_main.h"
#include "app/post_processing_panel.h"
#include "app/script_editor.h"
#include "app/show_panel.h"
#include "charts/chart_content_panel.h"

#include <memory>

class WindowAccess {
public:
    /// Builds the window (its start-up runs in the current folder).
    explicit WindowAccess(UiServices &ui) : owned_(std::make_unique<TForm1>(ui)) {}

    TForm1 &window() { return f_; }
    const TForm1 &window() const { return f_; }

    void ButtonLoadClick() { f_.ButtonLoadClick(); }
    void ButtonWFoverlapClick() { f_.ButtonWFoverlapClick(); }
    void LoadCharts1(bool resetSelection) { f_.LoadCharts1(resetSelection); }
    void LoadCharts2(bool resetSelection) { f_.LoadCharts2(resetSelection); }
    void InitCharts1() { f_.InitCharts1(); }
    void InitCharts2() { f_.InitCharts2(); }

private:
    std::unique_ptr<TForm1> owned_;
    TForm1 &f_ = *owned_;

public:
    // Controls; the window creates them once and keeps them.
    ScriptEditor *const MemoScript = f_.MemoScript;
    QPushButton *const ButtonLoad = f_.ButtonLoad;
    QPushButton *const ButtonSave = f_.ButtonSave;
    QPushButton *const ButtonRun = f_.ButtonRun;
    QPushButton *const ButtonExit = f_.ButtonExit;
    QPlainTextEdit *const MemoStatus = f_.MemoStatus;
    ResultChart *const Chart2 = f_.Chart2;
    ResultChart *const Chart1 = f_.Chart1;
    QPlainTextEdit *const MemoLog = f_.MemoLog;
    SeriesListBox *const ChartListbox1 = f_.ChartListbox1;
    SeriesListBox *const ChartListbox2 = f_.ChartListbox2;
    QGroupBox *const GroupBoxShow = f_.GroupBoxShow;
    QGroupBox *const GroupBoxChart1 = f_.GroupBoxChart1;
    QGroupBox *const GroupBoxChart2 = f_.GroupBoxChart2;
    QPushButton *const ButtonDocu = f_.ButtonDocu;
    QPushButton *const ButtonRun2 = f_.ButtonRun2;
    QPushButton *const ButtonExpand = f_.ButtonExpand;
    QGroupBox *const GroupWF2 = f_.GroupWF2;
    QRadioButton *const RadioButtonShowStatus = f_.RadioButtonShowStatus;
    QRadioButton *const RadioButtonShowStatusSt = f_.RadioButtonShowStatusSt;
    QRadioButton *const RadioButtonShowCharts = f_.RadioButtonShowCharts;
    QRadioButton *const RadioButtonCh1Bands = f_.RadioButtonCh1Bands;
    QRadioButton *const RadioButtonCh1BandsSt = f_.RadioButtonCh1BandsSt;
    QRadioButton *const RadioButtonCh1Carriers = f_.RadioButtonCh1Carriers;
    QRadioButton *const RadioButtonCh1Field = f_.RadioButtonCh1Field;
    QRadioButton *const RadioButtonCh1Wave = f_.RadioButtonCh1Wave;
    QRadioButton *const RadioButtonCh1WaveSt = f_.RadioButtonCh1WaveSt;
    QRadioButton *const RadioButtonCh2Bands = f_.RadioButtonCh2Bands;
    QRadioButton *const RadioButtonCh2BandsSt = f_.RadioButtonCh2BandsSt;
    QRadioButton *const RadioButtonCh2Carriers = f_.RadioButtonCh2Carriers;
    QRadioButton *const RadioButtonCh2Field = f_.RadioButtonCh2Field;
    QRadioButton *const RadioButtonCh2Wave = f_.RadioButtonCh2Wave;
    QRadioButton *const RadioButtonCh2WaveSt = f_.RadioButtonCh2WaveSt;
    QCheckBox *const CheckBoxWF2 = f_.CheckBoxWF2;
    QPlainTextEdit *const MemoWFoverlap = f_.MemoWFoverlap;
    QPushButton *const ButtonWFoverlap2 = f_.ButtonWFoverlap2;

    // Workspace fields.
    QString &PoissonPath = f_.PoissonPath;
    QString &PoissonExe = f_.PoissonExe;
    QString &ScriptPath = f_.ScriptPath;
    QString &OutputPath = f_.OutputPath;
    QString &DocuPath = f_.DocuPath;
    QString &ScriptName = f_.ScriptName;
    std::unique_ptr<TChDataFile> &Chart1Data = f_.Chart1Data;
    std::unique_ptr<TChDataFile> &Chart2Data = f_.Chart2Data;
    std::vector<ChartSeries *> &Chart1Series = f_.Chart1Series;
    std::vector<ChartSeries *> &Chart2Series = f_.Chart2Series;
    bool &WithStates = f_.WithStates;
    bool &WithWaveFunc = f_.WithWaveFunc;
    std::vector<bool> &ChartListBoxSelected1 = f_.ChartListBoxSelected1;
    std::vector<bool> &ChartListBoxSelected2 = f_.ChartListBoxSelected2;
};
