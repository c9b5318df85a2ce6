/*
 * Holds the tables of machine types with their axis sets and gantry modes, and derives from the
 * channel names which logical axis each motor channel drives. A machine type selects a slice of
 * the set table, and a set gives the channel names and a mask of permitted gantry modes.
 * AddGantrySlaves can double names in such a channel list, and AxisConfig::Build turns a list into
 * the lookup tables between names, axes, channels and handwheel positions. Build reads the general
 * and machine parameters, so these have to be set before it runs, and a change to them shows only
 * after another Build.
 */
#include "machine/axisconfig.h"

#include "config/errors.h"
#include "config/parafile.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"

#include <algorithm>
#include <wx/intl.h>

namespace {

enum { N0 = 0, NX, NY, NZ, NA, NB, NC, NU, NV, NW };

// firstSet and setCount cut the type's slice out of kAxisSets. alignIndex is the place in the
// slice that corresponds to the alignIndex of other types; MapAxisSetIndex uses it.
struct MachineTypeInfo {
    const char* name;
    int firstSet;
    int setCount;
    int alignIndex;
};

// Entry 7 is never offered.
const MachineTypeInfo kMachineTypes[8] = {
    {wxTRANSLATE("Milling Machine"), 4, 7, 0},
    {wxTRANSLATE("Laser engraver"), 11, 3, 1},
    {wxTRANSLATE("Voicecoil engraver"), 11, 3, 0},
    {wxTRANSLATE("Knife cutter"), 14, 3, 1},
    {wxTRANSLATE("Foam cutter"), 17, 2, 1},
    {wxTRANSLATE("Plasma cutter"), 11, 3, 1},
    {wxTRANSLATE("Waterjet cutter"), 11, 3, 1},
    {wxTRANSLATE("Custom"), 19, 2, 0},
};
constexpr int kValidTypes = 7;

// The last value is a bit mask over kGantryModes: 1 permits "none" only, 7 adds double X and
// double Y, 127 permits all seven. Entry 0 also serves as the answer to an invalid type or set.
// Inserting an entry shifts the firstSet values above.
const AxisSetInfo kAxisSets[21] = {
    {wxTRANSLATE("none"), {}, 1},
    {wxTRANSLATE("2 Axis XZ"), {NX, NZ}, 1},
    {wxTRANSLATE("3 Axis XZC"), {NX, NZ, NC}, 1},
    {wxTRANSLATE("Custom"), {}, 127},
    {wxTRANSLATE("3 Axis XYZ"), {NX, NY, NZ}, 127},
    {wxTRANSLATE("4 Axis XYZA"), {NX, NY, NZ, NA}, 127},
    {wxTRANSLATE("4 Axis XYZB"), {NX, NY, NZ, NB}, 127},
    {wxTRANSLATE("4 Axis XYZC"), {NX, NY, NZ, NC}, 127},
    {wxTRANSLATE("5 Axis XYZAB"), {NX, NY, NZ, NA, NB}, 127},
    {wxTRANSLATE("5 Axis XYZBC"), {NX, NY, NZ, NB, NC}, 127},
    {wxTRANSLATE("Custom"), {}, 127},
    {wxTRANSLATE("2 Axis XY"), {NX, NY}, 7},
    {wxTRANSLATE("3 Axis XYZ"), {NX, NY, NZ}, 127},
    {wxTRANSLATE("Custom"), {}, 127},
    {wxTRANSLATE("3 Axis XYC"), {NX, NY, NC}, 7},
    {wxTRANSLATE("4 Axis XYZC"), {NX, NY, NZ, NC}, 127},
    {wxTRANSLATE("Custom"), {}, 127},
    {wxTRANSLATE("4 Axis XYUV"), {NX, NY, NU, NV}, 1},
    {wxTRANSLATE("Custom"), {}, 127},
    {wxTRANSLATE("8 Axis XYZABCUV"), {NX, NY, NZ, NA, NB, NC, NU, NV}, 127},
    {wxTRANSLATE("Custom"), {}, 127},
};

// The index is itself a mask, with bit 0 for X, bit 1 for Y and bit 2 for Z, so 5 is double XZ.
// AddGantrySlaves reads the mode this way.
const char* const kGantryModes[7] = {
    wxTRANSLATE("none"),     wxTRANSLATE("double X"),  wxTRANSLATE("double Y"),
    wxTRANSLATE("double XY"), wxTRANSLATE("double Z"), wxTRANSLATE("double XZ"),
    wxTRANSLATE("double YZ"),
};

bool ValidType(int t) { return t >= 0 && t < kValidTypes; }

} // namespace

