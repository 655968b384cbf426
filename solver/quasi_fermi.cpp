#include "quasi_fermi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvalis::solver {

namespace {
constexpr double Everywhere = std::numeric_limits<double>::infinity();

struct Choice {
    double gateDepth = 0; ///< [nm]
    std::string reason;
};

std::string depth(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f nm", x);
    return buf;
}

// Depth of the first layer the carrier is the majority of, or of the first
// sheet of its sign, whichever is shallower; infinite when there is none.
double firstOwnDoping(const Script &s, bool electrons) {
    // For 20 nm undoped over 30 nm n-type, top has reached 20 when the donors are found, so
    // electrons get 20. A donor sheet at 12 nm would lower that to 12.
    double first = Everywhere, top = 0;
    for (const LayerSpec &l : s.layers) {
        if (electrons ? l.nd > l.na : l.na > l.nd) {
            first = top;
            break;
        }
        top += l.thickness;
    }
    for (const SheetSpec &sh : s.sheets) {
        if (electrons ? sh.charge > 0 : sh.charge < 0) {
            first = std::min(first, sh.x);
        }
    }
    return first;
}

// Whether the carrier is the substrate's majority (electrons where the
// doping is even).
bool substrateMajority(const Script &s, bool electrons) {
    const LayerSpec &bottom = s.layers.back();
    // The tie goes to electrons in one comparison and against holes in the other, so exactly one
    // carrier is the majority.
    return electrons ? bottom.nd >= bottom.na : bottom.na > bottom.nd;
}

} // namespace

bool gateOnElectrons(const Script &s) {
    const double electrons = firstOwnDoping(s, true), holes = firstOwnDoping(s, false);
    // Two infinite depths compare equal, so an undoped stack without sheets falls through to the
    // substrate.
    if (electrons != holes) {
        return electrons < holes;
    }
    return substrateMajority(s, true);
}

namespace {
// Under a Schottky gate the carrier of the doped layers nearest the gate is
// reached by source, drain and substrate wherever it sits: undoped cap and
// barrier layers above its first doping, or above a delta sheet, fill from
// that doping, not from the metal. Only the other carrier, which the gate's
// side of the structure does not hold, takes the gate's level there.
Choice schottkyDefault(const Script &s, bool electrons) {
    const double own = firstOwnDoping(s, electrons);
    if (electrons == gateOnElectrons(s)) {
        if (own == Everywhere) {
            return {0, "body: the substrate's majority carrier"};
        }
        return {0, "body: the carrier of the first doping under the gate, which the body's "
                   "contacts (substrate, source, drain) reach wherever it sits, above that "
                   "doping too"};
    }
    if (own == 0) { // both dopings start at the surface
        return {0, "body: its own doping starts at the surface"};
    }
    if (own < Everywhere) {
        return {own, "gate above " + depth(own) +
                         ", body below: above its own first doping only the gate supplies it "
                         "(a Schottky gate on the other carrier's layers)"};
    }
    if (substrateMajority(s, electrons)) {
        return {0, "body: the substrate's majority carrier"};
    }
    return {Everywhere, "gate: minority carrier under the Schottky gate, which is its only "
                        "contact"};
}

Choice choose(const Script &s, bool electrons, FermiChoice forced, bool insulated) {
    // The forced choices must precede the insulator test, or the script could not override it.
    if (forced == FermiChoice::Body) {
        return {0, "body (set by the script)"};
    }
    if (forced == FermiChoice::Gate) {
        return {Everywhere, insulated ? "gate (set by the script; but no carrier crosses the "
                                        "insulator at DC: not an equilibrium)"
                                      : "gate (set by the script)"};
    }
    if (insulated) {
        return {0, "body: an insulator blocks the gate, so both carriers stay in equilibrium "
                   "with the body (low-frequency)"};
    }
    if (s.surface == SurfaceContact::Ohmic) {
        if (substrateMajority(s, electrons)) {
            return {0, "body: the substrate's majority carrier"};
        }
        return {Everywhere, "surface contact: the surface layer's majority carrier"};
    }
    return schottkyDefault(s, electrons);
}
} // namespace

void assignQuasiFermiLevels(const Script &s, Device &d) {
    bool insulated = false;
    for (const LayerSpec &l : s.layers) {
        insulated = insulated || l.material.insulator;
    }
    d.efGate = s.bias == 0 ? 0.0 : -s.bias; // no "-0"
    const Choice e = choose(s, true, s.electronFermi, insulated);
    const Choice h = choose(s, false, s.holeFermi, insulated);
    d.electronGateDepth = e.gateDepth;
    d.holeGateDepth = h.gateDepth;
    d.electronReason = e.reason;
    d.holeReason = h.reason;
    // efn and efp hold for the surface, depth 0: a positive gate depth, however small, puts the
    // gate's level there.
    d.efn = e.gateDepth > 0 ? d.efGate : 0.0;
    d.efp = h.gateDepth > 0 ? d.efGate : 0.0;
}

std::string forwardBiasNote(const Device &d) {
    double split = 0;
    for (std::size_t i = 0; i < d.nodes(); ++i) {
        const Occupancy o = d.occupancyAt(i);
        split = std::max(split, o.efn - o.efp);
    }
    if (split <= 0) {
        return {};
    }
    double narrowest = std::numeric_limits<double>::infinity(), widest = 0;
    for (const Layer &l : d.layers) {
        if (!l.insulator) {
            narrowest = std::min(narrowest, l.ec0 - l.ev0);
            widest = std::max(widest, l.ec0 - l.ev0);
        }
    }
    char line[300];
    std::snprintf(line, sizeof line,
                  "Forward bias: quasi-equilibrium, quasi-Fermi levels split by %.4f eV "
                  "(narrowest band gap %.4f eV); current and series resistance are not "
                  "modelled%s",
                  split, narrowest,
                  split > widest ? " (beyond every layer's gap: the whole structure fills with "
                                   "both carriers, which a real diode's resistance prevents)"
                                 : "");
    return line;
}

} // namespace orvalis::solver
