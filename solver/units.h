#pragma once
// Unit conversions and geometric tolerances of the numerics. The mesh works
// in nm, the results report densities in cm^-3 and fields in V/cm.

namespace orvalis::solver::units {

/// Length [nm] -> [cm]; also nm cm^-3 -> cm^-2 for sheet densities.
constexpr double CmPerNm = 1e-7;
/// Per length [nm^-1] -> [cm^-1]; also a field [V/nm] -> [V/cm].
constexpr double NmPerCm = 1e7;
/// Per area [nm^-2] -> [cm^-2].
constexpr double Nm2PerCm2 = 1e14;
/// Per volume [nm^-3] -> [cm^-3].
constexpr double Nm3PerCm3 = 1e21;
/// Energy [eV] -> [meV].
constexpr double MeVPerEV = 1e3;

/// Mesh positions closer than this are one point [nm]: layer boundaries and
/// region ends are sums of script values and carry their rounding.
constexpr double PositionTolerance = 1e-9;

} // namespace orvalis::solver::units
