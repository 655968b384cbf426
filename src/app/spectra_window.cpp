#include "app/spectra_window.h"

#include "contract/solver_contract.h"

#include "charts/result_chart.h"
#include "datafile/ch_datafile.h"
#include "platform/orvalis_error.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace {

enum class Kind { Absorption, Gain, Emission, Intersubband };
enum class Polarization { TE, TM, None };

// What differs between the kinds: the button, whether TE and TM apply, the
// y axis and the content key (each kind keeps its own log-axis choice).
struct KindInfo {
    Kind kind;
    const char *name;
    const char *button;
    bool polarized;
    const char *yTitle;
};
constexpr KindInfo Kinds[] = {
    {Kind::Absorption, "SpectraAbsorption", "Absorption", true, "Absorption (1/cm)"},
    {Kind::Gain, "SpectraGain", "Gain", true, "Gain (1/cm)"},
    {Kind::Emission, "SpectraEmission", "Spontaneous emission", false,
     "Spontaneous emission (1/(s cm^3 eV))"},
    {Kind::Intersubband, "SpectraIntersubband", "Intersubband (TM)", false,
     "Intersubband absorption (1/cm)"},
};
static_assert(std::size(Kinds) == 4, "one button per kind");

// The optics table's columns by their labels, as the solver writes them;
// a column the table lacks is left out.
constexpr const char *EnergyLabel = SolverContract::OpticsColumn::Energy;
constexpr const char *WavelengthLabel = SolverContract::OpticsColumn::Wavelength;
struct SpectrumColumn {
    Kind kind;
    Polarization polarization;
    const char *label;
};
constexpr SpectrumColumn Columns[] = {
    {Kind::Absorption, Polarization::TE, SolverContract::OpticsColumn::AbsorptionTE},
    {Kind::Absorption, Polarization::TM, SolverContract::OpticsColumn::AbsorptionTM},
    {Kind::Gain, Polarization::TE, SolverContract::OpticsColumn::GainTE},
    {Kind::Gain, Polarization::TM, SolverContract::OpticsColumn::GainTM},
    {Kind::Emission, Polarization::None, SolverContract::OpticsColumn::Emission},
    {Kind::Intersubband, Polarization::None, SolverContract::OpticsColumn::Intersubband},
};

int columnOf(const TChDataFile *table, const char *label) {
    if (!table) {
        return -1;
    }
    const auto &labels = table->ChannelLabels;
    const auto at = std::find(labels.begin(), labels.end(), label);
    return at == labels.end() ? -1 : static_cast<int>(at - labels.begin());
}

bool hasColumn(const TChDataFile *table, Kind kind) {
    return std::any_of(std::begin(Columns), std::end(Columns), [&](const SpectrumColumn &c) {
        return c.kind == kind && columnOf(table, c.label) >= 0;
    });
}

// Columns x and y of the table's rows; the reader's filler (+Inf, no value)
// leaves a point out, as in the main charts.
void columnPoints(const TChDataFile &table, int x, int y, std::vector<double> &xs,
                  std::vector<double> &ys) {
    const double noValue = std::numeric_limits<double>::infinity();
    const std::size_t rows =
        table.XValues > 0 ? std::min(static_cast<std::size_t>(table.XValues), table.DataBuf.size())
                          : 0;
    const auto need = static_cast<std::size_t>(std::max(x, y));
    for (std::size_t r = 0; r < rows; ++r) {
        const TConstNumRow row = table.DataBuf[r];
        if (row.size() <= need || row[x] == noValue || row[y] == noValue) {
            continue;
        }
        xs.push_back(row[x]);
        ys.push_back(row[y]);
    }
}

} // namespace

SpectraWindow::SpectraWindow(UiServices &services, QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("SpectraWindow"));
    setWindowTitle(QStringLiteral("Optical spectra"));
    resize(900, 600);
    auto *layout = new QVBoxLayout(this);
    auto *choices = new QHBoxLayout;
    createChoices(choices);
    layout->addLayout(choices);

    auto *middle = new QHBoxLayout;
    chart_ = new ResultChart(this);
    chart_->setObjectName(QStringLiteral("SpectraChart"));
    chart_->setUiServices(&services);
    list_ = new SeriesListBox(chart_, this);
    list_->setObjectName(QStringLiteral("SpectraSeriesList"));
    list_->setFixedWidth(240);
    middle->addWidget(chart_, 1);
    middle->addWidget(list_);
    layout->addLayout(middle, 1);

    file_ = new QLabel(this);
    file_->setObjectName(QStringLiteral("SpectraFile"));
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(file_);
    clear(QStringLiteral("No optics table read yet."));
}

SpectraWindow::~SpectraWindow() = default;

