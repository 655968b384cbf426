#include "sweep/sweep_lock_file.h"

#include <windows.h>

namespace sweep::lockfile {

namespace {

HANDLE handleOf(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Windows locks are mandatory: a locked range cannot be read by anyone
// else. The lock is on one byte far beyond anything written, so the
// holder's line stays readable.
OVERLAPPED lockedRange() {
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7fffffff;
    return at;
}

std::wstring wide(const std::string &utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

} // namespace

bool open(const std::string &fileName, Handle &handle) {
    // Not inheritable (no security attributes): children do not keep it.
    const HANDLE h = CreateFileW(wide(fileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle = reinterpret_cast<Handle>(h);
    return h != INVALID_HANDLE_VALUE;
}

Take take(Handle handle) {
    OVERLAPPED at = lockedRange();
    if (LockFileEx(handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at)) {
        return Take::Taken;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? Take::InUse : Take::Failed;
}

std::string read(Handle handle, std::size_t max) {
    std::string bytes(max, '\0');
    OVERLAPPED at{};
    DWORD n = 0;
    if (!ReadFile(handleOf(handle), bytes.data(), static_cast<DWORD>(max), &n, &at)) {
        n = 0;
    }
    bytes.resize(n);
    return bytes;
}

bool rewrite(Handle handle, const std::string &text) {
    const HANDLE h = handleOf(handle);
    LARGE_INTEGER start{};
    DWORD n = 0;
    return SetFilePointerEx(h, start, nullptr, FILE_BEGIN) && SetEndOfFile(h) &&
           WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
           n == text.size();
}

void close(Handle handle) {
    // The system would drop the lock with the handle, but not necessarily
    // at once: let go first.
    OVERLAPPED at = lockedRange();
    UnlockFileEx(handleOf(handle), 0, 1, 0, &at);
    CloseHandle(handleOf(handle));
}

} // namespace sweep::lockfile
