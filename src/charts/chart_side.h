#pragma once
// One side of the window's chart area: chart, series list, content buttons
// and the window's series array. The window has two; its numbered chart
// operations forward to them with the side's own reader.

#include "datafile/ch_datafile.h"

#include <string>
#include <vector>

class QRadioButton;
class ChartSeries;
class ResultChart;
class SeriesListBox;

/// The six content buttons of one chart. A null button counts as unchecked.
struct ChartContentButtons {
    QRadioButton *bands = nullptr;
    QRadioButton *bandsSt = nullptr;
    QRadioButton *carriers = nullptr;
    QRadioButton *field = nullptr;
    QRadioButton *wave = nullptr;
    QRadioButton *waveSt = nullptr;
};

class ChartSide {
public:
    /// Nothing is owned: chart, list, buttons and the series array belong to
    /// the window and must outlive the side. series holds, after each load,
    /// the chart's series by data column (entry i shows column i + 1).
    ChartSide(ResultChart *chart, SeriesListBox *list, std::vector<ChartSeries *> *series,
              ChartContentButtons buttons);

    /// The table for the checked content: poissonPath + scriptName + suffix,
    /// or the empty name when no content button is checked.
    std::string dataFileName(const std::string &poissonPath, const std::string &scriptName) const;

    /// The whole load: empty list and chart, read the content's table into
    /// reader, create the series with their points (squared on a wave
    /// content when plotSquared), then the default selection when
    /// resetSelection. Throws the reader's OrvalisError; the chart is then
    /// left empty.
    void load(TChDataFile &reader, bool resetSelection, const std::string &poissonPath,
              const std::string &scriptName, bool plotSquared);

    /// One series per y column of the reader's current table, each with a
    /// checked list entry, with the given points per column (none when
    /// empty). The one place where series are created.
    void initSeries(const TChDataFile &reader, std::vector<std::vector<double>> xs = {},
                    std::vector<std::vector<double>> ys = {});

    /// Empties the series list and removes every series (loading a script).
    void clear();

    /// Check states of the series list by position. The memory is cleared
    /// to false before each save and grows with a list longer than it.
    void saveSelection(std::vector<bool> &memory) const;
    /// Entries beyond the memory are unchecked.
    void restoreSelection(const std::vector<bool> &memory);

    /// "WaveF" or "WaveF.st" is checked: the content "plot WF^2" squares.
    bool onWaveContent() const;

    /// The checked content's caption ("Bands", "Carriers", ...; "WaveF.st"
    /// on both charts), the empty text when none is checked. The chart keeps
    /// its log-axis choice under this name.
    std::string contentName() const;
    /// The y axis title for the reader's table: what the content shows, with
    /// the unit of its default columns' labels where they agree ("Energy
    /// (eV)"), else without one.
    std::string yTitle(const TChDataFile &reader, bool squared) const;

private:
    void selectDefaults();

    ResultChart *chart_;
    SeriesListBox *list_;
    std::vector<ChartSeries *> *series_;
    ChartContentButtons buttons_;
};
