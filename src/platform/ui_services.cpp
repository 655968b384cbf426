#include "platform/ui_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

QtUiServices::QtUiServices() : settingsFolder_(std::make_unique<QTemporaryDir>()) {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, settingsFolder_->path());
    }
}

QtUiServices::~QtUiServices() = default;

std::optional<QString> QtUiServices::openFileDialog(QWidget *parent, const QString &initialFolder) {
    QFileDialog dialog(parent, QString(), initialFolder);
    // Qt's own dialog: a desktop's native one keeps its own recent-files list.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtUiServices::folderDialog(QWidget *parent, const QString &initialFolder) {
    QFileDialog dialog(parent, QString(), initialFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Directory mode: Open on a chosen folder takes it instead of entering it.
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtUiServices::saveFileDialog(QWidget *parent, const QString &initialFolder,
                                                    const QString &fileName) {
    QFileDialog dialog(parent, QString(), initialFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

namespace {

// "PNG image (*.png)" -> "png": the suffix a name typed without one gets.
QString firstSuffix(const QString &filter) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\*\\.([A-Za-z0-9]+)")).match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

std::optional<SaveChoice> QtUiServices::saveFileDialogTyped(QWidget *parent,
                                                            const QString &initialFolder,
                                                            const QString &fileName,
                                                            const QStringList &filters) {
    QFileDialog dialog(parent, QString(), initialFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog.setDefaultSuffix(firstSuffix(filters.constFirst()));
    }
    // The suffix is added before the dialog's own overwrite question.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString &filter) { dialog.setDefaultSuffix(firstSuffix(filter)); });
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return SaveChoice{dialog.selectedFiles().constFirst(),
                      static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))};
}

std::optional<QString> QtUiServices::textDialog(QWidget *parent, const QString &title,
                                                const QString &label, const QString &proposed) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, proposed, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

std::optional<QSize> QtUiServices::pictureSizeDialog(QWidget *parent, const QSize &proposed) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Picture size"));
    auto *form = new QFormLayout(&dialog);
    auto spin = [&dialog](int value) {
        auto *box = new QSpinBox(&dialog);
        box->setRange(16, 20000);
        box->setSuffix(QStringLiteral(" px"));
        box->setValue(value);
        return box;
    };
    QSpinBox *width = spin(proposed.width());
    QSpinBox *height = spin(proposed.height());
    width->setAccessibleName(QStringLiteral("Width"));
    height->setAccessibleName(QStringLiteral("Height"));
    form->addRow(QStringLiteral("&Width:"), width);
    form->addRow(QStringLiteral("&Height:"), height);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return QSize(width->value(), height->value());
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

int QtUiServices::questionBox(QWidget *parent, const QString &text, const QStringList &buttons) {
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
    std::vector<QAbstractButton *> added;
    for (const QString &label : buttons) {
        added.push_back(box.addButton(label, QMessageBox::ActionRole));
    }
    if (added.empty()) {
        return -1;
    }
    box.setDefaultButton(qobject_cast<QPushButton *>(added.front()));
    box.setEscapeButton(added.back());
    box.exec();
    const auto it = std::find(added.begin(), added.end(), box.clickedButton());
    return it == added.end() ? static_cast<int>(added.size()) - 1
                             : static_cast<int>(it - added.begin());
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
