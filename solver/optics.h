#pragma once
// Optical spectra of the region's bound states in the parabolic-subband
// model (S. L. Chuang, Physics of Photonic Devices, 2nd ed., Wiley 2009,
// sections 9.4-9.7; L. A. Coldren, S. W. Corzine and M. L. Mashanovitch,
// Diode Lasers and Photonic Integrated Circuits, 2nd ed., Wiley 2012,
// ch. 4 and app. 8-10).
//
// Interband: every Gamma electron state with every heavy- and light-hole
// state, a step of the two-dimensional joint density of states m_r/(pi
// hbar^2) at the pair's energy, the band-edge momentum matrix element
// |M|^2 = m0 Ep / 6 times the polarization factor of the hole band, the
// squared envelope overlap (transitions.h), and the Fermi factors of both
// subbands at the in-plane k the reduced mass gives. The fraction absorbed
// per pass is
//   A(E) = C0 |e.p|^2 m_r / (pi hbar^2) |I|^2,  C0 = pi q^2 / (n_r c eps0 m0^2 w),
// which with the factors above is (4 pi alpha / 6) (Ep / E) (m_r / m0) |I|^2
// f_pol / n_r. Intersubband (light polarized along the growth direction):
//   A(E) = 4 pi^2 alpha E |z_ij|^2 (N_i - N_j) L(E - E_ij) / n_r.
// Spectra are A divided by the thickness of the region's well layers.
// Nothing here throws.

#include "script.h"
#include "solve.h"
#include "transitions.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvalis::solver {

enum class Polarization { TE, TM };

/// |e.p_cv|^2 of a hole band's band-edge Bloch states in units of |M|^2 =
/// m0 Ep / 6: TE heavy 3/2, light 1/2; TM heavy 0, light 2 (Chuang table 9.1).
double polarizationFactor(Band hole, Polarization p);

/// A line of unit area and full width at half maximum fullWidth [eV].
struct Broadening {
    double fullWidth = 0.010;
    LineShape shape = LineShape::Lorentzian;
    double density(double e) const;    ///< [1/eV] at e [eV] from the line's centre
    double cumulative(double e) const; ///< its integral from -infinity to e [1]
};

struct InterbandPair {
    Transition transition;
    double electronEnergy = 0, holeEnergy = 0; ///< subband edges [eV]
    double electronMass = 0, holeMass = 0;     ///< in-plane masses [m0]
    double ep = 0, nr = 0;                     ///< means over psi_e^2 psi_h^2 [eV], [1]
    Occupancy electron, hole; ///< the Fermi levels each subband fills to (efn, efp)
    /// Fraction absorbed per pass on the step times the photon energy, for a
    /// polarization factor of 1 [eV]: (4 pi alpha / 6) Ep (m_r / m0) |I|^2 / n_r.
    double strength = 0;
    double reducedMass() const { return electronMass * holeMass / (electronMass + holeMass); }
};

struct IntersubbandPair {
    std::size_t lower = 0, upper = 0; ///< electron state numbers, from 1
    double energy = 0;                ///< E_upper - E_lower [eV]
    double dipole = 0;                ///< |<lower|z|upper>| [nm]
    double mass = 0;       ///< growth-direction mass, the mean of both states' <m> over psi^2 [m0]
    double oscillator = 0; ///< 2 m (E_j - E_i) z^2 / hbar^2 [1]
    double lowerDensity = 0, upperDensity = 0; ///< [cm^-2]
    double nr = 0;                             ///< mean over psi_i^2 psi_j^2 [1]
    std::string label() const;                 ///< "el1-el2"
};

/// Oscillator strengths at least this large are listed in reports and the summary.
inline constexpr double ListedOscillator = 0.01;
/// The lowest pair of at least this squared overlap is the summary's absorption edge.
inline constexpr double StrongOverlap = 0.1;

struct Optics {
    Broadening broadening;
    double wellThickness = 0; ///< [nm]
    std::vector<InterbandPair> interband;
    std::vector<IntersubbandPair> intersubband;
    /// Pairs left out because no layer under their states has Ep and nr.
    std::size_t withoutParameters = 0;
};

/// Thickness of the well layers inside the region [nm]: runs of adjacent
/// layers of one band gap (within 1 meV) whose gap is smaller than that of
/// every neighbouring run; the whole region where no layer is such a well.
double wellThickness(const Device &d);

/// Dipole and oscillator strength of two states on nodes x [nm] with cell
/// masses m [m0] along the growth direction (the psi of Subband, box-normalised).
IntersubbandPair dipolePair(const std::vector<double> &x, const std::vector<double> &m,
                            const Subband &lower, const Subband &upper);

/// The optics of the bound states st; without interband only the
/// intersubband pairs (without n_r) and the well layers, for the status reports.
/// Intersubband pairs are those among the lowest 20 bound electron states.
Optics opticsOf(const Device &d, const States &st, const Broadening &b, bool interband = true);

/// Absorption without carriers (valence states full, conduction states
/// empty) at photon energy e [eV] [1/cm].
double carrierFreeAbsorption(const Optics &o, Polarization p, double e);

struct Spectra {
    std::vector<double> energy;                                     ///< photon energy [eV]
    std::vector<double> absorptionTE, absorptionTM, gainTE, gainTM; ///< [1/cm]
    std::vector<double> spontaneous;  ///< [1/(s cm^3 eV)], per well volume
    std::vector<double> intersubband; ///< TM absorption [1/cm]
    double step = 0;                  ///< of the energy grid [eV], uniform within its stretches
    bool empty() const { return energy.empty(); }
};

/// The spectra on an energy grid around the pairs' energies: the interband
/// lines and the intersubband lines that absorb, each a stretch of the grid
/// (ascending, gaps between them); empty without such pairs.
Spectra spectraOf(const Optics &o, double kT);

/// The numbers sweeps collect.
struct OpticsFigures {
    bool interband = false;
    double gainPeak[2] = {0, 0}, gainPeakEnergy[2] = {0, 0}; ///< TE, TM [1/cm], [eV]
    bool strong = false;                 ///< a pair of squared overlap of at least StrongOverlap
    double strongEnergy = 0;             ///< the lowest such pair's energy [eV]
    double strongAbsorption[2] = {0, 0}; ///< TE, TM one linewidth above it [1/cm]
    double spontaneousTotal = 0;         ///< [1/(s cm^3)]
};
OpticsFigures opticsFigures(const Optics &o, const Spectra &s);

/// The optics table: photon energy first, every column labelled with its unit.
std::string formatOpticsTable(const Spectra &s);

/// The well layers and the intersubband pairs, for the status reports.
std::string opticsReport(const Optics &o);

} // namespace orvalis::solver