int GetMachineTypeCount() { return kValidTypes; }

wxString GetMachineTypeName(int t)
{
    return ValidType(t) ? wxGetTranslation(kMachineTypes[t].name) : wxString();
}

bool IsValidAxisSet(int t, int s) { return ValidType(t) && s >= 0 && s < kMachineTypes[t].setCount; }

const AxisSetInfo& GetAxisSet(int t, int s)
{
    return IsValidAxisSet(t, s) ? kAxisSets[kMachineTypes[t].firstSet + s] : kAxisSets[0];
}

int GetAxisSetCount(int t) { return ValidType(t) ? kMachineTypes[t].setCount : 0; }

wxString GetAxisSetName(int t, int s)
{
    return IsValidAxisSet(t, s) ? wxGetTranslation(GetAxisSet(t, s).name) : wxString();
}

void GetAxisSetChannels(int out[NumChannels], int t, int s)
{
    const AxisSetInfo& set = GetAxisSet(t, s);
    for (int c = 0; c < NumChannels; ++c)
        out[c] = IsValidAxisSet(t, s) ? set.channels[c] : 0;
}

int MapAxisSetIndex(int a, int b, int s)
{
    if (!ValidType(a) || !ValidType(b))
        return 0;
    // Shifts the index by the difference of the two alignments. Set 0 of type 0 (XYZ) becomes
    // 0+1-0 = 1 for type 1, which is XYZ there too. A result outside the slice of b falls back to
    // 0.
    int mapped = s + kMachineTypes[b].alignIndex - kMachineTypes[a].alignIndex;
    return IsValidAxisSet(b, mapped) ? mapped : 0;
}

int GetGantryModeCount(int t, int s) { return CountSetBits(GetAxisSet(t, s).gantryModes, 32); }

int GetGantryModeIndex(int t, int s, int g)
{
    if (!IsValidAxisSet(t, s) || g < 0 || g >= GetGantryModeCount(t, s))
        return 0;
    // g counts the permitted modes from 0 and FindSetBit counts bits from 1. With mask 7, g=2
    // gives bit 2, double Y.
    return FindSetBit(GetAxisSet(t, s).gantryModes, g + 1);
}

wxString GetGantryModeName(int t, int s, int g)
{
    if (!IsValidAxisSet(t, s) || g < 0 || g >= GetGantryModeCount(t, s))
        return wxString();
    int mode = GetGantryModeIndex(t, s, g);
    return mode >= 0 && mode < 7 ? wxGetTranslation(kGantryModes[mode]) : wxString();
}

// Puts a second entry right behind the first channel of each axis in the mode and moves the
// channels after it up. {1,2,3,0} with mode 1 becomes {1,1,2,3}. An axis that has no channel is
// passed over without failing.
bool AddGantrySlaves(int channels[NumChannels], int mode)
{
    int copy[NumChannels];
    std::copy(channels, channels + NumChannels, copy);
    for (int i = 0; i < 3; ++i) {
        if (!(mode & (1 << i)))
            continue;
        int j = -1;
        for (int c = 0; c < 8; ++c)
            if (channels[c] == i + 1) {
                j = c;
                break;
            }
        if (j < 0)
            continue;
        int freeAt = -1;
        // Only the entries up to the next free channel move; those behind it keep their places.
        for (int c = j; c < NumChannels; ++c)
            if (channels[c] == 0) {
                freeAt = c;
                break;
            }
        if (freeAt < 0) {
            // An earlier axis may have been doubled already, so the whole list is put back: the
            // caller gets all slaves or none.
            std::copy(copy, copy + NumChannels, channels);
            return false;
        }
        for (int c = freeAt; c > j; --c)
            channels[c] = channels[c - 1];
    }
    return true;
}

