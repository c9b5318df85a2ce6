// The main window's jog settings as plain values: the speed list (entries
// in length units per minute, used per second), its "rapid" row, the step
// list, the speed steps of the spin button and the hot keys, and the X/Y
// jog pad with its rotation against the machine axes.  No window: the frame
// fills its list boxes from the rows these classes name.
//
// Speeds are length units per second; 0 is rapid while the rapid option is
// on.  Steps are length units; 0 is continuous jogging.
//
// GUI thread only (plain values, no lock).
#pragma once
#include <array>
#include <wx/string.h>

class MachineParams;

// Speeds up to this many units per second jog an unreferenced machine
// without the homing question; faster ones (and rapid) ask first.
constexpr double JogSpeedWithoutHoming = 16.6;
bool JogNeedsHomingCheck(double speed);

class JogSpeedList {
public:
    static constexpr int MaxEntries = 5;

    // entries: per minute; entries of 0 are not offered (a gap is skipped,
    // so that entry i is the i-th positive one).
    JogSpeedList(const std::array<double, MaxEntries>& entries, bool rapid, double maxSpeed, double floor);
    static JogSpeedList FromParams(const MachineParams& params);

    int Count() const { return count; }
    bool HasRapid() const { return rapid; }
    // Rows of the list: the rapid row first (when offered), then the
    // entries from the highest index down to entry 0.
    int RowCount() const { return count + (rapid ? 1 : 0); }
    // The highest index that names an entry: the rapid one when offered.
    int LastIndex() const { return rapid ? count : count - 1; }
    // Speed (per second) of entry i; 0 (rapid) for i >= Count() with rapid.
    double SpeedOfIndex(int i) const;
    // The row that shows entry i (the rapid entry is index Count()).
    int RowOfIndex(int i) const { return count - 1 - i + (rapid ? 1 : 0); }
    // The entry index of a list row.
    int IndexOfRow(int row) const { return count - row - (rapid ? 0 : 1); }
    // One step without an index: one row down, wrapping from entry 0 to the
    // top row.  Returns the new index.
    int NextIndex(int current) const;

    // The speed steps.  L = 2/3 of the largest axis speed.
    double Limit() const { return limit; }
    double Floor() const { return floor; }
    double SpeedUp(double speed) const;
    double SpeedDown(double speed) const;
    // A speed sent by a remote control (units per second).
    double FromRemote(double v) const;
    bool IsRapid(double speed) const { return rapid && speed == 0; }

private:
    std::array<double, MaxEntries> entries{};
    int count = 0;
    bool rapid = false;
    double limit = 0;
    double floor = 0.01;
};

class JogStepList {
public:
    static constexpr int MaxEntries = 5;
    // Typed steps below this count as continuous jogging.
    static constexpr double MinTypedStep = 0.0001;
    static constexpr double MaxTypedStep = 1000;

    explicit JogStepList(const std::array<double, MaxEntries>& entries);
    static JogStepList FromParams(const MachineParams& params);

    int Count() const { return count; }
    // Row 0 is continuous, rows 1..Count() the entries from the highest
    // index down to entry 0.
    double StepOfRow(int row) const;
    // The row chosen by SelectJogStep(i): i < 0 means current + 1, above
    // Count() wraps to 0.
    int NormalizeRow(int requested, int current) const;
    double Entry(int i) const { return i >= 0 && i < count ? entries[i] : 0.0; }
    // A typed step: false when the text is no number (the list's step then
    // applies again); a value below MinTypedStep gives 0 (continuous).
    static bool ParseTyped(const wxString& text, double& step);

private:
    std::array<double, MaxEntries> entries{};
    int count = 0;
};

// One jog of the X/Y pad: the axis and direction, and a second axis
// (-1 none) for the diagonals.
struct PadJog {
    int axis = 0;
    bool positive = true;
    int axis2 = -1;
    bool positive2 = true;
};

// Pad direction d (0..7, counter-clockwise from X+ in 45 degree steps)
// rotated by `orient` quarter turns (OrientXY): (d - 2 * orient) mod 8.
int RotatePadDirection(int d, int orient);
PadJog PadJogOfDirection(int d);
