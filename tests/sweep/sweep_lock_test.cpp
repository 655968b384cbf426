// The sweep folder's lock on every system (flock, or LockFileEx): one
// holder at a time, the refused one told who holds it, the lock gone with
// its holder.
#include "expect_throw_msg.h"
#include "plain_support.h"
#include "sweep/sweep_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

using sweep::SweepLock;

TEST(SweepLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const std::string inUse = "The sweep in " + QDir::toNativeSeparators(folder).toStdString() +
                              " is in use by orvalis-sweep (pid " +
                              std::to_string(QCoreApplication::applicationPid()) + " on " +
                              QSysInfo::machineHostName().toStdString() + ")";
    {
        const auto held = SweepLock::acquire(folder, QStringLiteral("orvalis-sweep"));
        EXPECT_THROW_MSG(SweepLock::acquire(folder, QStringLiteral("orvalis")), inUse);
        // The holder's line stays readable while it holds the lock.
        QFile file(QDir(folder).filePath(QLatin1String(sweep::LockFile)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith("pid "));
    }
    EXPECT_NO_THROW(SweepLock::acquire(folder, QStringLiteral("orvalis")));
}

TEST(SweepLock, AFolderThatCannotHoldTheFileIsACreateError) {
    TempDir dir;
    const QString missing = QString::fromStdString(dir.file("missing"));
    EXPECT_THROW_MSG(
        SweepLock::acquire(missing, QStringLiteral("orvalis")),
        "Unable to create file \"" +
            QDir::toNativeSeparators(QDir(missing).filePath(QLatin1String(sweep::LockFile)))
                .toStdString() +
            "\"");
}