bool IsRotaryAxisName(int k) { return (k >= 4 && k <= 6) || (k >= 10 && k <= 18); }

// Position of the n-th set bit, with n counted from 1, or -1 when the mask has fewer. The unsigned
// shift keeps bit 31 from being smeared over a negative mask.
int FindSetBit(int mask, int n)
{
    if (n <= 0)
        return -1;
    for (int bit = 0; bit < 32; ++bit)
        if ((static_cast<unsigned>(mask) >> bit) & 1u)
            if (--n == 0)
                return bit;
    return -1;
}

int CountSetBits(int mask, int n)
{
    int count = 0;
    for (int bit = 0; bit < n && bit < 32; ++bit)
        if ((static_cast<unsigned>(mask) >> bit) & 1u)
            ++count;
    return count;
}

// ---------------------------------------------------------------------------

AxisConfig::AxisConfig()
{
    // In the list the arrays decay to pointers and lose their length, so nameAxis, the one of a
    // different size, is told apart by its address.
    for (int* field : {nameAxis, channelAxis, masterChannel, slaveChannel, wheelAxis, wheelPos})
        std::fill(field, field + (field == nameAxis ? NumAxisNames : 9), -1);
}

AxisConfig& GetAxisConfig()
{
    static AxisConfig config;
    return config;
}

void AxisConfig::Build(const int channelNames[NumChannels])
{
    bool used[NumAxisNames] = {};
    enabledMask = 0;
    displayMask = 0;
    for (int c = 0; c < NumChannels; ++c) {
        int k = channelNames[c];
        // An unknown name counts as 0, no axis. The loops below start at NX, so nameAxis[0] stays
        // -1 and such channels end up without an axis.
        if (k < 0 || k >= NumAxisNames)
            k = 0;
        channelName[c] = k;
        used[k] = true;
        axisName[c] = 0;
        channelAxis[c] = -1;
        masterChannel[c] = -1;
        slaveChannel[c] = -1;
    }
    for (int& a : nameAxis)
        a = -1;

    // X to C have fixed logical axes, X at 0 up to C at 5, even when names between them are not
    // used.
    for (int k = NX; k <= NC; ++k) {
        if (!used[k])
            continue;
        axisName[k - 1] = k;
        nameAxis[k] = k - 1;
        enabledMask |= 1 << (k - 1);
    }

    // The remaining names take the free logical axes in ascending order; a
    // name for which no axis is left stays unassigned.
    int pos = GetGeneralParams().MachineType == 4 ? 3 : 0;
    // Machine type 4 starts at axis 3, so X, Y, U, V become axes 0, 1, 3, 4 and axis 2 stays free.
    // With any other type U would take axis 2 here.
    for (int k = NU; k < NumAxisNames; ++k) {
        if (!used[k])
            continue;
        while (pos < 9 && axisName[pos] != 0)
            ++pos;
        if (pos >= 9)
            break;
        axisName[pos] = k;
        nameAxis[k] = pos;
        enabledMask |= 1 << pos;
    }

    for (int c = 0; c < NumChannels; ++c)
        channelAxis[c] = nameAxis[channelName[c]];

    // One index runs up and one runs down, and the last write wins: the slave becomes the highest
    // channel of an axis and the master the lowest. Channels X, X, Y give axis 0 master 0 and
    // slave 1.
    for (int i = 0; i < 9; ++i) {
        int j = 8 - i;
        if (channelAxis[i] >= 0)
            slaveChannel[channelAxis[i]] = i;
        if (channelAxis[j] >= 0)
            masterChannel[channelAxis[j]] = j;
    }

    const MachineParams& mp = GetMachineParams();
    for (int n = 0; n < 9; ++n) {
        // An axis with a single channel found the same one twice and so has no slave.
        if (slaveChannel[n] == masterChannel[n])
            slaveChannel[n] = -1;
        if (mp.Axis[n].DisplayAxis)
            displayMask |= 1 << n;
    }

    // Axes 0 to 2 keep their own handwheel position. All others are cleared before the next loop
    // hands out positions from 3.
    for (int n = 0; n < 9; ++n) {
        if (n <= 2 && IsAxisEnabled(n)) {
            wheelPos[n] = n;
            wheelAxis[n] = n;
        } else {
            wheelPos[n] = -1;
            wheelAxis[n] = -1;
        }
    }
    // The chosen axes are packed without gaps: axes 3 and 5 get positions 3 and 4. p never exceeds
    // n, so it stays within the table.
    int p = 3;
    for (int n = 3; n < 9; ++n) {
        if (IsAxisEnabled(n) && mp.Axis[n].HandwheelAxis) {
            wheelPos[n] = p;
            wheelAxis[p] = n;
            ++p;
        }
    }
}

