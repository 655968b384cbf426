#include "platform/ui_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

QtUiServices::QtUiServices() : settingsFolder_(std::make_unique<QTemporaryDir>()) {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settingsFolder_->path());
}

QtUiServices::~QtUiServices() = default;

std::optional<QString> QtUiServices::openFileDialog(QWidget *parent, const QString &initialFolder) {
    QFileDialog dialog(parent, QString(), initialFolder);
    // Qt's own dialog: a desktop's native one keeps its own recent-files list.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtUiServices::saveFileDialog(QWidget *parent, const QString &initialFolder,
                                                    const QString &fileName) {
    QFileDialog dialog(parent, QString(), initialFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void QtUiServices::messageBox(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

bool QtUiServices::generalErrorBox(QWidget *parent, const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() != QMessageBox::Cancel;
}

int QtUiServices::screenWidth() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

void QtUiServices::startDetached(const QString &program, const QStringList &arguments) {
    QProcess::startDetached(program, arguments);
}

void QtUiServices::openWithDefaultViewer(const QString &fileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

void QtUiServices::terminateProcess() {
    std::fflush(nullptr);
    std::_Exit(1);
}
