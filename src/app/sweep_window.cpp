#include "app/sweep_window.h"

#include "charts/result_chart.h"
#include "datafile/ch_datafile.h"
#include "platform/ui_services.h"
#include "sweep/sweep_family.h"
#include "sweep/sweep_run.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace {
QString durationText(double seconds) {
    const auto s = static_cast<long long>(std::llround(seconds));
    if (s < 120) {
        return QStringLiteral("%1 s").arg(s);
    }
    return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
}

QString sweptValuesText(const sweep::SweepPlan &plan, const std::vector<double> &values,
                        std::size_t from) {
    QStringList parts;
    for (std::size_t v = from; v < plan.variables.size() && v < values.size(); ++v) {
        parts << plan.variables[v].name + QLatin1Char('=') + sweep::formatValue(values[v]);
    }
    return parts.join(QLatin1Char(' '));
}
// One quantity names the axis; several that share a unit name the unit.
QString yTitle(const QStringList &quantities) {
    if (quantities.size() == 1) {
        return quantities.front();
    }
    QString unit;
    for (const QString &q : quantities) {
        const qsizetype open = q.lastIndexOf(QLatin1Char('('));
        const QString u = open >= 0 && q.endsWith(QLatin1Char(')')) ? q.mid(open) : QString();
        if (u.isEmpty() || (!unit.isEmpty() && u != unit)) {
            return QString();
        }
        unit = u;
    }
    if (unit == QLatin1String("(eV)")) {
        return QStringLiteral("Energy (eV)");
    }
    if (unit == QLatin1String("(cm-2)")) {
        return QStringLiteral("Sheet density (cm-2)");
    }
    return unit;
}
} // namespace

SweepWindow::SweepWindow(std::unique_ptr<sweep::SweepRun> run, UiServices &services,
                         QWidget *parent)
    : QWidget(parent, Qt::Window), run_(std::move(run)), services_(services) {
    setObjectName(QStringLiteral("SweepWindow"));
    const sweep::SweepPlan &plan = run_->plan();
    setWindowTitle(QStringLiteral("Sweep %1 over %2")
                       .arg(plan.scriptName, plan.variableNames().join(QStringLiteral(", "))));
    resize(900, 640);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("SweepProgress"));
    bar_->setRange(0, plan.pointCount());
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("SweepStop"));
    top->addWidget(bar_, 1);
    top->addWidget(stop_);
    layout->addLayout(top);
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("SweepProgressText"));
    layout->addWidget(progress_);

    auto *middle = new QHBoxLayout;
    chart_ = new ResultChart(this);
    chart_->setObjectName(QStringLiteral("SweepChart"));
    chart_->setUiServices(&services);
    chart_->setDialogFolder(run_->sweepFolder());
    chart_->setContentKey(QStringLiteral("sweep"));
    chart_->setAxisTitles(plan.variables.front().title(), QString());
    list_ = new SeriesListBox(chart_, this);
    list_->setObjectName(QStringLiteral("SweepSeriesList"));
    list_->setFixedWidth(220);
    middle->addWidget(chart_, 1);
    middle->addWidget(list_);
    layout->addLayout(middle, 1);
    addBelowChart(layout);

    // Curves are redrawn at most a few times a second, however fast points end.
    redraw_ = new QTimer(this);
    redraw_->setSingleShot(true);
    redraw_->setInterval(250);
    connect(redraw_, &QTimer::timeout, this, &SweepWindow::redrawCurves);
    connect(stop_, &QPushButton::clicked, this, [this] { run_->stop(); });
    connect(run_.get(), &sweep::SweepRun::progressChanged, this, &SweepWindow::showProgress);
    connect(run_.get(), &sweep::SweepRun::pointCollected, this, [this](int index) {
        listIfFailed(index);
        if (!redraw_->isActive()) {
            redraw_->start();
        }
    });
    connect(run_.get(), &sweep::SweepRun::finished, this, &SweepWindow::onFinished);
    // A sweep taken up from its folder: the points that had ended are there already.
    for (const sweep::PointResult &r : run_->results()) {
        if (r.ended) {
            listIfFailed(r.index);
        }
    }
    redraw_->start();
    showProgress();
}

SweepWindow::~SweepWindow() {
    // The run's signals must not reach a half-destroyed window.
    if (run_) {
        disconnect(run_.get(), nullptr, this, nullptr);
        run_->stop();
    }
}

QString SweepWindow::progressText() const {
    return progress_->text();
}
QString SweepWindow::failuresText() const {
    return failures_->toPlainText();
}

