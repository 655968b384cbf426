#pragma once
// What the window proposes when the user picks a number of the script to
// sweep: the template with a placeholder in its place, a name for it and a
// range around the number.

#include <QString>
#include <QStringList>

#include <optional>

namespace sweep {

struct SweepProposal {
    QString scriptTemplate; ///< the script with {name} where the number was
    QString name;           ///< the placeholder's name
    QString unit;           ///< the value's unit ("nm"), empty when unknown or none
    QString values;         ///< a range around the number, "5:20:1"
};

/// For the characters [start, end) of script: nullopt unless they hold one
/// number (blanks around it allowed) that stands alone in its line (not
/// part of a longer word). The name says what the number is in our
/// solver's statement: a layer's thickness W [nm], its alloy fraction x,
/// its doping Nd or Na [cm^-3], bias [V], T [K], a Schottky barrier [eV],
/// mesh [nm], a sheet's depth and density; otherwise the line's first
/// word. It is made unique against the script's placeholders (W, W2, ...).
std::optional<SweepProposal> proposeSweep(const QString &script, int start, int end);

/// Half to twice the value in about fifteen steps of 1, 2 or 5 times a
/// power of ten: whole steps covering them: 10 gives "5:20:1", 300 gives "140:600:20"; 0 gives
/// "-1:1:0.1".
QString proposedRange(double value);

} // namespace sweep
