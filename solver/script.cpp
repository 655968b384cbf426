#include "script.h"

#include "contract/script_words.h"
#include "input_error.h"
#include "quasi_fermi.h"
#include "schrodinger.h"
#include "strain.h"
#include "text_tokens.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <locale>
#include <sstream>

namespace orvalis::solver {

namespace {

// Hard limit on the mesh size so a typo cannot exhaust memory.
constexpr double MaxNodes = 2e6;
// Temperatures a script may ask for [K].
constexpr double MinTemperature = 1, MaxTemperature = 1500;
// What a run may ask of the machine: the states of the Schroedinger region
// dominate (schrodinger.h). A region must leave room for MinStatesPerBand
// states in each band; beyond that the budget caps the count per band.
constexpr double BytesPerRegionNode =
    StateSetsAlive * static_cast<double>(MinStatesPerBand) * sizeof(double);
// Fewer mesh steps across the region leave too few nodes for a meaningful state.
constexpr double MinRegionSteps = 4;
// Largest in-plane strain a layer may take (InSb on GaAs would be -12.8 %).
constexpr double MaxStrain = 0.1;

double number(const TokenLine &tl, size_t i, const std::string &what) {
    if (i >= tl.tokens.size()) {
        throw lineError(tl.number, "missing number: " + what);
    }
    const auto v = parseNumber(tl.tokens[i]);
    if (!v) {
        throw lineError(tl.number, quoted(tl.tokens[i]) + " is not a number (" + what + ")");
    }
    return *v;
}

void noMore(const TokenLine &tl, size_t used) {
    if (tl.tokens.size() > used) {
        throw lineError(tl.number, "unexpected " + quoted(tl.tokens[used]));
    }
}

// The key-value pairs after the thickness: x, Nd, Na. Returns whether x was given.
bool readLayerParameters(const TokenLine &tl, LayerSpec &l) {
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
            throw lineError(tl.number, "unknown layer parameter " + quoted(key) +
                                           knownNamesHint(key, {std::begin(ScriptWords::LayerKeys),
                                                                std::end(ScriptWords::LayerKeys)}));
        }
    }
    if (l.nd < 0 || l.na < 0) {
        throw lineError(tl.number, "doping must not be negative");
    }
    if (l.nd > MaxDoping || l.na > MaxDoping) {
        throw lineError(tl.number, "doping above 1e22 cm^-3 (more dopants than a crystal has "
                                   "atoms of either kind)");
    }
    return hasX;
}

InputError unknownMaterial(const TokenLine &tl, const MaterialLibrary &lib,
                           const std::string &name) {
    return lineError(tl.number,
                     "unknown material " + quoted(name) + knownNamesHint(name, lib.names()));
}

