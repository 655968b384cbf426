#include "charts/result_chart.h"
#include "expect_throw_msg.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// One final line break is dropped, whatever its form, so "a\r\n\r\n" keeps one of its two. "\n\r"
// is not a pair but two breaks, and a leading UTF-8 byte order mark is removed.
TEST(ReadWholeText, AnyLineBreakConvention) {
    TempStartFolder dir;
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb"},
        {"a\nb", "a\nb"},
        {"a\rb\r", "a\nb"},
        {"a\n\rb", "a\n\nb"},
        {"a\r\n\r\n", "a\n"},
        {"", ""},
        {"\xEF\xBB\xBFx", "x"},
        {"Schr\xC3\xB6"
         "dinger",
         QString::fromUtf8("Schrödinger")},
    };
    for (const auto &c : cases) {
        writeBytes(dir.file("t.txt"), c.bytes);
        EXPECT_EQ(readWholeText(dir.file("t.txt")), c.text) << c.bytes;
    }
}

TEST(ReadWholeText, MissingFileGivesTheOpenError) {
    TempStartFolder dir;
    EXPECT_THROW_MSG(readWholeText(dir.file("Docu/ReadMe.txt")),
                     "Unable to open file \"" + dir.file("Docu/ReadMe.txt").toStdString() + "\"");
}

TEST(WriteWholeText, Utf8WithCrLfAndNoFinalLineBreak) {
    TempStartFolder dir;
    writeWholeText(dir.file("s.txt"), QString::fromUtf8("layer GaAs\nµm\n\nend"));
    EXPECT_EQ(readBytes(dir.file("s.txt")), "layer GaAs\r\n\xC2\xB5m\r\n\r\nend");
    // Writing over the longer text shows that none of it remains.
    writeWholeText(dir.file("s.txt"), "");
    EXPECT_EQ(readBytes(dir.file("s.txt")), "");
}

