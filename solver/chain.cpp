#include "chain.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "result_files.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace orvalis::solver {

namespace {
// The layer boundaries of d: its first node, every node where the layer
// changes, its last node.
std::vector<double> layerBounds(const Device &d) {
    std::vector<double> bounds{d.x.front()};
    for (std::size_t i = 1; i < d.cellLayer.size(); ++i) {
        if (d.cellLayer[i] != d.cellLayer[i - 1]) {
            bounds.push_back(d.x[i]);
        }
    }
    bounds.push_back(d.x.back());
    return bounds;
}

// Linear interpolation of psi on mesh x at position at (clamped to the mesh).
double interpolate(const std::vector<double> &x, const std::vector<double> &psi, double at) {
    const auto upper = std::upper_bound(x.begin(), x.end(), at);
    const auto k = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
        upper - x.begin() - 1, 0, static_cast<std::ptrdiff_t>(x.size()) - 2));
    const double w = std::clamp((at - x[k]) / (x[k + 1] - x[k]), 0.0, 1.0);
    return psi[k] + w * (psi[k + 1] - psi[k]);
}

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

void writeExitFile(const std::filesystem::path &folder, int code) {
    try {
        writeFileAtomic(folder / SolverContract::Chain::ExitFile, std::to_string(code) + "\r\n");
    } catch (const std::exception &e) {
        // The stdout line still tells the engine; the folder is not writable.
        std::cerr << e.what() << '\n';
    }
}
} // namespace

WarmStart warmStartOf(const Script &script, const Result &r) {
    WarmStart w;
    for (const LayerSpec &l : script.layers) {
        w.materials.push_back(l.material.name);
    }
    w.bounds = layerBounds(r.device);
    w.x = r.device.x;
    w.classical = r.classical.potential;
    if (r.quantized) {
        w.quantum = r.quantum.potential;
    }
    return w;
}

std::vector<double> mapPotential(const WarmStart &from, const std::vector<double> &psi,
                                 const Script &script, const Device &d) {
    if (psi.empty() || psi.size() != from.x.size() || from.x.size() < 2 ||
        from.materials.size() != script.layers.size() || d.nodes() < 2) {
        return {};
    }
    for (std::size_t l = 0; l < script.layers.size(); ++l) {
        if (from.materials[l] != script.layers[l].material.name) {
            return {};
        }
    }
    if (from.x == d.x) {
        return psi;
    }
    const std::vector<double> bounds = layerBounds(d);
    if (bounds.size() != from.bounds.size()) {
        return {};
    }
    std::vector<double> out(d.nodes());
    for (std::size_t i = 0; i < d.nodes(); ++i) {
        // The node's layer, then the same relative depth in the old one.
        const auto upper = std::upper_bound(bounds.begin(), bounds.end(), d.x[i]);
        const auto l = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
            upper - bounds.begin() - 1, 0, static_cast<std::ptrdiff_t>(bounds.size()) - 2));
        const double t = (d.x[i] - bounds[l]) / (bounds[l + 1] - bounds[l]);
        const double at = from.bounds[l] + t * (from.bounds[l + 1] - from.bounds[l]);
        out[i] = interpolate(from.x, psi, at);
    }
    return out;
}

std::vector<ChainPoint> parseChainList(std::string_view text) {
    std::vector<ChainPoint> points;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t tab = line.find('\t');
        if (line.empty() || tab == std::string_view::npos) {
            throw lineError(number, "give \"<folder><TAB><script name>\"");
        }
        const std::string_view folder = line.substr(0, tab);
        const std::string name(line.substr(tab + 1));
        if (std::any_of(folder.begin(), folder.end(), isControl) ||
            std::any_of(name.begin(), name.end(), isControl)) {
            throw lineError(number, "control character in the line");
        }
        if (folder.empty()) {
            throw lineError(number, "no folder");
        }
        if (!isScriptBaseName(name)) {
            throw lineError(number, "give the script's base name, without folder");
        }
        points.push_back({std::filesystem::path(std::string(folder)), name});
    }
    return points;
}

WriteSelection parseWriteSelection(const std::string &value) {
    WriteSelection w;
    if (value == SolverContract::Chain::WriteAll) {
        return w;
    }
    w.all = false;
    if (value == SolverContract::Chain::WriteSummary) {
        return w;
    }
    std::size_t from = 0;
    while (from <= value.size()) {
        const std::size_t comma = std::min(value.find(',', from), value.size());
        const std::string suffix = value.substr(from, comma - from);
        auto known = [&suffix](const char *s) { return suffix == s; };
        if (std::none_of(std::begin(SolverContract::ResultSuffixes),
                         std::end(SolverContract::ResultSuffixes), known)) {
            throw InputError(std::string("Error: ") + SolverContract::Chain::WriteOption + ": \"" +
                             suffix + "\" is no result table (give " +
                             SolverContract::Chain::WriteAll + ", " +
                             SolverContract::Chain::WriteSummary + " or suffixes such as " +
                             SolverContract::Suffix::Out + ")");
        }
        w.tables.push_back(suffix);
        from = comma + 1;
    }
    return w;
}

void runChain(const std::vector<ChainPoint> &points, const WriteSelection &write,
              std::ostream &out) {
    WarmStart previous;
    bool warm = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ChainPoint &p = points[i];
        // An exit file of an earlier chain must not mark this point done.
        std::error_code ec;
        std::filesystem::remove(p.folder / SolverContract::Chain::ExitFile, ec);
        RunOptions options;
        options.write = write;
        options.quiet = true;
        options.warm = warm ? &previous : nullptr;
        WarmStart solved;
        options.solved = &solved;
        const int code = runSolver(p.folder, p.name, options);
        warm = code == ExitOk;
        previous = std::move(solved);
        writeExitFile(p.folder, code);
        out << SolverContract::Chain::LineTag << ' ' << i << ' ' << code << std::endl;
    }
}

} // namespace orvalis::solver
