// The series list beside a chart: one checkable entry per series with a
// line sample in the series colour.
#include "charts/result_chart.h"

#include "charts/series_store.h"
#include "platform/orvalis_error.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

QIcon lineSample(std::uint32_t bgr, int width) {
    QPixmap pm(28, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(colorFromBgr(bgr), std::clamp(width, 1, 6), Qt::SolidLine, Qt::FlatCap));
    p.drawLine(2, pm.height() / 2, pm.width() - 2, pm.height() / 2);
    return QIcon(pm);
}

constexpr int SeriesRole = Qt::UserRole + 1;

} // namespace

SeriesListBox::SeriesListBox(ResultChart *chart, QWidget *parent)
    : QWidget(parent), chart_(chart), list_(new QListWidget(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setIconSize(QSize(28, 14));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is narrow: long titles end in an ellipsis (full text in the
    // tooltip) rather than costing a scroll bar's height.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    if (chart != nullptr) {
        // Direct connections with this as context: they end with either side.
        connect(chart, &ResultChart::seriesAdded, this, &SeriesListBox::onSeriesAdded);
        connect(chart, &ResultChart::seriesCleared, this, &SeriesListBox::clear);
        connect(chart, &ResultChart::seriesShownChanged, this,
                &SeriesListBox::onSeriesShownChanged);
        for (int i = 0; i < chart->seriesCount(); ++i) {
            onSeriesAdded(i);
        }
    }
    connect(list_, &QListWidget::itemChanged, this, &SeriesListBox::onItemChanged);
}

int SeriesListBox::count() const {
    return list_->count();
}

QListWidgetItem *SeriesListBox::entry(int i) const {
    if (i < 0 || i >= list_->count()) {
        throw listIndexError(i);
    }
    return list_->item(i);
}

// Entries keep the address of their series only to compare it with the
// chart's live ones; it is never followed, so a gone series cannot be reached.
int SeriesListBox::chartIndexOf(const QListWidgetItem *item) const {
    if (chart_.isNull()) {
        return -1;
    }
    return chart_->indexOf(
        static_cast<const ChartSeries *>(item->data(SeriesRole).value<void *>()));
}

QListWidgetItem *SeriesListBox::entryOf(const ChartSeries *series) const {
    const auto it = entries_.find(series);
    return it == entries_.end() ? nullptr : it->second;
}

ChartSeries *SeriesListBox::seriesAt(int i) const {
    const int index = chartIndexOf(entry(i));
    return index >= 0 ? chart_->series(index) : nullptr;
}

bool SeriesListBox::isChecked(int i) const {
    return entry(i)->checkState() == Qt::Checked;
}

void SeriesListBox::setChecked(int i, bool checked) {
    QListWidgetItem *item = entry(i);
    if ((item->checkState() == Qt::Checked) == checked) {
        return;
    }
    syncing_ = true;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
    const int index = chartIndexOf(item);
    if (index >= 0) {
        chart_->setSeriesShown(index, checked);
    }
}

QString SeriesListBox::title(int i) const {
    return entry(i)->text();
}

void SeriesListBox::clear() {
    syncing_ = true;
    entries_.clear();
    list_->clear();
    syncing_ = false;
}

// The slots below run inside Qt's signal delivery: they check their indices
// instead of letting series() throw through it.
void SeriesListBox::onSeriesAdded(int index) {
    if (chart_.isNull() || index < 0 || index >= chart_->seriesCount()) {
        return;
    }
    ChartSeries *series = chart_->series(index);
    syncing_ = true;
    auto *item =
        new QListWidgetItem(lineSample(series->color(), series->lineWidth()), series->title());
    item->setToolTip(series->title()); // the list is narrower than long titles
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(series->isShown() ? Qt::Checked : Qt::Unchecked);
    item->setData(SeriesRole, QVariant::fromValue(static_cast<void *>(series)));
    list_->addItem(item);
    entries_[series] = item;
    syncing_ = false;
}

void SeriesListBox::onSeriesShownChanged(int index, bool shown) {
    if (chart_.isNull() || index < 0 || index >= chart_->seriesCount()) {
        return;
    }
    QListWidgetItem *item = entryOf(chart_->series(index));
    if (item == nullptr || (item->checkState() == Qt::Checked) == shown) {
        return;
    }
    syncing_ = true;
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    syncing_ = false;
}

void SeriesListBox::onItemChanged(QListWidgetItem *item) {
    if (syncing_) {
        return;
    }
    // A click on the check box: the entry's new state is the series' state.
    const int index = chartIndexOf(item);
    if (index >= 0) {
        chart_->setSeriesShown(index, item->checkState() == Qt::Checked);
    }
}
