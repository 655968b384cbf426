// What a user does with a chart beyond looking: axis titles, a log axis,
// zoom that stays, the readout, pictures and data out, and the menu.
#include "charts/chart_content_panel.h"
#include "charts/chart_side.h"
#include "charts/data_table_text.h"
#include "charts/result_chart.h"
#include "datafile/ch_datafile.h"
#include "expect_throw_msg.h"
#include "platform/orvalis_error.h"
#include "test_support.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool sameBits(double a, double b) {
    std::uint64_t ba = 0, bb = 0;
    std::memcpy(&ba, &a, sizeof a);
    std::memcpy(&bb, &b, sizeof b);
    return ba == bb || (std::isnan(a) && std::isnan(b));
}

TChDataFile readBack(const std::string &text, char delimiter) {
    TChDataFile reader;
    reader.Init();
    reader.LoadFromBuffer(text.data(), text.size(), std::string(1, delimiter), DetectByHeader, 0);
    return reader;
}

// The plot inside the chart, where the user's mouse lands.
QWidget *plotOf(ResultChart &chart) {
    QWidget *plot = chart.findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_NE(plot, nullptr);
    return plot;
}

struct Chart : ::testing::Test {
    ResultChart chart;
    Chart() {
        // Shown, as in the window: the plot inside gets its size.
        chart.resize(500, 320);
        chart.show();
        chart.replotNow();
    }
};

} // namespace

TEST(DataTableText, ReadsBackBitExactThroughOurReader) {
    // Awkward values, then random bit patterns.
    std::vector<double> ys{0.1,
                           -0.0,
                           5e-324,
                           -2.2250738585072014e-308,
                           1.7976931348623157e308,
                           1e-7,
                           123456789012345678.0,
                           1.0 / 3,
                           Inf,
                           -Inf,
                           NaN,
                           0};
    std::mt19937_64 random(13);
    while (ys.size() < 400) {
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        ys.push_back(v);
    }
    std::vector<double> xs(ys.size()), ys2(ys.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        xs[i] = static_cast<double>(i) * 0.1 - 3;
        ys2[i] = -ys[ys.size() - 1 - i];
    }
    for (char delimiter : {'\t', ','}) {
        SCOPED_TRACE(delimiter == ',' ? "comma" : "tab");
        const std::string text =
            dataTableText("x (nm)", {{"n (cm-3)", &xs, &ys}, {"p (cm-3)", &xs, &ys2}}, delimiter);
        const std::string header =
            std::string("x (nm)") + delimiter + "n (cm-3)" + delimiter + "p (cm-3)\r\n";
        EXPECT_EQ(text.substr(0, header.size()), header);
        EXPECT_NE(text.back(), '\n');
        const TChDataFile reader = readBack(text, delimiter);
        ASSERT_EQ(reader.YChannels, 2);
        EXPECT_EQ(reader.ChannelLabels, (TStrArray{"x (nm)", "n (cm-3)", "p (cm-3)"}));
        ASSERT_EQ(reader.XValues, static_cast<std::int32_t>(xs.size()));
        for (std::size_t r = 0; r < xs.size(); ++r) {
            ASSERT_EQ(reader.DataBuf[r].size(), 3u) << r;
            EXPECT_TRUE(sameBits(reader.DataBuf[r][0], xs[r])) << r;
            EXPECT_TRUE(sameBits(reader.DataBuf[r][1], ys[r])) << r << " " << ys[r];
            EXPECT_TRUE(sameBits(reader.DataBuf[r][2], ys2[r])) << r << " " << ys2[r];
        }
    }
}

TEST(DataTableText, DifferentGridsMergeOnTheUnionOfX) {
    const std::vector<double> xa{0, 1, 2}, ya{10, 11, 12};
    const std::vector<double> xb{2, 0.5, 0, 0}, yb{22, 20.5, 20, 21}; // unsorted, x = 0 twice
    const std::string text = dataTableText("x", {{"a", &xa, &ya}, {"b", &xb, &yb}}, '\t');
    EXPECT_EQ(text, "x\ta\tb\r\n"
                    "0\t10\t20\r\n"
                    "0\t+Inf\t21\r\n"
                    "0.5\t+Inf\t20.5\r\n"
                    "1\t11\t+Inf\r\n"
                    "2\t12\t22");
}

