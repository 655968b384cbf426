#include "charts/chart_side.h"

#include "charts/chart_content_panel.h"
#include "charts/result_chart.h"
#include "contract/solver_contract.h"

#include <QObject>
#include <QRadioButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

namespace {

std::size_t backgroundMinBytes = std::size_t(8) << 20;

std::size_t fileSize(const std::string &name) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// "Ec (eV)" -> "eV": the text in the label's last parentheses.
std::string unitOf(const std::string &label) {
    const std::size_t open = label.rfind('(');
    const std::size_t close = label.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open + 2) {
        return std::string();
    }
    return label.substr(open + 1, close - open - 1);
}

} // namespace

/// One load on a worker. The worker writes reader, points and failure;
/// the GUI thread reads them after joining it.
struct ChartSide::Job {
    std::uint64_t id = 0;
    TChDataFile *target = nullptr;
    bool square = false;
    bool resetSelection = false;
    /// A restore made while the load ran: set instead of the defaults.
    std::optional<std::vector<bool>> selection;
    std::atomic<bool> dropped{false};
    TChDataFile reader;
    std::vector<SeriesPoints> points;
    std::exception_ptr failure;
    std::thread worker;
};

namespace {

// The points of the reader's table by y column, ready for the chart. Rows
// outer, columns inner, as the table is laid out. Only exact +inf (the
// reader's filler) is left out; the test comes before squaring, so a -inf
// squares to a +inf point. Squares in the reader's rows, unless letRowsGo:
// then the rows' memory goes as they are passed, and they are lost.
std::vector<SeriesPoints> seriesPointsOf(TChDataFile &data, bool square, bool letRowsGo) {
    // A negative count means the reader found no label line: no series.
    const std::size_t channels = data.YChannels > 0 ? static_cast<std::size_t>(data.YChannels) : 0;
    const std::size_t rows =
        data.XValues > 0 ? std::min(static_cast<std::size_t>(data.XValues), data.DataBuf.size())
                         : 0;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<SeriesPoints> points(channels);
    for (SeriesPoints &p : points) {
        p.reserve(rows);
    }
    constexpr std::size_t RowsPerStep = 1 << 16;
    for (std::size_t r = 0; r < rows; ++r) {
        const TNumRow row = data.DataBuf[r];
        if (letRowsGo && r % RowsPerStep == 0) {
            data.DataBuf.letGoRowsBefore(r);
        }
        if (row.empty()) {
            continue;
        }
        const std::size_t cols = std::min(channels, row.size() - 1);
        for (std::size_t y = 1; y <= cols; ++y) {
            if (row[y] == inf) {
                continue;
            }
            if (square) {
                row[y] = row[y] * row[y];
            }
            points[y - 1].append(row[0], row[y]);
        }
    }
    for (SeriesPoints &p : points) {
        p.finish();
    }
    return points;
}

} // namespace

ChartSide::ChartSide(ResultChart *chart, SeriesListBox *list, std::vector<ChartSeries *> *series,
                     const ChartContentPanel *content)
    : chart_(chart), list_(list), series_(series), content_(content),
      receiver_(std::make_unique<QObject>()) {}

ChartSide::~ChartSide() {
    for (const auto &job : jobs_) {
        job->dropped = true;
    }
    for (const auto &job : jobs_) {
        job->worker.join();
    }
}

void ChartSide::setBackgroundLoadMinBytes(std::size_t bytes) {
    backgroundMinBytes = bytes;
}

std::size_t ChartSide::backgroundLoadMinBytes() {
    return backgroundMinBytes;
}

void ChartSide::setLoadFailureHandler(std::function<void(std::exception_ptr)> handler) {
    failed_ = std::move(handler);
}

std::string ChartSide::dataFileName(const std::string &poissonPath,
                                    const std::string &scriptName) const {
    const ChartContentInfo *read = nullptr;
    for (const ChartContentInfo &row : ChartContents) {
        if (shows(row) && (!read || row.filePrecedence >= read->filePrecedence)) {
            read = &row;
        }
    }
    return read ? SolverContract::fileName(poissonPath, scriptName, read->suffix) : std::string();
}

