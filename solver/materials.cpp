#include "materials.h"

#include "contract/solver_contract.h"
#include "input_error.h"
#include "text_tokens.h"

#include "units.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <map>
#include <sstream>

namespace orvalis::solver {

namespace {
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
constexpr std::size_t MaxNameLength = 40;
constexpr double MaxLattice = 20;         // [Angstrom]
constexpr double MaxElastic = 2000;       // [GPa], diamond is about 1080
constexpr double MaxDeformation = 50;     // [eV]
constexpr double MaxPolarization = 5;     // [C/m^2]
constexpr double MaxNonparabolicity = 50; // [1/eV]
constexpr double MaxBreakdownField = 1e9; // [V/cm], beyond any insulator's
// Hudgins et al.'s fit for direct gaps: Ebr = HudginsField (Eg / 1 eV)^2.5.
constexpr double HudginsField = 1.73e5; // [V/cm]
constexpr double HudginsPower = 2.5;
// Mott criterion N_c^(1/3) a* = 0.26 (Edwards and Sienko, Phys. Rev. B 17,
// 2575 (1978)), a* the impurity's Bohr radius from its ionisation energy:
// a* = q^2 / (8 pi eps0 eps E) = HalfCoulomb / (eps E).
constexpr double MottConstant = 0.26;
constexpr double HalfCoulomb = 0.719982; // q^2 / (8 pi eps0) [eV nm]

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
                double hi, const char *unit) {
    if (v >= lo && v <= hi) {
        return;
    }
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << key << " of " << name << " must lie between " << lo << " and " << hi << unit;
    throw lineError(tl.number, os.str(), File);
}

} // namespace

double mottDensity(double ionisationEnergy, double eps) {
    if (!(ionisationEnergy > 0)) {
        return 0; // no bound level: always ionised
    }
    const double bohrRadius = HalfCoulomb / (eps * ionisationEnergy); // [nm]
    return std::min(std::pow(MottConstant / bohrRadius, 3) * units::Nm3PerCm3, MaxDoping);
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

// The optional lattice, elasticity, deformation, polarization and
// nonparabolicity keys (strain.h, nonparabolic.h).
const std::vector<std::string> OptionalKeys = {"a", "C11", "C12", "C13", "C33", "ac", "av",
                                               "b", "Psp", "e31", "e33", "ml",  "mt", "alphaNP"};

void readOptional(const TokenLine &tl, const std::string &name, std::map<std::string, double> &v,
                  Material &m) {
    const std::pair<const char *, double Material::*> fields[] = {
        {"a", &Material::lattice}, {"C11", &Material::c11}, {"C12", &Material::c12},
        {"C13", &Material::c13},   {"C33", &Material::c33}, {"ac", &Material::ac},
        {"av", &Material::av},     {"b", &Material::b},     {"Psp", &Material::psp},
        {"e31", &Material::e31},   {"e33", &Material::e33}, {"alphaNP", &Material::alphaNP}};
    for (const auto &[key, field] : fields) {
        m.*field = v[key];
    }
    checkRange(tl, name, "a", m.lattice, 0, MaxLattice, " Angstrom");
    for (const char *k : {"C11", "C12", "C13", "C33"}) {
        checkRange(tl, name, k, v[k], 0, MaxElastic, " GPa");
    }
    for (const char *k : {"ac", "av", "b"}) {
        checkRange(tl, name, k, v[k], -MaxDeformation, MaxDeformation, " eV");
    }
    for (const char *k : {"Psp", "e31", "e33"}) {
        checkRange(tl, name, k, v[k], -MaxPolarization, MaxPolarization, " C/m^2");
    }
    checkRange(tl, name, "alphaNP", m.alphaNP, 0, MaxNonparabolicity, " 1/eV");
    m.ml = v["ml"];
    m.mt = v["mt"];
    if (m.valleys != 'G') {
        checkRange(tl, name, "ml", m.ml, MinMass, MaxMass, " m0");
        checkRange(tl, name, "mt", m.mt, MinMass, MaxMass, " m0");
    }
    if (m.lattice > 0 && !(m.wurtzite ? m.c33 > 0 : m.c11 > 0)) {
        throw lineError(tl.number,
                        "material " + name + " has a lattice constant but not " +
                            (m.wurtzite ? "C33" : "C11"),
                        File);
    }
}

// A "material" line, every parameter given and plausible.
// The line without its "insulator" flag, and whether it had one.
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

Material readMaterial(const TokenLine &line, const std::string &name) {
    bool insulator = false;
    TokenLine tl = withoutFlag(line, insulator);
    const bool wurtzite = takeFlag(tl, "wurtzite");
    const char valleys = takeValleys(tl);
    static const std::vector<std::string> semiconductor = {"Eg0", "alpha", "beta", "VBO", "me",
                                                           "mhh", "mlh",   "eps",  "Ed",  "Ea"};
    // An insulator has no dopants: their energies may be left out.
    const std::vector<std::string> required(semiconductor.begin(),
                                            semiconductor.end() - (insulator ? 2 : 0));
    std::vector<std::string> keys = semiconductor;
    keys.insert(keys.end(), {"NdCrit", "NaCrit", "Ebr"});
    keys.insert(keys.end(), OptionalKeys.begin(), OptionalKeys.end());
    auto v = readPairs(tl, 2, keys);
    for (const auto &k : required) {
        if (!v.count(k)) {
            std::string message = "material " + name;
            message += " lacks \"" + k + '"';
            throw lineError(tl.number, message, File);
        }
    }
    Material m;
    m.name = name;
    m.eg0 = v["Eg0"];
    m.alpha = v["alpha"];
    m.beta = v["beta"];
    m.vbo = v["VBO"];
    m.me = v["me"];
    m.mhh = v["mhh"];
    m.mlh = v["mlh"];
    m.eps = v["eps"];
    m.ed = v["Ed"];
    m.ea = v["Ea"];
    for (const char *k : {"me", "mhh", "mlh"}) {
        checkRange(tl, name, k, v[k], MinMass, MaxMass, " m0");
    }
    checkRange(tl, name, "eps", m.eps, MinEps, MaxEps, "");
    checkRange(tl, name, "Ed", m.ed, 0, MaxIonisationEnergy, " eV");
    checkRange(tl, name, "Ea", m.ea, 0, MaxIonisationEnergy, " eV");
    checkRange(tl, name, "Eg0", m.eg0, -MaxBandEnergy, MaxBandEnergy, " eV");
    checkRange(tl, name, "VBO", m.vbo, -MaxBandEnergy, MaxBandEnergy, " eV");
    if (!(m.beta > 0)) {
        throw lineError(tl.number, "beta of " + name + " must be positive", File);
    }
    m.ndCrit = v.count("NdCrit") ? v["NdCrit"] : mottDensity(m.ed, m.eps);
    m.naCrit = v.count("NaCrit") ? v["NaCrit"] : mottDensity(m.ea, m.eps);
    checkRange(tl, name, "NdCrit", m.ndCrit, 0, MaxDoping, " cm^-3");
    checkRange(tl, name, "NaCrit", m.naCrit, 0, MaxDoping, " cm^-3");
    m.wurtzite = wurtzite;
    m.valleys = valleys;
    readOptional(tl, name, v, m);
    m.insulator = insulator;
    m.breakdownField = v["Ebr"];
    checkRange(tl, name, "Ebr", m.breakdownField, 0, MaxBreakdownField, " V/cm");
    return m;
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
            auto v = readPairs(tl, 4, {"EgBow", "EgBowX", "VBOBow", "PspBow"});
            a.egBow = v["EgBow"];
            a.egBowX = v["EgBowX"];
            a.vboBow = v["VBOBow"];
            a.pspBow = v["PspBow"];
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
            lib.alloys_.push_back(a);
        } else {
            throw lineError(tl.number, "unknown keyword " + quoted(kw), File);
        }
    }
    return lib;
}

