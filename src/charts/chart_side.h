#pragma once
// One side of the window's chart area: chart, series list, content buttons,
// table reader and series array. The window has two; LoadCharts1/2,
// InitCharts1/2 and the content change handlers forward to them.

#include "datafile/ch_datafile.h"

#include <QString>
#include <memory>
#include <vector>

class QAbstractButton;
class ChartSeries;
class ResultChart;
class SeriesListBox;

/// The six content buttons of one chart.
struct ChartContentButtons {
    QAbstractButton *bands = nullptr;
    QAbstractButton *bandsSt = nullptr;
    QAbstractButton *carriers = nullptr;
    QAbstractButton *field = nullptr;
    QAbstractButton *wave = nullptr;
    QAbstractButton *waveSt = nullptr;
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

    /// Series creation from the reader's current table (InitCharts1/2).
    void initSeries();

    /// Empties the series list and removes every series (loading a script).
    void clear();

    /// Check states of the series list by position. The memory grows with
    /// the list and is cleared to false before each save.
    void saveSelection(std::vector<bool> &memory) const;
    void restoreSelection(const std::vector<bool> &memory);

    bool onWaveContent() const;

private:
    ResultChart *&chart_;
    SeriesListBox *&list_;
    std::unique_ptr<TChDataFile> &reader_;
    std::vector<ChartSeries *> &series_;
    ChartContentButtons buttons_;
};