bool ChartSide::onWaveContent() const {
    for (const ChartContentInfo &row : ChartContents) {
        if (row.wave && shows(row)) {
            return true;
        }
    }
    return false;
}

std::string ChartSide::contentName() const {
    const ChartContentInfo *info = shown();
    return info ? info->key : std::string();
}

const ChartContentInfo *ChartSide::shown() const {
    for (const ChartContentInfo &row : ChartContents) {
        if (shows(row)) {
            return &row;
        }
    }
    return nullptr;
}

bool ChartSide::shows(const ChartContentInfo &row) const {
    return content_ != nullptr && content_->button(row.content)->isChecked();
}

std::string ChartSide::yTitle(const TChDataFile &reader, bool squared) const {
    const ChartContentInfo *info = shown();
    if (!info) {
        return std::string();
    }
    if (info->wave) {
        // The solver's wave labels name states, not units.
        return squared ? std::string(info->quantity) + " squared" : info->quantity;
    }
    std::string unit;
    for (std::size_t k = 0; k < info->defaultCount; ++k) {
        const auto at = static_cast<std::size_t>(info->defaults[k]);
        const std::string u =
            at < reader.ChannelLabels.size() ? unitOf(reader.ChannelLabels[at]) : std::string();
        if (u.empty() || (!unit.empty() && u != unit)) {
            return info->quantity;
        }
        unit = u;
    }
    return std::string(info->quantity) + " (" + unit + ")";
}

void ChartSide::clear() {
    dropLoad();
    list_->clear();
    chart_->clearSeries();
    chart_->setAxisTitles(QString(), QString());
    series_->clear();
}

void ChartSide::dropLoad() {
    if (isLoading()) {
        jobs_.back()->dropped = true;
    }
    ++latest_;
}

bool ChartSide::isLoading() const {
    return !jobs_.empty() && jobs_.back()->id == latest_;
}

std::size_t ChartSide::workersRunning() const {
    return jobs_.size();
}

void ChartSide::load(TChDataFile &data, bool resetSelection, const std::string &poissonPath,
                     const std::string &scriptName, bool plotSquared) {
    clear();
    // Before the series: they are filled for the content's axis at once.
    chart_->setContentKey(QString::fromStdString(contentName()));
    chart_->setDialogFolder(QString::fromStdString(poissonPath));
    const std::string name = dataFileName(poissonPath, scriptName);
    const bool square = plotSquared && onWaveContent();
    if (fileSize(name) >= backgroundMinBytes) {
        startWorker(data, name, square, resetSelection);
        return;
    }
    data.LoadFromFile(name, std::string(1, TabDelimiter), DetectByHeader, 0);
    const ResultChart::Batch batch(*chart_); // one fit for the series and their selection
    fill(data, seriesPointsOf(data, square, false), square);
    if (resetSelection) {
        selectDefaults();
    }
}

void ChartSide::startWorker(TChDataFile &reader, const std::string &fileName, bool square,
                            bool resetSelection) {
    auto job = std::make_unique<Job>();
    job->id = latest_;
    job->target = &reader;
    job->square = square;
    job->resetSelection = resetSelection;
    Job *j = job.get();
    QObject *receiver = receiver_.get();
    // The job lives in jobs_ until the GUI thread has joined the worker.
    jobs_.push_back(std::move(job));
    j->worker = std::thread([this, j, receiver, fileName] {
        try {
            j->reader.Init();
            j->reader.LoadFromFile(fileName, std::string(1, TabDelimiter), DetectByHeader, 0);
            // The series keep the points; the table is not kept twice.
            j->reader.TextBuffer.clear();
            if (!j->dropped) {
                j->points = seriesPointsOf(j->reader, j->square, true);
            }
            j->reader.DataBuf = TDataRows();
        } catch (...) {
            j->failure = std::current_exception();
        }
        const std::uint64_t id = j->id;
        QMetaObject::invokeMethod(
            receiver, [this, id] { collect(id, false); }, Qt::QueuedConnection);
    });
}

void ChartSide::finishLoading() {
    if (isLoading()) {
        collect(latest_, true);
    }
}