void SpectraWindow::createChoices(QHBoxLayout *row) {
    auto *kindBox = new QGroupBox(QStringLiteral("Spectrum"), this);
    auto *kindRow = new QHBoxLayout(kindBox);
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
        kinds_[k] = new QRadioButton(QString::fromUtf8(Kinds[k].button), kindBox);
        kinds_[k]->setObjectName(QString::fromLatin1(Kinds[k].name));
        kindRow->addWidget(kinds_[k]);
        kinds_[k]->setChecked(k == 0);
        connect(kinds_[k], &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                updateChoices();
            }
        });
    }

    auto *polarizationBox = new QGroupBox(QStringLiteral("Polarization"), this);
    auto *polarizationRow = new QHBoxLayout(polarizationBox);
    te_ = new QCheckBox(QStringLiteral("TE"), polarizationBox);
    te_->setObjectName(QStringLiteral("SpectraTE"));
    tm_ = new QCheckBox(QStringLiteral("TM"), polarizationBox);
    tm_->setObjectName(QStringLiteral("SpectraTM"));
    for (QCheckBox *box : {te_, tm_}) {
        box->setChecked(true);
        polarizationRow->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { redraw(); });
    }

    auto *axisBox = new QGroupBox(QStringLiteral("x axis"), this);
    auto *axisRow = new QHBoxLayout(axisBox);
    energy_ = new QRadioButton(QStringLiteral("Photon energy (eV)"), axisBox);
    energy_->setObjectName(QStringLiteral("SpectraEnergy"));
    wavelength_ = new QRadioButton(QStringLiteral("Wavelength (nm)"), axisBox);
    wavelength_->setObjectName(QStringLiteral("SpectraWavelength"));
    energy_->setChecked(true);
    axisRow->addWidget(energy_);
    axisRow->addWidget(wavelength_);
    connect(energy_, &QRadioButton::toggled, this, [this] { redraw(); });

    row->addWidget(kindBox);
    row->addWidget(polarizationBox);
    row->addWidget(axisBox);
    row->addStretch(1);
}

void SpectraWindow::load(const QString &fileName) {
    clear(QStringLiteral("Could not read ") + fileName);
    auto table = std::make_unique<TChDataFile>();
    table->Init();
    table->LoadFromFile(fileName.toStdString(), std::string(1, TabDelimiter), DetectByHeader, 0);
    if (columnOf(table.get(), EnergyLabel) < 0) {
        const QString why = fileName + QStringLiteral(" is no optics table: it has no column \"") +
                            QString::fromLatin1(EnergyLabel) + QLatin1Char('"');
        file_->setText(why);
        throw OrvalisError(why.toStdString());
    }
    table_ = std::move(table);
    fileName_ = fileName;
    file_->setText(QStringLiteral("Optics table: ") + fileName);
    setWindowTitle(QStringLiteral("Optical spectra: ") + QFileInfo(fileName).fileName());
    chart_->setDialogFolder(QFileInfo(fileName).absolutePath() + QLatin1Char('/'));
    updateChoices();
}

void SpectraWindow::clear(const QString &why) {
    table_.reset();
    fileName_.clear();
    file_->setText(why);
    updateChoices();
}

QString SpectraWindow::fileText() const {
    return file_->text();
}

// A table decides which kinds and axes it offers; without one the choices
// stay as the user left them, for the next table.
void SpectraWindow::updateChoices() {
    if (table_) {
        for (std::size_t k = 0; k < kinds_.size(); ++k) {
            kinds_[k]->setEnabled(hasColumn(table_.get(), Kinds[k].kind));
        }
        const bool withWavelength = columnOf(table_.get(), WavelengthLabel) >= 0;
        wavelength_->setEnabled(withWavelength);
        if (!withWavelength && wavelength_->isChecked()) {
            energy_->setChecked(true); // redraws
        }
        for (std::size_t k = 1; k < kinds_.size(); ++k) {
            if (kinds_[k]->isChecked() && !kinds_[k]->isEnabled()) {
                kinds_[0]->setChecked(true); // redraws
                return;
            }
        }
    }
    redraw();
}

void SpectraWindow::redraw() {
    std::size_t k = 0;
    while (k + 1 < kinds_.size() && !kinds_[k]->isChecked()) {
        ++k;
    }
    const KindInfo &kind = Kinds[k];
    te_->setEnabled(kind.polarized);
    tm_->setEnabled(kind.polarized);
    const char *xLabel = wavelength_->isChecked() ? WavelengthLabel : EnergyLabel;
    const ResultChart::Batch batch(*chart_);
    chart_->clearSeries();
    chart_->setContentKey(QString::fromLatin1(kind.name));
    chart_->setAxisTitles(QString::fromLatin1(xLabel), QString::fromLatin1(kind.yTitle));
    const int x = columnOf(table_.get(), xLabel);
    if (x < 0) {
        return;
    }
    for (const SpectrumColumn &c : Columns) {
        const int y = columnOf(table_.get(), c.label);
        if (c.kind != kind.kind || y < 0 ||
            (c.polarization == Polarization::TE && !te_->isChecked()) ||
            (c.polarization == Polarization::TM && !tm_->isChecked())) {
            continue;
        }
        std::vector<double> xs;
        std::vector<double> ys;
        columnPoints(*table_, x, y, xs, ys);
        chart_->addSeries(QString::fromLatin1(c.label),
                          SeriesColors[static_cast<std::size_t>(y) % MaxYChannels], 2, xs, ys);
    }
}