// The layer's material at the run's temperature, its name with the fraction.
void resolveMaterial(const TokenLine &tl, const MaterialLibrary &lib, const std::string &name,
                     bool hasX, double temperature, LayerSpec &l) {
    if (lib.isAlloy(name)) {
        if (!hasX) {
            throw lineError(tl.number, "alloy " + name + " needs its fraction: x <0..1>");
        }
        if (l.fraction < 0 || l.fraction > 1) {
            throw lineError(tl.number, "alloy fraction x must lie between 0 and 1");
        }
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
    if (!(l.material.eg > 0)) {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os << "the band gap of " << l.material.name << " at " << temperature << " K is "
           << l.material.eg << " eV; it must be positive";
        throw lineError(tl.number, os.str());
    }
}

LayerSpec parseLayer(const TokenLine &tl, const MaterialLibrary &lib, double temperature) {
    LayerSpec l;
    l.line = tl.number;
    if (tl.tokens.size() < 2) {
        throw lineError(tl.number, "missing material name");
    }
    const std::string &name = tl.tokens[1];
    if (!lib.knows(name)) {
        throw unknownMaterial(tl, lib, name);
    }
    l.thickness = number(tl, 2, "layer thickness in nm");
    if (!(l.thickness > 0)) {
        throw lineError(tl.number, "layer thickness must be positive");
    }
    const bool hasX = readLayerParameters(tl, l);
    resolveMaterial(tl, lib, name, hasX, temperature, l);
    if (l.material.insulator && (l.nd > 0 || l.na > 0)) {
        throw lineError(tl.number, l.material.name +
                                       " is an insulator: it takes no doping (use a sheet "
                                       "charge for fixed charge)");
    }
    return l;
}

// Script being read, with the lines that later checks point at.
struct ScriptReader {
    const MaterialLibrary &lib;
    Script script;
    int regionLine = 0, quantizedLine = 0, surfaceLine = 0, biasLine = 0, latticeLine = 0;
};

void readTemperature(const TokenLine &tl, ScriptReader &r) {
    r.script.temperature = number(tl, 1, "temperature in K");
    noMore(tl, 2);
    if (!(r.script.temperature >= MinTemperature && r.script.temperature <= MaxTemperature)) {
        throw lineError(tl.number, "temperature must lie between 1 and 1500 K");
    }
}

void readSurface(const TokenLine &tl, ScriptReader &r) {
    if (tl.tokens.size() < 2) {
        throw lineError(tl.number, "surface needs \"schottky <eV>\" or \"ohmic\"");
    }
    r.surfaceLine = tl.number;
    if (sameWord(tl.tokens[1], "schottky")) {
        r.script.surface = SurfaceContact::Schottky;
        r.script.barrier = number(tl, 2, "Schottky barrier height in eV");
        noMore(tl, 3);
    } else if (sameWord(tl.tokens[1], "ohmic")) {
        r.script.surface = SurfaceContact::Ohmic;
        noMore(tl, 2);
    } else {
        throw lineError(tl.number, "unknown surface contact " + quoted(tl.tokens[1]));
    }
}

void readBias(const TokenLine &tl, ScriptReader &r) {
    r.script.bias = number(tl, 1, "bias in V");
    r.biasLine = tl.number;
    noMore(tl, 2);
}

void readSubstrate(const TokenLine &tl, ScriptReader &r) {
    if (tl.tokens.size() < 2) {
        throw lineError(tl.number, "substrate needs \"ohmic\" or \"zerofield\"");
    }
    if (sameWord(tl.tokens[1], "ohmic")) {
        r.script.substrate = SubstrateContact::Ohmic;
    } else if (sameWord(tl.tokens[1], "zerofield")) {
        r.script.substrate = SubstrateContact::ZeroField;
    } else {
        throw lineError(tl.number, "unknown substrate contact " + quoted(tl.tokens[1]));
    }
    noMore(tl, 2);
}

void readMesh(const TokenLine &tl, ScriptReader &r) {
    r.script.meshStep = number(tl, 1, "mesh step in nm");
    noMore(tl, 2);
    if (!(r.script.meshStep > 0)) {
        throw lineError(tl.number, "mesh step must be positive");
    }
}

void readLayer(const TokenLine &tl, ScriptReader &r) {
    r.script.layers.push_back(parseLayer(tl, r.lib, r.script.temperature));
}

void readRegion(const TokenLine &tl, ScriptReader &r) {
    Script &s = r.script;
    s.hasRegion = true;
    r.regionLine = tl.number;
    s.regionFrom = number(tl, 1, "start of the Schroedinger region in nm");
    s.regionTo = number(tl, 2, "end of the Schroedinger region in nm");
    if (tl.tokens.size() > 3) {
        s.regionStep = number(tl, 3, "mesh step of the Schroedinger region in nm");
    }
    noMore(tl, 4);
    if (!(s.regionStep > 0)) {
        throw lineError(tl.number, "mesh step must be positive");
    }
    if (!(s.regionTo > s.regionFrom)) {
        throw lineError(tl.number, "the region's end must lie beyond its start");
    }
}

void readIonisation(const TokenLine &tl, ScriptReader &r) {
    if (tl.tokens.size() < 2) {
        throw lineError(tl.number, "ionisation needs \"full\" or \"incomplete\"");
    }
    if (sameWord(tl.tokens[1], "full")) {
        r.script.fullIonisation = true;
    } else if (sameWord(tl.tokens[1], "incomplete")) {
        r.script.fullIonisation = false;
    } else {
        throw lineError(tl.number, "unknown ionisation model " + quoted(tl.tokens[1]));
    }
    noMore(tl, 2);
}

// Highest sheet density a script may name [cm^-2]: a monolayer of GaAs holds
// about 6e14 atoms per cm^2 of either kind.
constexpr double MaxSheet = 1e15;

void readSheet(const TokenLine &tl, ScriptReader &r) {
    SheetSpec sh;
    sh.line = tl.number;
    sh.x = number(tl, 1, "depth of the sheet in nm");
    if (tl.tokens.size() < 3) {
        throw lineError(tl.number,
                        "sheet needs \"Nd <cm^-2>\", \"Na <cm^-2>\" or \"charge <cm^-2>\"");
    }
    const std::string &kind = tl.tokens[2];
    const double v = number(tl, 3, "sheet density in cm^-2 after " + kind);
    noMore(tl, 4);
    if (sameWord(kind, "Nd") || sameWord(kind, "Na")) {
        if (v < 0) {
            throw lineError(tl.number, "sheet doping must not be negative");
        }
        sh.charge = sameWord(kind, "Nd") ? v : -v;
    } else if (sameWord(kind, "charge")) {
        sh.charge = v;
    } else {
        throw lineError(tl.number, "unknown sheet kind " + quoted(kind));
    }
    if (std::fabs(sh.charge) > MaxSheet) {
        throw lineError(tl.number, "sheet density beyond 1e15 cm^-2 (more than a monolayer holds)");
    }
    r.script.sheets.push_back(sh);
}

void readFermi(const TokenLine &tl, ScriptReader &r) {
    if (tl.tokens.size() != 3) {
        throw lineError(tl.number, "fermi needs \"electrons\" or \"holes\", then \"body\" or "
                                   "\"gate\"");
    }
    FermiChoice *carrier = sameWord(tl.tokens[1], "electrons") ? &r.script.electronFermi
                           : sameWord(tl.tokens[1], "holes")   ? &r.script.holeFermi
                                                               : nullptr;
    if (!carrier) {
        throw lineError(tl.number, "unknown carrier " + quoted(tl.tokens[1]));
    }
    if (sameWord(tl.tokens[2], "body")) {
        *carrier = FermiChoice::Body;
    } else if (sameWord(tl.tokens[2], "gate")) {
        *carrier = FermiChoice::Gate;
    } else {
        throw lineError(tl.number, "unknown contact " + quoted(tl.tokens[2]) + " (body or gate)");
    }
}

// Narrower than this the spectrum's energy grid grows past its row limit
// before it resolves the line; wider than this nothing is left of a subband.
constexpr double MinLinewidth = 0.1, MaxLinewidth = 500; // [meV]

void readLinewidth(const TokenLine &tl, ScriptReader &r) {
    const double meV = number(tl, 1, "linewidth in meV");
    if (!(meV >= MinLinewidth && meV <= MaxLinewidth)) {
        throw lineError(tl.number, "linewidth must lie between 0.1 and 500 meV");
    }
    r.script.linewidth = meV / units::MeVPerEV;
    r.script.lineShape = LineShape::Lorentzian;
    if (tl.tokens.size() > 2) {
        if (sameWord(tl.tokens[2], "sech")) {
            r.script.lineShape = LineShape::Sech;
        } else if (!sameWord(tl.tokens[2], "lorentzian")) {
            throw lineError(tl.number,
                            "unknown line shape " + quoted(tl.tokens[2]) + " (lorentzian or sech)");
        }
    }
    noMore(tl, 3);
}

void readQuantized(const TokenLine &tl, ScriptReader &r) {
    r.script.quantized = true;
    r.quantizedLine = tl.number;
    noMore(tl, 1);
}

// "lattice MATERIAL [x X]": the in-plane lattice constant every layer takes.
void readLattice(const TokenLine &tl, ScriptReader &r) {
    if (tl.tokens.size() < 2) {
        throw lineError(tl.number, "missing material name after lattice");
    }
    const std::string &name = tl.tokens[1];
    if (!r.lib.knows(name)) {
        throw unknownMaterial(tl, r.lib, name);
    }
    LayerSpec l;
    bool hasX = false;
    if (tl.tokens.size() > 2) {
        if (!sameWord(tl.tokens[2], "x")) {
            throw lineError(tl.number, "unexpected " + quoted(tl.tokens[2]));
        }
        l.fraction = number(tl, 3, "alloy fraction after x");
        hasX = true;
        noMore(tl, 4);
    }
    resolveMaterial(tl, r.lib, name, hasX, r.script.temperature, l);
    if (!(l.material.lattice > 0)) {
        throw lineError(tl.number,
                        "materials.txt gives " + l.material.name + " no lattice constant (key a)");
    }
    r.script.lattice = l.material.lattice;
    r.script.latticeName = l.material.name;
    r.latticeLine = tl.number;
}

struct Keyword {
    const char *word;
    void (*read)(const TokenLine &, ScriptReader &);
};

// Temperature is read before everything else (materials are resolved at
// it), so its line is skipped here.
constexpr Keyword Keywords[] = {
    {"temperature", [](const TokenLine &, ScriptReader &) {}},
    {"surface", readSurface},
    {"bias", readBias},
    {"substrate", readSubstrate},
    {"mesh", readMesh},
    {"layer", readLayer},
    {"schrodinger", readRegion},
    {"schroedinger", readRegion},
    {"quantized", readQuantized},
    {"sheet", readSheet},
    {"fermi", readFermi},
    {"ionisation", readIonisation},
    {"ionization", readIonisation},
    {"lattice", readLattice},
    {"linewidth", readLinewidth},
};

constexpr bool sameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a, ++b;
    }
    return *a == *b;
}

