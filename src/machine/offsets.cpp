// Work offsets G54..G59 and G92 with their comments and transformations,
// the park position and the safe Z level.
#include "config/parafile.h"
#include "machine/axisconfig.h"
#include "machine/machineparams.h"

namespace {

// "OffsetG54" .. "OffsetG59", "OffsetG92"
wxString OffsetKey(int k) { return k == OffsetG92 ? wxString("OffsetG92") : wxString::Format("OffsetG5%d", 4 + k); }
wxString CommentKey(int k) { return wxString::Format("CommentG5%d", 4 + k); }
wxString Prefix(int k) { return wxString::Format("G5%d", 4 + k); }

} // namespace

void MachineParams::ReadOffsets(ParaFile& file)
{
    const AxisConfig& axes = GetAxisConfig();
    for (int k = 0; k < 7; ++k) {
        if (k < 6)
            file.ReadText(CommentKey(k).c_str(), &OffsetComment[k]);
        const wxString key = OffsetKey(k);
        for (int n = 0; n < 9; ++n) {
            if (axes.IsAxisEnabled(n))
                ReadFiniteParameter(file, key.c_str(), n, &WorkOffset[k][n]);
            else
                WorkOffset[k][n] = 0;
        }
    }
    for (int k = 0; k < 6; ++k) {
        // A file without the transformation of an offset (a predefined set
        // brings only its G54) leaves the one in use as it is.
        if (file.FindEntry(Prefix(k) + "TransNumOps") >= 0)
            WorkTransformation[k].Load(Prefix(k).c_str(), file);
        WorkTransformation[k].SetOffset(WorkOffset[k]);
    }
    for (int n = 0; n < 9; ++n) {
        ReadFiniteParameter(file, "ParkPos", n, &ParkPos[n]);
        if (axes.IsAxisEnabled(n))
            FitToLimits(GetMachineParams().Axis[n].MinPosition, &ParkPos[n], GetMachineParams().Axis[n].MaxPosition);
        else
            ParkPos[n] = 0;
    }
    ReadFiniteParameter(file, "SafeZLevel", -1, &SafeZLevel);
}

void MachineParams::WriteOffsets(ParaFile& file)
{
    for (int k = 0; k < 7; ++k) {
        if (k < 6)
            file.WriteText(CommentKey(k).c_str(), OffsetComment[k]);
        const wxString key = OffsetKey(k);
        for (int n = 0; n < 9; ++n)
            file.WriteIndexedDouble(key.c_str(), n, WorkOffset[k][n]);
    }
    for (int k = 0; k < 6; ++k)
        WorkTransformation[k].Save(Prefix(k).c_str(), file);
    for (int n = 0; n < 9; ++n)
        file.WriteIndexedDouble("ParkPos", n, ParkPos[n]);
    file.WriteDouble("SafeZLevel", SafeZLevel);
}
