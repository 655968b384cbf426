// The chart's context menu and what it saves and copies: pictures with a
// legend, and the shown series as a table.

#include "charts/data_table_text.h"
#include "charts/result_chart.h"

#include "platform/error_guard.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QMenu>
#include <QPageSize>
#include <QPdfWriter>
#if ORVALIS_HAVE_SVG
#include <QSvgGenerator>
#endif
#include <qcustomplot.h>

namespace {

#if ORVALIS_HAVE_SVG
constexpr bool HaveSvg = true;
#else
constexpr bool HaveSvg = false;
#endif

// Order matters: the dialog answers with the index of the chosen type.
enum PictureFilter { PngScreen, PngDouble, PngChosen, Pdf, Svg };
const QStringList &pictureFilters() {
    static const QStringList filters {
        QStringLiteral("PNG image (*.png)"), QStringLiteral("PNG image, double size (*.png)"),
            QStringLiteral("PNG image, chosen size (*.png)"),
            QStringLiteral("PDF document (*.pdf)"),
#if ORVALIS_HAVE_SVG
            QStringLiteral("SVG drawing (*.svg)"),
#endif
    };
    return filters;
}

const QStringList &dataFilters() {
    static const QStringList filters{QStringLiteral("Tab-separated text (*.txt *.tsv *.dat)"),
                                     QStringLiteral("Comma-separated values (*.csv)")};
    return filters;
}

// Hidden charts have no size of their own; pictures then get this one.
const QSize FallbackPictureSize(800, 450);

} // namespace

// While it lives, the plot draws as a picture: white, with a legend of the
// shown series, without the readout.
struct ResultChart::PictureLook {
    ResultChart &chart;
    bool tracer;

    explicit PictureLook(ResultChart &c) : chart(c), tracer(c.tracer_->visible()) {
        QCustomPlot *plot = chart.plot_;
        plot->setBackground(Qt::white);
        plot->legend->clearItems();
        for (const auto &s : chart.series_) {
            if (s->isShown()) {
                s->plottable_->addToLegend();
            }
        }
        plot->legend->setVisible(plot->legend->itemCount() > 0);
        chart.tracer_->setVisible(false);
        chart.readoutLabel_->setVisible(false);
    }
    ~PictureLook() {
        QCustomPlot *plot = chart.plot_;
        plot->legend->clearItems();
        plot->legend->setVisible(false);
        plot->setBackground(chart.palette().button());
        chart.tracer_->setVisible(tracer);
        chart.readoutLabel_->setVisible(tracer);
    }
    PictureLook(const PictureLook &) = delete;
    PictureLook &operator=(const PictureLook &) = delete;
};

