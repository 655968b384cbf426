#pragma once
// The run's summary file: a tab table of named scalars with their units, one
// per line after the label line "name<TAB>value<TAB>unit", for tools that
// collect numbers from many runs (sweeps) instead of reading reports.

#include "optics.h"
#include "solve.h"

#include <string>

namespace orvalis::solver {

/// The summary of a successful run, in this order: temperature [K]; Ef, Efn,
/// Efp [eV]; every bound state's energy el1.., hh1.., lh1.. [eV] on the band
/// tables' scale (Fermi level at 0); the transitions elN-hhN and elN-lhN
/// [eV] where both states are bound; the sheet densities electrons, holes
/// and, with a Schroedinger region, electrons_region, holes_region [cm-2];
/// newton_iterations, sp_iterations, converged [1]. States and densities are
/// those of the result: the self-consistent ones with `quantized`. With
/// optics (the result's states' spectra) and their figures also the
/// intersubband pairs' elN-elM_dipole [nm] and elN-elM_f [1] (oscillator
/// strength of at least ListedOscillator), the linewidth [meV], the peak
/// gains gain_TE_peak, gain_TM_peak [1/cm] with their _energy [eV] and
/// _wavelength [nm], the lowest strong transition lowest_strong_transition
/// [eV] with absorption_TE_at_lowest_strong, absorption_TM_at_lowest_strong
/// [1/cm] one linewidth above it, and spontaneous_emission [1/(s cm3)].
std::string formatSummary(const Result &r, const Optics *optics = nullptr,
                          const OpticsFigures *figures = nullptr);

} // namespace orvalis::solver