// The script area highlights the shared list: it must be this table's.
constexpr bool keywordsAreShared() {
    if (std::size(Keywords) != std::size(ScriptWords::Statements)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(Keywords); ++i) {
        if (!sameText(Keywords[i].word, ScriptWords::Statements[i])) {
            return false;
        }
    }
    return true;
}
static_assert(keywordsAreShared(), "the statement table differs from ScriptWords::Statements");

const Keyword &keyword(const TokenLine &tl) {
    for (const Keyword &k : Keywords) {
        if (sameWord(tl.tokens[0], k.word)) {
            return k;
        }
    }
    throw lineError(tl.number,
                    "unknown keyword " + quoted(tl.tokens[0]) +
                        knownNamesHint(tl.tokens[0], {std::begin(ScriptWords::Statements),
                                                      std::end(ScriptWords::Statements)}));
}

void checkRegion(const ScriptReader &r) {
    const Script &s = r.script;
    const double total = s.totalThickness();
    if (s.regionFrom < -units::PositionTolerance || s.regionTo > total + units::PositionTolerance) {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os << "Schroedinger region lies outside the structure (0 to " << total << " nm)";
        throw lineError(r.regionLine, os.str());
    }
    if ((s.regionTo - s.regionFrom) / s.regionStep < MinRegionSteps) {
        throw lineError(r.regionLine, "Schroedinger region needs at least 4 mesh steps");
    }
    const double bytes = (s.regionTo - s.regionFrom) / s.regionStep * BytesPerRegionNode;
    if (bytes > WaveFunctionBudget) {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os.precision(2);
        os << "Schroedinger region too large: its states (at least " << MinStatesPerBand
           << " per band) would need about " << bytes / 1e9
           << " GB of wave functions, the limit is " << WaveFunctionBudget / 1e9
           << " GB (fewer nodes: a shorter region or a coarser step)";
        throw lineError(r.regionLine, os.str());
    }
}

