// The child of the Windows process-start test:
//   echo FILE CODE ARGS...  writes its working folder, what standard input
//                           gave, and ARGS as both the C runtime and
//                           CommandLineToArgvW read them, one line each in
//                           hex UTF-16, and ORVALIS_TEST_VALUE; prints to standard output and
//                           error; exits with CODE
//   spawn FILE              starts itself as "sleep", writes the grandchild's
//                           process id to FILE, then sleeps
//   spawnexit FILE          the same, but exits at once
//   sleep                   sleeps a minute
#include "wide_hex.h"
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool writeFile(const wchar_t *name, const std::string &bytes) {
    std::FILE *f = _wfopen(name, L"wb");
    if (f == nullptr) {
        return false;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}

int echo(int argc, wchar_t **argv) {
    std::string out;
    wchar_t folder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, folder);
    out += "folder " + wideHex(folder) + "\n";
    char byte = 0;
    DWORD n = 0;
    const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &n, nullptr);
    out += read && n == 0 ? "stdin empty\n" : "stdin not empty\n";
    for (int i = 4; i < argc; ++i) {
        out += "crt " + wideHex(argv[i]) + "\n";
    }
    int count = 0;
    wchar_t **shell = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 4; shell != nullptr && i < count; ++i) {
        out += "shell " + wideHex(shell[i]) + "\n";
    }
    LocalFree(shell);
    if (const wchar_t *value = _wgetenv(L"ORVALIS_TEST_VALUE")) {
        out += "env " + wideHex(value) + "\n";
    }
    std::fputs("to standard output\n", stdout);
    std::fputs("to standard error\n", stderr);
    return writeFile(argv[2], out) ? static_cast<int>(std::wcstol(argv[3], nullptr, 10)) : 99;
}

int spawn(wchar_t **argv, bool stay) {
    wchar_t self[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring line = L"child sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return 98;
    }
    if (!writeFile(argv[2], std::to_string(info.dwProcessId))) {
        return 97;
    }
    if (stay) {
        Sleep(60000);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"echo" && argc >= 4) {
        return echo(argc, argv);
    }
    if ((mode == L"spawn" || mode == L"spawnexit") && argc == 3) {
        return spawn(argv, mode == L"spawn");
    }
    if (mode == L"sleep") {
        Sleep(60000);
        return 0;
    }
    return 2;
}
