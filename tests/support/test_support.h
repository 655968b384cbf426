#pragma once
// Helpers shared by the Qt tests: a scripted UiServices, temporary start
// folders, the one wait for the event loop, fake solvers and small file
// utilities. The helpers without Qt (TempDir, PathOverride) come with it.

#include "plain_support.h"
#include "platform/ui_services.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string>

/// Answers dialogs from queues and records every request.
class FakeUiServices : public UiServices {
public:
    std::deque<std::optional<QString>> openAnswers;   ///< nullopt = cancel
    std::deque<std::optional<QString>> folderAnswers; ///< nullopt = cancel
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<SaveChoice>> typedSaveAnswers;
    std::deque<std::optional<QSize>> sizeAnswers;
    std::deque<std::optional<QString>> textAnswers; ///< nullopt = cancel
    bool errorBoxAnswer = true;                     ///< true = OK
    std::deque<int> questionAnswers; ///< button indices; none left: the first (default) button
    /// When set, messageBox fails with this text after recording the
    /// message: a way to end start-up early.
    QString failingMessage;
    int screen = 1920;

    struct DialogRequest {
        QString initialFolder;
        QString fileName;
    };
    std::vector<DialogRequest> openRequests, folderRequests, saveRequests;
    struct TypedDialogRequest {
        QString initialFolder;
        QString fileName;
        QStringList filters;
    };
    std::vector<TypedDialogRequest> typedSaveRequests;
    std::vector<QSize> sizeRequests; ///< the proposed sizes
    QStringList textRequests;        ///< the labels of textDialog
    QStringList messages;            ///< texts of messageBox
    QStringList errorMessages;       ///< texts of generalErrorBox
    QStringList errorCaptions;
    QStringList questions; ///< texts of questionBox, each with its buttons after " | "
    struct Start {
        QString program;
        QStringList arguments;
    };
    std::vector<Start> detachedStarts;
    QStringList openedDocuments;
    int terminations = 0;

    std::optional<QString> openFileDialog(QWidget *, const QString &initialFolder) override;
    std::optional<QString> folderDialog(QWidget *, const QString &initialFolder) override;
    std::optional<QString> saveFileDialog(QWidget *, const QString &initialFolder,
                                          const QString &fileName) override;
    std::optional<SaveChoice> saveFileDialogTyped(QWidget *, const QString &initialFolder,
                                                  const QString &fileName,
                                                  const QStringList &filters) override;
    std::optional<QSize> pictureSizeDialog(QWidget *, const QSize &proposed) override;
    std::optional<QString> textDialog(QWidget *, const QString &title, const QString &label,
                                      const QString &proposed) override;
    void messageBox(QWidget *, const QString &text) override;
    bool generalErrorBox(QWidget *, const QString &caption, const QString &text) override;
    int questionBox(QWidget *, const QString &text, const QStringList &buttons) override;
    int screenWidth() override { return screen; }
    void startDetached(const QString &program, const QStringList &arguments) override;
    void openWithDefaultViewer(const QString &fileName) override;
    void terminateProcess() override { ++terminations; }
};

/// A fresh temporary folder (a TempDir) made current for the lifetime of the
/// object; the previous current folder is restored and the folder removed
/// after.
class TempStartFolder {
public:
    TempStartFolder();
    ~TempStartFolder();
    TempStartFolder(const TempStartFolder &) = delete;
    TempStartFolder &operator=(const TempStartFolder &) = delete;

    /// Absolute path of the folder, without a trailing separator.
    QString path() const { return path_; }
    /// Absolute path of a file or folder inside it.
    QString file(const QString &relative) const { return path_ + '/' + relative; }

private:
    TempDir dir_;
    QString path_;
    QString previous_;
};

namespace support {
/// Runs the event loop until done() holds; false once timeoutMs have passed.
/// The one wait of every Qt test.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000);
} // namespace support

/// Writes a file with exactly these bytes, creating parent folders.
void writeBytes(const QString &fileName, const std::string &bytes);
/// The bytes of a file; empty when it cannot be read.
std::string readBytes(const QString &fileName);
/// Writes an executable /bin/sh script.
void writeShellScript(const QString &fileName, const std::string &body);

/// Lays out a start folder: Output/1dpoi.exe (a shell script with the given
/// body, when not empty), Output/materials.txt, Docu/ReadMe.txt.
void makeWorkspace(const TempStartFolder &folder, const std::string &solverBody = "exit 0\n",
                   bool withMaterials = true, bool withReadMe = true);

/// Puts our real solver and its materials.txt (from the workspace template)
/// into the start folder's Output/; false when a copy fails.
bool installOurSolver(const TempStartFolder &folder, const QString &solverExe,
                      const QString &workspaceDir);
