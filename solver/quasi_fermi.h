#pragma once
// Which contact's Fermi level each carrier follows under bias.
//
// The body (substrate, and the source and drain of a channel) sits at 0 eV,
// the gate (the surface contact) at -bias. Defaults, for flat quasi-Fermi
// levels without current:
//   - an insulator anywhere: nothing crosses it, both carriers follow the
//     body (the low-frequency equilibrium of a MOS structure);
//   - an ohmic surface (p-n structure): the surface layer's majority carrier
//     follows the surface contact, the substrate's the body;
//   - a Schottky gate: the carrier of the first doping from the surface
//     (layer or sheet, gateOnElectrons) follows the body everywhere: source,
//     drain and substrate reach it wherever it sits, also in an undoped cap
//     or above a delta sheet. The other carrier, which only the gate supplies
//     on that side, follows the gate above its own first doping and the body
//     below; with no doping of its own the body if it is the substrate's
//     majority carrier, else the gate everywhere.
// With an ohmic surface the levels hold at any forward bias: flat
// quasi-Fermi levels split by the bias, the quasi-equilibrium of a forward
// biased junction without current.
// So a HEMT's electrons follow source and drain, whatever the buffer's
// acceptors or where the delta sheet lies, and the buffer's holes the
// substrate; a Schottky diode's minority carriers the metal. The script can
// force either contact.

#include "device.h"

namespace orvalis::solver {

/// True when the carrier at the gate is the electron: the first doping from
/// the surface (layer or sheet) is donors, or, without any, the substrate is
/// n-type or undoped. Forward bias then is positive.
bool gateOnElectrons(const Script &s);

/// Sets efGate, the gate depths, the reasons and efn, efp (at the surface) of d.
void assignQuasiFermiLevels(const Script &s, Device &d);

/// The status line of a forward-biased device, whose electron quasi-Fermi
/// level lies above the holes' somewhere; empty otherwise.
std::string forwardBiasNote(const Device &d);

} // namespace orvalis::solver
