#pragma once
// The fast way through the number text, for the reader's rows. Internal.

/// Reads a plain numeral at first: [sign] digits [. digits] [(E|e) [sign]
/// digits], at most 19 digits before the exponent part and 4 in it, ending at
/// last, at stop or at a line end (CR, LF), whose digits times a power of
/// ten from 10^-64 to 10^64 it stands for. Returns where it ends; nullptr
/// when the field must be read by ReadNumber instead (then value is
/// unchanged). Whatever it reads, ReadNumber reads as the same number.
/// Reads nothing at or after last.
const char *ReadPlainNumber(const char *first, const char *last, char stop, double &value);

/// The characters ReadPlainNumberAhead may look at from its start on (with
/// room to spare).
constexpr int PlainNumberLookAhead = 48;

/// ReadPlainNumber for a numeral followed by at least PlainNumberLookAhead
/// readable characters (its end is then never last): the same result where
/// it gives one, nullptr in the same cases and maybe a few more.
const char *ReadPlainNumberAhead(const char *first, char stop, double &value);
