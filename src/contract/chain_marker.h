#pragma once
// Whether a solver program is ours and takes `--chain` (solver_contract.h,
// SolverContract::Chain): its file holds SolverContract::Chain::Marker. A
// user's solver may read any first argument as a script name, so the
// program looks at the file's bytes instead of asking the program.
//
// No Qt, no library: one inline function over the standard library.

#include "contract/solver_contract.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace SolverContract {

/// Files larger than this are not searched (ours is a few MB).
inline constexpr std::uintmax_t ChainMarkerScanLimit = std::uintmax_t{64} << 20;

/// True when path is a regular file of at most ChainMarkerScanLimit bytes
/// that contains Chain::Marker; false for anything else, a file that cannot
/// be read included (an answer, not a failure: such a solver runs point by
/// point). Reads in blocks, so memory stays small.
inline bool solverSupportsChain(const std::string &path) {
    std::error_code ec;
    // The program's names are UTF-8; Windows would read a narrow one in its
    // ANSI code page.
    const std::filesystem::path p = std::filesystem::u8path(path);
    // A FIFO or device would block or never end; only plain files are read.
    if (!std::filesystem::is_regular_file(p, ec) || ec) {
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec || size > ChainMarkerScanLimit) {
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::size_t markerSize = sizeof(Chain::Marker) - 1;
    constexpr std::size_t Block = std::size_t{1} << 16;
    // Each block is searched behind the last markerSize - 1 bytes of the one
    // before, so a marker across a block boundary is found.
    std::vector<char> buffer(markerSize - 1 + Block);
    std::size_t carried = 0;
    std::uintmax_t total = 0;
    while (in && total <= ChainMarkerScanLimit) {
        in.read(buffer.data() + carried, static_cast<std::streamsize>(Block));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        total += got;
        const std::size_t filled = carried + got;
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(filled);
        if (std::search(buffer.begin(), end, Chain::Marker, Chain::Marker + markerSize) != end) {
            return true;
        }
        carried = std::min(filled, markerSize - 1);
        std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
    }
    return false;
}

} // namespace SolverContract
