// The real dialogs of QtUiServices leave nothing behind in the user's
// configuration folder.
#include "platform/ui_services.h"

#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Cancels the next modal dialog as soon as it is shown.
void cancelNextDialog() {
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialog->reject();
        } else {
            cancelNextDialog();
        }
    });
}

QStringList filesIn(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    return files;
}

} // namespace

TEST(QtUiServices, CancelledScriptDialogsWriteNoSettings) {
    QTemporaryDir home;
    const QString config = home.path() + "/config";
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());

    // Qt's own dialog on its own does write its history there: the check can fail.
    {
        QFileDialog plain(nullptr, QString(), home.path());
        plain.setOption(QFileDialog::DontUseNativeDialog, true);
        cancelNextDialog();
        plain.exec();
    }
    ASSERT_FALSE(filesIn(config).isEmpty());
    QDir(config).removeRecursively();

    QtUiServices services;
    cancelNextDialog();
    EXPECT_EQ(services.openFileDialog(nullptr, home.path()), std::nullopt);
    cancelNextDialog();
    EXPECT_EQ(services.saveFileDialog(nullptr, home.path(), "noname"), std::nullopt);
    EXPECT_EQ(filesIn(config), QStringList());
}
