#pragma once
// The reader's few calls into the operating system: opening and reading a
// file, and the mappings of large blocks of doubles. One implementation per platform
// (table_system_posix.cpp, table_system_windows.cpp), chosen by CMake.
// Internal to the reader.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tablesystem {

/// An open file: a descriptor, or a Windows handle; NoFile when none.
using FileHandle = std::intptr_t;
constexpr FileHandle NoFile = -1;

struct OpenedFile {
    FileHandle handle = NoFile;
    bool regular = false; ///< a plain file (not a pipe or a device)
    std::size_t size = 0; ///< of a regular file
};

/// Opens name for reading, shared with writers (a solver may rewrite it);
/// throws OrvalisError "Unable to open file" when it cannot be opened or is
/// a folder. name is UTF-8.
OpenedFile openForReading(const std::string &name);
void closeFile(FileHandle file) noexcept;
/// Reads up to size bytes at the current position: the count, 0 at the end,
/// -1 on failure (interruptions are retried).
long long readSome(FileHandle file, char *into, std::size_t size);
/// The same at offset, leaving no position behind that another thread sees.
long long readSomeAt(FileHandle file, char *into, std::size_t size, std::size_t offset);

/// Large blocks of doubles are their own mapping of whole pages of this size.
extern const std::size_t BlockPage;
/// A mapping of length bytes (a multiple of BlockPage), zero-filled, asked
/// for as huge pages where the system has them; nullptr when none is left.
void *mapBlock(std::size_t length) noexcept;
void unmapBlock(void *block, std::size_t length) noexcept;
/// The mapping grown to newLength, its bytes kept: in place or moved without
/// a copy where the system can. nullptr (the block as it was) on failure.
void *remapBlock(void *block, std::size_t length, std::size_t newLength) noexcept;
/// Gives the pages [at, at + length) of a mapping back; they read as zeros.
void releasePages(void *at, std::size_t length) noexcept;

} // namespace tablesystem
