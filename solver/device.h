#pragma once
// The discretised structure: mesh nodes, per-layer parameters at temperature,
// contacts, and the local (semiclassical) charge model.
//
// Units: x in nm, energies in eV, potential in V, densities in cm^-3.
// Energies are electron energies with the substrate's Fermi level at 0 eV; a
// layer's band edges at potential psi are Ec = ec0 - psi and Ev = ev0 - psi.
// Under bias electrons and holes have their own quasi-Fermi levels: each
// carrier follows the body (substrate, source and drain: 0 eV) or the gate
// (the surface contact: -bias), the gate's level above a depth, the body's
// below it (quasi_fermi.h chooses).

#include "nonparabolic.h"
#include "physical_constants.h"
#include "script.h"
#include "strain.h"
#include "units.h"
#include "valleys.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvalis::solver {

/// One layer, ready for the numerics.
struct Layer {
    double ec0 = 0, ev0 = 0;         ///< band edges at zero potential (Ev the upper hole edge) [eV]
    double evHH0 = 0, evLH0 = 0;     ///< heavy- and light-hole edges, apart under strain [eV]
    double nc = 0, nv = 0;           ///< effective densities of states [cm^-3]
    double nvHH = 0, nvLH = 0;       ///< nv's heavy- and light-hole parts [cm^-3]
    double eps = 0;                  ///< relative permittivity [1]
    double me = 0, mhh = 0, mlh = 0; ///< masses [m0]
    double ed = 0, ea = 0;           ///< ionisation energies at this doping [eV]
    bool donorsFull = false;         ///< donors all ionised (Mott transition or by request)
    bool acceptorsFull = false;      ///< acceptors all ionised
    double nd = 0, na = 0;           ///< doping [cm^-3]
    std::vector<Valley> valleys;     ///< conduction valleys of the quantized states
    double alphaNP = 0;              ///< Kane nonparabolicity [1/eV]
    std::shared_ptr<const NonparabolicDos> kane; ///< its density of states, null when parabolic
    bool insulator = false;                      ///< no carriers, no dopants
    double breakdownField = 0;                   ///< [V/cm]
    double ep = 0, nr = 0; ///< Kane energy [eV] and refractive index [1], 0 unknown
};

/// What fills the bands: temperature and the two quasi-Fermi levels.
struct Occupancy {
    double kT = 0;  ///< [eV]
    double efn = 0; ///< electron quasi-Fermi level [eV]
    double efp = 0; ///< hole quasi-Fermi level [eV]
};

/// Local classical charge of a layer at potential psi.
struct LocalCharge {
    double n = 0, p = 0, ndPlus = 0, naMinus = 0; ///< [cm^-3]
    double dn = 0, dp = 0, dNd = 0, dNa = 0;      ///< derivatives by psi [cm^-3 / V]
    double rho() const { return p - n + ndPlus - naMinus; }
    double drho() const { return dp - dn + dNd - dNa; }
};

/// A fixed sheet of charge at a mesh node: delta doping, interface or
/// polarization charge.
struct SheetCharge {
    double x;      ///< depth [nm]
    double charge; ///< [cm^-2], signed, + = positive
};

struct Device {
    double temperature = 300; ///< [K]
    double kT = 0;            ///< [eV]
    double efn = 0, efp = 0;  ///< quasi-Fermi levels at the surface [eV]
    double efGate = 0;        ///< the surface contact's Fermi level, -bias [eV]
    /// A carrier follows the gate above this depth, the body (0 eV) below [nm].
    double electronGateDepth = 0, holeGateDepth = 0;
    std::string electronReason, holeReason; ///< why, for the status report
    std::vector<double> x;                  ///< node positions [nm], strictly increasing
    std::vector<int> cellLayer;             ///< layer of the cell between node i and i+1
    std::vector<Layer> layers;
    SurfaceContact surface = SurfaceContact::Ohmic;
    double barrier = 0; ///< [eV]
    double bias = 0;    ///< [V]
    SubstrateContact substrate = SubstrateContact::Ohmic;
    /// Fixed sheet charges; every one lies on a mesh node (buildDevice sees to it).
    std::vector<SheetCharge> sheets;
    bool hasRegion = false;
    std::size_t regionFirst = 0, regionLast = 0;  ///< node indices of the region's ends
    std::vector<Strain> strain;                   ///< per layer
    std::vector<PolarizationCharge> polarization; ///< fixed sheets of the polarization

    std::size_t nodes() const { return x.size(); }
    /// Temperature and quasi-Fermi levels at node i. At an ohmic contact both
    /// levels meet at the contact's own: it is neutral in its equilibrium.
    Occupancy occupancyAt(std::size_t i) const {
        if (i == 0 && surface == SurfaceContact::Ohmic) {
            return {kT, efGate, efGate};
        }
        if (i + 1 == x.size() && substrate == SubstrateContact::Ohmic) {
            return {kT, 0.0, 0.0};
        }
        return {kT, x[i] < electronGateDepth ? efGate : 0.0, x[i] < holeGateDepth ? efGate : 0.0};
    }
    /// Layers left and right of node i (-1 where there is none).
    int leftLayer(std::size_t i) const { return i > 0 ? cellLayer[i - 1] : -1; }
    int rightLayer(std::size_t i) const { return i + 1 < x.size() ? cellLayer[i] : -1; }
    /// Half the neighbouring cell widths, the node's share of the mesh [nm].
    double halfLeft(std::size_t i) const { return i > 0 ? 0.5 * (x[i] - x[i - 1]) : 0.0; }
    double halfRight(std::size_t i) const {
        return i + 1 < x.size() ? 0.5 * (x[i + 1] - x[i]) : 0.0;
    }
};

/// Fixed sheet charge on every node [cm^-2]: each sheet on its nearest node.
std::vector<double> nodeSheetCharges(const Device &d);

/// Builds the mesh (layer boundaries, region ends and sheets are nodes) and the layers.
Device buildDevice(const Script &script);

/// Classical charge of layer l at potential psi [V].
LocalCharge localCharge(const Layer &l, double psi, const Occupancy &o);
/// Its ionised donors and acceptors alone (n and p zero).
LocalCharge dopantCharge(const Layer &l, double psi, const Occupancy &o);

/// The potential at which n = p in layer l in the Boltzmann limit [V]:
/// (Ec0 + Ev0 - Efn - Efp + kT ln(Nv / Nc)) / 2, the intrinsic level.
double intrinsicPotential(const Layer &l, const Occupancy &o);

/// The potential at which layer l is neutral [V]; the intrinsic level where
/// the densities underflow (an undoped layer at a few kelvin).
double neutralPotential(const Layer &l, const Occupancy &o);

/// Ionisation energy [eV] of dopants of density n [cm^-3] whose isolated
/// level lies e0 [eV] from the band and whose Mott density is nCrit [cm^-3]:
/// e0 (1 - (n / nCrit)^(1/3)), the Pearson-Bardeen lowering that closes at
/// the Mott transition; 0 at and above nCrit.
double ionisationEnergy(double e0, double n, double nCrit);

} // namespace orvalis::solver
