// What the tool dialogs share about a tool record: the label set chosen by
// the machine type (plasma and waterjet cutters keep cut materials in the
// tool table), the ten numeric properties in their order, and the type
// names.  Plain functions, no window.
#pragma once
#include "machine/tooltable.h"

#include <wx/string.h>

// 1 on a plasma cutter (machine type 5), 2 on a waterjet cutter (6), else 0.
int ToolLabelSet(int machineType);
// The label set of the current machine type.
int CurrentToolLabelSet();

// The ten properties dia1, dia2, len1, len2, defaultS, defaultF, pressure,
// maxRpm, maxLife, useTime.
extern double ToolRecord::*const kToolProperties[10];

// The untranslated names of the 20 tool types.
extern const char* const kToolTypeNames[20];
