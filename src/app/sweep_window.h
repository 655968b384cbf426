#pragma once
// A running or finished sweep: progress, Stop, the collected quantities as
// curves against the swept value (the result chart with its series list,
// log axis and export) and the failed points with their first error line.
// The window owns its sweep; closing it while the sweep runs asks whether
// to stop it (sweep.txt is then written from what has finished), leave it
// running (Slurm), or keep the window.

#include <QString>
#include <QWidget>

#include <memory>

namespace sweep {
class SweepRun;
}
class QCloseEvent;
class QLabel;
class QLineEdit;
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
    /// Draws column ("_Out.txt:Ec (eV)") of the points picked ("all", "1-5, 9")
    /// as a family of curves, one per point; an empty column goes back to
    /// the collected quantities. False, with the reason shown, when nothing
    /// can be drawn.
    bool showFamily(const QString &column, const QString &points = {});
    /// Before the window goes while its sweep runs: asks (through the
    /// UiServices question box) to stop the sweep and wait for its table,
    /// to leave it running when Slurm runs it, or to cancel. True when the
    /// window may go; at once when the sweep has ended.
    bool confirmClose();
    /// As the program's Exit, without a question: a local sweep is stopped
    /// and its table written, a Slurm one left running for a later resume.
    void endWithoutAsking();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress();
    void redrawCurves();
    void addBelowChart(class QVBoxLayout *layout);
    bool drawFamily();
    void onFinished(const QString &tableError);
    /// Appends point index to the failed list when it failed.
    void listIfFailed(int index);
    /// Stops the sweep and runs the event loop until its table is written.
    void stopAndWait();

    std::unique_ptr<sweep::SweepRun> run_;
    UiServices &services_;
    QProgressBar *bar_ = nullptr;
    QLabel *progress_ = nullptr;
    QLabel *folder_ = nullptr;
    QPushButton *stop_ = nullptr;
    ResultChart *chart_ = nullptr;
    SeriesListBox *list_ = nullptr;
    QPlainTextEdit *failures_ = nullptr;
    QTimer *redraw_ = nullptr;
    QLineEdit *familyColumn_ = nullptr;
    QLineEdit *familyPoints_ = nullptr;
    QLabel *familyError_ = nullptr;
    QString family_;       ///< the column drawn as a family, empty: the quantities
    QString familyPicked_; ///< the points picked for it
    bool finished_ = false;
};
