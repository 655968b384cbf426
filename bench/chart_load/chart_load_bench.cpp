// Times a chart load from disk to pixels (read, series creation, fill, first
// render) and a show/hide of half the series, and gnuplot's pngcairo render
// of the same 44 curves at the same size, in one run. Then the interactive
// steps (pan, zoom, hover readout) on that chart and on one of 44 series of
// 1,000,000 points each, given to the chart directly. Offscreen platform.
//
// Usage: chart_load_bench [repetitions [window.png]]
// The optional PNG is a grab of the chart and its series list after the run,
// with the defaults of "Bands" checked, for a look at the result.

#include "charts/chart_content_panel.h"
#include "charts/chart_side.h"
#include "charts/result_chart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

namespace {

constexpr int Columns = 44;
constexpr int Rows = 10000;
constexpr int Width = 1000;
constexpr int Height = 420;

void writeTable(const std::string &name) {
    std::ofstream out(name, std::ios::binary);
    out << "x[nm]";
    for (int c = 1; c <= Columns; ++c) {
        out << "\tpsi" << c;
    }
    out << "\r\n";
    char buf[32];
    for (int r = 0; r < Rows; ++r) {
        const double x = r * 0.01;
        std::snprintf(buf, sizeof buf, "%.6g", x);
        out << buf;
        for (int c = 1; c <= Columns; ++c) {
            std::snprintf(buf, sizeof buf, "\t%.6g", std::sin(x * 0.05 * c) + 0.1 * c);
            out << buf;
        }
        out << "\r\n";
    }
}

// CPU time of this thread: the machine is shared, so wall time alone
// mostly measures the neighbours.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Spread {
    double min, median, max;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

double msSince(const QElapsedTimer &t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Pan steps (a tenth of the view), zoom steps (in and out by 20 %) with
// their redraw, and readouts at points spread over the plot; all shown.
// Thread CPU time, as above: wall time on a shared machine measures the
// neighbours.
struct Interaction {
    std::vector<double> pan, zoom, readout;
};
Interaction interact(ResultChart &chart, int steps) {
    Interaction out;
    chart.showAll();
    chart.replotNow();
    const ResultChart::AxisRange x0 = chart.xRange(), y0 = chart.yRange();
    const double width = x0.upper - x0.lower;
    for (int i = 0; i < steps; ++i) {
        const double shift = (i % 2 == 0 ? 0.1 : -0.1) * width;
        const double cpu = cpuMs();
        chart.zoomTo({x0.lower + shift, x0.upper + shift}, y0);
        chart.replotNow();
        out.pan.push_back(cpuMs() - cpu);
    }
    for (int i = 0; i < steps; ++i) {
        const double half = (i % 2 == 0 ? 0.4 : 0.5) * width; // in, then back out
        const double mid = x0.lower + width / 2;
        const double cpu = cpuMs();
        chart.zoomTo({mid - half, mid + half}, y0);
        chart.replotNow();
        out.zoom.push_back(cpuMs() - cpu);
    }
    chart.showAll();
    chart.replotNow();
    const QSize size = chart.size();
    for (int i = 0; i < steps * 10; ++i) {
        const QPointF at(size.width() * (0.1 + 0.8 * ((i * 37) % 100) / 100.0),
                         size.height() * (0.1 + 0.8 * ((i * 61) % 100) / 100.0));
        const double cpu = cpuMs();
        volatile int found = chart.readoutAt(at).series;
        (void)found;
        out.readout.push_back(cpuMs() - cpu);
    }
    return out;
}

void report(const char *what, const std::vector<double> &v, double target) {
    const Spread s = spread(v);
    std::printf("%-26s min %7.2f  median %7.2f  max %7.2f ms cpu  (target < %g ms: %s)\n", what,
                s.min, s.median, s.max, target, s.median < target ? "met" : "MISSED");
}

struct Side {
    QWidget window;
    ChartContentPanel *content = new ChartContentPanel(1, &window);
    ResultChart *chart = new ResultChart(&window);
    SeriesListBox *list = new SeriesListBox(chart, &window);
    std::unique_ptr<TChDataFile> reader = std::make_unique<TChDataFile>();
    std::vector<ChartSeries *> series;
    ChartSide side{chart, list, &series, content};

    Side() {
        reader->Init();
        content->button(ChartContent::Bands)->setChecked(true);
        content->hide();
        chart->setGeometry(0, 0, Width, Height);
        list->setGeometry(Width, 0, 150, Height);
        window.resize(Width + 150, Height);
        window.show();
    }
};

double gnuplotMs(const QString &dir, const QString &table) {
    const QString script = dir + "/plot.gp";
    std::ofstream gp(script.toStdString());
    gp << "set terminal pngcairo size " << Width << "," << Height << "\n"
       << "set output '" << (dir + "/gnuplot.png").toStdString() << "'\n"
       << "set datafile separator '\\t'\n"
       << "unset key\n"
       << "plot for [i=2:" << Columns + 1 << "] '" << table.toStdString()
       << "' using 1:i skip 1 with lines lw 3\n";
    gp.close();
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("gnuplot", {script});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "gnuplot failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Load, hide and show timings of one repetition each, wall and CPU.
struct LoadTimes {
    std::vector<double> load, read, render, hide, show, loadCpu, hideCpu, showCpu;
};

void setEveryOther(SeriesListBox &list, bool shown) {
    for (int e = 0; e < Columns; e += 2) {
        list.setChecked(e, shown);
    }
}

LoadTimes measureLoads(Side &s, const std::string &path, int reps) {
    LoadTimes m;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        double cpu = cpuMs();
        t.start();
        // Without reset: all 44 curves are shown, as gnuplot draws them.
        s.side.load(*s.reader, false, path, "bench", false);
        const double loaded = static_cast<double>(t.nsecsElapsed()) / 1e6;
        s.chart->replotNow();
        const double total = static_cast<double>(t.nsecsElapsed()) / 1e6;
        m.read.push_back(loaded);
        m.render.push_back(total - loaded);
        m.load.push_back(total);
        m.loadCpu.push_back(cpuMs() - cpu);

        cpu = cpuMs();
        t.restart();
        setEveryOther(*s.list, false);
        s.chart->replotNow();
        m.hide.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        m.hideCpu.push_back(cpuMs() - cpu);

        cpu = cpuMs();
        t.restart();
        setEveryOther(*s.list, true);
        s.chart->replotNow();
        m.show.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        m.showCpu.push_back(cpuMs() - cpu);
    }
    return m;
}

std::vector<double> replotTimes(ResultChart &chart, int reps) {
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer r;
        r.start();
        chart.replotNow();
        times.push_back(static_cast<double>(r.nsecsElapsed()) / 1e6);
    }
    return times;
}

void setAll(SeriesListBox &list, bool shown) {
    for (int e = 0; e < Columns; ++e) {
        list.setChecked(e, shown);
    }
}

void printLoads(const LoadTimes &m, const std::vector<double> &replotAll,
                const std::vector<double> &replotNone, double png, const std::vector<double> &gnu,
                qint64 tableBytes, int reps) {
    const double ours = median(m.load), theirs = median(gnu);
    std::printf("table: %d columns x %d rows, %lld bytes; chart %dx%d, %d repetitions (medians)\n",
                Columns, Rows, static_cast<long long>(tableBytes), Width, Height, reps);
    std::printf("ours   full load        %8.1f ms  (read + series + fill %.1f ms, first render "
                "%.1f ms; cpu %.1f ms)\n",
                ours, median(m.read), median(m.render), median(m.loadCpu));
    std::printf("ours   hide 22 + replot %8.1f ms  (cpu %.1f ms)\n", median(m.hide),
                median(m.hideCpu));
    std::printf("ours   show 22 + replot %8.1f ms  (cpu %.1f ms)\n", median(m.show),
                median(m.showCpu));
    std::printf("ours   replot, 44 shown %8.1f ms\n", median(replotAll));
    std::printf("ours   replot, none     %8.1f ms\n", median(replotNone));
    std::printf("ours   PNG export       %8.1f ms\n", png);
    std::printf("gnuplot pngcairo        %8.1f ms\n", theirs);
    std::printf("ratio gnuplot / ours    %8.1fx  (target >= 10x: %s)\n", theirs / ours,
                theirs / ours >= 10 ? "met" : "MISSED");
    const double showHide = std::max(median(m.hide), median(m.show));
    std::printf("show/hide               %8.1f ms  (target < 30 ms: %s)\n", showHide,
                showHide < 30 ? "met" : "MISSED");
}

// 44 x 1,000,000 points: made here, the table would take minutes to write
// and read and is not what this part measures.
void measureBigChart(int reps) {
    constexpr int BigRows = 1000000;
    QWidget window;
    auto *chart = new ResultChart(&window);
    chart->setGeometry(0, 0, Width, Height);
    window.resize(Width, Height);
    window.show();
    std::vector<double> xs(BigRows);
    for (int r = 0; r < BigRows; ++r) {
        xs[static_cast<std::size_t>(r)] = r * 1e-4;
    }
    QElapsedTimer t;
    t.start();
    for (int c = 1; c <= Columns; ++c) {
        std::vector<double> ys(BigRows);
        for (int r = 0; r < BigRows; ++r) {
            // Noise on a slow wave: every pixel column has its own extremes.
            ys[static_cast<std::size_t>(r)] = std::sin(xs[static_cast<std::size_t>(r)] * 0.05 * c) +
                                              0.1 * c + 0.05 * std::sin(r * 12.9898);
        }
        chart->addSeries(QStringLiteral("psi%1").arg(c), 0, 3, xs, ys);
    }
    chart->replotNow();
    std::printf("44 x 1,000,000: series + first render %.0f ms\n", msSince(t));
    const Interaction big = interact(*chart, reps * 3);
    report("1,000,000: pan + redraw", big.pan, 30);
    report("1,000,000: zoom + redraw", big.zoom, 30);
    report("1,000,000: hover readout", big.readout, 5);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QTemporaryDir dir;
    const QString table = dir.path() + "/bench_Out.txt";
    writeTable(table.toStdString());
    const std::string path = dir.path().toStdString() + "/";

    Side s;
    const LoadTimes loads = measureLoads(s, path, reps);
    // What a replot alone costs, with every curve and with none shown.
    const std::vector<double> replotAll = replotTimes(*s.chart, reps);
    setAll(*s.list, false);
    const std::vector<double> replotNone = replotTimes(*s.chart, reps);
    setAll(*s.list, true);

    // The same chart as a PNG of the same size, for a like-for-like output.
    QElapsedTimer t;
    t.start();
    s.chart->toImage(Width, Height).save(dir.path() + "/ours.png", "PNG");
    const double png = static_cast<double>(t.nsecsElapsed()) / 1e6;

    std::vector<double> gnu;
    for (int i = 0; i < std::max(3, reps / 2); ++i) {
        gnu.push_back(gnuplotMs(dir.path(), table));
    }
    printLoads(loads, replotAll, replotNone, png, gnu, QFileInfo(table).size(), reps);

    const Interaction small = interact(*s.chart, reps * 3);
    report("10,000: pan + redraw", small.pan, 30);
    report("10,000: zoom + redraw", small.zoom, 30);
    report("10,000: hover readout", small.readout, 5);
    measureBigChart(reps);

    if (argc > 2) {
        s.side.load(*s.reader, true, path, "bench", false);
        s.chart->replotNow();
        s.window.grab().save(QString::fromLocal8Bit(argv[2]));
    }
    return 0;
}
