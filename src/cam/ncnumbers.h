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
// At most 6 significant digits, zeros after the point cut ("600", "0.5"),
// printf "%g".
std::string NcShort(double v);
