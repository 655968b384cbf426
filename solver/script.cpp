#include "script.h"

#include "input_error.h"
#include "text_tokens.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace orvalis::solver {

namespace {

// Hard limit on the mesh size so a typo cannot exhaust memory.
constexpr double kMaxNodes = 2e6;

double number(const TokenLine &tl, size_t i, const std::string &what) {
    if (i >= tl.tokens.size())
        throw lineError(tl.number, "missing number: " + what);
    const auto v = parseNumber(tl.tokens[i]);
    if (!v)
        throw lineError(tl.number, "\"" + tl.tokens[i] + "\" is not a number (" + what + ")");
    return *v;
}

void noMore(const TokenLine &tl, size_t used) {
    if (tl.tokens.size() > used)
        throw lineError(tl.number, "unexpected \"" + tl.tokens[used] + "\"");
}

LayerSpec parseLayer(const TokenLine &tl, const MaterialLibrary &lib, double temperature) {
    LayerSpec l;
    l.line = tl.number;
    if (tl.tokens.size() < 2)
        throw lineError(tl.number, "missing material name");
    const std::string &name = tl.tokens[1];
    if (!lib.knows(name))
        throw lineError(tl.number, "unknown material \"" + name + "\"");
    l.thickness = number(tl, 2, "layer thickness in nm");
    if (!(l.thickness > 0))
        throw lineError(tl.number, "layer thickness must be positive");
    bool hasX = false;
    for (size_t i = 3; i < tl.tokens.size(); i += 2) {
        const std::string &key = tl.tokens[i];
        if (sameWord(key, "x")) {
            l.fraction = number(tl, i + 1, "alloy fraction after x");
            hasX = true;
        } else if (sameWord(key, "Nd")) {
            l.nd = number(tl, i + 1, "donor concentration after Nd");
        } else if (sameWord(key, "Na")) {
            l.na = number(tl, i + 1, "acceptor concentration after Na");
        } else {
            throw lineError(tl.number, "unknown layer parameter \"" + key + "\"");
        }
    }
    if (l.nd < 0 || l.na < 0)
        throw lineError(tl.number, "doping must not be negative");
    if (lib.isAlloy(name)) {
        if (!hasX)
            throw lineError(tl.number, "alloy " + name + " needs its fraction: x <0..1>");
        if (l.fraction < 0 || l.fraction > 1)
            throw lineError(tl.number, "alloy fraction x must lie between 0 and 1");
    } else if (hasX) {
        throw lineError(tl.number, name + " is not an alloy: remove x");
    }
    l.material = lib.resolve(name, hasX ? l.fraction : 0.0, temperature);
    if (hasX) {
        std::ostringstream os; // classic locale: a point, never a comma
        os.imbue(std::locale::classic());
        os << l.material.name << " x=" << l.fraction;
        l.material.name = os.str();
    }
    return l;
}

} // namespace

double Script::totalThickness() const {
    double t = 0;
    for (const auto &l : layers)
        t += l.thickness;
    return t;
}

Script parseScript(std::string_view text, const MaterialLibrary &lib) {
    Script s;
    const std::vector<TokenLine> lines = tokenize(text);
    // Temperature first: materials are resolved at it.
    for (const TokenLine &tl : lines)
        if (sameWord(tl.tokens[0], "temperature")) {
            s.temperature = number(tl, 1, "temperature in K");
            noMore(tl, 2);
            if (!(s.temperature >= 1 && s.temperature <= 1500))
                throw lineError(tl.number, "temperature must lie between 1 and 1500 K");
        }
    int regionLine = 0, quantizedLine = 0;
    for (const TokenLine &tl : lines) {
        const std::string &kw = tl.tokens[0];
        if (sameWord(kw, "temperature")) {
            // read above
        } else if (sameWord(kw, "surface")) {
            if (tl.tokens.size() < 2)
                throw lineError(tl.number, "surface needs \"schottky <eV>\" or \"ohmic\"");
            if (sameWord(tl.tokens[1], "schottky")) {
                s.surface = SurfaceContact::Schottky;
                s.barrier = number(tl, 2, "Schottky barrier height in eV");
                noMore(tl, 3);
            } else if (sameWord(tl.tokens[1], "ohmic")) {
                s.surface = SurfaceContact::Ohmic;
                noMore(tl, 2);
            } else {
                throw lineError(tl.number, "unknown surface contact \"" + tl.tokens[1] + "\"");
            }
        } else if (sameWord(kw, "bias")) {
            s.bias = number(tl, 1, "bias in V");
            noMore(tl, 2);
        } else if (sameWord(kw, "substrate")) {
            if (tl.tokens.size() < 2)
                throw lineError(tl.number, "substrate needs \"ohmic\" or \"zerofield\"");
            if (sameWord(tl.tokens[1], "ohmic"))
                s.substrate = SubstrateContact::Ohmic;
            else if (sameWord(tl.tokens[1], "zerofield"))
                s.substrate = SubstrateContact::ZeroField;
            else
                throw lineError(tl.number, "unknown substrate contact \"" + tl.tokens[1] + "\"");
            noMore(tl, 2);
        } else if (sameWord(kw, "mesh")) {
            s.meshStep = number(tl, 1, "mesh step in nm");
            noMore(tl, 2);
            if (!(s.meshStep > 0))
                throw lineError(tl.number, "mesh step must be positive");
        } else if (sameWord(kw, "layer")) {
            s.layers.push_back(parseLayer(tl, lib, s.temperature));
        } else if (sameWord(kw, "schrodinger") || sameWord(kw, "schroedinger")) {
            s.hasRegion = true;
            regionLine = tl.number;
            s.regionFrom = number(tl, 1, "start of the Schroedinger region in nm");
            s.regionTo = number(tl, 2, "end of the Schroedinger region in nm");
            if (tl.tokens.size() > 3)
                s.regionStep = number(tl, 3, "mesh step of the Schroedinger region in nm");
            noMore(tl, 4);
            if (!(s.regionStep > 0))
                throw lineError(tl.number, "mesh step must be positive");
            if (!(s.regionTo > s.regionFrom))
                throw lineError(tl.number, "the region's end must lie beyond its start");
        } else if (sameWord(kw, "quantized")) {
            s.quantized = true;
            quantizedLine = tl.number;
            noMore(tl, 1);
        } else {
            throw lineError(tl.number, "unknown keyword \"" + kw + "\"");
        }
    }
    if (s.layers.empty())
        throw lineError(lineCount(text), "the script defines no layer");
    const double total = s.totalThickness();
    if (s.hasRegion) {
        constexpr double slack = 1e-9;
        if (s.regionFrom < -slack || s.regionTo > total + slack) {
            std::ostringstream os;
            os.imbue(std::locale::classic());
            os << "Schroedinger region lies outside the structure (0 to " << total << " nm)";
            throw lineError(regionLine, os.str());
        }
        if ((s.regionTo - s.regionFrom) / s.regionStep < 4)
            throw lineError(regionLine, "Schroedinger region needs at least 4 mesh steps");
    }
    if (s.quantized && !s.hasRegion)
        throw lineError(quantizedLine, "quantized needs a schrodinger region");
    const double nodes =
        total / s.meshStep + (s.hasRegion ? (s.regionTo - s.regionFrom) / s.regionStep : 0);
    if (nodes > kMaxNodes)
        throw lineError(lines.back().number, "mesh too fine: more than 2e6 points");
    return s;
}

} // namespace orvalis::solver
