#include "test_support.h"

#include "platform/orvalis_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// The queue's next answer, or a cancel when it is empty. Moved out through
// emplace so GCC sees the optional's payload initialised on every path.
template <typename T> std::optional<T> nextAnswer(std::deque<std::optional<T>> &answers) {
    std::optional<T> answer;
    if (answers.empty() || !answers.front()) {
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    answer.emplace(std::move(*answers.front()));
    answers.pop_front();
    return answer;
}
} // namespace

std::optional<QString> FakeUiServices::openFileDialog(QWidget *, const QString &initialFolder) {
    openRequests.push_back({initialFolder, QString()});
    return nextAnswer(openAnswers);
}

std::optional<QString> FakeUiServices::folderDialog(QWidget *, const QString &initialFolder) {
    folderRequests.push_back({initialFolder, QString()});
    return nextAnswer(folderAnswers);
}

std::optional<QString> FakeUiServices::saveFileDialog(QWidget *, const QString &initialFolder,
                                                      const QString &fileName) {
    saveRequests.push_back({initialFolder, fileName});
    return nextAnswer(saveAnswers);
}

std::optional<SaveChoice> FakeUiServices::saveFileDialogTyped(QWidget *,
                                                              const QString &initialFolder,
                                                              const QString &fileName,
                                                              const QStringList &filters) {
    typedSaveRequests.push_back({initialFolder, fileName, filters});
    return nextAnswer(typedSaveAnswers);
}

std::optional<QSize> FakeUiServices::pictureSizeDialog(QWidget *, const QSize &proposed) {
    sizeRequests.push_back(proposed);
    if (sizeAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = sizeAnswers.front();
    sizeAnswers.pop_front();
    return answer;
}

std::optional<QString> FakeUiServices::textDialog(QWidget *, const QString &, const QString &label,
                                                  const QString &) {
    textRequests << label;
    return nextAnswer(textAnswers);
}

void FakeUiServices::messageBox(QWidget *, const QString &text) {
    messages << text;
    if (!failingMessage.isEmpty()) {
        throw OrvalisError(failingMessage.toStdString());
    }
}

bool FakeUiServices::generalErrorBox(QWidget *, const QString &caption, const QString &text) {
    errorCaptions << caption;
    errorMessages << text;
    return errorBoxAnswer;
}

int FakeUiServices::questionBox(QWidget *, const QString &text, const QStringList &buttons) {
    questions << text + QStringLiteral(" | ") + buttons.join(QStringLiteral(" | "));
    if (questionAnswers.empty()) {
        return 0;
    }
    const int answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

void FakeUiServices::startDetached(const QString &program, const QStringList &arguments) {
    detachedStarts.push_back({program, arguments});
}

void FakeUiServices::openWithDefaultViewer(const QString &fileName) {
    openedDocuments << fileName;
}

TempStartFolder::TempStartFolder() : path_(QString::fromStdString(dir_.path())) {
    previous_ = QDir::currentPath();
    if (!QDir::setCurrent(path_)) {
        ADD_FAILURE() << "cannot enter " << path_.toStdString();
    }
}

TempStartFolder::~TempStartFolder() {
    // Out of the folder before it goes.
    QDir::setCurrent(previous_);
}

namespace support {

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The ticking timer wakes the wait, so the test sleeps between events
    // instead of spinning: child processes get the cores.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace support

void writeBytes(const QString &fileName, const std::string &bytes) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << fileName.toStdString();
        return;
    }
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string readBytes(const QString &fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

void writeShellScript(const QString &fileName, const std::string &body) {
    writeBytes(fileName, "#!/bin/sh\n" + body);
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup);
}

void makeWorkspace(const TempStartFolder &folder, const std::string &solverBody, bool withMaterials,
                   bool withReadMe) {
    QDir().mkpath(folder.file("Output"));
    if (!solverBody.empty()) {
        writeShellScript(folder.file("Output/1dpoi.exe"), solverBody);
    }
    if (withMaterials) {
        writeBytes(folder.file("Output/materials.txt"), "GaAs\n");
    }
    if (withReadMe) {
        writeBytes(folder.file("Docu/ReadMe.txt"), "Read me\r\nsecond line");
    }
}

bool installOurSolver(const TempStartFolder &folder, const QString &solverExe,
                      const QString &workspaceDir) {
    const QString solver = folder.file("Output/1dpoi.exe");
    const QString materials = folder.file("Output/materials.txt");
    QFile::remove(solver);
    QFile::remove(materials);
    return QFile::copy(solverExe, solver) &&
           QFile::copy(workspaceDir + "/Output/materials.txt", materials);
}
