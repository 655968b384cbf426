#pragma once
// The optical spectra of a run (its optics table) in a window of their own:
// one kind at a time (absorption, gain, spontaneous emission, intersubband
// absorption), TE and TM where the kind has both, against photon energy or
// wavelength, in the result chart with its series list and menu. The window
// reads the table when told (a menu entry, a run's end); it never looks at
// files by itself.

#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QRadioButton;
class ResultChart;
class SeriesListBox;
class TChDataFile;
class UiServices;

class SpectraWindow : public QWidget {
    Q_OBJECT
public:
    /// services serve the chart's dialogs.
    explicit SpectraWindow(UiServices &services, QWidget *parent = nullptr);
    ~SpectraWindow() override;

    /// Reads an optics table and draws the chosen spectra; the choices stay.
    /// Throws OrvalisError "Unable to open file" when it cannot be read, and
    /// one naming the file when it has no photon-energy column; the window
    /// is then empty and says why.
    void load(const QString &fileName);
    /// Empties the chart and says why (shown where the file name was).
    void clear(const QString &why);
    /// The table shown, empty after clear().
    QString fileName() const { return fileName_; }
    /// The line that names the table shown, or why there is none.
    QString fileText() const;

    ResultChart *chart() const { return chart_; }
    SeriesListBox *seriesList() const { return list_; }

private:
    void createChoices(class QHBoxLayout *row);
    /// Which choices the table allows, then the chart for the choices.
    void updateChoices();
    void redraw();

    std::unique_ptr<TChDataFile> table_;
    QString fileName_;
    ResultChart *chart_ = nullptr;
    SeriesListBox *list_ = nullptr;
    QLabel *file_ = nullptr;
    /// One per kind, in the order of the kinds' table.
    std::array<QRadioButton *, 4> kinds_{};
    QCheckBox *te_ = nullptr;
    QCheckBox *tm_ = nullptr;
    QRadioButton *energy_ = nullptr;
    QRadioButton *wavelength_ = nullptr;
};
