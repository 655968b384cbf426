#pragma once
// The materials library read from materials.txt.
//
// Syntax, one entry per line ('#' starts a comment, keys in any order, all required):
//   material NAME Eg0 <eV> alpha <eV/K> beta <K> VBO <eV> me <m0> mhh <m0> mlh <m0>
//            eps <1> Ed <eV> Ea <eV> [NdCrit <cm^-3>] [NaCrit <cm^-3>] [Ebr <V/cm>]
//            [insulator]
//            [a <Angstrom>] [C11 C12 C13 C33 <GPa>] [ac av b <eV>] [wurtzite]
//            [Psp e31 e33 <C/m^2>] [alphaNP <1/eV>] [valleys X|L ml <m0> mt <m0>]
//            [mdos_e <m0>] [mdos_h <m0>] [Ep <eV>] [nr <1>]
//   alloy NAME A B [EgBow <eV>] [EgBowX <eV>] [VBOBow <eV>] [PspBow <C/m^2>]
// Strain and polarization keys are optional (strain.h uses them): a is the
// (in-plane) lattice constant, C the elastic constants, ac, av, b the
// deformation potentials (dEv = av tr(eps)), Psp, e31, e33 the spontaneous
// polarization and piezoelectric constants of a wurtzite material; alphaNP
// is the Kane nonparabolicity of the conduction band; valleys X or L with
// ml, mt make the quantized electrons those valleys' (valleys.h).
// An alloy NAME with fraction x is x parts A and (1 - x) parts B: every
// parameter is interpolated linearly; the band gap bows by
// x (1 - x) (EgBow + EgBowX x), the valence-band offset by x (1 - x) VBOBow,
// the spontaneous polarization by x (1 - x) PspBow (all subtracted).
// mdos_e, mdos_h: density-of-states masses of the conduction and of the whole
// valence band for the classical densities only (quantized states keep the
// band masses); without them Nc follows from me, Nv from mhh and mlh. An
// alloy with one end's DOS mass interpolates it against the other end's
// band-mass equivalent (me, (mhh^1.5 + mlh^1.5)^(2/3)).
// Ep, nr: Kane energy and refractive index near the gap, for the optical
// spectra (optics.h); an alloy has them only where both ends do.
// NdCrit, NaCrit: Mott densities above which donors (acceptors) are fully
// ionised; by default from the Mott criterion (mottDensity).
// Ebr: breakdown field; without it the empirical 1.73e5 V/cm (Eg/eV)^2.5 of
// Hudgins et al. (IEEE Trans. Power Electron. 18, 907 (2003)) at the run's gap.
// insulator: no carriers and no dopants, only permittivity and band edges
// (Ed and Ea may then be left out).
// Band gaps follow Varshni: Eg(T) = Eg0 - alpha T^2 / (T + beta).
// Every key, bowing included, has a plausible range (materials.cpp, one table
// of keys with their ranges, units and alloy rules); parsing throws InputError
// naming the line of materials.txt for a key out of range or unknown.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvalis::solver {

/// An alloy's bowing: x (1 - x) times these is subtracted from the linear
/// interpolation in the fraction x (the gap's: x (1 - x) (eg + egX x)).
struct Bowing {
    double eg = 0;  ///< band gap [eV]
    double egX = 0; ///< the gap bowing's change with x [eV]
    double vbo = 0; ///< valence-band offset [eV]
    double psp = 0; ///< spontaneous polarization [C/m^2]
};

