// The entries of the Diagnostics page's two signal lists, built from the
// I/O mapping: text and signal number of every listed input and output.
// Pure: the mapping and the settings come as parameters.  Call on the GUI
// thread (the mapping's own lock is taken while it is walked).
#pragma once
#include <vector>

#include <wx/string.h>

class AxisConfig;
class IoMapping;

struct IoListEntry {
    wxString text;
    int signal = 0;
};

struct IoListOptions {
    bool hideWheelSignals = false; // "WheelHideIo": inputs 60..79, outputs 60..74
    bool plasma = false;
    bool thcUseLimits = false;     // with plasma: the arc-OK input 57 without a pin
};

std::vector<IoListEntry> BuildOutputEntries(const IoMapping& mapping, const IoListOptions& options);
std::vector<IoListEntry> BuildInputEntries(const IoMapping& mapping, const IoListOptions& options,
                                           const AxisConfig* axes);
// The alarm indicators' label: the description of input 2 (alarm 1) or 3
// (alarm 2) when the mapping has it, else the translated default.
wxString AlarmLabel(const IoMapping& mapping, int alarm, const AxisConfig* axes);
