#pragma once
// The discretised structure: mesh nodes, per-layer parameters at temperature,
// contacts, and the local (semiclassical) charge model.
//
// Units: x in nm, energies in eV, potential in V, densities in cm^-3.
// Energies are electron energies with the Fermi level at 0 eV; a layer's band
// edges at potential psi are Ec = ec0 - psi and Ev = ev0 - psi.

#include "script.h"
#include "units.h"

#include <cstddef>
#include <vector>

namespace orvalis::solver {

namespace phys {
constexpr double kBoltzmann = 8.617333262e-5;  ///< [eV/K]
constexpr double kHbar2Over2m0 = 0.0380998212; ///< hbar^2 / (2 m0) [eV nm^2]
/// q / eps0 in the units of the discretised Poisson equation: with x in nm and
/// densities in cm^-3, d2psi/dx2 = -kPoisson * rho / eps_r  [V].
constexpr double kPoisson = 1.809512739e-20;
/// m0 / (pi hbar^2) [cm^-2 eV^-1]: 2-D density of states per unit mass, spin included.
constexpr double kDos2d = 1.0 / (3.14159265358979323846 * 2.0 * kHbar2Over2m0) * units::kNm2PerCm2;
} // namespace phys

/// One layer, ready for the numerics.
struct Layer {
    double ec0 = 0, ev0 = 0;         ///< band edges at zero potential [eV]
    double nc = 0, nv = 0;           ///< effective densities of states [cm^-3]
    double eps = 0;                  ///< relative permittivity [1]
    double me = 0, mhh = 0, mlh = 0; ///< masses [m0]
    double ed = 0, ea = 0;           ///< ionisation energies [eV]
    double nd = 0, na = 0;           ///< doping [cm^-3]
};

/// Local classical charge of a layer at potential psi.
struct LocalCharge {
    double n = 0, p = 0, ndPlus = 0, naMinus = 0; ///< [cm^-3]
    double dn = 0, dp = 0, dNd = 0, dNa = 0;      ///< derivatives by psi [cm^-3 / V]
    double rho() const { return p - n + ndPlus - naMinus; }
    double drho() const { return dp - dn + dNd - dNa; }
};

struct Device {
    double temperature = 300;   ///< [K]
    double kT = 0;              ///< [eV]
    std::vector<double> x;      ///< node positions [nm], strictly increasing
    std::vector<int> cellLayer; ///< layer of the cell between node i and i+1
    std::vector<Layer> layers;
    SurfaceContact surface = SurfaceContact::Ohmic;
    double barrier = 0; ///< [eV]
    double bias = 0;    ///< [V]
    SubstrateContact substrate = SubstrateContact::Ohmic;
    bool hasRegion = false;
    std::size_t regionFirst = 0, regionLast = 0; ///< node indices of the region's ends

    std::size_t nodes() const { return x.size(); }
    /// Layers left and right of node i (-1 where there is none).
    int leftLayer(std::size_t i) const { return i > 0 ? cellLayer[i - 1] : -1; }
    int rightLayer(std::size_t i) const { return i + 1 < x.size() ? cellLayer[i] : -1; }
    /// Half the neighbouring cell widths, the node's share of the mesh [nm].
    double halfLeft(std::size_t i) const { return i > 0 ? 0.5 * (x[i] - x[i - 1]) : 0.0; }
    double halfRight(std::size_t i) const {
        return i + 1 < x.size() ? 0.5 * (x[i + 1] - x[i]) : 0.0;
    }
};

/// Builds the mesh (layer boundaries and region ends are nodes) and the layers.
Device buildDevice(const Script &script);

/// Classical charge of layer l at potential psi [V] and temperature kT [eV].
LocalCharge localCharge(const Layer &l, double psi, double kT);

/// The potential at which layer l is neutral [V].
double neutralPotential(const Layer &l, double kT);

} // namespace orvalis::solver