void ResultChart::createActions() {
    menu_ = new QMenu(this);
    menu_->setAccessibleName(QStringLiteral("Chart menu"));
    struct Item {
        Action which;
        const char *text;
        QKeySequence keys;
    };
    // Ctrl+S belongs to no window control, but a chart saves two things:
    // both get Shift, the copies follow (Ctrl+C copies what one sees).
    const Item items[] = {
        {Action::SavePicture, "Save &picture\u2026", QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {Action::CopyPicture, "&Copy picture", QKeySequence(QStringLiteral("Ctrl+C"))},
        {Action::SaveData, "Save &data\u2026", QKeySequence(QStringLiteral("Ctrl+Shift+D"))},
        {Action::CopyData, "Copy d&ata", QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
        {Action::LogY, "&Log y axis", QKeySequence(QStringLiteral("L"))},
        {Action::ShowAll, "Show &all", QKeySequence(QStringLiteral("Home"))},
    };
    for (const Item &item : items) {
        auto *a = new QAction(QString::fromUtf8(item.text), this);
        a->setShortcut(item.keys);
        // Each chart's keys act on the chart with the focus only.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setShortcutVisibleInContextMenu(true);
        addAction(a);
        if (item.which == Action::LogY) {
            menu_->addSeparator();
        }
        menu_->addAction(a);
        actions_.push_back(a);
    }
    action(Action::LogY)->setCheckable(true);
    connect(action(Action::SavePicture), &QAction::triggered, this,
            [this] { runGuarded([this] { savePictureAsked(); }); });
    connect(action(Action::CopyPicture), &QAction::triggered, this,
            [this] { runGuarded([this] { copyPicture(); }); });
    connect(action(Action::SaveData), &QAction::triggered, this,
            [this] { runGuarded([this] { saveDataAsked(); }); });
    connect(action(Action::CopyData), &QAction::triggered, this,
            [this] { runGuarded([this] { copyData(); }); });
    connect(action(Action::LogY), &QAction::triggered, this, [this](bool on) { setLogY(on); });
    connect(action(Action::ShowAll), &QAction::triggered, this, [this] { showAll(); });
}

QAction *ResultChart::action(Action which) const {
    const auto i = static_cast<std::size_t>(which);
    return i < actions_.size() ? actions_[i] : nullptr;
}

void ResultChart::openMenu(QPoint pos) {
    action(Action::LogY)->setChecked(logY_);
    menu_->popup(mapToGlobal(pos));
}

void ResultChart::runGuarded(const std::function<void()> &operation) {
    // Called from Qt's signal delivery: no exception may leave.
    if (services_ != nullptr) {
        guarded(*services_, this, operation);
    }
}

QImage ResultChart::picture(int width, int height, double scale) {
    const PictureLook look(*this);
    return plot_->toPixmap(width, height, scale).toImage();
}

void ResultChart::savePicture(const QString &fileName, PictureFormat format, int width, int height,
                              double scale) {
    writeFileAtomically(fileName, [&](QIODevice &file) {
        if (format == PictureFormat::Png) {
            return picture(width, height, scale).save(&file, "PNG");
        }
        const PictureLook look(*this);
        QPdfWriter pdf(&file);
#if ORVALIS_HAVE_SVG
        QSvgGenerator svg;
#endif
        QPaintDevice *device = nullptr;
        if (format == PictureFormat::Pdf) {
            pdf.setCreator(QStringLiteral("Orvalis"));
            pdf.setTitle(contentKey_);
            // At the screen's resolution, so that text keeps its size
            // relative to the chart.
            const int dpi = logicalDpiX();
            pdf.setResolution(dpi);
            pdf.setPageSize(
                QPageSize(QSizeF(width * 72.0 / dpi, height * 72.0 / dpi), QPageSize::Point));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            device = &pdf;
        } else {
#if ORVALIS_HAVE_SVG
            svg.setOutputDevice(&file);
            svg.setSize(QSize(width, height));
            svg.setViewBox(QRect(0, 0, width, height));
            svg.setTitle(contentKey_);
            svg.setDescription(QStringLiteral("Orvalis chart"));
            device = &svg;
#else
            return false; // a build without Qt Svg offers no SVG
#endif
        }
        QCPPainter painter;
        if (painter.begin(device)) {
            // Vector output: text as text (no cached pixmaps), hairlines
            // as real lines.
            painter.setModes(QCPPainter::pmVectorized | QCPPainter::pmNoCaching |
                             QCPPainter::pmNonCosmetic);
            painter.setWindow(0, 0, width, height);
            plot_->toPainter(&painter, width, height);
            return painter.end();
        }
        return false;
    });
}

QByteArray ResultChart::dataText(char delimiter) const {
    // The series keep their points in the plot's containers: the table
    // reads them out into plain copies for the while.
    std::vector<std::vector<double>> xs, ys;
    for (const auto &s : series_) {
        if (s->isShown()) {
            const int n = s->pointCount();
            xs.emplace_back(static_cast<std::size_t>(n));
            ys.emplace_back(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                xs.back()[static_cast<std::size_t>(i)] = s->x(i);
                ys.back()[static_cast<std::size_t>(i)] = s->y(i);
            }
        }
    }
    std::vector<DataTableColumn> columns;
    std::size_t k = 0;
    for (const auto &s : series_) {
        if (s->isShown()) {
            columns.push_back({s->title().toStdString(), &xs[k], &ys[k]});
            ++k;
        }
    }
    const QString x = xAxisTitle().isEmpty() ? QStringLiteral("x") : xAxisTitle();
    return QByteArray::fromStdString(dataTableText(x.toStdString(), columns, delimiter));
}

void ResultChart::saveData(const QString &fileName) const {
    const bool csv =
        QFileInfo(fileName).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    writeFileAtomically(fileName, dataText(csv ? ',' : '\t'));
}

namespace {

QString proposedName(const QString &contentKey, const char *suffix) {
    return (contentKey.isEmpty() ? QStringLiteral("chart") : contentKey) +
           QString::fromLatin1(suffix);
}

} // namespace

void ResultChart::savePictureAsked() {
    const std::optional<SaveChoice> choice = services_->saveFileDialogTyped(
        this, dialogFolder_, proposedName(contentKey_, ".png"), pictureFilters());
    if (!choice) {
        return;
    }
    // The name's extension decides; a name without a known one follows the
    // chosen type.
    const QString suffix = QFileInfo(choice->fileName).suffix().toLower();
    const bool svgName = HaveSvg && suffix == QLatin1String("svg");
    const bool knownName =
        suffix == QLatin1String("png") || suffix == QLatin1String("pdf") || svgName;
    PictureFormat format = PictureFormat::Png;
    if (suffix == QLatin1String("pdf") || (!knownName && choice->filter == Pdf)) {
        format = PictureFormat::Pdf;
    } else if (svgName || (HaveSvg && !knownName && choice->filter == Svg)) {
        format = PictureFormat::Svg;
    }
    QSize size = plot_->size().isEmpty() ? FallbackPictureSize : plot_->size();
    double scale = 1;
    if (format == PictureFormat::Png && choice->filter == PngDouble) {
        scale = 2;
    } else if (format == PictureFormat::Png && choice->filter == PngChosen) {
        const std::optional<QSize> chosen = services_->pictureSizeDialog(this, size);
        if (!chosen || chosen->isEmpty()) {
            return;
        }
        size = *chosen;
    }
    savePicture(choice->fileName, format, size.width(), size.height(), scale);
}

void ResultChart::saveDataAsked() {
    const std::optional<SaveChoice> choice = services_->saveFileDialogTyped(
        this, dialogFolder_, proposedName(contentKey_, ".txt"), dataFilters());
    if (choice) {
        saveData(choice->fileName);
    }
}

void ResultChart::copyPicture() {
    const QSize size = plot_->size().isEmpty() ? FallbackPictureSize : plot_->size();
    QGuiApplication::clipboard()->setImage(picture(size.width(), size.height()));
}

void ResultChart::copyData() {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(dataText('\t')));
}
