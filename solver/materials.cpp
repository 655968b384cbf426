#include "materials.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "text_tokens.h"

#include "physical_constants.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <map>
#include <sstream>

namespace orvalis::solver {

namespace {

// The key under which sameWord() finds a name: ASCII letters lowered.
std::string lowerWord(std::string_view word) {
    std::string out(word);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}
const char *const File = SolverContract::MaterialsFile;

// Reads "key value" pairs after the fixed tokens; every key must be known.
std::map<std::string, double> readPairs(const TokenLine &tl, size_t from,
                                        const std::vector<std::string> &keys) {
    std::map<std::string, double> values;
    for (size_t i = from; i < tl.tokens.size(); i += 2) {
        std::string key;
        for (const auto &k : keys) {
            if (sameWord(k, tl.tokens[i])) {
                key = k;
            }
        }
        if (key.empty()) {
            throw lineError(tl.number, "unknown parameter " + quoted(tl.tokens[i]), File);
        }
        if (i + 1 >= tl.tokens.size()) {
            throw lineError(tl.number, "missing number after " + quoted(tl.tokens[i]), File);
        }
        const auto v = parseNumber(tl.tokens[i + 1]);
        if (!v) {
            throw lineError(tl.number, quoted(tl.tokens[i + 1]) + " is not a number", File);
        }
        values[key] = *v;
    }
    return values;
}
} // namespace

namespace {
// Plausible ranges: wider than any semiconductor, narrow enough that a typo
// (an exponent missing or added) cannot pass.
constexpr double MinMass = 1e-3, MaxMass = 100; // [m0]
constexpr double MinEps = 1, MaxEps = 1000;     // [1]
constexpr double MaxIonisationEnergy = 1;       // [eV]
constexpr double MaxBandEnergy = 20;            // |Eg0|, |VBO| [eV]
// Varshni alpha: 1.8e-3 eV/K is the largest listed (AlN); negative for the
// lead salts, whose gap widens with temperature.
constexpr double MaxVarshniAlpha = 1e-2; // [eV/K]
constexpr double MaxVarshniBeta = 1e4;   // [K], AlN's 1462 K the largest listed
constexpr std::size_t MaxNameLength = 40;
constexpr double MaxLattice = 20;         // [Angstrom]
constexpr double MaxElastic = 2000;       // [GPa], diamond is about 1080
constexpr double MaxDeformation = 50;     // [eV]
constexpr double MaxPolarization = 5;     // [C/m^2]
constexpr double MaxNonparabolicity = 50; // [1/eV]
constexpr double MaxBreakdownField = 1e9; // [V/cm], beyond any insulator's
// Kane energies of the III-Vs lie between 14 and 29 eV (Vurgaftman 2001);
// refractive indices near the gap between 2 (AlN) and 4.1 (InSb, Ge).
constexpr double MaxKaneEnergy = 50; // [eV]
constexpr double MinIndex = 1, MaxIndex = 10;
// Gap and offset bowing: the largest constant bowing of the III-V and
// nitride alloys in Vurgaftman et al. (2001, 2003) is 2.5 eV (InAlN), about
// 6 eV in later InAlN fits; 10 eV leaves room for those and refuses a missing
// decimal point (-12.7 for -0.127). Dilute nitrides (GaAsN, 15-20 eV) need
// band anticrossing, which a constant bowing does not describe.
constexpr double MaxBandBowing = 10; // [eV]
// Polarization bowing: 0.021-0.070 C/m^2 (Ambacher 2002); 1 C/m^2 is ten
// times the largest spontaneous polarization itself (AlN, 0.09).
constexpr double MaxPolarizationBowing = 1; // [C/m^2]
// Hudgins et al.'s fit for direct gaps: Ebr = HudginsField (Eg / 1 eV)^2.5.
constexpr double HudginsField = 1.73e5; // [V/cm]
constexpr double HudginsPower = 2.5;
// Mott criterion N_c^(1/3) a* = 0.26 (Edwards and Sienko, Phys. Rev. B 17,
// 2575 (1978)), a* the impurity's Bohr radius from its ionisation energy:
// a* = q^2 / (8 pi eps0 eps E) = HalfCoulomb / (eps E).
constexpr double MottConstant = 0.26;
constexpr double Unbounded = std::numeric_limits<double>::infinity();

// When a key must be given.
enum class Need {
    Always,
    Semiconductor, ///< optional for an insulator (its dopant energies)
    Optional,      ///< 0 when absent, unless the parser computes a default
    WithValleys,   ///< checked (0 when absent) whenever X or L valleys are named
};

// How an alloy interpolates the key (x parts of A, 1 - x of B).
enum class Mix {
    Linear,     ///< x A + (1 - x) B, minus x (1 - x) times the bowing if the key has one
    BothOrNone, ///< linear where both ends have it (non-zero), else 0: lattice, Ep, nr
    DosMass,    ///< 0 when neither end has it, else linear in the ends' DOS masses
    Breakdown,  ///< linear in the ends' fields at the run's temperature (their defaults)
};

// One key of a material line.
struct MaterialKey {
    const char *key;
    double Material::*member;
    double lo, hi; ///< allowed range, hi included; lo included unless openBelow
    const char *unit;
    Need need;
    Mix mix;
    double Bowing::*bow; ///< the alloy's bowing of the key, or null
    bool openBelow;      ///< lo itself refused
};

// Every key of a material line: read, range-checked (in this order) and
// interpolated alike. The error for a missing key names the first missing here.
const MaterialKey MaterialKeys[] = {
    {"Eg0", &Material::eg0, -MaxBandEnergy, MaxBandEnergy, " eV", Need::Always, Mix::Linear,
     nullptr, false},
    {"alpha", &Material::alpha, -MaxVarshniAlpha, MaxVarshniAlpha, " eV/K", Need::Always,
     Mix::Linear, nullptr, false},
    {"beta", &Material::beta, 0, MaxVarshniBeta, " K", Need::Always, Mix::Linear, nullptr, true},
    {"VBO", &Material::vbo, -MaxBandEnergy, MaxBandEnergy, " eV", Need::Always, Mix::Linear,
     &Bowing::vbo, false},
    {"me", &Material::me, MinMass, MaxMass, " m0", Need::Always, Mix::Linear, nullptr, false},
    {"mhh", &Material::mhh, MinMass, MaxMass, " m0", Need::Always, Mix::Linear, nullptr, false},
    {"mlh", &Material::mlh, MinMass, MaxMass, " m0", Need::Always, Mix::Linear, nullptr, false},
    {"eps", &Material::eps, MinEps, MaxEps, "", Need::Always, Mix::Linear, nullptr, false},
    {"Ed", &Material::ed, 0, MaxIonisationEnergy, " eV", Need::Semiconductor, Mix::Linear, nullptr,
     false},
    {"Ea", &Material::ea, 0, MaxIonisationEnergy, " eV", Need::Semiconductor, Mix::Linear, nullptr,
     false},
    {"NdCrit", &Material::ndCrit, 0, MaxDoping, " cm^-3", Need::Optional, Mix::Linear, nullptr,
     false},
    {"NaCrit", &Material::naCrit, 0, MaxDoping, " cm^-3", Need::Optional, Mix::Linear, nullptr,
     false},
    {"a", &Material::lattice, 0, MaxLattice, " Angstrom", Need::Optional, Mix::BothOrNone, nullptr,
     false},
    {"C11", &Material::c11, 0, MaxElastic, " GPa", Need::Optional, Mix::Linear, nullptr, false},
    {"C12", &Material::c12, 0, MaxElastic, " GPa", Need::Optional, Mix::Linear, nullptr, false},
    {"C13", &Material::c13, 0, MaxElastic, " GPa", Need::Optional, Mix::Linear, nullptr, false},
    {"C33", &Material::c33, 0, MaxElastic, " GPa", Need::Optional, Mix::Linear, nullptr, false},
    {"ac", &Material::ac, -MaxDeformation, MaxDeformation, " eV", Need::Optional, Mix::Linear,
     nullptr, false},
    {"av", &Material::av, -MaxDeformation, MaxDeformation, " eV", Need::Optional, Mix::Linear,
     nullptr, false},
    {"b", &Material::b, -MaxDeformation, MaxDeformation, " eV", Need::Optional, Mix::Linear,
     nullptr, false},
    {"Psp", &Material::psp, -MaxPolarization, MaxPolarization, " C/m^2", Need::Optional,
     Mix::Linear, &Bowing::psp, false},
    {"e31", &Material::e31, -MaxPolarization, MaxPolarization, " C/m^2", Need::Optional,
     Mix::Linear, nullptr, false},
    {"e33", &Material::e33, -MaxPolarization, MaxPolarization, " C/m^2", Need::Optional,
     Mix::Linear, nullptr, false},
    {"alphaNP", &Material::alphaNP, 0, MaxNonparabolicity, " 1/eV", Need::Optional, Mix::Linear,
     nullptr, false},
    {"ml", &Material::ml, MinMass, MaxMass, " m0", Need::WithValleys, Mix::Linear, nullptr, false},
    {"mt", &Material::mt, MinMass, MaxMass, " m0", Need::WithValleys, Mix::Linear, nullptr, false},
    {"mdos_e", &Material::mdosE, MinMass, MaxMass, " m0", Need::Optional, Mix::DosMass, nullptr,
     false},
    {"mdos_h", &Material::mdosH, MinMass, MaxMass, " m0", Need::Optional, Mix::DosMass, nullptr,
     false},
    {"Ebr", &Material::breakdownField, 0, MaxBreakdownField, " V/cm", Need::Optional,
     Mix::Breakdown, nullptr, false},
    {"Ep", &Material::ep, 0, MaxKaneEnergy, " eV", Need::Optional, Mix::BothOrNone, nullptr, true},
    {"nr", &Material::nr, MinIndex, MaxIndex, "", Need::Optional, Mix::BothOrNone, nullptr, false},
};

// One key of an alloy line, all optional (0: no bowing).
struct AlloyKey {
    const char *key;
    double Bowing::*member;
    double limit; ///< |value| at most [unit]
    const char *unit;
};

const AlloyKey AlloyKeys[] = {
    {"EgBow", &Bowing::eg, MaxBandBowing, " eV"},
    {"EgBowX", &Bowing::egX, MaxBandBowing, " eV"},
    {"VBOBow", &Bowing::vbo, MaxBandBowing, " eV"},
    {"PspBow", &Bowing::psp, MaxPolarizationBowing, " C/m^2"},
};

bool plainName(const std::string &name) {
    if (name.size() > MaxNameLength) {
        return false;
    }
    for (char c : name) {
        if (c <= ' ' || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

void checkRange(const TokenLine &tl, const std::string &name, const char *key, double v, double lo,
                double hi, const char *unit, bool openBelow = false) {
    if ((openBelow ? v > lo : v >= lo) && v <= hi) {
        return;
    }
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << key << " of " << name;
    if (openBelow && hi == Unbounded) {
        os << " must be positive";
    } else {
        os << " must lie between " << lo << (openBelow ? " (excluded)" : "") << " and " << hi
           << unit;
    }
    throw lineError(tl.number, os.str(), File);
}

} // namespace

double mottDensity(double ionisationEnergy, double eps) {
    if (!(ionisationEnergy > 0)) {
        return 0; // no bound level: always ionised
    }
    const double bohrRadius = phys::HalfCoulomb / (eps * ionisationEnergy); // [nm]
    return std::min(std::pow(MottConstant / bohrRadius, 3) * units::Nm3PerCm3, MaxDoping);
}

double electronDosMass(const Material &m) {
    return m.mdosE > 0 ? m.mdosE : m.me;
}

double holeDosMass(const Material &m) {
    return m.mdosH > 0 ? m.mdosH : std::pow(std::pow(m.mhh, 1.5) + std::pow(m.mlh, 1.5), 2.0 / 3);
}

double defaultBreakdownField(double gapEV) {
    return HudginsField * std::pow(std::max(gapEV, 0.0), HudginsPower);
}

namespace {
// Removes the bare word flag from the line's tokens; true when it was there.
bool takeFlag(TokenLine &tl, const char *flag) {
    const auto it = std::find_if(tl.tokens.begin() + 2, tl.tokens.end(),
                                 [flag](const std::string &t) { return sameWord(t, flag); });
    if (it == tl.tokens.end()) {
        return false;
    }
    tl.tokens.erase(it);
    return true;
}

// Removes "valleys X|L" from the line's tokens; 'G' when it is not there.
char takeValleys(TokenLine &tl) {
    const auto it = std::find_if(tl.tokens.begin() + 2, tl.tokens.end(),
                                 [](const std::string &t) { return sameWord(t, "valleys"); });
    if (it == tl.tokens.end()) {
        return 'G';
    }
    if (it + 1 == tl.tokens.end() || !(sameWord(it[1], "X") || sameWord(it[1], "L"))) {
        throw lineError(tl.number, "valleys must be X or L", File);
    }
    const char kind = sameWord(it[1], "X") ? 'X' : 'L';
    tl.tokens.erase(it, it + 2);
    return kind;
}

// A "material" line without its "insulator" flag, and whether it had one.
TokenLine withoutFlag(const TokenLine &tl, bool &insulator) {
    TokenLine rest{tl.number, {}};
    insulator = false;
    for (std::size_t i = 0; i < tl.tokens.size(); ++i) {
        if (i >= 2 && sameWord(tl.tokens[i], "insulator")) {
            insulator = true;
        } else {
            rest.tokens.push_back(tl.tokens[i]);
        }
    }
    return rest;
}

std::vector<std::string> keyNames() {
    std::vector<std::string> keys;
    for (const MaterialKey &k : MaterialKeys) {
        keys.emplace_back(k.key);
    }
    return keys;
}

// A "material" line: every required key given, every key plausible.
Material readMaterial(const TokenLine &line, const std::string &name) {
    bool insulator = false;
    TokenLine tl = withoutFlag(line, insulator);
    Material m;
    m.name = name;
    m.insulator = insulator;
    m.wurtzite = takeFlag(tl, "wurtzite");
    m.valleys = takeValleys(tl);
    static const std::vector<std::string> names = keyNames();
    auto v = readPairs(tl, 2, names);
    for (const MaterialKey &k : MaterialKeys) {
        const bool required =
            k.need == Need::Always || (k.need == Need::Semiconductor && !insulator);
        if (required && !v.count(k.key)) {
            throw lineError(tl.number, "material " + name + " lacks \"" + k.key + '"', File);
        }
        m.*k.member = v.count(k.key) ? v[k.key] : 0.0;
    }
    // Without the keys, the Mott densities of the ionisation energies.
    if (!v.count("NdCrit")) {
        m.ndCrit = mottDensity(m.ed, m.eps);
    }
    if (!v.count("NaCrit")) {
        m.naCrit = mottDensity(m.ea, m.eps);
    }
    // Given keys, the valleys' masses and the computed defaults are checked.
    for (const MaterialKey &k : MaterialKeys) {
        if (v.count(k.key) || (k.need == Need::WithValleys && m.valleys != 'G') ||
            k.member == &Material::ndCrit || k.member == &Material::naCrit) {
            checkRange(tl, name, k.key, m.*k.member, k.lo, k.hi, k.unit, k.openBelow);
        }
    }
    if (m.lattice > 0 && !(m.wurtzite ? m.c33 > 0 : m.c11 > 0)) {
        throw lineError(tl.number,
                        "material " + name + " has a lattice constant but not " +
                            (m.wurtzite ? "C33" : "C11"),
                        File);
    }
    return m;
}

// The bowing keys of an "alloy" line, each within its range.
Bowing readBowing(const TokenLine &tl, const std::string &name) {
    std::vector<std::string> keys;
    for (const AlloyKey &k : AlloyKeys) {
        keys.emplace_back(k.key);
    }
    auto v = readPairs(tl, 4, keys);
    Bowing bow;
    for (const AlloyKey &k : AlloyKeys) {
        bow.*k.member = v[k.key];
        checkRange(tl, name, k.key, bow.*k.member, -k.limit, k.limit, k.unit);
    }
    return bow;
}

double varshni(const Material &m, double t) {
    return m.eg0 - m.alpha * t * t / (t + m.beta);
}
} // namespace

MaterialLibrary MaterialLibrary::parse(std::string_view text) {
    MaterialLibrary lib;
    for (const TokenLine &tl : tokenize(text)) {
        const std::string &kw = tl.tokens[0];
        if (tl.tokens.size() < 2) {
            throw lineError(tl.number, "missing name after " + quoted(kw), File);
        }
        const std::string &name = tl.tokens[1];
        if (!plainName(name)) {
            throw lineError(tl.number,
                            "name " + quoted(name) + " must be 1 to 40 printable ASCII characters",
                            File);
        }
        if (lib.knows(name)) {
            throw lineError(tl.number, quoted(name) + " is defined twice", File);
        }
        if (sameWord(kw, "material")) {
            lib.materialAt_.emplace(lowerWord(name), lib.materials_.size());
            lib.materials_.push_back(readMaterial(tl, name));
        } else if (sameWord(kw, "alloy")) {
            if (tl.tokens.size() < 4) {
                throw lineError(tl.number, "alloy " + name + " needs two materials", File);
            }
            Alloy a;
            a.name = name;
            a.a = tl.tokens[2];
            a.b = tl.tokens[3];
            if (!lib.findMaterial(a.a) || !lib.findMaterial(a.b)) {
                throw lineError(tl.number,
                                "alloy " + name + ": define " + quoted(a.a) + " and " +
                                    quoted(a.b) + " first",
                                File);
            }
            if (lib.findMaterial(a.a)->insulator != lib.findMaterial(a.b)->insulator) {
                throw lineError(tl.number,
                                "alloy " + name + " mixes an insulator with a semiconductor", File);
            }
            a.bow = readBowing(tl, name);
            if (lib.findMaterial(a.a)->valleys != lib.findMaterial(a.b)->valleys) {
                throw lineError(tl.number,
                                "alloy " + name + ": " + quoted(a.a) + " and " + quoted(a.b) +
                                    " have different conduction valleys",
                                File);
            }
            if (lib.findMaterial(a.a)->wurtzite != lib.findMaterial(a.b)->wurtzite) {
                throw lineError(tl.number,
                                "alloy " + name + ": " + quoted(a.a) + " and " + quoted(a.b) +
                                    " have different crystal structures",
                                File);
            }
            lib.alloyAt_.emplace(lowerWord(name), lib.alloys_.size());
            lib.alloys_.push_back(a);
        } else {
            throw lineError(tl.number, "unknown keyword " + quoted(kw), File);
        }
    }
    return lib;
}

const Material *MaterialLibrary::findMaterial(const std::string &name) const {
    const auto it = materialAt_.find(lowerWord(name));
    return it == materialAt_.end() ? nullptr : &materials_[it->second];
}

const MaterialLibrary::Alloy *MaterialLibrary::findAlloy(const std::string &name) const {
    const auto it = alloyAt_.find(lowerWord(name));
    return it == alloyAt_.end() ? nullptr : &alloys_[it->second];
}

bool MaterialLibrary::isAlloy(const std::string &name) const {
    return findAlloy(name) != nullptr;
}

bool MaterialLibrary::knows(const std::string &name) const {
    return findMaterial(name) || findAlloy(name);
}

std::vector<std::string> MaterialLibrary::names() const {
    std::vector<std::string> all;
    all.reserve(materials_.size() + alloys_.size());
    for (const auto &m : materials_) {
        all.push_back(m.name);
    }
    for (const auto &a : alloys_) {
        all.push_back(a.name);
    }
    return all;
}

Material MaterialLibrary::resolve(const std::string &name, double x, double t) const {
    if (const Material *found = findMaterial(name)) {
        Material m = *found;
        m.eg = varshni(m, t);
        if (m.breakdownField == 0) {
            m.breakdownField = defaultBreakdownField(m.eg);
        }
        return m;
    }
    const Alloy &al = *findAlloy(name);
    const Material &a = *findMaterial(al.a);
    const Material &b = *findMaterial(al.b);
    auto lin = [x](double pa, double pb) { return x * pa + (1 - x) * pb; };
    auto field = [t](const Material &e) {
        return e.breakdownField > 0 ? e.breakdownField : defaultBreakdownField(varshni(e, t));
    };
    Material m;
    m.name = al.name;
    for (const MaterialKey &k : MaterialKeys) {
        const double pa = a.*k.member, pb = b.*k.member;
        double &out = m.*k.member;
        switch (k.mix) {
        case Mix::Linear:
            out = lin(pa, pb);
            if (k.bow) {
                out -= x * (1 - x) * al.bow.*k.bow;
            }
            break;
        case Mix::BothOrNone: // an end without the key leaves the alloy without it (unstrained)
            out = pa > 0 && pb > 0 ? lin(pa, pb) : 0.0;
            break;
        case Mix::Breakdown:
            out = lin(field(a), field(b));
            break;
        case Mix::DosMass: {
            auto dos = k.member == &Material::mdosE ? electronDosMass : holeDosMass;
            out = pa > 0 || pb > 0 ? lin(dos(a), dos(b)) : 0.0;
            break;
        }
        }
    }
    m.wurtzite = a.wurtzite;
    m.valleys = a.valleys;
    m.insulator = a.insulator;
    // Interpolate the gaps at temperature, not the Varshni coefficients.
    m.eg = lin(varshni(a, t), varshni(b, t)) - x * (1 - x) * (al.bow.eg + al.bow.egX * x);
    return m;
}

} // namespace orvalis::solver
