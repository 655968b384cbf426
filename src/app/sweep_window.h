#pragma once
// A running or finished sweep: progress, Stop, the collected quantities as
// curves against the swept value (the result chart with its series list,
// log axis and export) and the failed points with their first error line.
// The window owns its sweep; closing it stops the sweep's points.

#include <QString>
#include <QWidget>

#include <memory>

namespace sweep {
class SweepRun;
}
class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class ResultChart;
class SeriesListBox;
class UiServices;

class SweepWindow : public QWidget {
    Q_OBJECT
public:
    /// run has been started; services serve the chart's dialogs.
    SweepWindow(std::unique_ptr<sweep::SweepRun> run, UiServices &services,
                QWidget *parent = nullptr);
    ~SweepWindow() override;

    sweep::SweepRun &run() { return *run_; }
    ResultChart *chart() const { return chart_; }
    SeriesListBox *seriesList() const { return list_; }
    QString progressText() const;
    QString failuresText() const;
    bool isFinished() const { return finished_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress();
    void redrawCurves();
    void onFinished(const QString &tableError);
    /// Appends point index to the failed list when it failed.
    void listIfFailed(int index);

    std::unique_ptr<sweep::SweepRun> run_;
    QProgressBar *bar_ = nullptr;
    QLabel *progress_ = nullptr;
    QLabel *folder_ = nullptr;
    QPushButton *stop_ = nullptr;
    ResultChart *chart_ = nullptr;
    SeriesListBox *list_ = nullptr;
    QPlainTextEdit *failures_ = nullptr;
    QTimer *redraw_ = nullptr;
    bool finished_ = false;
};
