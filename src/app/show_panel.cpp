#include "app/show_panel.h"

#include "platform/change_dispatcher.h"
#include "platform/widget_place.h"

using namespace widget_place;

ShowPanel::ShowPanel(QWidget *parent) : QGroupBox(QStringLiteral("Show"), parent) {
    setAccessibleName(title());
    buttons_[0] = placeInGroup(newRadio(this, "Status"), "RadioButtonShowStatus", 3, 3, 64, 24);
    buttons_[1] =
        placeInGroup(newRadio(this, "Status.st"), "RadioButtonShowStatusSt", 3, 23, 78, 24);
    buttons_[2] = placeInGroup(newRadio(this, "Charts"), "RadioButtonShowCharts", 3, 43, 65, 24);
    buttons_[0]->setToolTip(QStringLiteral("Show the solver's status report of the last run"));
    buttons_[1]->setToolTip(QStringLiteral("Show the status report of the quantized states"));
    buttons_[2]->setToolTip(QStringLiteral("Show the two charts with their lists of curves"));
}

QRadioButton *ShowPanel::button(ShowChoice choice) const {
    return buttons_[static_cast<std::size_t>(choice)];
}

void ShowPanel::bindChanges(ChangeDispatcher &dispatcher,
                            const std::function<void(ShowChoice)> &changed) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto choice = static_cast<ShowChoice>(i);
        dispatcher.bind(buttons_[i], [changed, choice] { changed(choice); });
    }
}
