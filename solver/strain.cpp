#include "strain.h"

#include "physical_constants.h"

#include <cmath>

namespace orvalis::solver {

namespace {
// 1 C/m^2 of polarization is this many elementary charges per cm^2.
constexpr double ChargesPerCm2 = 1e-4 / phys::ElementaryCharge;
// Smaller sheets are rounding of equal polarizations [cm^-2].
constexpr double NegligibleSheet = 1.0;
// Layers within this mismatch count as lattice-matched (AlGaAs on GaAs at
// most 0.14 %, In0.53Ga0.47As on InP 0.03 %): the offsets and gaps of
// materials.txt were fitted to such pseudomorphic pairs, so their few meV of
// strain are in the parameters already.
constexpr double LatticeMatched = 1.5e-3;
} // namespace

Strain strainOf(const Material &m, double aSub) {
    Strain s;
    s.polarization = m.wurtzite ? m.psp : 0.0;
    if (!(m.lattice > 0 && aSub > 0)) {
        return s;
    }
    s.exx = (aSub - m.lattice) / m.lattice;
    if (std::fabs(s.exx) < LatticeMatched) {
        s.exx = 0;
        return s;
    }
    if (m.wurtzite) {
        if (m.c33 > 0) {
            s.ezz = -2 * m.c13 / m.c33 * s.exx;
            s.piezo = 2 * s.exx * (m.e31 - m.e33 * m.c13 / m.c33);
        }
        s.polarization += s.piezo;
        return s;
    }
    if (!(m.c11 > 0)) {
        return s;
    }
    s.ezz = -2 * m.c12 / m.c11 * s.exx;
    const double trace = 2 * s.exx + s.ezz;
    const double shear = -m.b * (s.exx - s.ezz); // Q of Bir-Pikus [eV]
    s.dEc = m.ac * trace;
    s.dEhh = m.av * trace - shear;
    s.dElh = m.av * trace + shear;
    return s;
}

std::vector<PolarizationCharge> polarizationCharges(const std::vector<double> &bounds,
                                                    const std::vector<double> &polarization) {
    // Bound charge -div P with P = -P_z along the depth: a step from P_z above
    // to P_z below leaves (P_below - P_above) at the boundary; vacuum above the
    // surface has none.
    std::vector<PolarizationCharge> out;
    double above = 0;
    for (std::size_t k = 0; k < polarization.size(); ++k) {
        const double sheet = (polarization[k] - above) * ChargesPerCm2;
        if (std::fabs(sheet) > NegligibleSheet) {
            out.push_back({bounds[k], sheet});
        }
        above = polarization[k];
    }
    return out;
}

} // namespace orvalis::solver
