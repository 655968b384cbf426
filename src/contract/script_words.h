#pragma once
// The words of our solver's script language. The solver's reader holds its
// statement table against this list at compile time, and the window's
// script area highlights these words, so the two cannot drift apart.
//
// No Qt, no library: a header of constants only.

namespace ScriptWords {

/// The first word of every statement (ASCII, matched case-insensitively).
inline constexpr const char *Statements[] = {
    "temperature", "surface",     "bias",         "substrate", "mesh",
    "layer",       "schrodinger", "schroedinger", "quantized", "sheet",
    "fermi",       "ionisation",  "ionization",   "lattice",   "linewidth"};

/// The words a statement takes after its first one: contacts, models,
/// carriers and the layer's and sheet's keys.
inline constexpr const char *Options[] = {
    "schottky", "ohmic", "zerofield", "full", "incomplete", "electrons",  "holes", "body",
    "gate",     "x",     "Nd",        "Na",   "charge",     "lorentzian", "sech"};

/// The keys a layer takes after its thickness.
inline constexpr const char *LayerKeys[] = {"x", "Nd", "Na"};

/// Starts a comment that runs to the end of the line.
inline constexpr char Comment = '#';

} // namespace ScriptWords
