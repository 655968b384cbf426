// The window's overlap report operation: switch both charts to the wave
// functions, select electrons on chart 1 and holes on chart 2 by title, and
// write the report lines.

#include "app/orvalis_main.h"
#include "charts/chart_side.h"
#include "charts/result_chart.h"
#include "overlap/orvalis_wfoverlap.h"
#include "overlap/overlap_report.h"
#include "platform/orvalis_error.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <cstddef>

namespace {

/// A chart series read as a wave function, points in insertion order.
class ChartSeriesPoints : public TWFSeries {
public:
    explicit ChartSeriesPoints(const ChartSeries &series) : series_(series) {}
    int Count() const override { return series_.pointCount(); }
    double XValue(int i) const override { return series_.x(i); }
    double YValue(int i) const override { return series_.y(i); }

private:
    const ChartSeries &series_;
};

/// Series i of an array; a list position without a series is a broken
/// invariant between list and array, reported rather than read out of bounds.
const ChartSeries &seriesAt(const std::vector<ChartSeries *> &array, std::int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= array.size() ||
        array[static_cast<std::size_t>(i)] == nullptr) {
        throw listIndexError(i);
    }
    return *array[static_cast<std::size_t>(i)];
}

/// Checks exactly the entries whose titles match and returns them in order.
template <typename Match> std::vector<TTitleItem> selectSeries(SeriesListBox &list, Match matches) {
    std::vector<TTitleItem> items;
    for (int i = 0; i < list.count(); ++i) {
        std::string title = list.title(i).toStdString();
        if (matches(title)) {
            list.setChecked(i, true);
            items.push_back(TTitleItem{std::move(title), i});
        } else {
            list.setChecked(i, false);
        }
    }
    return items;
}

} // namespace

void TForm1::CalcWFOverlap(int Mode) {
    std::vector<TTitleItem> WFeItems;
    std::vector<TTitleItem> WFhItems;
    MemoWFoverlap->clear();

    if (!WithWaveFunc) {
        MemoWFoverlap->appendPlainText(QString::fromUtf8(NoWaveFunctionsLine));
    } else {
        setCheckedNotify(CheckBoxWF2, false);
        setCheckedNotify(RadioButtonShowCharts, true);
        setCheckedNotify(RadioButtonCh1Wave, true);
        setCheckedNotify(RadioButtonCh2Wave, true);
        if (WithStates) {
            setCheckedNotify(RadioButtonCh1WaveSt, true);
            setCheckedNotify(RadioButtonCh2WaveSt, true);
        }
        // The report reads the series: a table still loading on a worker
        // is waited for.
        finishChartLoads();
        WFeItems = selectSeries(*ChartListbox1, IsElectronTitle);
        WFhItems = selectSeries(*ChartListbox2, IsHoleTitle);
    }

    const auto overlap = [this](const TTitleItem &e, const TTitleItem &h) {
        const ChartSeriesPoints electron(seriesAt(Chart1Series, e.Num));
        const ChartSeriesPoints hole(seriesAt(Chart2Series, h.Num));
        return WF_Overlap.CalcWF_Overlap(electron, hole);
    };
    for (const std::string &line : OverlapReportLines(WFeItems, WFhItems, Mode, overlap)) {
        MemoWFoverlap->appendPlainText(QString::fromUtf8(line));
    }
}

void TForm1::ButtonWFoverlap2Click() {
    CalcWFOverlap(2);
}

void TForm1::ButtonWFoverlapClick() {
    CalcWFOverlap(1);
}
