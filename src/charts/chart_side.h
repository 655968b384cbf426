#pragma once
// One side of the window's chart area: chart, series list, content buttons,
// table reader and series array. The window has two; LoadCharts1/2,
// InitCharts1/2 and the content change handlers forward to them.

#include "datafile/ch_datafile.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QRadioButton;
class ChartSeries;
class ResultChart;
class SeriesListBox;

/// The six content buttons of one chart, bound by reference: the window
/// constructs its sides before it creates the buttons.
struct ChartContentButtons {
    QRadioButton *&bands;
    QRadioButton *&bandsSt;
    QRadioButton *&carriers;
    QRadioButton *&field;
    QRadioButton *&wave;
    QRadioButton *&waveSt;
};

class ChartSide {
public:
    /// The references stay owned by the window and must outlive the side.
    ChartSide(ResultChart *&chart, SeriesListBox *&list, std::unique_ptr<TChDataFile> &reader,
              std::vector<ChartSeries *> &series, ChartContentButtons buttons);

    /// The table for the checked content: poissonPath + scriptName + suffix,
    /// or the empty name when no content button is checked.
    std::string dataFileName(const std::string &poissonPath, const std::string &scriptName) const;

    /// The whole load: empty list and chart, choose and read the table,
    /// create and fill the series (squaring on a wave content when
    /// plotSquared), then the default selection when resetSelection.
    /// Throws the reader's OrvalisError; the chart is then left empty.
    void load(bool resetSelection, const std::string &poissonPath, const std::string &scriptName,
              bool plotSquared);

    /// Series creation from the reader's current table (InitCharts1/2):
    /// YChannels series without points, each with a checked list entry.
    void initSeries();

    /// Empties the series list and removes every series (loading a script).
    void clear();

    /// Check states of the series list by position. The memory is cleared
    /// to false before each save and grows with a list longer than it.
    void saveSelection(std::vector<bool> &memory) const;
    /// Entries beyond the memory are unchecked.
    void restoreSelection(const std::vector<bool> &memory);

    /// "WaveF" or "WaveF.st" is checked: the content "plot WF^2" squares.
    bool onWaveContent() const;

private:
    /// Step 5 with the points of step 6 already gathered, one column each.
    void createSeries(std::vector<std::vector<double>> xs, std::vector<std::vector<double>> ys);
    void selectDefaults();

    ResultChart *&chart_;
    SeriesListBox *&list_;
    std::unique_ptr<TChDataFile> &reader_;
    std::vector<ChartSeries *> &series_;
    ChartContentButtons buttons_;
};
