#include "charts/chart_side.h"

#include "charts/result_chart.h"
#include "contract/solver_contract.h"

#include <QRadioButton>
#include <algorithm>
#include <limits>

namespace {

bool checked(const QRadioButton *button) {
    return button != nullptr && button->isChecked();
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

ChartSide::ChartSide(ResultChart *chart, SeriesListBox *list, std::vector<ChartSeries *> *series,
                     ChartContentButtons buttons)
    : chart_(chart), list_(list), series_(series), buttons_(buttons) {}

std::string ChartSide::dataFileName(const std::string &poissonPath,
                                    const std::string &scriptName) const {
    // Independent tests in this order: should several buttons be checked,
    // the last one that holds decides.
    std::string name;
    if (checked(buttons_.bands) || checked(buttons_.carriers) || checked(buttons_.field)) {
        name = SolverContract::fileName(poissonPath, scriptName, SolverContract::Suffix::Out);
    }
    if (checked(buttons_.bandsSt)) {
        name = SolverContract::fileName(poissonPath, scriptName, SolverContract::Suffix::StatesOut);
    }
    if (checked(buttons_.wave)) {
        name = SolverContract::fileName(poissonPath, scriptName, SolverContract::Suffix::Wave);
    }
    if (checked(buttons_.waveSt)) {
        name =
            SolverContract::fileName(poissonPath, scriptName, SolverContract::Suffix::StatesWave);
    }
    return name;
}

bool ChartSide::onWaveContent() const {
    return checked(buttons_.wave) || checked(buttons_.waveSt);
}

std::string ChartSide::contentName() const {
    const std::pair<const QRadioButton *, const char *> names[] = {
        {buttons_.bands, "Bands"}, {buttons_.bandsSt, "Bands.st"}, {buttons_.carriers, "Carriers"},
        {buttons_.field, "Field"}, {buttons_.wave, "WaveF"},       {buttons_.waveSt, "WaveF.st"}};
    for (const auto &[button, name] : names) {
        if (checked(button)) {
            return name;
        }
    }
    return std::string();
}

std::string ChartSide::yTitle(const TChDataFile &reader, bool squared) const {
    using SolverContract::BandColumn;
    std::string quantity;
    std::vector<BandColumn> columns;
    if (checked(buttons_.bands) || checked(buttons_.bandsSt)) {
        quantity = "Energy";
        columns = {BandColumn::Ec, BandColumn::Ev, BandColumn::Ef};
    } else if (checked(buttons_.carriers)) {
        quantity = "Density";
        columns = {BandColumn::N, BandColumn::P, BandColumn::NetDoping};
    } else if (checked(buttons_.field)) {
        quantity = "Electric field";
        columns = {BandColumn::Field};
    } else if (onWaveContent()) {
        // The solver's wave labels name states, not units.
        return squared ? "Wave function squared" : "Wave function";
    } else {
        return std::string();
    }
    std::string unit;
    for (BandColumn column : columns) {
        const auto at = static_cast<std::size_t>(column);
        const std::string u =
            at < reader.ChannelLabels.size() ? unitOf(reader.ChannelLabels[at]) : std::string();
        if (u.empty() || (!unit.empty() && u != unit)) {
            return quantity;
        }
        unit = u;
    }
    return quantity + " (" + unit + ")";
}

void ChartSide::clear() {
    list_->clear();
    chart_->clearSeries();
    chart_->setAxisTitles(QString(), QString());
    series_->clear();
}

void ChartSide::load(TChDataFile &data, bool resetSelection, const std::string &poissonPath,
                     const std::string &scriptName, bool plotSquared) {
    clear();
    // Before the series: they are filled for the content's axis at once.
    chart_->setContentKey(QString::fromStdString(contentName()));
    chart_->setDialogFolder(QString::fromStdString(poissonPath));
    const std::string name = dataFileName(poissonPath, scriptName);
    data.LoadFromFile(name, std::string(1, TabDelimiter), DetectByHeader, 0);

    // A negative count means the reader found no label line: no series.
    const std::size_t channels = data.YChannels > 0 ? static_cast<std::size_t>(data.YChannels) : 0;
    const std::size_t rows =
        data.XValues > 0 ? std::min(static_cast<std::size_t>(data.XValues), data.DataBuf.size())
                         : 0;
    const bool square = plotSquared && onWaveContent();
    const double inf = std::numeric_limits<double>::infinity();

    std::vector<std::vector<double>> xs(channels), ys(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        xs[c].reserve(rows);
        ys[c].reserve(rows);
    }
    // Rows outer, columns inner, as the table is laid out. Only exact +inf
    // (the reader's filler) is left out; the test comes before squaring, so
    // a -inf squares to a +inf point.
    for (std::size_t r = 0; r < rows; ++r) {
        const TNumRow row = data.DataBuf[r];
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
            xs[y - 1].push_back(row[0]);
            ys[y - 1].push_back(row[y]);
        }
    }
    initSeries(data, std::move(xs), std::move(ys));
    const std::string x = data.ChannelLabels.empty() ? std::string() : data.ChannelLabels[0];
    chart_->setAxisTitles(QString::fromStdString(x.empty() ? "x" : x),
                          QString::fromStdString(yTitle(data, square)));

    if (resetSelection) {
        selectDefaults();
    }
}

void ChartSide::initSeries(const TChDataFile &reader, std::vector<std::vector<double>> xs,
                           std::vector<std::vector<double>> ys) {
    const std::size_t channels =
        reader.YChannels > 0 ? static_cast<std::size_t>(reader.YChannels) : 0;
    xs.resize(channels);
    ys.resize(channels);
    series_->assign(channels, nullptr);
    for (std::size_t i = 0; i < channels; ++i) {
        const std::string label =
            i + 1 < reader.ChannelLabels.size() ? reader.ChannelLabels[i + 1] : std::string();
        // The colour table has 44 entries; wider tables repeat it.
        const std::uint32_t color = SeriesColors[i % static_cast<std::size_t>(MaxYChannels)];
        (*series_)[i] = chart_->addSeries(QString::fromStdString(label), color, 3, std::move(xs[i]),
                                          std::move(ys[i]));
    }
}

void ChartSide::selectDefaults() {
    for (int i = 0; i < list_->count(); ++i) {
        list_->setChecked(i, false);
    }
    using SolverContract::BandColumn;
    auto check = [this](std::initializer_list<BandColumn> columns) {
        for (BandColumn column : columns) {
            const int i = SolverContract::seriesIndex(column);
            // Tables narrower than the defaults simply have fewer to show.
            if (i < list_->count()) {
                list_->setChecked(i, true);
            }
        }
    };
    if (checked(buttons_.bands) || checked(buttons_.bandsSt)) {
        check({BandColumn::Ec, BandColumn::Ev, BandColumn::Ef});
    }
    if (checked(buttons_.carriers)) {
        check({BandColumn::N, BandColumn::P, BandColumn::NetDoping});
    }
    if (checked(buttons_.field)) {
        check({BandColumn::Field});
    }
    if (onWaveContent() && list_->count() > 0) {
        list_->setChecked(0, true); // the first wave function
    }
}

void ChartSide::saveSelection(std::vector<bool> &memory) const {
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
    for (int i = 0; i < list_->count(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        list_->setChecked(i, at < memory.size() && memory[at]);
    }
}