TEST(DataTableText, HeaderStaysAHeader) {
    const std::vector<double> x{1}, y{2};
    struct Case {
        const char *title, *field;
    };
    const Case cases[] = {
        {"1e5", "\"1e5\""},   // would read as a number
        {"inf", "\"inf\""},   // so would this
        {"", "column 1"},     // would vanish at the line's end
        {" \t ", "column 1"}, //
        {"a\tb\r\nc", "a b  c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        for (char delimiter : {'\t', ','}) {
            const std::string text = dataTableText("x", {{c.title, &x, &y}}, delimiter);
            EXPECT_EQ(text, std::string("x") + delimiter + c.field + "\r\n1" + delimiter + "2");
            const TChDataFile reader = readBack(text, delimiter);
            EXPECT_EQ(reader.YChannels, 1);
            EXPECT_EQ(reader.XValues, 1);
        }
    }
    // The delimiter itself never splits a title.
    EXPECT_EQ(dataTableText("x", {{"a,b", &x, &y}}, ','), "x,a b\r\n1,2");
    EXPECT_EQ(dataTableText("x", {{"a,b", &x, &y}}, '\t'), "x\ta,b\r\n1\t2");
}

TEST_F(Chart, TitlesAreOnTheAxesAndInPictures) {
    TempStartFolder folder;
    chart.setAxisTitles("x (nm)", "Density (cm-3)");
    EXPECT_EQ(chart.xAxisTitle(), "x (nm)");
    EXPECT_EQ(chart.yAxisTitle(), "Density (cm-3)");
    chart.addSeries("n (cm-3)", 0x0000FF, 3, {0, 1, 2}, {1e18, 1e10, 1e3});
    chart.addSeries("p (cm-3)", 0xFF0000, 3, {0, 1, 2}, {1, 1e5, 1e15});
    chart.addSeries("hidden one", 0x008000, 3, {0, 1, 2}, {1, 2, 3});
    chart.setSeriesShown(2, false);
    chart.setLogY(true);

    chart.savePicture(folder.file("c.svg"), ResultChart::PictureFormat::Svg, 500, 320);
    const std::string svg = readBytes(folder.file("c.svg"));
    for (const char *text : {"x (nm)", "Density (cm-3)", "n (cm-3)", "p (cm-3)"}) {
        EXPECT_NE(svg.find(std::string(">") + text + "<"), std::string::npos) << text;
    }
    EXPECT_EQ(svg.find("hidden one"), std::string::npos); // the legend lists shown series only

    chart.savePicture(folder.file("c.pdf"), ResultChart::PictureFormat::Pdf, 500, 320);
    const std::string pdf = readBytes(folder.file("c.pdf"));
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (!pdftotext.isEmpty()) {
        QProcess p;
        p.start(pdftotext, {folder.file("c.pdf"), "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *t : {"x (nm)", "Density (cm-3)", "n (cm-3)", "p (cm-3)"}) {
            EXPECT_TRUE(text.contains(t)) << t << " in " << text.toStdString();
        }
        EXPECT_FALSE(text.contains("hidden one"));
    }

    struct Png {
        int width, height;
        double scale;
    };
    for (const Png &c : {Png{500, 320, 1}, Png{500, 320, 2}, Png{1200, 900, 1}}) {
        chart.savePicture(folder.file("c.png"), ResultChart::PictureFormat::Png, c.width, c.height,
                          c.scale);
        const QImage image(folder.file("c.png"));
        EXPECT_EQ(image.size(), QSize(c.width, c.height) * c.scale);
    }
    // Exports leave the screen as it was: no legend there.
    const QImage screen = chart.toImage(500, 320);
    const QImage picture = chart.picture(500, 320);
    EXPECT_NE(screen, picture);
}

TEST_F(Chart, FailedWriteIsTheCreateError) {
    TempStartFolder folder;
    chart.addSeries("a", 0, 3, {0, 1}, {0, 1});
    QDir().mkpath(folder.file("taken"));
    using F = ResultChart::PictureFormat;
    for (const QString &name : {folder.file("no/such/folder/t.txt"), folder.file("taken")}) {
        SCOPED_TRACE(name.toStdString());
        const std::string message = "Unable to create file \"" + name.toStdString() + "\"";
        EXPECT_THROW_MSG(chart.saveData(name), message);
        for (F format : {F::Png, F::Pdf, F::Svg}) {
            EXPECT_THROW_MSG(chart.savePicture(name, format, 100, 100), message);
        }
    }
    EXPECT_TRUE(QFileInfo(folder.file("taken")).isDir());
}

TEST_F(Chart, LogAxisLeavesOutNonPositiveValues) {
    ChartSeries *s = chart.addSeries("n", 0, 3, {0, 1, 2, 3, 4}, {1e18, 0, -5, 1e2, NaN});
    ChartSeries *c = chart.addSeries("curve", 0, 3, {3, 2, 1}, {-1, 10, 1e4});
    chart.setLogY(true);
    EXPECT_TRUE(chart.isLogY());
    const auto drawn = s->drawnPoints();
    EXPECT_EQ(drawn[0].y, 1e18);
    EXPECT_TRUE(std::isnan(drawn[1].y));
    EXPECT_TRUE(std::isnan(drawn[2].y));
    EXPECT_EQ(drawn[3].y, 1e2);
    EXPECT_TRUE(std::isnan(c->drawnPoints()[0].y));
    EXPECT_EQ(c->drawnPoints()[2].y, 1e4);
    // The axis spans the positive values, down to twelve decades below the
    // largest (and a margin of 3 % of the decades on either side).
    const double margin = std::pow(1e18 / 1e6, 0.03);
    EXPECT_DOUBLE_EQ(chart.yRange().lower, 1e6 / margin);
    EXPECT_DOUBLE_EQ(chart.yRange().upper, 1e18 * margin);
    EXPECT_EQ(s->y(2), -5); // the series keeps its values

    chart.setLogY(false);
    EXPECT_EQ(s->drawnPoints()[2].y, -5);
    EXPECT_EQ(c->drawnPoints()[0].y, -1);
    EXPECT_LT(chart.yRange().lower, -5);
}

// Carrier densities fall by a hundred decades in a barrier: the axis shows
// the twelve below the largest value, and a narrower span as it is.
TEST_F(Chart, LogAxisShowsTwelveDecadesBelowTheLargestValue) {
    const struct {
        std::vector<double> y;
        double lower, upper; ///< before the margin
    } cases[] = {
        {{1e-100, 1e-20, 0, 3e17, 1e25}, 1e13, 1e25},
        {{1e-3, 1e2, 1e5}, 1e-3, 1e5},
        {{5e16, 5e16}, 5e16, 5e16},
    };
    for (const auto &c : cases) {
        chart.clearSeries();
        std::vector<double> x(c.y.size());
        std::iota(x.begin(), x.end(), 0.0);
        chart.addSeries("n", 0, 3, x, c.y);
        chart.setLogY(true);
        chart.showAll();
        const double margin = c.upper > c.lower ? std::pow(c.upper / c.lower, 0.03) : 2;
        EXPECT_DOUBLE_EQ(chart.yRange().lower, c.lower / margin) << c.y.back();
        EXPECT_DOUBLE_EQ(chart.yRange().upper, c.upper * margin) << c.y.back();
    }
}

TEST_F(Chart, LogChoiceIsKeptPerContent) {
    chart.setContentKey("Carriers");
    chart.setLogY(true);
    chart.setContentKey("Bands");
    EXPECT_FALSE(chart.isLogY()); // never chosen: linear
    chart.setContentKey("Carriers");
    EXPECT_TRUE(chart.isLogY());
    chart.clearSeries(); // a reload keeps it
    chart.addSeries("n", 0, 3, {0, 1}, {0, 1e5});
    EXPECT_TRUE(chart.isLogY());
    EXPECT_TRUE(std::isnan(chart.series(0)->drawnPoints()[0].y));
    EXPECT_TRUE(chart.action(ResultChart::Action::LogY)->isChecked());
    // The L key switches it for the chart with the focus.
    chart.action(ResultChart::Action::LogY)->trigger();
    EXPECT_FALSE(chart.isLogY());
    chart.setContentKey("Bands");
    chart.setContentKey("Carriers");
    EXPECT_FALSE(chart.isLogY());
}

TEST_F(Chart, ZoomStaysAcrossShowAndHideUntilShowAll) {
    chart.addSeries("a", 0, 3, {0, 10}, {0, 10});
    chart.addSeries("b", 0, 3, {0, 20}, {0, 100});
    EXPECT_FALSE(chart.isZoomed());
    chart.zoomTo({2, 4}, {1, 3});
    chart.setSeriesShown(1, false);
    chart.setSeriesShown(1, true);
    EXPECT_EQ(chart.xRange().lower, 2);
    EXPECT_EQ(chart.xRange().upper, 4);
    EXPECT_EQ(chart.yRange().upper, 3);

    // A double-click fits all shown data again.
    QWidget *plot = plotOf(chart);
    const QPointF middle(plot->width() / 2.0, plot->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, middle, plot->mapToGlobal(middle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, plot->mapToGlobal(middle),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, middle, plot->mapToGlobal(middle),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &press);
    QApplication::sendEvent(plot, &release);
    QApplication::sendEvent(plot, &twice);
    QApplication::sendEvent(plot, &release);
    EXPECT_FALSE(chart.isZoomed());
    EXPECT_EQ(chart.xRange().upper, 20);

    // The user's wheel zooms and is kept; hiding no longer refits.
    QWheelEvent wheel(middle, plot->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    ASSERT_TRUE(chart.isZoomed());
    const ResultChart::AxisRange zoomed = chart.xRange();
    EXPECT_LT(zoomed.upper - zoomed.lower, 20);
    chart.setSeriesShown(1, false);
    EXPECT_EQ(chart.xRange().upper, zoomed.upper);
    chart.action(ResultChart::Action::ShowAll)->trigger();
    EXPECT_EQ(chart.xRange().upper, 10);

    // A new load fits again.
    chart.zoomTo({2, 4}, {1, 3});
    chart.clearSeries();
    EXPECT_FALSE(chart.isZoomed());
    chart.addSeries("c", 0, 3, {0, 5}, {0, 1});
    EXPECT_EQ(chart.xRange().upper, 5);
}

TEST_F(Chart, ReadoutNamesTheNearestShownPoint) {
    chart.addSeries("low", 0, 3, {0, 1, 2, 3}, {0, 1, 2, 3});
    chart.addSeries("high", 0, 3, {0, 1, 2, 3}, {10, 11, 12, 13});
    chart.addSeries("curve", 0, 3, {3, 2, 1, 0}, {5, 6, 7, 8});
    chart.replotNow();
    struct Case {
        double x, y;
        int series;
    };
    for (const Case &c : {Case{1, 1, 0}, Case{2, 12, 1}, Case{1, 7, 2}, Case{3, 3, 0}}) {
        const ResultChart::Readout r = chart.readoutAt(chart.pixelOf(c.x, c.y) + QPointF(3, -2));
        EXPECT_EQ(r.series, c.series) << c.x << "," << c.y;
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
    }
    EXPECT_EQ(chart.readoutAt(chart.pixelOf(1.5, 9)).series, -1); // nothing within reach
    chart.setSeriesShown(0, false);
    EXPECT_EQ(chart.readoutAt(chart.pixelOf(1, 1)).series, -1);

    // What the user sees when the mouse rests there.
    QWidget *plot = plotOf(chart);
    const QPointF at = chart.pixelOf(2, 12);
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    EXPECT_EQ(chart.readoutText(), "high\nx = 2\ny = 12");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plot, &leave);
    EXPECT_EQ(chart.readoutText(), "");
}

TEST_F(Chart, ReadoutOnALogAxisSkipsNonPositivePoints) {
    chart.addSeries("n", 0, 3, {0, 1, 2}, {1e5, -1, 1e5});
    chart.setLogY(true);
    chart.replotNow();
    const QPointF bottom(chart.pixelOf(1, 1e5).x(), plotOf(chart)->height() - 5.0);
    EXPECT_EQ(chart.readoutAt(bottom).series, -1);
}

namespace {

struct ChartWithMenu : Chart {
    FakeUiServices ui;
    TempStartFolder folder;
    ChartWithMenu() {
        chart.setUiServices(&ui);
        chart.setDialogFolder(folder.file("Output/"));
        chart.setContentKey("Carriers");
        chart.setAxisTitles("x (nm)", "Density (cm-3)");
        chart.addSeries("n (cm-3)", 0x0000FF, 3, {0, 0.5, 1}, {1e18, 0.1, 3});
        chart.addSeries("p (cm-3)", 0xFF0000, 3, {0, 0.5, 1}, {2, -0.0, 5e-324});
    }
};

} // namespace

TEST_F(ChartWithMenu, MenuOpensFromTheKeyboardAndNamesItsActions) {
    chart.show();
    chart.setFocus();
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&chart, &press);
        EXPECT_TRUE(chart.contextMenu()->isVisible());
        chart.contextMenu()->hide();
    }
    // A right click reaches the chart through the plot inside.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            plotOf(chart)->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(plotOf(chart), &click);
    EXPECT_TRUE(chart.contextMenu()->isVisible());

    QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(chart.contextMenu());
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (int i = 0; i < menu->childCount(); ++i) {
        const QString name = menu->child(i)->text(QAccessible::Name);
        if (!name.isEmpty()) {
            names << name;
        }
    }
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("Save picture\u2026"), "Copy picture",
                                  QString::fromUtf8("Save data\u2026"), "Copy data", "Log y axis",
                                  "Show all"}));
    chart.contextMenu()->hide();
    for (QAction *a : chart.actions()) {
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
        EXPECT_EQ(a->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    }
}

