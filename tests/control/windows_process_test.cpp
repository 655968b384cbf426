// The Windows process start for real, under Windows or Wine: a small child
// (tests/support/windows/process_child_win.cpp) reports what it was given.
#include "control/solver_process.h"
#include "control/windows_process.h"
#include "platform/orvalis_error.h"
#include "platform/windows_command_line.h"
#include "windows/wide_hex.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path ownFolder() {
    wchar_t self[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return fs::path(self).parent_path();
}

const fs::path Child = ownFolder() / L"process_child_win.exe";

// A fresh folder with a blank and a letter beyond ASCII in its name.
class WindowsProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 (L"orvalis process \u00e4 " + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string readFile(const fs::path &name) const {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder;
};

// Runs the child to its end; its output joined.
std::string runToEnd(WindowsChild &child) {
    std::string output;
    while (!child.waitForEnd(20)) {
        child.readAvailable(output);
    }
    child.readAvailable(output);
    return output;
}

bool processGone(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) {
        return true;
    }
    const bool gone = WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

} // namespace

TEST_F(WindowsProcessTest, ArgumentsFolderInputOutputAndExitCodeReachTheChild) {
    // The words a quoting mistake would change; each must arrive unchanged.
    const std::vector<std::wstring> words = {
        L"plain",       L"",          L"two words",    L"tab\there", L"a\"quote",   L"\"",
        L"ends\\",      L"ends in\\", L"a\\\\b",       L"x\\\"y",    L"\\\\\"\\\\", L"\\",
        L"semi;colon&", L"%PATH%",    L"\u00e4\u4e2d", L"new\nline"};
    const fs::path out = folder / L"argv.txt";
    std::vector<std::wstring> argv = {L"process_child_win.exe", L"echo", out.wstring(), L"7"};
    argv.insert(argv.end(), words.begin(), words.end());
    WindowsChild child;
    ASSERT_EQ(child.start(Child.wstring(), argv, folder.wstring()), 0u);
    const std::string output = runToEnd(child);
    EXPECT_EQ(child.exitCode(), 7u);
    EXPECT_NE(output.find("to standard output"), std::string::npos) << output;
    EXPECT_NE(output.find("to standard error"), std::string::npos) << output;

    std::string expected = "folder " + wideHex(folder.wstring()) + "\nstdin empty\n";
    for (const std::wstring &w : words) {
        expected += "crt " + wideHex(w) + "\n";
    }
    for (const std::wstring &w : words) {
        expected += "shell " + wideHex(w) + "\n";
    }
    EXPECT_EQ(readFile(out), expected) << "command line: " << wideHex(windowsCommandLine(argv));
}

TEST_F(WindowsProcessTest, ExtraEnvironmentReplacesTheSameNameWhateverItsCase) {
    SetEnvironmentVariableW(L"ORVALIS_TEST_VALUE", L"old");
    const fs::path out = folder / L"env.txt";
    WindowsChild child;
    ASSERT_EQ(child.start(Child.wstring(),
                          {L"process_child_win.exe", L"echo", out.wstring(), L"0", L"x"},
                          folder.wstring(), {L"orvalis_test_value=new"}),
              0u);
    runToEnd(child);
    SetEnvironmentVariableW(L"ORVALIS_TEST_VALUE", nullptr);
    EXPECT_EQ(child.exitCode(), 0u);
    const std::string text = readFile(out);
    EXPECT_NE(text.find("env " + wideHex(L"new") + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("env " + wideHex(L"old")), std::string::npos) << text;
}

TEST_F(WindowsProcessTest, AFailedStartGivesTheSystemsErrorNumber) {
    const struct {
        const char *what;
        fs::path program;
        fs::path folder;
        unsigned long error;
    } cases[] = {
        {"no program", folder / L"1dpoi.exe", folder, ERROR_FILE_NOT_FOUND},
        {"no folder", Child, folder / L"missing", ERROR_DIRECTORY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WindowsChild child;
        const unsigned long error =
            child.start(c.program.wstring(), {L"1dpoi.exe", L"noname"}, c.folder.wstring());
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(child.started());
        EXPECT_EQ(executeError("1dpoi.exe noname", static_cast<int>(error)).what(),
                  "Failed to execute 1dpoi.exe noname : " + std::to_string(c.error));
    }
}

TEST_F(WindowsProcessTest, StopAndClosingEndTheChildAndWhatItStarted) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "closed");
        const fs::path pidFile = folder / (stop ? L"stop.txt" : L"close.txt");
        DWORD grandchild = 0;
        {
            WindowsChild child;
            ASSERT_EQ(child.start(Child.wstring(),
                                  {L"process_child_win.exe", L"spawn", pidFile.wstring()},
                                  folder.wstring()),
                      0u);
            for (int i = 0; i < 500 && readFile(pidFile).empty(); ++i) {
                Sleep(20);
            }
            grandchild = static_cast<DWORD>(std::stoul(readFile(pidFile)));
            if (stop) {
                child.terminateAll();
                EXPECT_TRUE(child.waitForEnd(5000));
            }
        }
        EXPECT_TRUE(processGone(grandchild));
    }
}

