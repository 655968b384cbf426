// The real dialogs of QtUiServices leave nothing behind in the user's
// configuration folder.
#include "platform/ui_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QPushButton>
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
    cancelNextDialog();
    EXPECT_EQ(services.folderDialog(nullptr, home.path()), std::nullopt);
    EXPECT_EQ(filesIn(config), QStringList());
}

// A folder chosen in the folder dialog and Open pressed is the answer: the
// dialog does not enter it, as a file dialog does.
TEST(QtUiServices, FolderDialogOpensTheChosenFolder) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    const QString sweep = home.path() + "/well-20270101-000000";
    ASSERT_TRUE(QDir().mkpath(sweep + "/p0001"));
    QTimer::singleShot(0, [sweep] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(sweep);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QPushButton *open = nullptr;
        for (QAbstractButton *b : buttons ? buttons->buttons() : QList<QAbstractButton *>()) {
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                open = qobject_cast<QPushButton *>(b);
            }
        }
        EXPECT_NE(open, nullptr);
        if (open) {
            open->click();
        }
        // Still open (it entered the folder): end it so the test fails, not hangs.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    QtUiServices services;
    EXPECT_EQ(services.folderDialog(nullptr, home.path()), std::optional<QString>(sweep));
}
