#include "datafile/table_system.h"
#include "platform/orvalis_error.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

namespace tablesystem {

namespace {

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// File names are UTF-8 in the program; the system's are UTF-16. A name
// that is no valid UTF-8 names no file.
bool toWide(const std::string &name, std::wstring &wide) {
    if (name.empty()) {
        return false;
    }
    const int size = static_cast<int>(name.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (n <= 0) {
        return false;
    }
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), n) ==
           n;
}

// One call reads at most this much (ReadFile counts in 32 bits).
constexpr std::size_t MaxRead = std::size_t(1) << 30;

} // namespace

OpenedFile openForReading(const std::string &name) {
    std::wstring wide;
    if (!toWide(name, wide)) {
        throw openError(name);
    }
    // Shared for writing and deleting: a solver may replace the file while a
    // large table is read from it, as on Linux. A folder does not open.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw openError(name);
    }
    OpenedFile opened;
    opened.handle = reinterpret_cast<FileHandle>(h);
    opened.regular = GetFileType(h) == FILE_TYPE_DISK;
    if (opened.regular) {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(h, &size)) {
            CloseHandle(h);
            throw openError(name);
        }
        opened.size = static_cast<std::size_t>(size.QuadPart);
    }
    return opened;
}

void closeFile(FileHandle file) noexcept {
    if (file != NoFile) {
        CloseHandle(handleOf(file));
    }
}

long long readSome(FileHandle file, char *into, std::size_t size) {
    DWORD got = 0;
    if (!ReadFile(handleOf(file), into, static_cast<DWORD>(std::min(size, MaxRead)), &got,
                  nullptr)) {
        // A pipe whose writer has gone is at its end.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return got;
}

long long readSomeAt(FileHandle file, char *into, std::size_t size, std::size_t offset) {
    // The offset goes with the call: no shared file position between threads.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(handleOf(file), into, static_cast<DWORD>(std::min(size, MaxRead)), &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

// Windows hands out address space in 64 kB pieces; large pages need a
// privilege that users do not have, so plain pages.
const std::size_t BlockPage = std::size_t(64) << 10;

void *mapBlock(std::size_t length) noexcept {
    return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapBlock(void *block, std::size_t) noexcept {
    VirtualFree(block, 0, MEM_RELEASE);
}

void *remapBlock(void *block, std::size_t length, std::size_t newLength) noexcept {
    // No growing in place: a new mapping, and the old one copied over.
    void *moved = mapBlock(newLength);
    if (moved == nullptr) {
        return nullptr;
    }
    CopyMemory(moved, block, std::min(length, newLength));
    unmapBlock(block, length);
    return moved;
}

void releasePages(void *at, std::size_t length) noexcept {
    // Decommitted and committed again: no memory until touched, then zeros.
    if (VirtualFree(at, length, MEM_DECOMMIT)) {
        VirtualAlloc(at, length, MEM_COMMIT, PAGE_READWRITE);
    }
}

} // namespace tablesystem