TEST_F(ChartWithMenu, SavePictureAsksForNameTypeAndSize) {
    struct Case {
        const char *name;
        int filter;
        std::optional<QSize> size;
        const char *magic;
        QSize pixels;
    };
    const QSize screen = plotOf(chart)->size();
    const Case cases[] = {
        {"a.png", 0, {}, "\x89PNG", screen},
        {"b.png", 1, {}, "\x89PNG", screen * 2},
        {"c.png", 2, QSize(640, 480), "\x89PNG", QSize(640, 480)},
        {"d.pdf", 3, {}, "%PDF", {}},
        {"e.svg", 4, {}, "<?xml", {}},
        {"f.pdf", 0, {}, "%PDF", {}}, // the extension decides
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.typedSaveAnswers.push_back(SaveChoice{folder.file(c.name), c.filter});
        if (c.size) {
            ui.sizeAnswers.push_back(c.size);
        }
        chart.action(ResultChart::Action::SavePicture)->trigger();
        const std::string bytes = readBytes(folder.file(c.name));
        EXPECT_EQ(bytes.substr(0, std::strlen(c.magic)), c.magic);
        if (!c.pixels.isEmpty()) {
            EXPECT_EQ(QImage(folder.file(c.name)).size(), c.pixels);
        }
    }
    ASSERT_EQ(ui.typedSaveRequests.size(), std::size(cases));
    EXPECT_EQ(ui.typedSaveRequests[0].initialFolder, folder.file("Output/"));
    EXPECT_EQ(ui.typedSaveRequests[0].fileName, "Carriers.png");
    EXPECT_EQ(ui.typedSaveRequests[0].filters.size(), 5);
    ASSERT_EQ(ui.sizeRequests.size(), 1u);
    EXPECT_EQ(ui.sizeRequests[0], screen);

    // Cancelled: nothing written, nothing asked further.
    ui.typedSaveAnswers.push_back(std::nullopt);
    chart.action(ResultChart::Action::SavePicture)->trigger();
    ui.typedSaveAnswers.push_back(SaveChoice{folder.file("g.png"), 2});
    ui.sizeAnswers.push_back(std::nullopt);
    chart.action(ResultChart::Action::SavePicture)->trigger();
    EXPECT_FALSE(QFile::exists(folder.file("g.png")));
    EXPECT_TRUE(ui.errorMessages.isEmpty());
}

