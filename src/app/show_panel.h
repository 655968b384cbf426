#pragma once
// The "Show" group: what the right-hand area shows, the status report, the
// states' status report or the two charts. The panel owns its three radio
// buttons under the layout's names; the window places it. Changes are plain
// calls through the change dispatcher (see charts/chart_content_panel.h).

#include <QGroupBox>
#include <array>
#include <functional>

class ChangeDispatcher;
class QRadioButton;

enum class ShowChoice { Status, StatusSt, Charts };

class ShowPanel : public QGroupBox {
public:
    explicit ShowPanel(QWidget *parent);

    QRadioButton *button(ShowChoice choice) const;

    /// Registers the buttons with the dispatcher; changed is called with the
    /// choice of each button whose state changed, in the dispatcher's order.
    void bindChanges(ChangeDispatcher &dispatcher, const std::function<void(ShowChoice)> &changed);

private:
    std::array<QRadioButton *, 3> buttons_{};
};
