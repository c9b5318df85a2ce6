// Numbers in the programs the CAM units write (the post-processor's words,
// the facing wizard, the hot-wire cut): coordinates with 4 decimals, feeds
// and speeds in their shortest form, always with a point whatever the
// process locale.
// Plain functions; any thread.
#pragma once
#include <string>

// Fixed with 4 decimals ("12.5000", "-0.0010"), printf "%.4f" in the C
// locale; any finite value, however large.
std::string NcCoordinate(double v);
// Appends v with `decimals` (0..9) digits after the point (none for 0), the
// text printf "%.*f" gives in the C locale: the decimal value of the double
// correctly rounded, an exact half to the even digit, the sign of a negative
// value kept ("-0.0000"), "nan" and "inf" as they are.  A program has
// millions of these, so the common magnitudes take a short exact path.
void AppendFixed(std::string& out, double v, int decimals);
// The same as a text of its own.
std::string NcFixed(double v, int decimals);
// At most 6 significant digits, zeros after the point cut ("600", "0.5"),
// printf "%g".
std::string NcShort(double v);