void SweepWindow::showProgress() {
    const sweep::SweepProgress p = run_->progress();
    bar_->setValue(p.done);
    QString text = QStringLiteral("%1 done, %2 failed").arg(p.done).arg(p.failed);
    // A stopped point did not fail: a resume runs it.
    if (p.stopped > 0) {
        text += QStringLiteral(", %1 stopped").arg(p.stopped);
    }
    text += QStringLiteral(", %1 left").arg(p.left);
    if (p.left > 0 && p.secondsLeft >= 0) {
        text += QStringLiteral(", about %1 left").arg(durationText(p.secondsLeft));
    }
    text += QStringLiteral(" (%1)").arg(durationText(p.secondsElapsed));
    const QString engine = run_->engineStatus();
    if (!engine.isEmpty()) {
        text += QStringLiteral("\n") + engine;
    }
    progress_->setText(text);
}

// The family row, the failed points and the sweep folder.
void SweepWindow::addBelowChart(QVBoxLayout *layout) {
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Family of curves:"), this));
    familyColumn_ = new QLineEdit(this);
    familyColumn_->setObjectName(QStringLiteral("SweepFamilyColumn"));
    familyColumn_->setAccessibleName(QStringLiteral("Table column drawn for every point"));
    familyColumn_->setPlaceholderText(QStringLiteral("_Out.txt:Ec (eV)"));
    familyPoints_ = new QLineEdit(this);
    familyPoints_->setObjectName(QStringLiteral("SweepFamilyPoints"));
    familyPoints_->setAccessibleName(QStringLiteral("Points of the family"));
    familyPoints_->setPlaceholderText(QStringLiteral("all, or 1-5, 9"));
    auto *draw = new QPushButton(QStringLiteral("Draw"), this);
    draw->setObjectName(QStringLiteral("SweepFamilyDraw"));
    auto *back = new QPushButton(QStringLiteral("Quantities"), this);
    back->setObjectName(QStringLiteral("SweepFamilyBack"));
    row->addWidget(familyColumn_, 2);
    row->addWidget(familyPoints_, 1);
    row->addWidget(draw);
    row->addWidget(back);
    layout->addLayout(row);
    familyError_ = new QLabel(this);
    familyError_->setObjectName(QStringLiteral("SweepFamilyError"));
    familyError_->setStyleSheet(QStringLiteral("color: #b00000"));
    familyError_->hide();
    layout->addWidget(familyError_);
    failures_ = new QPlainTextEdit(this);
    failures_->setObjectName(QStringLiteral("SweepFailures"));
    failures_->setAccessibleName(QStringLiteral("Failed points"));
    failures_->setReadOnly(true);
    failures_->setMaximumHeight(110);
    failures_->hide();
    layout->addWidget(failures_);
    folder_ = new QLabel(QStringLiteral("Sweep folder: ") + run_->sweepFolder(), this);
    folder_->setObjectName(QStringLiteral("SweepFolder"));
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folder_);

    connect(draw, &QPushButton::clicked, this,
            [this] { showFamily(familyColumn_->text(), familyPoints_->text()); });
    connect(back, &QPushButton::clicked, this, [this] { showFamily(QString()); });
}

bool SweepWindow::showFamily(const QString &column, const QString &points) {
    family_ = column.trimmed();
    familyPicked_ = points;
    familyError_->hide();
    if (family_.isEmpty()) {
        redrawCurves();
        return true;
    }
    return drawFamily();
}

// One curve per point of the column, titled with the point's values.
bool SweepWindow::drawFamily() {
    const sweep::Family family = sweep::readFamily(run_->plan(), run_->sweepFolder(),
                                                   run_->results(), family_, familyPicked_);
    if (!family.error.isEmpty()) {
        familyError_->setText(family.error);
        familyError_->show();
        return false;
    }
    chart_->clearSeries();
    for (std::size_t i = 0; i < family.curves.size(); ++i) {
        const sweep::FamilyCurve &c = family.curves[i];
        chart_->addSeries(c.title, SeriesColors[i % MaxYChannels], 2, c.xs, c.ys);
    }
    chart_->setAxisTitles(family.xTitle, family.yTitle);
    return true;
}

