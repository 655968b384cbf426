#include "app/post_processing_panel.h"

#include "platform/change_dispatcher.h"
#include "platform/widget_place.h"

#include <QCheckBox>

using namespace widget_place;

PostProcessingPanel::PostProcessingPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("Post-processing"), parent) {
    setAccessibleName(title());
    setAutoFillBackground(true); // it covers the script and log areas
    square_ =
        placeInGroup(new QCheckBox(QStringLiteral("plot WF^2"), this), "CheckBoxWF2", 8, 8, 94, 24);
    square_->setAccessibleName(square_->text());
    report_ = placeInGroup(newMemo(this, "Overlap report"), "MemoWFoverlap", 40, 40, 230, 163);
    overlap_ = placeInGroup(newButton(this, "O2"), "ButtonWFoverlap2", 8, 40, 32, 163);
    square_->setToolTip(QStringLiteral("Plot the squares of the wave functions"));
    overlap_->setToolTip(QStringLiteral("Square of the overlap of every electron with every hole "
                                        "wave function of the last run"));
    connect(overlap_, &QPushButton::clicked, this, &PostProcessingPanel::overlapRequested);
}

void PostProcessingPanel::bindChanges(ChangeDispatcher &dispatcher,
                                      std::function<void()> squareChanged) {
    dispatcher.bind(square_, std::move(squareChanged));
}

void PostProcessingPanel::cover(const QRect &area) {
    setGeometry(area);
    // The report's left edge within the panel's client area.
    const int reportLeft = report_->x() - GroupClientLeft;
    report_->resize(width() - reportLeft - 10, report_->height());
}