/// Parameters of one material at a given composition (temperature not yet applied).
struct Material {
    std::string name;          ///< as written in the script, e.g. "AlGaAs x=0.3"
    double eg0 = 0;            ///< band gap at 0 K [eV]
    double alpha = 0;          ///< Varshni alpha [eV/K]
    double beta = 0;           ///< Varshni beta [K]
    double vbo = 0;            ///< valence-band maximum on a common energy scale [eV]
    double me = 0;             ///< electron effective mass [m0]
    double mhh = 0;            ///< heavy-hole mass along the growth direction [m0]
    double mlh = 0;            ///< light-hole mass along the growth direction [m0]
    double mdosE = 0;          ///< density-of-states mass of Nc [m0]; 0: me
    double mdosH = 0;          ///< of Nv, both hole bands [m0]; 0: mhh and mlh added as densities
    double eps = 0;            ///< static relative permittivity [1]
    double ed = 0;             ///< donor ionisation energy [eV]
    double ea = 0;             ///< acceptor ionisation energy [eV]
    double ndCrit = 0;         ///< donor Mott density: fully ionised from here on [cm^-3]
    double naCrit = 0;         ///< acceptor Mott density [cm^-3]
    double eg = 0;             ///< band gap at the temperature given to resolve() [eV]
    double breakdownField = 0; ///< [V/cm]; 0 in the library: from the gap at resolve()
    bool insulator = false;    ///< no carriers, no dopants
    double lattice = 0;        ///< (in-plane) lattice constant [Angstrom], 0 unknown: no strain
    double c11 = 0, c12 = 0, c13 = 0, c33 = 0; ///< elastic constants [GPa]
    double ac = 0, av = 0, b = 0;     ///< deformation potentials [eV]: dEc = ac tr, dEv = av tr
    bool wurtzite = false;            ///< hexagonal, grown along [0001] (metal face up)
    double psp = 0, e31 = 0, e33 = 0; ///< spontaneous polarization, piezo constants [C/m^2]
    double alphaNP = 0;               ///< Kane nonparabolicity of the conduction band [1/eV]
    char valleys = 'G';               ///< lowest conduction valleys: G(amma), X or L
    double ml = 0, mt = 0;            ///< their longitudinal and transverse masses [m0]
    double ep = 0;                    ///< Kane energy 2 P^2 m0 / hbar^2 [eV], 0 unknown
    double nr = 0;                    ///< refractive index near the gap [1], 0 unknown
};

/// Empirical breakdown field of a direct-gap semiconductor [V/cm] from its
/// gap [eV]: 1.73e5 Eg^2.5 (Hudgins et al., IEEE Trans. Power Electron. 18,
/// 907 (2003)).
double defaultBreakdownField(double gapEV);

/// Density-of-states masses of m's classical densities [m0]: mdos_e (mdos_h)
/// where given, else me ((mhh^1.5 + mlh^1.5)^(2/3), both hole bands together).
double electronDosMass(const Material &m);
double holeDosMass(const Material &m);

/// Highest doping a script or material may name [cm^-3]: beyond the atomic
/// density of a crystal (about 4.4e22 in GaAs), less leaves room for alloys.
inline constexpr double MaxDoping = 1e22;

/// Mott density [cm^-3] of an impurity with this ionisation energy [eV] in a
/// host of relative permittivity eps: N^(1/3) a* = 0.26 with the Bohr radius
/// a* = q^2 / (8 pi eps0 eps E); 0 for E = 0, at most MaxDoping.
double mottDensity(double ionisationEnergy, double eps);

class MaterialLibrary {
public:
    /// Reads the text of materials.txt; throws InputError for a bad line.
    static MaterialLibrary parse(std::string_view text);

    /// True when name (case-insensitive) is an alloy that needs a fraction.
    bool isAlloy(const std::string &name) const;
    /// True when name is a material or an alloy.
    bool knows(const std::string &name) const;
    /// Every name it knows: the materials, then the alloys, in file order.
    std::vector<std::string> names() const;
    /// The material, or the alloy at fraction x (0..1), with its gap at
    /// temperature T [K]. Precondition: knows(name).
    Material resolve(const std::string &name, double x, double temperatureK) const;

private:
    struct Alloy {
        std::string name, a, b; ///< the alloy and its two end materials
        Bowing bow;
    };
    const Material *findMaterial(const std::string &name) const;
    const Alloy *findAlloy(const std::string &name) const;
    std::vector<Material> materials_;
    std::vector<Alloy> alloys_;
    /// Position in materials_ / alloys_ by lower-case name: a script of many
    /// layers looks each one up in constant time.
    std::unordered_map<std::string, std::size_t> materialAt_, alloyAt_;
};

} // namespace orvalis::solver
