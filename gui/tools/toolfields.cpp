/*
 * Maps the machine type to a label set and holds the tables the tool dialogs index by property and
 * by type.
 */
#include "gui/tools/toolfields.h"

#include "machine/generalparams.h"

int ToolLabelSet(int machineType) { return machineType == 5 ? 1 : machineType == 6 ? 2 : 0; }

int CurrentToolLabelSet() { return ToolLabelSet(GetGeneralParams().MachineType); }

double ToolRecord::*const kToolProperties[10] = {
    &ToolRecord::dia1,     &ToolRecord::dia2,     &ToolRecord::len1,   &ToolRecord::len2,
    &ToolRecord::defaultS, &ToolRecord::defaultF, &ToolRecord::pressure, &ToolRecord::maxRpm,
    &ToolRecord::maxLife,  &ToolRecord::useTime,
};

// The position is the type number kept in a record, so the order is fixed: 1 is "end mill", 13
// "knife", 15 "beam / jet".
const char* const kToolTypeNames[20] = {
    "custom",  "end mill", "drill",       "ball nose",  "V-tip",  "T-slot",     "torus",
    "lollipop", "countersink", "dove tail", "reamer", "tap drill", "center drill", "knife",
    "roller",  "beam / jet", "point",     "flat grinder", "vert. grinder", "horiz. grinder",
};
