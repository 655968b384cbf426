// A band table of many columns (default 20,000 x 20 rows) loaded into one
// chart side with the default selection, as the window does on a reset: the
// series, their list entries and the defaults, then the first render. All
// on the GUI thread (the table is under the worker's size). Prints min /
// median / max of wall and thread CPU time over the repetitions.
// Offscreen platform.
//
// Usage: chart_wide_table [columns [repetitions]]

#include "charts/chart_content_panel.h"
#include "charts/chart_side.h"
#include "charts/result_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 20;

void writeTable(const std::string &name, int columns) {
    std::ofstream out(name, std::ios::binary);
    out << "x[nm]";
    for (int c = 1; c <= columns; ++c) {
        out << "\tc" << c;
    }
    out << "\r\n";
    for (int r = 0; r < Rows; ++r) {
        out << r;
        for (int c = 1; c <= columns; ++c) {
            out << '\t' << (r * 7 + c) % 101;
        }
        out << "\r\n";
    }
}

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void report(const char *what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-10s min %9.1f  median %9.1f  max %9.1f ms\n", what, v.front(), v[v.size() / 2],
                v.back());
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int columns = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 3;
    if (columns < 1 || reps < 1) {
        std::fprintf(stderr, "usage: chart_wide_table [columns [repetitions]]\n");
        return 2;
    }

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/";
    writeTable(path + "wide_Out.txt", columns);

    QWidget window;
    auto *content = new ChartContentPanel(1, &window);
    auto *chart = new ResultChart(&window);
    auto *list = new SeriesListBox(chart, &window);
    std::vector<ChartSeries *> series;
    ChartSide side(chart, list, &series, content);
    TChDataFile reader;
    reader.Init();
    content->button(ChartContent::Bands)->setChecked(true);
    content->hide();
    chart->setGeometry(0, 0, 1000, 420);
    list->setGeometry(1000, 0, 150, 420);
    window.resize(1150, 420);
    window.show();

    std::vector<double> wall, cpu;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        const double c = cpuMs();
        t.start();
        side.load(reader, true, path, "wide", false);
        side.finishLoading();
        chart->replotNow();
        wall.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - c);
        if (list->count() != columns) {
            std::fprintf(stderr, "chart_wide_table: %d series instead of %d\n", list->count(),
                         columns);
            return 1;
        }
    }
    std::printf("%d columns x %d rows, %d loads with the default selection\n", columns, Rows, reps);
    report("wall", wall);
    report("cpu", cpu);
    return 0;
}
