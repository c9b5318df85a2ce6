// Machine types, axis sets, gantry modes and the assignment of the nine
// motor channels to the logical axes 0..8 (X Y Z A B C U V W).
//
// Three numberings: logical axes 0..8 (the AxisVector order), motor
// channels 0..8, and axis-name indices 0..27 of AxisNameTable ("0" marks a
// free channel, then X .. W, A1..C3, X1..Z3).
#pragma once
#include <wx/string.h>

#include "config/axisnames.h"

class ParaFile;

constexpr int NumChannels = 9;

struct AxisSetInfo {
    const char* name;
    int channels[NumChannels]; // axis-name index of each motor channel
    int gantryModes;           // bit m: gantry mode m allowed
};

// --- table queries (t machine type, s axis-set index within the type, g
// gantry choice within the set) ---
int GetMachineTypeCount();
wxString GetMachineTypeName(int t);
bool IsValidAxisSet(int t, int s);
const AxisSetInfo& GetAxisSet(int t, int s);
int GetAxisSetCount(int t);
wxString GetAxisSetName(int t, int s);
void GetAxisSetChannels(int out[NumChannels], int t, int s);
int MapAxisSetIndex(int a, int b, int s);
int GetGantryModeCount(int t, int s);
int GetGantryModeIndex(int t, int s, int g);
wxString GetGantryModeName(int t, int s, int g);
// Doubles the X, Y, Z axes named by the bits of `mode` in a channel list;
// false (list unchanged) when there is no room.
bool AddGantrySlaves(int channels[NumChannels], int mode);
bool IsRotaryAxisName(int k);
int FindSetBit(int mask, int n);
int CountSetBits(int mask, int n);

class AxisConfig {
public:
    // No axis in use: every map says "none" (-1), so that before the first
    // build no channel drives an axis and no letter names one (zeros would
    // make every channel a motor of X).
    AxisConfig();
    // Rebuilds every field from nine channel names (0..27).
    void Build(const int channelNames[NumChannels]);
    // Reads "Axis#0".."Axis#8"; builds when at least one names an axis.
    void Load(ParaFile& file);
    void Save(ParaFile& file) const;

    bool IsAxisEnabled(int n) const { return n >= 0 && n < 9 && (enabledMask & (1 << n)) != 0; }
    bool IsDisplayAxis(int n) const { return n >= 0 && n < 9 && (displayMask & (1 << n)) != 0; }
    int AxisOfName(int k) const { return k >= 0 && k < NumAxisNames ? nameAxis[k] : -1; }
    int NameOfAxis(int n) const { return n >= 0 && n < 9 ? axisName[n] : 0; }
    bool IsNameEnabled(int k) const { return IsAxisEnabled(AxisOfName(k)); }
    int AxisOfChannel(int c) const { return c >= 0 && c < 9 ? channelAxis[c] : -1; }
    bool IsChannelActive(int c) const { return AxisOfChannel(c) >= 0; }
    int NameOfChannel(int c) const { return c >= 0 && c < 9 ? channelName[c] : 0; }
    int MasterChannel(int n) const { return n >= 0 && n < 9 ? masterChannel[n] : -1; }
    int SlaveChannel(int n) const { return n >= 0 && n < 9 ? slaveChannel[n] : -1; }
    int HandwheelAxis(int p) const { return p >= 0 && p < 9 ? wheelAxis[p] : -1; }
    bool IsSlaveChannel(int c) const;
    wxString LetterOfAxis(int n) const;
    int AxisOfLetter(char ch) const;
    int NameMask() const;
    int EnabledMask() const { return enabledMask; }
    int DisplayMask() const { return displayMask; }

    // Homing of a gantry axis drives one motor only.
    void DetachSlave(int n);
    void DetachMaster(int n);
    void AttachChannels(int n);

    // Other spellings of the letter queries.
    int ChannelOfAxisLetter(char ch) const { return AxisOfLetter(ch); }
    wxString AxisLetterOfChannel(int n) const { return LetterOfAxis(n); }

    bool operator==(const AxisConfig&) const = default;

    int channelName[9] = {};
    int axisName[9] = {};
    int nameAxis[NumAxisNames] = {};
    int channelAxis[9] = {};
    int masterChannel[9] = {};
    int slaveChannel[9] = {};
    int enabledMask = 0;
    int displayMask = 0;
    int wheelAxis[9] = {};
    int wheelPos[9] = {};
};

// The one global axis assignment (built on first use; no axis in use until
// Load or Build).
AxisConfig& GetAxisConfig();
