// The process and environment calls of the plain test support on Windows.
#include "plain_support.h"

#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

std::wstring wide(const std::string &utf8) {
    return std::filesystem::u8path(utf8).wstring();
}

} // namespace

std::string makeTempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            base / ("orvalis-test-" + std::to_string(random() % 1000000000u));
        std::error_code failed;
        if (std::filesystem::create_directory(folder, failed)) {
            return folder.u8string();
        }
    }
    return {};
}

std::optional<std::string> environmentValue(const std::string &name) {
    if (const char *value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

void setEnvironmentValue(const std::string &name, const std::optional<std::string> &value) {
    // An empty value removes the variable here.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

ProgramResult runProgram(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &folder) {
    ProgramResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    const std::wstring application = wide(program);
    std::vector<std::wstring> argv{application};
    for (const std::string &a : arguments) {
        argv.push_back(wide(a));
    }
    std::wstring line = windowsCommandLine(argv);
    const std::wstring workingFolder = wide(folder);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.empty() ? nullptr : workingFolder.c_str(), &start, &process);
    const DWORD startError = GetLastError();
    CloseHandle(writeEnd);
    if (!started) {
        ADD_FAILURE() << "cannot start " << program << ": error " << startError;
        CloseHandle(readEnd);
        return result;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        result.out.append(buffer, got);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) {
        result.exitCode = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}
