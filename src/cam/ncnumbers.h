// Numbers in the programs that the CAM units write themselves (the facing
// wizard, the hot-wire cut): coordinates with 4 decimals, feeds and speeds
// in their shortest form, always with a point whatever the process locale.
// Plain functions; any thread.
#pragma once
#include <string>

// Fixed with 4 decimals ("12.5000", "-0.0010").
std::string NcCoordinate(double v);
// At most 6 significant digits, zeros after the point cut ("600", "0.5").
std::string NcShort(double v);
