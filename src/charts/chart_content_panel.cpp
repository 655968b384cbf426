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
    const std::size_t side = chartNumber == 1 ? 0 : 1;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const ChartContentInfo &row = ChartContents[i];
        const QByteArray name =
            QByteArray("RadioButtonCh") + QByteArray::number(chartNumber) + row.nameSuffix;
        buttons_[i] = placeInGroup(newRadio(this, row.caption[side]), name.constData(), row.left,
                                   row.top, row.width[side], 24);
        buttons_[i]->setToolTip(
            QStringLiteral("Chart %1: %2").arg(chartNumber).arg(QString::fromUtf8(row.toolTip)));
    }
}

QRadioButton *ChartContentPanel::button(ChartContent content) const {
    return buttons_[indexOf(content)];
}

QList<QWidget *> ChartContentPanel::tabChain() const {
    QList<QWidget *> chain(static_cast<qsizetype>(buttons_.size()), nullptr);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        chain[ChartContents[i].tabIndex] = buttons_[i];
    }
    return chain;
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
