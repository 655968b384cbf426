/*
 * Checks reading and writing whole files by comparing decoded text with raw bytes on disk, in a
 * temporary folder made anew for each test. The writing tests also force failures, through a
 * file-size limit, a missing folder or a failing writer, and then look at the error and, where a
 * file existed before, at its old content.
 */
#include "expect_throw_msg.h"
#include "platform/orvalis_error.h"
#include "platform/text_file.h"
#include "test_support.h"

#include <QFile>
#include <QIODevice>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>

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

// A file-size limit makes the write fail even with rights that ignore
// folder permissions.
class FileSizeLimit {
public:
    // SIGXFSZ would by default kill the process at the limit; ignored, it lets the write return an
    // error instead. Only the soft limit is lowered: the hard one stays as saved, so the
    // destructor may raise the soft limit again without special rights.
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

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(WriteWholeText, FailureGivesTheCreateErrorAndKeepsTheOldFile) {
    TempStartFolder dir;
    writeBytes(dir.file("s.txt"), "old");
    const QString big(100000, QLatin1Char('x'));
    {
        // The limit holds for the whole process, so the block ends it before the file is read
        // back. The 100000 characters are far above 4096 bytes.
        FileSizeLimit limit(4096);
        EXPECT_THROW_MSG(writeWholeText(dir.file("s.txt"), big),
                         "Unable to create file \"" + dir.file("s.txt").toStdString() + "\"");
    }
    EXPECT_EQ(readBytes(dir.file("s.txt")), "old");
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