// A structure needs at least one mesh step and layers that the mesh can see.
void checkGeometry(const ScriptReader &r, const std::vector<TokenLine> &lines) {
    const Script &s = r.script;
    for (const LayerSpec &l : s.layers) {
        if (l.thickness < units::PositionTolerance) {
            throw lineError(l.line, "layer thinner than the position tolerance (1e-9 nm)");
        }
    }
    // Once: a sum over the layers per sheet made many sheets quadratic.
    const double total = s.totalThickness();
    for (const SheetSpec &sh : s.sheets) {
        if (sh.x < -units::PositionTolerance || sh.x > total + units::PositionTolerance) {
            std::ostringstream os;
            os.imbue(std::locale::classic());
            os << "sheet lies outside the structure (0 to " << total << " nm)";
            throw lineError(sh.line, os.str());
        }
    }
    if (total < s.meshStep) {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os << "the structure (" << total << " nm) is thinner than one mesh step (" << s.meshStep
           << " nm)";
        throw lineError(lines.back().number, os.str());
    }
}

// Barrier and bias must leave the contact a Schottky barrier inside the gap
// and forward bias below the barrier: beyond it the metal conducts, which
// flat quasi-Fermi levels cannot describe. Forward is positive where the gate
// meets electrons (quasi_fermi.h), negative where it meets holes. A p-n
// structure between two ohmic contacts takes any forward bias: its
// quasi-Fermi levels split by qV, the quasi-equilibrium of an injecting
// junction; only a solve that does not converge refuses it. An insulator in
// the stack carries no current at any bias. Reverse bias has no limit here:
// the status report compares the solved field with breakdown.
void checkContacts(const ScriptReader &r) {
    const Script &s = r.script;
    const LayerSpec &top = s.layers.front(), &bottom = s.layers.back();
    const double surfaceGap = top.material.eg;
    bool insulated = false;
    for (const LayerSpec &l : s.layers) {
        insulated = insulated || l.material.insulator;
    }
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.precision(4);
    const bool schottky = s.surface == SurfaceContact::Schottky;
    if (schottky && !(s.barrier >= 0 && s.barrier <= surfaceGap)) {
        os << "Schottky barrier " << s.barrier
           << " eV outside the band gap of the surface layer (0 to " << surfaceGap << " eV)";
        throw lineError(r.surfaceLine, os.str());
    }
    if (!schottky && top.material.insulator) {
        throw lineError(r.surfaceLine ? r.surfaceLine : top.line,
                        "an ohmic surface needs a semiconductor: " + top.material.name +
                            " is an insulator (use surface schottky <barrier>)");
    }
    if (s.substrate == SubstrateContact::Ohmic && bottom.material.insulator) {
        throw lineError(bottom.line,
                        "an ohmic substrate needs a semiconductor: " + bottom.material.name +
                            " is an insulator (use substrate zerofield)");
    }
    if (s.bias == 0 || insulated) {
        return;
    }
    if (!schottky) {
        if ((top.nd >= top.na) == (bottom.nd >= bottom.na)) {
            throw lineError(r.biasLine,
                            "a bias between two ohmic contacts on the same carrier type "
                            "drives a current: use a Schottky surface or a p-n structure");
        }
        return;
    }
    const bool onElectrons = gateOnElectrons(s);
    const double forward = onElectrons ? s.bias : -s.bias; // [V]
    const double forwardLimit = onElectrons ? s.barrier : surfaceGap - s.barrier;
    if (forward > forwardLimit) {
        os << "forward bias " << s.bias << " V beyond the Schottky barrier (" << forwardLimit
           << " V): the contact would conduct";
        throw lineError(r.biasLine, os.str());
    }
}