void AxisConfig::Load(ParaFile& file)
{
    int names[NumChannels];
    bool found = false;
    for (int c = 0; c < NumChannels; ++c) {
        names[c] = 0;
        if (file.ReadAxisLetter(c, &names[c]))
            found = true;
    }
    // Without a single letter in the file the present configuration stays as it is.
    if (found)
        Build(names);
}

void AxisConfig::Save(ParaFile& file) const
{
    // The names are enough, as Build derives everything else from them, slaves included, because
    // these repeat their master's name.
    for (int c = 0; c < NumChannels; ++c)
        file.WriteAxisLetter(c, channelName[c]);
}

bool AxisConfig::IsSlaveChannel(int c) const
{
    if (c < 0 || c >= 9)
        return false;
    // Goes by the names alone, so DetachSlave and DetachMaster do not change the answer.
    for (int i = 0; i < c; ++i)
        if (channelName[i] == channelName[c])
            return true;
    return false;
}

wxString AxisConfig::LetterOfAxis(int n) const
{
    if (!IsAxisEnabled(n))
        return wxString();
    return AxisNameTable[axisName[n]];
}

int AxisConfig::AxisOfLetter(char ch) const
{
    int k;
    if (ch >= 'X' && ch <= 'Z')
        k = NX + (ch - 'X');
    else if (ch >= 'A' && ch <= 'C')
        k = NA + (ch - 'A');
    else if (ch >= 'U' && ch <= 'W')
        k = NU + (ch - 'U');
    else
        return -1;
    // -1 also for a valid letter that no channel uses.
    return nameAxis[k];
}

int AxisConfig::NameMask() const
{
    // Bit k stands for name k; bit 0 is set when some channel has no axis.
    int mask = 0;
    for (int c = 0; c < NumChannels; ++c)
        mask |= 1 << channelName[c];
    return mask;
}

// Only channelAxis is cleared. The master and slave tables stay as Build left them, so
// AttachChannels can restore the link.
void AxisConfig::DetachSlave(int n)
{
    int c = SlaveChannel(n);
    if (c >= 0)
        channelAxis[c] = -1;
}

void AxisConfig::DetachMaster(int n)
{
    int c = MasterChannel(n);
    if (c >= 0)
        channelAxis[c] = -1;
}

void AxisConfig::AttachChannels(int n)
{
    if (MasterChannel(n) >= 0)
        channelAxis[MasterChannel(n)] = n;
    if (SlaveChannel(n) >= 0)
        channelAxis[SlaveChannel(n)] = n;
}

// The axis queries of the error texts, installed with the program start.
namespace {
bool ErrorTextAxisEnabled(int axis) { return GetAxisConfig().IsAxisEnabled(axis); }
wxString ErrorTextAxisLetter(int axis) { return GetAxisConfig().LetterOfAxis(axis); }
// The variable exists for its initializer, which installs the two queries before main starts. They
// fetch the configuration only when called.
const bool s_errorAxisSource = (SetErrorAxisSource(&ErrorTextAxisEnabled, &ErrorTextAxisLetter), true);
} // namespace