// One series per quantity and per combination of the other swept names; a
// failed point, one not ended yet and a missing value are left out.
void SweepWindow::redrawCurves() {
    if (!family_.isEmpty()) {
        drawFamily();
        return;
    }
    const sweep::SweepPlan &plan = run_->plan();
    const QStringList titles = sweep::sweepTableTitles(plan, run_->results());
    const std::size_t nv = plan.variables.size();
    struct Curve {
        std::vector<double> xs, ys;
    };
    std::map<QString, Curve> curves;
    QStringList order;
    for (const sweep::PointResult &r : run_->results()) {
        if (!r.ok) {
            continue;
        }
        const QString rest = sweptValuesText(plan, r.swept, 1);
        for (std::size_t q = 0; q < r.values.size() && q < plan.collect.size(); ++q) {
            const double y = r.values[q];
            if (!std::isfinite(y)) {
                continue;
            }
            QString title = titles.value(static_cast<int>(nv + q));
            if (!rest.isEmpty()) {
                title += QStringLiteral(", ") + rest;
            }
            if (!curves.count(title)) {
                order << title;
            }
            curves[title].xs.push_back(r.swept.front());
            curves[title].ys.push_back(y);
        }
    }
    std::map<QString, bool> shown;
    for (int i = 0; i < chart_->seriesCount(); ++i) {
        shown[chart_->series(i)->title()] = chart_->series(i)->isShown();
    }
    chart_->clearSeries();
    for (int i = 0; i < order.size(); ++i) {
        const Curve &c = curves[order[i]];
        const std::uint32_t color = SeriesColors[static_cast<std::size_t>(i) % MaxYChannels];
        chart_->addSeries(order[i], color, 2, c.xs, c.ys);
        const auto was = shown.find(order[i]);
        chart_->setSeriesShown(i, was == shown.end() || was->second);
    }
    chart_->setAxisTitles(plan.variables.front().title(), yTitle(titles.mid(static_cast<int>(nv))));
}

void SweepWindow::onFinished(const QString &tableError) {
    finished_ = true;
    redraw_->stop();
    redrawCurves();
    showProgress();
    stop_->setEnabled(false);
    folder_->setText(tableError.isEmpty()
                         ? QStringLiteral("Sweep table: ") +
                               QDir(run_->sweepFolder()).filePath(QStringLiteral("sweep.txt"))
                         : tableError);
}

void SweepWindow::listIfFailed(int index) {
    const auto &results = run_->results();
    if (index < 0 || static_cast<std::size_t>(index) >= results.size() ||
        results[static_cast<std::size_t>(index)].ok) {
        return;
    }
    const sweep::PointResult &r = results[static_cast<std::size_t>(index)];
    if (r.outcome.kind == sweep::PointOutcome::Kind::Stopped) {
        return;
    }
    if (failures_->isHidden()) {
        failures_->setPlainText(QStringLiteral("Failed points, left out of the curves:"));
        failures_->show();
    }
    failures_->appendPlainText(sweep::pointFolderName(r.index) + QLatin1Char(' ') +
                               sweptValuesText(run_->plan(), r.swept, 0) + QStringLiteral(": ") +
                               r.error);
}

bool SweepWindow::confirmClose() {
    if (!run_->isRunning()) {
        return true;
    }
    const sweep::SweepProgress p = run_->progress();
    const bool slurm = run_->plan().engine == sweep::EngineKind::Slurm;
    QStringList buttons{QStringLiteral("Stop the sweep")};
    if (slurm) {
        buttons << QStringLiteral("Leave it running in Slurm");
    }
    buttons << QStringLiteral("Cancel");
    const int answer = services_.questionBox(
        this,
        QStringLiteral("The sweep in %1 is running (%2 of %3 points done). Stop it and write its "
                       "table from the points that have finished%4?")
            .arg(run_->sweepFolder())
            .arg(p.done)
            .arg(p.done + p.left)
            .arg(slurm ? QStringLiteral(", or leave it running in Slurm (a later \"Open sweep "
                                        "folder…\" collects it)")
                       : QString()),
        buttons);
    if (answer == 0) {
        stopAndWait();
        return true;
    }
    if (slurm && answer == 1) {
        run_->detach();
        return true;
    }
    return false;
}

void SweepWindow::endWithoutAsking() {
    if (!run_->isRunning()) {
        return;
    }
    if (run_->plan().engine == sweep::EngineKind::Slurm) {
        run_->detach();
    } else {
        stopAndWait();
    }
}

void SweepWindow::stopAndWait() {
    if (!run_->isRunning()) {
        return;
    }
    QEventLoop loop;
    connect(run_.get(), &sweep::SweepRun::finished, &loop, &QEventLoop::quit);
    // Solvers get their grace time and scancel its answer; past that the
    // points are given up as they lie.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    run_->stop();
    if (run_->isRunning()) {
        loop.exec();
    }
}

void SweepWindow::closeEvent(QCloseEvent *event) {
    if (confirmClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}
