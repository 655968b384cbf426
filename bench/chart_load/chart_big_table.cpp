// A result table far beyond the solver's usual size (default 1,800,000 rows
// x 8 columns, about 210 MB) loaded into one chart side as the window does:
// the read on a worker, the event loop turning meanwhile. Reports how long
// the GUI thread was held at once (the load call, the longest gap between
// ticks of a 5 ms timer, the first render) and the process's memory: the
// peak resident size against the size before the load and the file's size.
// Offscreen platform.
//
// Usage: chart_big_table [rows [table]]
// An existing table file is used as it is (rows is then ignored); otherwise
// the table is written there (or to a temporary file) first.

#include "charts/chart_content_panel.h"
#include "charts/chart_side.h"
#include "charts/result_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void writeTable(const std::string &name, long rows) {
    std::ofstream out(name, std::ios::binary);
    out << "x\tEc\tEv\tF\tEf\tn\tp\tN\r\n";
    char buf[160];
    for (long r = 0; r < rows; ++r) {
        const double x = static_cast<double>(r) * 0.01;
        const double s = std::sin(x * 1e-3);
        const int n = std::snprintf(
            buf, sizeof buf, "%.6E\t%.6E\t%.6E\t%.6E\t%.6E\t%.6E\t%.6E\t%.6E\r\n", x, 0.7 + 0.1 * s,
            -0.7 + 0.1 * s, 1e4 * s, 0.01 * s, 1e17 * (1.5 + s), 1e15 * (1.5 - s), 1e18);
        out.write(buf, n);
    }
}

// Resident size now, from /proc (ru_maxrss is only the peak).
double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096 / 1e6;
}

double peakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
}

double msSince(const QElapsedTimer &t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The table as <folder>big_Out.txt, which the side reads for "Bands";
// returns its size in MB.
double layOutTable(const std::string &table, int argc, char **argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1800000;
    if (argc > 2 && std::filesystem::exists(argv[2])) {
        std::filesystem::create_symlink(std::filesystem::absolute(argv[2]), table);
    } else {
        writeTable(table, rows);
        if (argc > 2) {
            std::filesystem::copy_file(table, argv[2]);
        }
    }
    return static_cast<double>(std::filesystem::file_size(table)) / 1e6;
}

struct Timings {
    double callMs = 0;    // the load call
    double longestMs = 0; // the longest gap between two ticks
    long ticks = 0;
    double loadedMs = 0; // until the series were filled
};

// Runs the event loop with a 5 ms ticker until the side's workers are done:
// the longest time between two ticks is the longest the window could not
// answer.
void waitForTheLoad(ChartSide &side, const QElapsedTimer &wall, Timings &t) {
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        t.longestMs = std::max(t.longestMs, msSince(sinceTick));
        sinceTick.restart();
        ++t.ticks;
    });
    ticker.start();
    // Sleeps between events (the ticker wakes it), as the window's loop does.
    while (side.workersRunning() > 0) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QApplication::processEvents();
    t.longestMs = std::max(t.longestMs, msSince(sinceTick));
    t.loadedMs = msSince(wall);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const double fileMB = layOutTable(folder + "big_Out.txt", argc, argv);

    QWidget window;
    window.resize(700, 340);
    auto *content = new ChartContentPanel(1, &window);
    content->hide();
    auto *chart = new ResultChart(&window);
    chart->setGeometry(0, 0, 568, 320);
    auto *list = new SeriesListBox(chart, &window);
    list->setGeometry(570, 0, 120, 320);
    std::vector<ChartSeries *> series;
    ChartSide side(chart, list, &series, content);
    TChDataFile reader;
    reader.Init();
    content->button(ChartContent::Bands)->setChecked(true);
    window.show();
    QApplication::processEvents();
    chart->replotNow();

    const double before = residentMB();
    Timings t;
    QElapsedTimer wall;
    wall.start();
    side.load(reader, true, folder, "big", false);
    t.callMs = msSince(wall);
    const bool onWorker = side.isLoading();
    waitForTheLoad(side, wall, t);
    QElapsedTimer render;
    render.start();
    chart->replotNow();
    const double renderMs = msSince(render);

    long points = 0;
    for (const ChartSeries *s : series) {
        points += s->pointCount();
    }
    const double peak = peakMB();
    std::printf("table: %.1f MB, %zu series, %ld points; on a worker: %s\n", fileMB, series.size(),
                points, onWorker ? "yes" : "no");
    std::printf("load: %.0f ms until the series were filled; the load call held the GUI "
                "thread %.1f ms, the longest gap between ticks %.1f ms (%ld ticks), the first "
                "render %.1f ms\n",
                t.loadedMs, t.callMs, t.longestMs, t.ticks, renderMs);
    std::printf("memory: resident %.1f MB before the load, %.1f MB after; peak %.1f MB = %.2f x "
                "the file (%.2f x above the size before)\n",
                before, residentMB(), peak, peak / fileMB, (peak - before) / fileMB);
    return points > 0 ? 0 : 1;
}
