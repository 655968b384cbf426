#pragma once
// One side of the window's chart area: chart, series list, content buttons
// and the window's series array. The window has two; its numbered chart
// operations forward to them with the side's own reader.
//
// A large table is read on a worker thread so that the window keeps
// answering: load() then returns with the chart empty, and the GUI thread
// fills it when the worker is done. A later load or clear() wins over a
// load still running; its result is dropped. The worker reads into a reader
// of its own (the reader keeps no state outside itself) and touches no
// widget. Everything else here runs on the GUI thread.

#include "charts/result_chart.h"
#include "datafile/ch_datafile.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChartContentPanel;
class QObject;
struct ChartContentInfo;

class ChartSide {
public:
    /// Nothing is owned: chart, list, content panel and the series array
    /// belong to the window and must outlive the side. The panel's checked
    /// content chooses what a load reads. series holds, after each load,
    /// the chart's series by data column (entry i shows column i + 1).
    ChartSide(ResultChart *chart, SeriesListBox *list, std::vector<ChartSeries *> *series,
              const ChartContentPanel *content);
    /// Waits for its workers (their results are dropped).
    ~ChartSide();
    ChartSide(const ChartSide &) = delete;
    ChartSide &operator=(const ChartSide &) = delete;

    /// Tables of at least this many bytes load on a worker (8 MiB unless
    /// set; a file whose size cannot be read counts as 0 bytes). Applies to
    /// every side; GUI thread only.
    static void setBackgroundLoadMinBytes(std::size_t bytes);
    static std::size_t backgroundLoadMinBytes();

    /// Called on the GUI thread, from the event loop, with the failure of a
    /// load that ran on a worker (the same OrvalisError a load here would
    /// have thrown); the chart is then left empty. Without a handler such
    /// a failure is dropped.
    void setLoadFailureHandler(std::function<void(std::exception_ptr)> handler);

    /// The table for the checked content: poissonPath + scriptName + suffix,
    /// or the empty name when no content button is checked.
    std::string dataFileName(const std::string &poissonPath, const std::string &scriptName) const;

    /// The whole load: empty list and chart, read the content's table into
    /// reader, create the series with their points (squared on a wave
    /// content when plotSquared), then the default selection when
    /// resetSelection. Throws the reader's OrvalisError; the chart is then
    /// left empty.
    ///
    /// A large table (backgroundLoadMinBytes()) is read on a worker instead
    /// and this returns at once, the chart empty and isLoading() true. When
    /// the worker is done the reader takes the table's labels and counts
    /// (its lines and rows are let go once the series hold the points),
    /// the series are created and the selection is set; a failure goes to
    /// the failure handler. reader must outlive the load.
    void load(TChDataFile &reader, bool resetSelection, const std::string &poissonPath,
              const std::string &scriptName, bool plotSquared);

    /// A load is running on a worker and its result will fill the chart.
    bool isLoading() const;
    /// Workers still running, including those whose result will be dropped.
    std::size_t workersRunning() const;
    /// Waits for the running load, if any, and fills the chart now; throws
    /// its failure instead of handing it to the handler.
    void finishLoading();

    /// One series per y column of the reader's current table, each with a
    /// checked list entry, with the given points per column (none when
    /// empty). The one place where series are created.
    void initSeries(const TChDataFile &reader, std::vector<SeriesPoints> points = {});

    /// Empties the series list and removes every series (loading a script);
    /// a load still running is dropped.
    void clear();

    /// Check states of the series list by position. The memory is cleared
    /// to false before each save and grows with a list longer than it.
    /// While a load runs: the selection a restore has put aside for it, or,
    /// when there is none, the load is finished first (finishLoading()).
    void saveSelection(std::vector<bool> &memory);
    /// Entries beyond the memory are unchecked. While a load runs, the
    /// selection is put aside and set when the series arrive.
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
    struct Job;

    /// The row of the checked content, nullptr when none is checked (the
    /// first in the table's order, should several be).
    const ChartContentInfo *shown() const;
    /// The button of a content is checked.
    bool shows(const ChartContentInfo &row) const;
    void selectDefaults();
    void startWorker(TChDataFile &reader, const std::string &fileName, bool square,
                     bool resetSelection);
    /// Joins the worker of load id and, when it is still the latest load,
    /// fills the chart with its result (or reports its failure: handed to
    /// the handler, or thrown when rethrow).
    void collect(std::uint64_t id, bool rethrow);
    void fill(const TChDataFile &reader, std::vector<SeriesPoints> points, bool square);
    /// Drops the running load: its worker may go on, its result is not used.
    void dropLoad();

    ResultChart *chart_;
    SeriesListBox *list_;
    std::vector<ChartSeries *> *series_;
    const ChartContentPanel *content_;
    std::function<void(std::exception_ptr)> failed_;
    // Loads are numbered; the latest one's result alone fills the chart.
    std::uint64_t latest_ = 0;
    std::vector<std::unique_ptr<Job>> jobs_;
    // Receives the workers' queued calls on the GUI thread; its pending
    // calls die with it.
    std::unique_ptr<QObject> receiver_;
};