// A file-size limit makes every write past it fail (EFBIG) without a full
// disk or root rights; SIGXFSZ is ignored so that the write reports it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// A 64 KiB tmpfs on a folder, where the test may mount one (root).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string &folder) : folder_(folder) {
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Fills the file system of folder up to its last byte while it lives.
class Filler {
public:
    explicit Filler(const std::string &folder) : name_(folder + "/filler") {
        const int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        const std::string block(4096, 'f');
        for (std::size_t chunk = block.size(); chunk > 0 && fd >= 0;) {
            if (::write(fd, block.data(), chunk) < 0) {
                chunk /= 2;
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ~Filler() { ::unlink(name_.c_str()); }
    Filler(const Filler &) = delete;
    Filler &operator=(const Filler &) = delete;

private:
    std::string name_;
};

enum class Fault { FileSizeLimit, FullFileSystem };

// Every kind of file the program writes, each small: under the 16 KiB that
// Qt keeps in its write buffer, where a failed final write once went
// unnoticed and left an empty file in place of the old one.
struct Writer {
    const char *what;
    std::function<void(const QString &)> write;
};

std::vector<Writer> everyWriter(ResultChart &chart) {
    using F = ResultChart::PictureFormat;
    return {
        {"script save",
         [](const QString &f) {
             writeWholeText(f, QString("layer GaAs 100 nm\nsheet 1e12\n").repeated(100));
         }},
        {"sweep table",
         [](const QString &f) {
             writeWholeText(f, "point\tstatus\tx\tel1\n" +
                                   QString("0\tok\t1.5\t-0.0123456\n").repeated(100));
         }},
        {"sweep record", [](const QString &f) { writeFileAtomically(f, QByteArray(3000, '{')); }},
        {"point outcome, checked not synced",
         [](const QString &f) {
             writeWholeText(f, QString("exited 0\nran 0.012 s\n").repeated(100),
                            WriteSync::Checked);
         }},
        {"chart data", [&chart](const QString &f) { chart.saveData(f); }},
        {"chart PNG", [&chart](const QString &f) { chart.savePicture(f, F::Png, 300, 200); }},
        {"chart PDF", [&chart](const QString &f) { chart.savePicture(f, F::Pdf, 300, 200); }},
    };
}

constexpr rlim_t LimitBytes = 64;

// A shown chart with one series of 50 points: its exports are a few kB.
struct SmallChart {
    ResultChart chart;
    SmallChart() {
        chart.resize(300, 200);
        chart.show();
        std::vector<double> x, y;
        for (int i = 0; i < 50; ++i) {
            x.push_back(i * 0.5);
            y.push_back(1e17 / (1 + i));
        }
        chart.addSeries("n (cm-3)", 0xFF0000, 2, x, y);
        chart.replotNow();
    }
};

// The error a write gives while the fault lasts (empty: none).
std::string errorUnder(Fault fault, const std::string &folder, const Writer &w,
                       const QString &name) {
    std::string message;
    const auto attempt = [&] {
        try {
            w.write(name);
        } catch (const OrvalisError &e) {
            message = e.what();
        }
    };
    if (fault == Fault::FileSizeLimit) {
        const FileSizeLimit limit(LimitBytes);
        attempt();
    } else {
        const Filler filler(folder);
        attempt();
    }
    return message;
}

// Each writer on a folder where writes fail: the error names the file, the
// old file is whole and no temporary file is left behind.
void expectEveryWriteFailsWhole(Fault fault, const std::string &folder) {
    SmallChart small;
    const QString name = QString::fromStdString(folder + "/file");
    for (const Writer &w : everyWriter(small.chart)) {
        SCOPED_TRACE(w.what);
        // Writes in full where nothing fails, and more than the limit.
        w.write(name);
        const auto size = readBytes(name).size();
        EXPECT_GT(size, LimitBytes);
        EXPECT_LT(size, 16384U);
        writeBytes(name, "old");

        EXPECT_EQ(errorUnder(fault, folder, w, name),
                  "Unable to create file \"" + name.toStdString() + "\"");
        EXPECT_EQ(readBytes(name), "old");
        EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"file"});
    }
}

TEST(WriteWholeText, FailureGivesTheCreateErrorAndKeepsTheOldFile) {
    TempStartFolder dir;
    writeBytes(dir.file("s.txt"), "old");
    const QString big(100000, QLatin1Char('x'));
    {
        const FileSizeLimit limit(4096);
        EXPECT_THROW_MSG(writeWholeText(dir.file("s.txt"), big),
                         "Unable to create file \"" + dir.file("s.txt").toStdString() + "\"");
    }
    EXPECT_EQ(readBytes(dir.file("s.txt")), "old");
}

TEST(WriteFaults, OverAFileSizeLimit) {
    const TempDir dir;
    expectEveryWriteFailsWhole(Fault::FileSizeLimit, dir.path());
}

TEST(WriteFaults, OnAFullFileSystem) {
    const TempDir dir;
    const SmallFileSystem fs(dir.path());
    if (!fs.mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    }
    expectEveryWriteFailsWhole(Fault::FullFileSystem, dir.path());
}

TEST(WriteWholeText, MissingFolderGivesTheCreateError) {
    TempStartFolder dir;
    EXPECT_THROW(writeWholeText(dir.file("nofolder/s.txt"), "x"), OrvalisError);
}

// The writer's own answer decides: a writer that reports a failure (a
// picture that could not be drawn) leaves the old file whole, even after it
// wrote part of the new one; a writer that throws does too.
TEST(WriteFileAtomically, OnlyACompleteWriteReplacesTheFile) {
    TempStartFolder dir;
    const QString name = dir.file("p.png");
    const std::string createError = "Unable to create file \"" + name.toStdString() + "\"";
    writeBytes(name, "old");
    EXPECT_THROW_MSG(writeFileAtomically(name,
                                         [](QIODevice &file) {
                                             file.write("half");
                                             return false;
                                         }),
                     createError);
    EXPECT_EQ(readBytes(name), "old");
    // The writer's own exception arrives unchanged, not turned into the create error. The lambda
    // has no return statement, so it must name bool itself.
    EXPECT_THROW(writeFileAtomically(name,
                                     [](QIODevice &file) -> bool {
                                         file.write("half");
                                         throw std::runtime_error("drawing failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(readBytes(name), "old");
    // write() returns the number of bytes taken, so the comparison with 3 reports success only for
    // a full write.
    writeFileAtomically(name, [](QIODevice &file) { return file.write("new") == 3; });
    EXPECT_EQ(readBytes(name), "new");
    writeFileAtomically(name, QByteArray("bytes"));
    EXPECT_EQ(readBytes(name), "bytes");
    EXPECT_THROW_MSG(writeFileAtomically(dir.file("no/folder/p.png"), QByteArray("x")),
                     "Unable to create file \"" + dir.file("no/folder/p.png").toStdString() + "\"");
}