TEST_F(ChartWithMenu, SaveDataSeparatesByExtensionAndReadsBack) {
    for (const char *name : {"d.txt", "d.csv"}) {
        SCOPED_TRACE(name);
        ui.typedSaveAnswers.push_back(SaveChoice{folder.file(name), 0});
        chart.action(ResultChart::Action::SaveData)->trigger();
        const char delimiter = QString(name).endsWith(".csv") ? ',' : '\t';
        TChDataFile reader;
        reader.Init();
        reader.LoadFromFile(folder.file(name).toStdString(), std::string(1, delimiter),
                            DetectByHeader, 0);
        EXPECT_EQ(reader.ChannelLabels, (TStrArray{"x (nm)", "n (cm-3)", "p (cm-3)"}));
        ASSERT_EQ(reader.XValues, 3);
        for (int r = 0; r < 3; ++r) {
            for (int s = 0; s < 2; ++s) {
                EXPECT_TRUE(sameBits(reader.DataBuf[r][s + 1], chart.series(s)->y(r)));
            }
        }
    }
    EXPECT_EQ(ui.typedSaveRequests[0].fileName, "Carriers.txt");

    // Copy data gives the same table, tab separated; hidden series stay out.
    chart.setSeriesShown(0, false);
    chart.action(ResultChart::Action::CopyData)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "x (nm)\tp (cm-3)\r\n0\t2\r\n0.5\t-0\r\n1\t5e-324");
    chart.action(ResultChart::Action::CopyPicture)->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().size(), plotOf(chart)->size());

    // A failed write is the general error box's, and the menu goes on.
    ui.typedSaveAnswers.push_back(SaveChoice{folder.file("no/such/folder/d.txt"), 0});
    chart.action(ResultChart::Action::SaveData)->trigger();
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith("Unable to create file \"" +
                                               folder.file("no/such/folder/d.txt") + "\"."));
}