const Material *MaterialLibrary::findMaterial(const std::string &name) const {
    for (const auto &m : materials_) {
        if (sameWord(m.name, name)) {
            return &m;
        }
    }
    return nullptr;
}

const MaterialLibrary::Alloy *MaterialLibrary::findAlloy(const std::string &name) const {
    for (const auto &a : alloys_) {
        if (sameWord(a.name, name)) {
            return &a;
        }
    }
    return nullptr;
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
    Material m;
    m.name = al.name;
    m.eg0 = lin(a.eg0, b.eg0);
    m.alpha = lin(a.alpha, b.alpha);
    m.beta = lin(a.beta, b.beta);
    m.vbo = lin(a.vbo, b.vbo) - x * (1 - x) * al.vboBow;
    m.me = lin(a.me, b.me);
    m.mhh = lin(a.mhh, b.mhh);
    m.mlh = lin(a.mlh, b.mlh);
    m.eps = lin(a.eps, b.eps);
    m.ed = lin(a.ed, b.ed);
    m.ea = lin(a.ea, b.ea);
    m.ndCrit = lin(a.ndCrit, b.ndCrit);
    m.naCrit = lin(a.naCrit, b.naCrit);
    // Vegard's law for the lattice and linear elasticity, deformation and
    // piezoelectricity; the spontaneous polarization bows.
    // An end without a lattice constant leaves the alloy unstrained.
    m.lattice = a.lattice > 0 && b.lattice > 0 ? lin(a.lattice, b.lattice) : 0.0;
    for (double Material::*linear :
         {&Material::c11, &Material::c12, &Material::c13, &Material::c33, &Material::ac,
          &Material::av, &Material::b, &Material::e31, &Material::e33, &Material::alphaNP,
          &Material::ml, &Material::mt}) {
        m.*linear = lin(a.*linear, b.*linear);
    }
    m.wurtzite = a.wurtzite;
    m.psp = lin(a.psp, b.psp) - x * (1 - x) * al.pspBow;
    m.valleys = a.valleys;
    // Interpolate the gaps at temperature, not the Varshni coefficients.
    m.eg = lin(varshni(a, t), varshni(b, t)) - x * (1 - x) * (al.egBow + al.egBowX * x);
    m.insulator = a.insulator;
    auto field = [t](const Material &e) {
        return e.breakdownField > 0 ? e.breakdownField : defaultBreakdownField(varshni(e, t));
    };
    m.breakdownField = lin(field(a), field(b));
    return m;
}

} // namespace orvalis::solver
