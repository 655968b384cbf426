#pragma once
// The seam between the window and the desktop: dialogs, message boxes, the
// screen and the shell. The program passes QtUiServices; window tests pass a
// fake that answers from a script and records what was asked.

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTemporaryDir;
class QWidget;

/// A name chosen in a save dialog with file types, and the index of the type
/// it was chosen under.
struct SaveChoice {
    QString fileName;
    int filter = 0;
};

class UiServices {
public:
    virtual ~UiServices() = default;

    /// Open-file dialog starting in initialFolder. The chosen full name, or
    /// nullopt when the user cancelled. The file need not exist.
    virtual std::optional<QString> openFileDialog(QWidget *parent,
                                                  const QString &initialFolder) = 0;
    /// Folder dialog starting in initialFolder: Open takes the folder chosen
    /// (or the one shown when none is). The folder, or nullopt on cancel.
    virtual std::optional<QString> folderDialog(QWidget *parent, const QString &initialFolder) = 0;
    /// Save-file dialog starting in initialFolder, proposing fileName. No
    /// overwrite prompt, no default extension.
    virtual std::optional<QString> saveFileDialog(QWidget *parent, const QString &initialFolder,
                                                  const QString &fileName) = 0;
    /// Save-file dialog with file types ("PNG image (*.png)", ...), starting
    /// in initialFolder and proposing fileName. A name typed without an
    /// extension gets the chosen type's first one. The dialog itself asks
    /// before an existing file is replaced. nullopt when the user cancelled.
    virtual std::optional<SaveChoice> saveFileDialogTyped(QWidget *parent,
                                                          const QString &initialFolder,
                                                          const QString &fileName,
                                                          const QStringList &filters) = 0;
    /// Asks for a picture size in pixels, proposing one; nullopt on cancel.
    virtual std::optional<QSize> pictureSizeDialog(QWidget *parent, const QSize &proposed) = 0;
    /// Asks for one line of text (e.g. what to find), proposing one;
    /// nullopt on cancel.
    virtual std::optional<QString> textDialog(QWidget *parent, const QString &title,
                                              const QString &label, const QString &proposed) = 0;
    /// Modal box with one text and an OK button.
    virtual void messageBox(QWidget *parent, const QString &text) = 0;
    /// The general error box (OK / Cancel). True when the user chose OK.
    virtual bool generalErrorBox(QWidget *parent, const QString &caption, const QString &text) = 0;
    /// A question with buttons, in order; the first is the default, the last
    /// the one Escape and the close button choose. The index of the answer.
    virtual int questionBox(QWidget *parent, const QString &text, const QStringList &buttons) = 0;
    /// Width of the screen the window starts on, in pixels.
    virtual int screenWidth() = 0;
    /// Starts a program with its arguments and does not wait for it.
    virtual void startDetached(const QString &program, const QStringList &arguments) = 0;
    /// Opens a document with the desktop's default viewer; does not wait.
    virtual void openWithDefaultViewer(const QString &fileName) = 0;
    /// Ends the process at once (Cancel in the general error box).
    virtual void terminateProcess() = 0;
};

class QtUiServices : public UiServices {
public:
    /// Nothing is stored between starts except in the start folder: Qt's
    /// own settings (the file dialog's history and recent folders) go to a
    /// private folder that is removed with this object.
    QtUiServices();
    ~QtUiServices() override;

    std::optional<QString> openFileDialog(QWidget *parent, const QString &initialFolder) override;
    std::optional<QString> folderDialog(QWidget *parent, const QString &initialFolder) override;
    std::optional<QString> saveFileDialog(QWidget *parent, const QString &initialFolder,
                                          const QString &fileName) override;
    std::optional<SaveChoice> saveFileDialogTyped(QWidget *parent, const QString &initialFolder,
                                                  const QString &fileName,
                                                  const QStringList &filters) override;
    std::optional<QSize> pictureSizeDialog(QWidget *parent, const QSize &proposed) override;
    std::optional<QString> textDialog(QWidget *parent, const QString &title, const QString &label,
                                      const QString &proposed) override;
    void messageBox(QWidget *parent, const QString &text) override;
    bool generalErrorBox(QWidget *parent, const QString &caption, const QString &text) override;
    int questionBox(QWidget *parent, const QString &text, const QStringList &buttons) override;
    int screenWidth() override;
    void startDetached(const QString &program, const QStringList &arguments) override;
    void openWithDefaultViewer(const QString &fileName) override;
    void terminateProcess() override;

private:
    std::unique_ptr<QTemporaryDir> settingsFolder_;
};