namespace {

// SolverProcess needs an event loop, and so an application object.
class SolverProcessWindowsTest : public WindowsProcessTest {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "windows_process_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    // Qt's own spelling of the names: forward slashes.
    QString qtFolder() const {
        return QDir::fromNativeSeparators(QString::fromStdWString(folder.wstring()));
    }
    static QString qtChild() {
        return QDir::fromNativeSeparators(QString::fromStdWString(Child.wstring()));
    }

    // Runs the event loop until the process has ended (or 20 s).
    static std::optional<RunOutcome> finished(SolverProcess &process,
                                              QByteArray *output = nullptr) {
        QEventLoop loop;
        std::optional<RunOutcome> outcome;
        process.onOutput([output](const QByteArray &chunk) {
            if (output != nullptr) {
                *output += chunk;
            }
        });
        process.onFinished([&](const RunOutcome &o) {
            outcome = o;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        if (process.isRunning()) {
            loop.exec();
        }
        return outcome;
    }
    // The process id a "spawn" child wrote, once it has.
    DWORD grandchildOf(const fs::path &pidFile) const {
        for (int i = 0; i < 500 && readFile(pidFile).empty(); ++i) {
            QCoreApplication::processEvents();
            Sleep(20);
        }
        return static_cast<DWORD>(std::stoul(readFile(pidFile)));
    }
};

bool processAlive(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) {
        return false;
    }
    const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

} // namespace

TEST_F(SolverProcessWindowsTest, OutputAndExitCodeComeFromTheEventLoop) {
    SolverProcess process;
    QByteArray output;
    const fs::path out = folder / L"argv.txt";
    ASSERT_EQ(process.start(qtChild(),
                            {QStringLiteral("echo"), QString::fromStdWString(out.wstring()),
                             QStringLiteral("3"), QStringLiteral("my script")},
                            qtFolder()),
              0);
    const std::optional<RunOutcome> outcome = finished(process, &output);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, RunOutcome::Kind::Exited);
    EXPECT_EQ(outcome->value, 3);
    EXPECT_TRUE(output.contains("to standard output")) << output.toStdString();
    EXPECT_NE(readFile(out).find("crt " + wideHex(L"my script") + "\n"), std::string::npos);
    EXPECT_FALSE(process.isRunning());
}

TEST_F(SolverProcessWindowsTest, AMissingSolverIsTheSystemsErrorNumberAndNoRun) {
    SolverProcess process;
    EXPECT_EQ(process.start(qtFolder() + QStringLiteral("/1dpoi.exe"), {QStringLiteral("noname")},
                            qtFolder()),
              static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(process.isRunning());
}

TEST_F(SolverProcessWindowsTest, StopEndsTheSolverAndItsChildren) {
    SolverProcess process;
    const fs::path pidFile = folder / L"pid.txt";
    ASSERT_EQ(process.start(qtChild(),
                            {QStringLiteral("spawn"), QString::fromStdWString(pidFile.wstring())},
                            qtFolder()),
              0);
    const DWORD grandchild = grandchildOf(pidFile);
    process.stop();
    const std::optional<RunOutcome> outcome = finished(process);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, RunOutcome::Kind::Stopped);
    EXPECT_TRUE(processGone(grandchild));
}

TEST_F(SolverProcessWindowsTest, ChildrenOutliveTheSolverOnlyWithoutEndGroupOnExit) {
    for (const bool endGroup : {true, false}) {
        SCOPED_TRACE(endGroup ? "end group on exit" : "children may stay");
        const fs::path pidFile = folder / (endGroup ? L"end.txt" : L"stay.txt");
        DWORD grandchild = 0;
        {
            SolverProcess process;
            process.setEndGroupOnExit(endGroup);
            ASSERT_EQ(process.start(
                          qtChild(),
                          {QStringLiteral("spawnexit"), QString::fromStdWString(pidFile.wstring())},
                          qtFolder()),
                      0);
            const std::optional<RunOutcome> outcome = finished(process);
            ASSERT_TRUE(outcome.has_value());
            EXPECT_EQ(outcome->kind, RunOutcome::Kind::Exited);
            grandchild = grandchildOf(pidFile);
            if (endGroup) {
                EXPECT_TRUE(processGone(grandchild));
            } else {
                EXPECT_TRUE(processAlive(grandchild));
            }
        }
        // A closed window takes them in any case.
        EXPECT_TRUE(processGone(grandchild));
    }
}

TEST_F(SolverProcessWindowsTest, TheFinishedHandlerMayStartTheNextRun) {
    SolverProcess process;
    const fs::path out = folder / L"again.txt";
    const QStringList echo = {QStringLiteral("echo"), QString::fromStdWString(out.wstring()),
                              QStringLiteral("0")};
    std::vector<int> codes;
    QEventLoop loop;
    process.onFinished([&](const RunOutcome &o) {
        codes.push_back(o.value);
        if (codes.size() < 3) {
            EXPECT_EQ(process.start(qtChild(), echo, qtFolder()), 0);
        } else {
            loop.quit();
        }
    });
    ASSERT_EQ(process.start(qtChild(), echo, qtFolder()), 0);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0}));
}
