#pragma once
// The fast way through the number text, for the reader's rows. Internal.

/// Reads a plain numeral at first: [sign] digits [. digits] [(E|e) [sign]
/// digits], at most 19 digits before the exponent part and 4 in it, ending at
/// last or at stop, whose value one correctly rounded multiplication or
/// division gives. Returns where it ends; nullptr when the field must be read
/// by ReadNumber instead (then value is unchanged). Whatever it reads,
/// ReadNumber reads as the same number.
const char *ReadPlainNumber(const char *first, const char *last, char stop, double &value);