// What single lines cannot tell: the statements must fit together.
void checkScript(const ScriptReader &r, std::string_view text,
                 const std::vector<TokenLine> &lines) {
    const Script &s = r.script;
    if (s.layers.empty()) {
        throw lineError(lineCount(text), "the script defines no layer");
    }
    checkGeometry(r, lines);
    checkContacts(r);
    if (s.hasRegion) {
        checkRegion(r);
    }
    if (s.quantized && !s.hasRegion) {
        throw lineError(r.quantizedLine, "quantized needs a schrodinger region");
    }
    const double nodes = s.totalThickness() / s.meshStep +
                         (s.hasRegion ? (s.regionTo - s.regionFrom) / s.regionStep : 0);
    if (nodes > MaxNodes) {
        throw lineError(lines.back().number, "mesh too fine: more than 2e6 points");
    }
}

// No layer grows pseudomorphically beyond a few per cent of mismatch (its
// critical thickness falls below a monolayer): more is a missing lattice
// statement, or a typo in materials.txt.
void checkStrain(const Script &s) {
    for (const LayerSpec &l : s.layers) {
        const double exx = strainOf(l.material, s.lattice).exx;
        if (std::fabs(exx) <= MaxStrain) {
            continue;
        }
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os.precision(3);
        os << l.material.name << " would be strained by " << 100 * exx << " % to a = " << s.lattice
           << " Angstrom (" << s.latticeName
           << "), beyond any pseudomorphic layer (10 %); set the in-plane lattice with "
              "\"lattice <material>\"";
        throw lineError(l.line, os.str());
    }
}

} // namespace

double Script::totalThickness() const {
    double t = 0;
    for (const auto &l : layers) {
        t += l.thickness;
    }
    return t;
}

Script parseScript(std::string_view text, const MaterialLibrary &lib) {
    const std::vector<TokenLine> lines = tokenize(text);
    ScriptReader reader{lib, Script{}};
    for (const TokenLine &tl : lines) {
        if (sameWord(tl.tokens[0], "temperature")) {
            readTemperature(tl, reader);
        }
    }
    for (const TokenLine &tl : lines) {
        keyword(tl).read(tl, reader);
    }
    checkScript(reader, text, lines);
    Script &s = reader.script;
    if (reader.latticeLine == 0) { // pseudomorphic to the substrate layer
        s.lattice = s.layers.back().material.lattice;
        s.latticeName = s.layers.back().material.name;
    }
    checkStrain(s);
    return s;
}

} // namespace orvalis::solver
