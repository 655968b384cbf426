#include "chain.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "result_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// The numbers are the doubles' bytes: the file goes from one chain to the
// next on the same machine, and text would cost a few milliseconds per
// chain for a mesh of 3,000 nodes. A known value after the header tells a
// file of other doubles apart.
constexpr char WarmHeader[] = "orvalis-warm-start 2";
constexpr double WarmCheck = 1.5;
// Far above any mesh of ours, so a damaged count cannot ask for gigabytes.
constexpr std::size_t MaxWarmValues = std::size_t{1} << 22;

void appendDoubles(std::string &out, const std::vector<double> &v) {
    if (!v.empty()) {
        out.append(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(double));
    }
    out += '\n';
}

// Reads the warm-start file step by step; every step is checked, and any
// damage makes the caller start cold.
class WarmReader {
public:
    explicit WarmReader(const std::string &text) : text_(text) {}
    bool line(std::string_view &out) {
        if (at_ >= text_.size()) {
            return false;
        }
        const std::size_t end = std::min(text_.find('\n', at_), text_.size());
        out = std::string_view(text_).substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }
    bool count(std::string_view key, std::size_t &n) {
        std::string_view l;
        if (!line(l) || l.substr(0, key.size()) != key || l.size() <= key.size() + 1 ||
            l[key.size()] != ' ') {
            return false;
        }
        const std::string digits(l.substr(key.size() + 1));
        char *end = nullptr;
        const unsigned long long v = std::strtoull(digits.c_str(), &end, 10);
        if (digits.empty() || digits[0] == '-' || end != digits.c_str() + digits.size() ||
            v > MaxWarmValues) {
            return false;
        }
        n = static_cast<std::size_t>(v);
        return true;
    }
    // n doubles and a line end.
    bool numbers(std::size_t n, std::vector<double> &out) {
        const std::size_t bytes = n * sizeof(double);
        if (text_.size() - std::min(at_, text_.size()) < bytes + 1 || text_[at_ + bytes] != '\n') {
            return false;
        }
        out.resize(n);
        if (n > 0) {
            std::memcpy(out.data(), text_.data() + at_, bytes);
        }
        at_ += bytes + 1;
        return std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); });
    }

private:
    const std::string &text_;
    std::size_t at_ = 0;
};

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

std::string formatWarmStart(const WarmStart &w) {
    std::string out = std::string(WarmHeader) + "\n";
    appendDoubles(out, {WarmCheck});
    out += "layers " + std::to_string(w.materials.size()) + "\n";
    for (const std::string &m : w.materials) {
        out += m + "\n";
    }
    out += "bounds " + std::to_string(w.bounds.size()) + "\n";
    appendDoubles(out, w.bounds);
    out += "nodes " + std::to_string(w.x.size()) + "\nquantum " +
           std::to_string(w.quantum.empty() ? 0 : 1) + "\n";
    appendDoubles(out, w.x);
    appendDoubles(out, w.classical);
    appendDoubles(out, w.quantum);
    return out + "end\n";
}

bool parseWarmStart(const std::string &text, WarmStart &w) {
    WarmReader in(text);
    WarmStart r;
    std::string_view l;
    std::size_t layers = 0, bounds = 0, nodes = 0, quantum = 0;
    std::vector<double> check;
    if (!in.line(l) || l != WarmHeader || !in.numbers(1, check) || check[0] != WarmCheck ||
        !in.count("layers", layers) || layers == 0) {
        return false;
    }
    for (std::size_t i = 0; i < layers; ++i) {
        if (!in.line(l) || l.empty()) {
            return false;
        }
        r.materials.emplace_back(l);
    }
    if (!in.count("bounds", bounds) || bounds < 2 || !in.numbers(bounds, r.bounds) ||
        !in.count("nodes", nodes) || nodes < 2 || !in.count("quantum", quantum) || quantum > 1 ||
        !in.numbers(nodes, r.x) || !in.numbers(nodes, r.classical) ||
        !in.numbers(quantum * nodes, r.quantum) || !in.line(l) || l != "end" || in.line(l)) {
        return false;
    }
    // Interpolation needs a mesh that rises and layers in order.
    if (std::adjacent_find(r.x.begin(), r.x.end(), std::greater_equal<>()) != r.x.end() ||
        !std::is_sorted(r.bounds.begin(), r.bounds.end())) {
        return false;
    }
    w = std::move(r);
    return true;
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

void runChain(const std::vector<ChainPoint> &points, const WriteSelection &write, std::ostream &out,
              const std::filesystem::path &warmFile) {
    WarmStart previous;
    bool warm = false;
    std::string warmText;
    if (!warmFile.empty() && readWholeFile(warmFile, warmText)) {
        warm = parseWarmStart(warmText, previous);
    }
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
    if (warmFile.empty()) {
        return;
    }
    std::error_code ec;
    if (!warm || points.empty()) {
        // A failed last point leaves nothing to start from.
        std::filesystem::remove(warmFile, ec);
        return;
    }
    try {
        writeFileAtomic(warmFile, formatWarmStart(previous));
    } catch (const std::exception &e) {
        // Only the next chain's start is slower.
        std::cerr << e.what() << '\n';
        std::filesystem::remove(warmFile, ec);
    }
}

} // namespace orvalis::solver