TEST(ChartSideTitles, FromTheLabelsOfTheContent) {
    TempStartFolder folder;
    QWidget group;
    auto *content = new ChartContentPanel(1, &group);
    const auto b = [content](ChartContent c) { return content->button(c); };
    auto *chart = new ResultChart(&group);
    auto *list = new SeriesListBox(chart, &group);
    std::vector<ChartSeries *> series;
    ChartSide side(chart, list, &series, content);
    TChDataFile reader;
    reader.Init();
    const std::string path = folder.path().toStdString() + "/";
    writeBytes(folder.file("s_Out.txt"), "x (nm)\tEc (eV)\tEv (eV)\tE field (V/cm)\tEf (eV)\t"
                                         "n (cm-3)\tp (cm-3)\tNd+ - Na- (cm-3)\r\n"
                                         "0\t1\t2\t3\t4\t5\t6\t7");
    writeBytes(folder.file("s_Wave.txt"), "x (nm)\tel1\thh1\r\n0\t1\t2");
    writeBytes(folder.file("t_Out.txt"),
               "pos\tEc (eV)\tEv (meV)\tF\tEf (eV)\tn\r\n0\t1\t2\t3\t4\t5");
    struct Case {
        QRadioButton *button;
        const char *script;
        bool squared;
        const char *x, *y, *content;
    };
    const Case cases[] = {
        {b(ChartContent::Bands), "s", false, "x (nm)", "Energy (eV)", "Bands"},
        {b(ChartContent::Carriers), "s", false, "x (nm)", "Density (cm-3)", "Carriers"},
        {b(ChartContent::Field), "s", false, "x (nm)", "Electric field (V/cm)", "Field"},
        {b(ChartContent::Wave), "s", false, "x (nm)", "Wave function", "WaveF"},
        {b(ChartContent::Wave), "s", true, "x (nm)", "Wave function squared", "WaveF"},
        {b(ChartContent::Bands), "t", false, "pos", "Energy", "Bands"},        // units disagree
        {b(ChartContent::Carriers), "t", false, "pos", "Density", "Carriers"}, // too few columns
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        c.button->setChecked(true);
        side.load(reader, true, path, c.script, c.squared);
        EXPECT_EQ(chart->xAxisTitle(), c.x);
        EXPECT_EQ(chart->yAxisTitle(), c.y);
        EXPECT_EQ(chart->contentKey(), c.content);
    }
}