void ChartSide::collect(std::uint64_t id, bool rethrow) {
    const auto at =
        std::find_if(jobs_.begin(), jobs_.end(), [id](const auto &job) { return job->id == id; });
    if (at == jobs_.end()) {
        return; // collected already (finishLoading)
    }
    const std::unique_ptr<Job> job = std::move(*at);
    jobs_.erase(at);
    job->worker.join();
    if (job->id != latest_) {
        return; // a later load or a clear has taken over
    }
    ++latest_; // done: no longer loading
    if (job->failure) {
        if (rethrow) {
            std::rethrow_exception(job->failure);
        }
        if (failed_) {
            failed_(job->failure);
        }
        return;
    }
    TChDataFile &reader = *job->target;
    reader = std::move(job->reader);
    const ResultChart::Batch batch(*chart_);
    fill(reader, std::move(job->points), job->square);
    if (job->selection) {
        restoreSelection(*job->selection);
    } else if (job->resetSelection) {
        selectDefaults();
    }
}

void ChartSide::fill(const TChDataFile &reader, std::vector<SeriesPoints> points, bool square) {
    initSeries(reader, std::move(points));
    const std::string x = reader.ChannelLabels.empty() ? std::string() : reader.ChannelLabels[0];
    chart_->setAxisTitles(QString::fromStdString(x.empty() ? "x" : x),
                          QString::fromStdString(yTitle(reader, square)));
}

void ChartSide::initSeries(const TChDataFile &reader, std::vector<SeriesPoints> points) {
    const std::size_t channels =
        reader.YChannels > 0 ? static_cast<std::size_t>(reader.YChannels) : 0;
    points.resize(channels);
    series_->assign(channels, nullptr);
    const ResultChart::Batch batch(*chart_);
    for (std::size_t i = 0; i < channels; ++i) {
        const std::string label =
            i + 1 < reader.ChannelLabels.size() ? reader.ChannelLabels[i + 1] : std::string();
        // The colour table has 44 entries; wider tables repeat it.
        const std::uint32_t color = SeriesColors[i % static_cast<std::size_t>(MaxYChannels)];
        (*series_)[i] =
            chart_->addSeries(QString::fromStdString(label), color, 3, std::move(points[i]));
    }
}

void ChartSide::selectDefaults() {
    const ResultChart::Batch batch(*chart_);
    for (int i = 0; i < list_->count(); ++i) {
        list_->setChecked(i, false);
    }
    // Every checked content adds its defaults (the buttons exclude each
    // other, so there is one).
    for (const ChartContentInfo &row : ChartContents) {
        if (!shows(row)) {
            continue;
        }
        for (std::size_t k = 0; k < row.defaultCount; ++k) {
            const int i = SolverContract::seriesIndex(row.defaults[k]);
            // Tables narrower than the defaults simply have fewer to show.
            if (i < list_->count()) {
                list_->setChecked(i, true);
            }
        }
        if (row.wave && list_->count() > 0) {
            list_->setChecked(0, true); // the first wave function
        }
    }
}

void ChartSide::saveSelection(std::vector<bool> &memory) {
    if (isLoading() && jobs_.back()->selection) {
        const std::vector<bool> &aside = *jobs_.back()->selection;
        std::fill(memory.begin(), memory.end(), false);
        memory.resize(std::max(memory.size(), aside.size()), false);
        std::copy(aside.begin(), aside.end(), memory.begin());
        return;
    }
    finishLoading();
    std::fill(memory.begin(), memory.end(), false);
    const auto n = static_cast<std::size_t>(list_->count());
    if (memory.size() < n) {
        memory.resize(n, false);
    }
    for (std::size_t i = 0; i < n; ++i) {
        memory[i] = list_->isChecked(static_cast<int>(i));
    }
}

void ChartSide::restoreSelection(const std::vector<bool> &memory) {
    if (isLoading()) {
        jobs_.back()->selection = memory;
        return;
    }
    const ResultChart::Batch batch(*chart_);
    for (int i = 0; i < list_->count(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        list_->setChecked(i, at < memory.size() && memory[at]);
    }
}
