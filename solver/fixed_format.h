#pragma once
// The result tables print every number as printf's "%.9E" does. printf and
// std::to_chars cost some 500 instructions a number, which made writing the
// tables up to half of a run; this writer gives the same characters in a
// small fraction of that.

namespace orvalis::solver {

/// Room formatScientific needs at out (its longest text is 17 characters).
constexpr int ScientificChars = 32;

/// Writes the characters of snprintf("%.9E", v) to out (no terminating
/// zero) and returns the end: ten significant digits rounded from the exact
/// binary value, ties to even, as glibc rounds. Infinities and NaNs come out
/// as printf spells them.
char *formatScientific(char *out, double v);

} // namespace orvalis::solver
