// The atomic write's system calls on every system (fsync and rename, or
// FlushFileBuffers and MoveFileExW): an existing file is replaced in one
// step, also under a name beyond ASCII, and a failure is the create error
// with the name as the system spells it.
#include "expect_throw_msg.h"
#include "plain_support.h"
#include "platform/native_file.h"
#include "platform/text_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray contentOf(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

} // namespace

TEST(NativeFile, AtomicWritesReplaceAnExistingFileWhateverItsName) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    for (const QString &leaf :
         {QStringLiteral("plan.txt"), QStringLiteral("W\u00e4rme \u4e2d.txt")}) {
        SCOPED_TRACE(leaf.toStdString());
        const QString name = QDir(folder).filePath(leaf);
        for (const WriteSync sync : {WriteSync::ToDisk, WriteSync::Checked}) {
            writeFileAtomically(name, QByteArray("old"), sync);
            writeFileAtomically(name, QByteArray("new"), sync);
            EXPECT_EQ(contentOf(name), "new");
        }
        EXPECT_FALSE(QFile::exists(name + QStringLiteral(".part")));
        // The rename itself, over a file that is there.
        const QString other = QDir(folder).filePath(QStringLiteral("other"));
        {
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("other");
        }
        EXPECT_TRUE(replaceFile(other, name));
        EXPECT_EQ(contentOf(name), "other");
        EXPECT_FALSE(QFile::exists(other));
        EXPECT_FALSE(replaceFile(other, name)); // nothing left to rename
    }
}

TEST(NativeFile, AWriteIntoAMissingFolderIsTheCreateErrorInTheSystemsSpelling) {
    TempDir dir;
    const QString name = QDir(QString::fromStdString(dir.path())).filePath("missing/s.txt");
    const std::string expected =
        "Unable to create file \"" + QDir::toNativeSeparators(name).toStdString() + "\"";
    EXPECT_THROW_MSG(writeFileAtomically(name, QByteArray("x"), WriteSync::ToDisk), expected);
    EXPECT_THROW_MSG(writeFileAtomically(name, QByteArray("x"), WriteSync::Checked), expected);
}
