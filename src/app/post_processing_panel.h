#pragma once
// The post-processing panel: "plot WF^2", the overlap button O2 and the
// overlap report. It owns its controls under the layout's names (GroupWF2's
// children CheckBoxWF2, ButtonWFoverlap2, MemoWFoverlap); the window places
// it and shows it over the script and log areas.
//
// The check box's change goes through the change dispatcher as a plain call
// (see charts/chart_content_panel.h); the button's click is the Qt signal
// overlapRequested, which the window connects inside its error guard.

#include <QGroupBox>
#include <functional>

class ChangeDispatcher;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class PostProcessingPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit PostProcessingPanel(QWidget *parent);

    QCheckBox *squareBox() const { return square_; }
    QPlainTextEdit *report() const { return report_; }
    QPushButton *overlapButton() const { return overlap_; }

    /// Registers the check box with the dispatcher.
    void bindChanges(ChangeDispatcher &dispatcher, std::function<void()> squareChanged);

    /// Lays the panel over area (window coordinates: the script and log
    /// areas), the report widened to the panel's right edge.
    void cover(const QRect &area);

signals:
    void overlapRequested();

private:
    QCheckBox *square_ = nullptr;
    QPlainTextEdit *report_ = nullptr;
    QPushButton *overlap_ = nullptr;
};
