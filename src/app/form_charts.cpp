// The window's chart operations: each forwards to the chart side it names.

#include "app/orvalis_main.h"

#include "charts/chart_side.h"

#include <QCheckBox>

void TForm1::loadChart(ChartSide &side, std::unique_ptr<TChDataFile> &reader, bool resetSelection) {
    // Start-up creates the readers; one that stopped before that step still
    // leaves a window whose charts load.
    if (!reader) {
        reader = std::make_unique<TChDataFile>();
        reader->Init();
    }
    side.load(*reader, resetSelection, PoissonPath.toStdString(), ScriptName.toStdString(),
              CheckBoxWF2->isChecked());
}

void TForm1::LoadCharts1(bool ResetSelection) {
    loadChart(*side1_, Chart1Data, ResetSelection);
}

void TForm1::LoadCharts2(bool ResetSelection) {
    loadChart(*side2_, Chart2Data, ResetSelection);
}

void TForm1::InitCharts1() {
    if (Chart1Data) {
        side1_->initSeries(*Chart1Data);
    }
}

void TForm1::InitCharts2() {
    if (Chart2Data) {
        side2_->initSeries(*Chart2Data);
    }
}

void TForm1::finishChartLoads() {
    side1_->finishLoading();
    side2_->finishLoading();
}

void TForm1::SaveSeriesSelection() {
    side1_->saveSelection(ChartListBoxSelected1);
    side2_->saveSelection(ChartListBoxSelected2);
}

void TForm1::RestoreSeriesSelection() {
    side1_->restoreSelection(ChartListBoxSelected1);
    side2_->restoreSelection(ChartListBoxSelected2);
}

void TForm1::CheckBoxWF2Change() {
    // Squaring switches on or off with the reload; the user's choice of
    // shown series survives by position.
    SaveSeriesSelection();
    LoadCharts1(false);
    LoadCharts2(false);
    RestoreSeriesSelection();
}

void TForm1::RadioButtonCh1BandsChange() {
    LoadCharts1(true);
}
void TForm1::RadioButtonCh1BandsStChange() {
    LoadCharts1(true);
}
void TForm1::RadioButtonCh1CarriersChange() {
    LoadCharts1(true);
}
void TForm1::RadioButtonCh1WaveChange() {
    LoadCharts1(true);
}
void TForm1::RadioButtonCh1WaveStChange() {
    LoadCharts1(true);
}
void TForm1::RadioButtonCh2BandsChange() {
    LoadCharts2(true);
}
void TForm1::RadioButtonCh2BandsStChange() {
    LoadCharts2(true);
}
void TForm1::RadioButtonCh2CarriersChange() {
    LoadCharts2(true);
}
void TForm1::RadioButtonCh2FieldChange() {
    LoadCharts2(true);
}
void TForm1::RadioButtonCh2WaveChange() {
    LoadCharts2(true);
}
void TForm1::RadioButtonCh2WaveStChange() {
    LoadCharts2(true);
}
