// Feeds arbitrary text to the solver's input parsers, as a user types it,
// and solves what they accept when its mesh is small. What must hold: no
// crash, no hang, only InputError from the parsers and SolveError from the
// solve, and an accepted script's potential finite on every node.
//
// A line "%%" splits the input: the text before it is a materials.txt, the
// text after it the script. Without one, the whole input is a script read
// with the shipped materials.txt (ORVALIS_MATERIALS, read once). So the
// sample scripts are seeds as they are, and scripts/check-fuzz adds each
// behind the shipped materials.txt for the materials parser.

#include "input_error.h"
#include "materials.h"
#include "script.h"
#include "solve.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

using namespace orvalis::solver;

namespace {

// Nodes up to which an accepted script is solved: small meshes keep the
// rate of inputs high; the parsers see every input anyway.
constexpr double MaxMeshNodes = 2000;
constexpr double MaxRegionNodes = 1000;

std::optional<MaterialLibrary> shipped;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool smallMesh(const Script &s) {
    const double nodes = s.totalThickness() / s.meshStep;
    const double region = s.hasRegion ? (s.regionTo - s.regionFrom) / s.regionStep : 0;
    return nodes <= MaxMeshNodes && region <= MaxRegionNodes && s.layers.size() <= 20;
}

void solveSmall(const Script &script) {
    if (!smallMesh(script)) {
        return;
    }
    try {
        const Result r = solve(script);
        for (const double v : r.classical.potential) {
            check(std::isfinite(v));
        }
        if (r.quantized) {
            for (const double v : r.quantum.potential) {
                check(std::isfinite(v));
            }
        }
    } catch (const SolveError &) {
        // no convergence: reported as such
    } catch (const InputError &) {
        // a structure the solve refuses (it names the line)
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::ifstream in(ORVALIS_MATERIALS, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    check(!text.empty());
    shipped = MaterialLibrary::parse(text);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::optional<MaterialLibrary> own;
    std::string_view scriptText = input;
    std::size_t split = std::string_view::npos;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = std::min(input.find('\n', at), input.size());
        std::string_view line = input.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line == "%%") {
            split = at;
            scriptText = input.substr(std::min(end + 1, input.size()));
            break;
        }
        at = end + 1;
    }
    if (split != std::string_view::npos) {
        try {
            own = MaterialLibrary::parse(input.substr(0, split));
        } catch (const InputError &) {
            return 0;
        }
    }
    const MaterialLibrary &lib = own ? *own : *shipped;
    std::optional<Script> script;
    try {
        script = parseScript(scriptText, lib);
    } catch (const InputError &) {
        return 0;
    }
    solveSmall(*script);
    return 0;
}
