#pragma once
// The solver's input script: one statement per line, '#' starts a comment,
// keywords are case-insensitive. Lengths in nm, energies in eV, densities in cm^-3.
//
//   temperature <K>                      default 300
//   surface schottky <barrier eV> | surface ohmic          default ohmic
//   bias <V>                             surface contact against substrate, default 0
//   substrate ohmic | substrate zerofield                  default ohmic
//   mesh <nm>                            mesh step outside the Schroedinger region, default 0.5
//   layer <material> <thickness nm> [x <fraction>] [Nd <cm^-3>] [Na <cm^-3>]
//                                        from the surface down, at least one
//   schrodinger <from nm> <to nm> [<step nm>]  region of the wave functions, step default 0.1
//   quantized                            self-consistent quantized states in that region
//   ionisation full | ionisation incomplete               default incomplete
//   lattice <material> [x <fraction>]    in-plane lattice every layer is strained to,
//                                        default the last layer's
//   fermi electrons|holes body|gate      which contact's Fermi level the carrier
//                                        follows; default chosen by the structure
//   sheet <x nm> Nd <cm^-2> | sheet <x nm> Na <cm^-2> | sheet <x nm> charge <cm^-2>
//                                        delta doping (fully ionised) or a fixed
//                                        signed interface charge at depth x
//   linewidth <meV> [lorentzian|sech]    broadening of the optical spectra (full
//                                        width at half maximum), default 10 Lorentzian
//
// parseScript throws InputError ("Error: line N: ...") for anything it cannot use.

#include "materials.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvalis::solver {

enum class SurfaceContact { Ohmic, Schottky };
enum class SubstrateContact { Ohmic, ZeroField };
/// The contact whose Fermi level a carrier follows: chosen by the structure,
/// the body's (substrate, source and drain) or the gate's (surface contact).
enum class FermiChoice { Auto, Body, Gate };
/// Line shape of the optical spectra's broadening.
enum class LineShape { Lorentzian, Sech };

struct LayerSpec {
    int line = 0;         ///< script line, from 1
    Material material;    ///< resolved at the script temperature
    double fraction = -1; ///< alloy fraction, -1 for a plain material
    double thickness = 0; ///< [nm]
    double nd = 0;        ///< donor concentration [cm^-3]
    double na = 0;        ///< acceptor concentration [cm^-3]
};

/// A fixed sheet of charge from the script (delta doping or interface charge).
struct SheetSpec {
    int line = 0;      ///< script line, from 1
    double x = 0;      ///< depth [nm]
    double charge = 0; ///< signed, + = positive [cm^-2]
};

struct Script {
    double temperature = 300.0; ///< [K]
    SurfaceContact surface = SurfaceContact::Ohmic;
    double barrier = 0.0; ///< Schottky barrier height Ec - Ef(metal) [eV]
    double bias = 0.0;    ///< surface bias [V], positive lowers the barrier
    SubstrateContact substrate = SubstrateContact::Ohmic;
    double meshStep = 0.5; ///< [nm]
    std::vector<LayerSpec> layers;
    bool hasRegion = false;
    double regionFrom = 0, regionTo = 0; ///< Schroedinger region [nm]
    double regionStep = 0.1;             ///< [nm]
    bool quantized = false;
    bool fullIonisation = false; ///< every dopant ionised, whatever its density
    double lattice = 0;          ///< in-plane lattice constant of every layer [Angstrom], 0 none
    std::string latticeName;     ///< the material that sets it
    std::vector<SheetSpec> sheets;
    FermiChoice electronFermi = FermiChoice::Auto;
    FermiChoice holeFermi = FermiChoice::Auto;
    double linewidth = 0.010; ///< full width at half maximum of the spectra's lines [eV]
    LineShape lineShape = LineShape::Lorentzian;

    double totalThickness() const; ///< [nm]
};

/// Parses and checks a script; materials come from lib. Throws InputError.
Script parseScript(std::string_view text, const MaterialLibrary &lib);

} // namespace orvalis::solver
