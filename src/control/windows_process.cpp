#include "control/windows_process.h"

#include "platform/windows_command_line.h"

#include <windows.h>

#include <cwchar>

namespace {

// The exit code of processes that Stop ends.
constexpr UINT StoppedExitCode = 1;

// An owned handle that closes itself, for the steps of start() that can fail.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return h_; }
    HANDLE *out() { return &h_; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset() {
        if (h_ != nullptr) {
            CloseHandle(h_);
            h_ = nullptr;
        }
    }

private:
    HANDLE h_ = nullptr;
};

// "NAME=" of an entry; entries such as "=C:=C:\x" name "=C:".
std::size_t nameLength(const wchar_t *entry) {
    const wchar_t *equals = std::wcschr(entry + 1, L'=');
    return equals == nullptr ? std::wcslen(entry) : static_cast<std::size_t>(equals - entry) + 1;
}

bool sameName(const wchar_t *a, const std::wstring &b) {
    const std::size_t n = nameLength(a);
    return n == nameLength(b.c_str()) &&
           CompareStringOrdinal(a, static_cast<int>(n), b.c_str(), static_cast<int>(n), TRUE) ==
               CSTR_EQUAL;
}

// This process's environment block with extra put in, each entry ended by
// a NUL and the block by another.
std::wstring environmentBlock(const std::vector<std::wstring> &extra) {
    std::wstring block;
    wchar_t *const strings = GetEnvironmentStringsW();
    for (const wchar_t *e = strings; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
        bool replaced = false;
        for (const std::wstring &x : extra) {
            replaced = replaced || sameName(e, x);
        }
        if (!replaced) {
            block.append(e).push_back(L'\0');
        }
    }
    if (strings != nullptr) {
        FreeEnvironmentStringsW(strings);
    }
    for (const std::wstring &x : extra) {
        block.append(x).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// A job that kills what is in it when its last handle goes.
HANDLE newJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const DWORD error = GetLastError();
        CloseHandle(job);
        SetLastError(error);
        return nullptr;
    }
    return job;
}

} // namespace

WindowsChild::~WindowsChild() {
    closeProcess();
    closeJob();
}

unsigned long WindowsChild::start(const std::wstring &program,
                                  const std::vector<std::wstring> &argv, const std::wstring &folder,
                                  const std::vector<std::wstring> &extraEnvironment) {
    if (process_ != nullptr) {
        return ERROR_BUSY;
    }
    closeJob();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr));
    if (input.get() == nullptr) {
        return GetLastError();
    }
    Handle readEnd;
    Handle writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 0) ||
        !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
        return GetLastError();
    }
    Handle job(newJob());
    if (job.get() == nullptr) {
        return GetLastError();
    }

    // Only these two handles reach the child, whatever else of this
    // program is inheritable (a sweep starts many children).
    HANDLE inherited[] = {input.get(), writeEnd.get()};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributeBuffer(size);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        return GetLastError();
    }
    struct AttributeList {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~AttributeList() { DeleteProcThreadAttributeList(list); }
    } const attributeList{attributes};
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
        return GetLastError();
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = writeEnd.get();
    startup.lpAttributeList = attributes;

    std::wstring commandLine = windowsCommandLine(argv); // CreateProcessW may write into it
    std::wstring environment = environmentBlock(extraEnvironment);
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job: nothing it starts can escape.
    const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                        environment.data(), folder.empty() ? nullptr : folder.c_str(),
                        &startup.StartupInfo, &info)) {
        return GetLastError();
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        const DWORD error = GetLastError();
        TerminateProcess(process.get(), StoppedExitCode);
        WaitForSingleObject(process.get(), INFINITE);
        return error;
    }
    ResumeThread(thread.get());
    process_ = process.release();
    job_ = job.release();
    output_ = readEnd.release();
    return 0;
}

bool WindowsChild::waitForEnd(unsigned long ms) const {
    return process_ == nullptr || WaitForSingleObject(process_, ms) == WAIT_OBJECT_0;
}

unsigned long WindowsChild::exitCode() const {
    DWORD code = 0;
    if (process_ == nullptr || !GetExitCodeProcess(process_, &code)) {
        return 0;
    }
    return code;
}

bool WindowsChild::readAvailable(std::string &out) {
    if (output_ == nullptr) {
        return false;
    }
    char buffer[16384];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) {
            return false; // ERROR_BROKEN_PIPE: every writer has closed it
        }
        if (available == 0) {
            return true;
        }
        DWORD n = 0;
        const DWORD want = available < sizeof buffer ? available : DWORD{sizeof buffer};
        if (!ReadFile(output_, buffer, want, &n, nullptr)) {
            return false;
        }
        out.append(buffer, n);
    }
}

void WindowsChild::terminateAll() const {
    if (job_ != nullptr) {
        TerminateJobObject(job_, StoppedExitCode);
    }
}

void WindowsChild::closeProcess() {
    for (void **h : {&process_, &output_}) {
        if (*h != nullptr) {
            CloseHandle(*h);
            *h = nullptr;
        }
    }
}

void WindowsChild::closeJob() {
    if (job_ != nullptr) {
        CloseHandle(job_);
        job_ = nullptr;
    }
}
