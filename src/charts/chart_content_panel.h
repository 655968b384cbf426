#pragma once
// The content group of one chart ("Chart 1" or "Chart 2"): one exclusive
// radio button per row of the content table (chart_contents.h) that
// chooses the table the chart shows. The panel owns its buttons and gives
// them the layout's names (RadioButtonCh1Bands, ...); the window places the
// panel and names the box.
//
// Changes reach the window through the change dispatcher, in its order
// (loser first, both states final). They are plain calls, not Qt signals:
// a change operation may throw, and no exception may cross a Qt frame.

#include "charts/chart_contents.h"

#include <QGroupBox>
#include <QList>
#include <array>
#include <functional>
#include <optional>

class ChangeDispatcher;
class QRadioButton;

class ChartContentPanel : public QGroupBox {
public:
    /// chartNumber is 1 or 2: it names the box's caption and the buttons.
    ChartContentPanel(int chartNumber, QWidget *parent);

    /// The button of one content; the panel owns it.
    QRadioButton *button(ChartContent content) const;
    /// The buttons in their tab order within the group.
    QList<QWidget *> tabChain() const;
    /// The checked content; none before the first run.
    std::optional<ChartContent> checkedContent() const;

    /// Registers the buttons with the dispatcher; changed is called with the
    /// content of each button whose state changed (see the header comment).
    void bindChanges(ChangeDispatcher &dispatcher,
                     const std::function<void(ChartContent)> &changed);

private:
    std::array<QRadioButton *, ChartContentCount> buttons_{};
};