TEST_F(Chart, BigGraphsKeepEveryPeakAndAllTheirPoints) {
    // 200,000 points draw from coarser copies in a wide view; a one-point
    // spike must still reach the top, and the series still holds each point.
    const std::size_t n = 200000;
    std::vector<double> xs(n), ys(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = static_cast<double>(i);
    }
    ys[123457] = 1;
    ys[70001] = -1;
    ChartSeries *s = chart.addSeries("spiky", 0x0000FF, 1, xs, ys);
    chart.replotNow();
    const QImage image = chart.toImage(500, 320).convertToFormat(QImage::Format_RGB32);
    auto redRowsNear = [&image](int y) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y + dy) == qRgb(255, 0, 0)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(redRowsNear(static_cast<int>(chart.pixelOf(123457, 1).y())));
    EXPECT_TRUE(redRowsNear(static_cast<int>(chart.pixelOf(70001, -1).y())));
    EXPECT_EQ(s->drawnPoints().size(), n);
    chart.setLogY(true); // every value but the spike leaves the plot
    chart.replotNow();
    const auto drawn = s->drawnPoints();
    ASSERT_EQ(drawn.size(), n);
    EXPECT_EQ(drawn[123457].y, 1);
    EXPECT_TRUE(std::isnan(drawn[0].y));
}
