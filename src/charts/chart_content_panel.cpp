#include "charts/chart_content_panel.h"

#include "platform/change_dispatcher.h"
#include "platform/widget_place.h"

#include <QRadioButton>

using namespace widget_place;

namespace {

std::size_t indexOf(ChartContent content) {
    return static_cast<std::size_t>(content);
}

} // namespace

ChartContentPanel::ChartContentPanel(int chartNumber, QWidget *parent)
    : QGroupBox(QStringLiteral("Chart %1").arg(chartNumber), parent) {
    setAccessibleName(title());
    // The two groups differ only in the last caption and its width.
    const bool first = chartNumber == 1;
    const struct {
        const char *caption, *suffix;
        int left, top, width;
        const char *tip;
    } rows[6] = {{"Bands", "Bands", 3, 3, 64, "Band edges and Fermi level"},
                 {"Bands.st", "BandsSt", 3, 23, 78, "Band edges of the quantized-states run"},
                 {"Carriers", "Carriers", 3, 43, 74, "Carrier and doping densities"},
                 {"Field", "Field", 3, 63, 56, "Electric field"},
                 {"WaveF", "Wave", 3, 83, 68, "Wave functions"},
                 {first ? "WaveF.st" : "Wave.st", "WaveSt", 2, 103, first ? 82 : 75,
                  "Wave functions of the quantized states"}};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const QByteArray name =
            QByteArray("RadioButtonCh") + QByteArray::number(chartNumber) + rows[i].suffix;
        buttons_[i] = placeInGroup(newRadio(this, rows[i].caption), name.constData(), rows[i].left,
                                   rows[i].top, rows[i].width, 24);
        buttons_[i]->setToolTip(
            QStringLiteral("Chart %1: %2").arg(chartNumber).arg(QString::fromUtf8(rows[i].tip)));
    }
}

QRadioButton *ChartContentPanel::button(ChartContent content) const {
    return buttons_[indexOf(content)];
}

std::optional<ChartContent> ChartContentPanel::checkedContent() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->isChecked()) {
            return static_cast<ChartContent>(i);
        }
    }
    return std::nullopt;
}

void ChartContentPanel::bindChanges(ChangeDispatcher &dispatcher,
                                    const std::function<void(ChartContent)> &changed) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto content = static_cast<ChartContent>(i);
        dispatcher.bind(buttons_[i], [changed, content] { changed(content); });
    }
}
