// The machine parameter set: per-axis kinematics and homing, derived feed
// limits, work offsets with their transformations, park position, homing
// order, drum engraving, jog and handwheel settings ("ParameterTable.txt").
#pragma once
#include "config/coordinates.h"
#include "config/transformation.h"

#include <vector>
#include <wx/string.h>

class ParaFile;

struct AxisParams {
    double Resolution = 0;  // motor steps per mm (degree)
    double MaxVelocity = 0; // per second
    double RefVelocity = 0;
    double RefInching = 0; // 0: DefaultRefInching applies
    double StopAcceler = 0;
    double WorkAcceler = 0;
    double MaxJumpVel = 0;
    double MinPosition = 0;
    double MaxPosition = 0;
    double RefOffset = 0;
    double SlaveOffset = 0;
    double RefTolerance = 0;
    double HomePosition = 0;
    double Backlash = 0;
    bool DisplayAxis = false;
    bool HandwheelAxis = false;
    bool DirInverted = false;
    bool SlaveInverted = false;
    bool HomeExclude = false;
    // Where the home switch sits, as the configuration dialog offers it:
    // 0 none (the axis takes its home position without a search), 1 outside
    // min, 2 outside max, 3 inside min, 4 inside max; homing and the G74
    // preview read the same numbering.
    int HomeSwitchMode = 0;
    int SignalType = 0;     // 0 step/dir, 1 quadrature

    double DefaultRefInching() const { return RefVelocity / 10; }
};

// Index of the G92 offset in MachineParams::WorkOffset (G54..G59 are 0..5).
constexpr int OffsetG92 = 6;

class MachineParams {
public:
    MachineParams();
    // Copies every field in declared order, the derived values and the
    // transformations (tags, elements, offsets) included.
    MachineParams(const MachineParams& other) = default;
    MachineParams& operator=(const MachineParams& other) = default;
    ~MachineParams() = default;

    // Per-axis and single keys; ClampAxes runs between the two groups;
    // then the axis compensation is loaded (its offset forced to zero).
    // A value that is no finite number, or out of its range, takes the
    // value of `shipped` (the shipped set the machine comes from, named
    // `shippedName` in the notes) when there is one that fits, else keeps
    // the value in force before the read.
    void ReadAxes(ParaFile& file, const MachineParams* shipped = nullptr, const wxString& shippedName = wxString());
    void ClampAxes();
    // ClampAxes, then the keys ReadAxes reads.  The caller saves the file.
    void WriteAxes(ParaFile& file);
    // Work offsets, comments, work transformations, park position, safe Z.
    // Needs the axis assignment (axes not in use read as 0).
    void ReadOffsets(ParaFile& file);
    void WriteOffsets(ParaFile& file);

    // Logical axis homed at position `step` (0..8) of the homing sequence.
    int MapAxis(int step) const;

    AxisParams Axis[9];
    double MinFeed = 0;
    double MaxFeed = 0;
    AxisVector WorkOffset[7];
    wxString OffsetComment[6];
    Transformation BaseTransformation; // tag 0, never stored
    Transformation AxisCompensation;   // tag -1, prefix "G53"
    Transformation WorkTransformation[6];
    AxisVector ParkPos;
    double SafeZLevel = 0;
    bool RunFromRapid = false;
    double PositionEpsilon = 0;
    int DisplayPrecision = 0;
    int HomingOrder = 0;
    int OrientXY = 0;
    int AxisSetIndex = 0; // key "AxisConfig"
    int GantryConfig = 0;
    int DrumAxis = 0;
    Point3 DrumPos;
    bool DrumEngraving = false;
    bool AutoDrumPos = false;
    bool GantryHomeMode = false;
    double JogSpeed[5] = {};
    double JogStep[5] = {};
    int JogFastLin = 0;
    int JogSlowLin = 0;
    int JogFastRot = 0;
    int JogSlowRot = 0;
    bool JogRapid = false;
    int WheelLinSpeed1 = 0;
    double WheelLinSpeed1v = 0;
    int WheelLinStep1 = 0;
    double WheelLinStep1v = 0;
    int WheelLinSpeed2 = 0;
    double WheelLinSpeed2v = 0;
    int WheelLinStep2 = 0;
    double WheelLinStep2v = 0;
    int WheelRotSpeed1 = 0;
    double WheelRotSpeed1v = 0;
    int WheelRotStep1 = 0;
    double WheelRotStep1v = 0;
    int WheelRotSpeed2 = 0;
    double WheelRotSpeed2v = 0;
    int WheelRotStep2 = 0;
    double WheelRotStep2v = 0;
    bool WheelVelMode = false;
    bool WheelPitch4Steps = false;
    bool WheelFovrOnStart = false;
    bool WheelEnaAlways = false;
    bool WheelHideIo = false;
    double WheelAccFactor = 0;
    int WheelFilterTime = 0;
    int BacklashEna = 0;
    int AbsEncType = 0;
};

// The one global set (built on first use, before the machine states that
// keep the address of its BaseTransformation).
MachineParams& GetMachineParams();

// A value of the file that the last ReadAxes did not take as it stood: no
// finite number (refused: the field kept the value it had), or for an axis
// in use a resolution, speed, acceleration or travel outside what the
// configuration dialog takes (brought into its range, or refused where a
// travel would end below its start).  GUI thread (start-up and imports).
struct ParameterReadNote {
    wxString key;    // e.g. "MaxVelocity_00"
    wxString text;   // the value as the file has it
    wxString reason; // what is wrong with it
    double used = 0; // the value in force instead
    wxString source; // where that value comes from (the shipped set, ...)
};
// The notes of the last ReadAxes and of the ReadOffsets after it.
const std::vector<ParameterReadNote>& LastParameterReadNotes();
// Reads key `name` (with index >= 0 the indexed key) into `field` when it
// holds a finite number; a value that is not finite is refused (the field
// keeps its value) and noted.  True when the value was taken.
bool ReadFiniteParameter(ParaFile& file, const char* name, int index, double* field);
// The start's message naming each such value of `fileName` and what is used
// instead; empty when there was none.
wxString ParameterReadNotesText(const wxString& fileName);
