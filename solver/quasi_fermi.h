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
//   - a Schottky gate: a carrier follows the body from the first layer (from
//     the surface) that it is the majority carrier of, or the first sheet of
//     its sign (donors for electrons), downwards; above that the gate's. With
//     no such layer or sheet, the substrate's majority carrier follows the
//     body everywhere and the other the gate everywhere.
// So a HEMT's channel electrons follow source and drain, whatever the
// buffer's acceptors, and the buffer's holes the substrate; a Schottky diode's
// minority carriers the metal. The script can force either contact.

#include "device.h"

namespace orvalis::solver {

/// True when the carrier at the gate is the electron: the first doping from
/// the surface (layer or sheet) is donors, or, without any, the substrate is
/// n-type or undoped. Forward bias then is positive.
bool gateOnElectrons(const Script &s);

/// Sets efGate, the gate depths, the reasons and efn, efp (at the surface) of d.
void assignQuasiFermiLevels(const Script &s, Device &d);

} // namespace orvalis::solver
