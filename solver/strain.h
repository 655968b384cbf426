#pragma once
// Pseudomorphic strain of a layer grown on an in-plane lattice constant, and
// what it does to the band edges and the polarization.
//
// Zinc blende (001): eps_xx = eps_yy = (a_sub - a) / a, eps_zz = -2 C12/C11
// eps_xx. Bir-Pikus without the split-off coupling (S. L. Chuang, Physics of
// Optoelectronic Devices, ch. 4): dEc = ac tr, dEv = av tr with tr = 2 eps_xx
// + eps_zz, and the shear term Q = -b (eps_xx - eps_zz) lifts the heavy holes
// by -Q and the light holes by +Q: dEhh = av tr - Q, dElh = av tr + Q.
// Wurtzite (0001): the piezoelectric polarization 2 eps_xx (e31 - e33 C13/C33)
// adds to the spontaneous one (O. Ambacher et al., J. Appl. Phys. 87, 334
// (2000)); the band edges are left unstrained. Polarization is along [0001],
// which points to the surface (metal-face growth). A mismatch below 0.15 %
// counts as lattice-matched (no strain). Nothing here throws.

#include "materials.h"

#include <vector>

namespace orvalis::solver {

struct Strain {
    double exx = 0, ezz = 0;   ///< in-plane and growth-direction strain [1]
    double dEc = 0;            ///< conduction-band shift [eV]
    double dEhh = 0, dElh = 0; ///< heavy- and light-hole edge shifts [eV]
    double polarization = 0;   ///< Psp + Ppe along [0001] [C/m^2], 0 for cubic layers
    double piezo = 0;          ///< the piezoelectric part of it [C/m^2]
};

/// Strain of material m grown on the in-plane lattice constant aSub
/// [Angstrom]. No lattice constant on either side: unstrained.
Strain strainOf(const Material &m, double aSub);

/// Fixed sheet charge of the polarization [cm^-2, signed]: at the surface
/// (depth 0) and at every boundary where it changes. bounds are the layer
/// boundaries from the surface [nm] (layers + 1 of them), polarization the
/// layers' total polarization along [0001] [C/m^2]. The bottom face is left
/// out: a real substrate's far face is compensated.
struct PolarizationCharge {
    double x = 0;      ///< depth [nm]
    double charge = 0; ///< [cm^-2], positive for positive charge
};
std::vector<PolarizationCharge> polarizationCharges(const std::vector<double> &bounds,
                                                    const std::vector<double> &polarization);

} // namespace orvalis::solver
