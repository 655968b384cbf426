#include "control/solver_chain.h"

#include "contract/solver_contract.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

bool solverSupportsChain(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::size_t markerSize = std::strlen(SolverContract::ChainMarker);
    // Read in blocks; the last markerSize - 1 bytes of a block are kept, so
    // a marker across a block boundary is found too.
    constexpr std::size_t BlockSize = 1 << 16;
    std::vector<char> buffer(BlockSize + markerSize);
    std::size_t kept = 0;
    while (in) {
        in.read(buffer.data() + kept, static_cast<std::streamsize>(BlockSize));
        const std::size_t have = kept + static_cast<std::size_t>(in.gcount());
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(have);
        if (std::search(buffer.begin(), end, SolverContract::ChainMarker,
                        SolverContract::ChainMarker + markerSize) != end) {
            return true;
        }
        kept = std::min(have, markerSize - 1);
        std::copy(end - static_cast<std::ptrdiff_t>(kept), end, buffer.begin());
    }
    return false;
}
