// What the machine configuration dialog does with the values of its pages,
// as plain code on the records: the ranged reading of the number fields,
// the store and the checks of the axis page, the axis assignment from the
// rows, the jog lists, the handwheel combo texts, the radio groups and the
// keep-out area.  The dialog collects the texts and states of its controls
// and hands them here; nothing here knows a window.
//
// Units: velocities are stored per second (mm/s or degrees/s), the fields
// show them times the time factor (1 or 60); accelerations in mm/s^2,
// positions in mm (degrees), resolution in steps per mm (degree).
// Threads: the GUI thread (no shared state).
#pragma once
#include <functional>
#include <wx/string.h>

#include "machine/axisconfig.h"
#include "machine/machineparams.h"

// The closed range of a number field.
struct FieldRange {
    double min = 0;
    double max = 0;
};

// The field's number clamped into its range: an empty text, one that is no
// number and one outside the range never store a value outside it (the
// empty text reads as 0 and is then raised to the minimum).
double ReadRangedValue(const wxString& text, const FieldRange& range);
int ReadRangedInt(const wxString& text, int min, int max);

// --- the "Axes Config" page ---

// The ranges of the page's fields in their shown units; the velocity maxima
// are times the time factor.  `homeOffsetMin` is 0, or -1000 for a home
// switch inside the travel.
struct AxisPageRanges {
    static constexpr FieldRange Resolution{1, 10000000};
    static constexpr double MinVelocity = 0.001;
    static constexpr double MaxVelocity = 100000;
    static constexpr double MaxHomingVelocity = 1000;
    static constexpr double MaxJerk = 100;
    static constexpr FieldRange Acceleration{1, 100000};
    static constexpr FieldRange Position{-10000000, 10000000};
    static constexpr double MaxHomeOffset = 1000;
    static constexpr FieldRange Tolerance{0.01, 100};
    static constexpr FieldRange HomePosition{-1000000, 1000000};
    static constexpr FieldRange Backlash{0, 1};
};

// The highest step output frequency of the controller (steps per second)
// and the longest acceleration ramp (seconds).
constexpr double MaxStepFrequency = 1600000;
constexpr double MaxRampTime = 1.5;
// The controller counts each position in signed 32-bit steps: the farthest
// count from 0, and the farthest position from 0 (mm or degrees, to a
// thousandth below) it holds at `resolution` steps per unit.
constexpr double MaxStepCount = 2147483647;
double StepCountReach(double resolution);

// The page as the operator left it: the field texts in shown units and the
// states of the boxes and choices.
struct AxisPageInput {
    wxString resolution, maxVelocity, refVelocity, refInching;
    wxString stopAcceler, workAcceler, maxJerk;
    wxString minPosition, maxPosition, homePosition;
    wxString refOffset, slaveOffset, refTolerance, backlash;
    bool inching = false;
    bool display = false;
    bool handwheel = false;
    bool dirInverted = false;
    bool slaveInverted = false;
    bool slaveEnabled = false; // the axis has a slave motor
    bool homeExclude = false;
    int homeSwitchMode = 0; // 0 none, 1 outside min, 2 outside max, 3 inside min, 4 inside max
    int signalType = 0;
    double homeOffsetMin = 0;
};

// The checks of the store: three questions (Yes corrects the value, No
// keeps it) and three notices of the controller limits (always corrected).
enum class AxisPageCheck { HomingAboveMax, InchingAboveHoming, MinAboveMax, FrequencyLimit, RampLimit, CountLimit };
bool IsAxisPageQuestion(AxisPageCheck check);
// The translated text of the question or notice.
wxString AxisPageCheckText(AxisPageCheck check);
// Asked at each check that fires: true for Yes (ignored for the notices).
using AxisPageAnswer = std::function<bool(AxisPageCheck check)>;

// Stores the page into `axis` with its checks, in the order the operator
// sees them.  With home switch "none" the field is empty and the stored
// home position is kept.
void StoreAxisPage(AxisParams& axis, const AxisPageInput& in, double timeFactor, const AxisPageAnswer& answer);

// --- the "Assign Axes" page ---

// Row types of the Type choices.
enum AxisRowType { RowDisabled = 0, RowLinear = 1, RowRotary = 2, RowSlave = 3 };

// The names a row of type `type` may take when its channel carries name
// `current` and the names of `used` are in use.  Bit 0 ("-") is in every
// mask but the slave's.
int AllowedRowNames(int type, int current, int used);
// The name a row takes after a type change: 0 for disabled; otherwise the
// current name when allowed, else the lowest allowed name 1..27, else the
// current one (which the choice cannot show).
int PickRowName(int type, int current, int allowed);
// The type shown for motor channel c of `config`.
int RowTypeOf(const AxisConfig& config, int c);
// The channel names of machine type t, axis set s and gantry choice g;
// false when the gantry motors do not fit (the set's channels alone).
bool AxisSetChannelsWithGantry(int out[NumChannels], int t, int s, int g);
// Builds `config` from the names of rows 1..8 (the ninth channel free).
void BuildAssignmentFromRows(AxisConfig& config, const int rowNames[8]);
// Loads `config` from `file`; when the file names no axis and `config` has
// none (a first start without a predefined set), builds the axis set `s` of
// machine type `t` with gantry choice `g`, as the configuration dialog shows
// it (a custom or unknown set: the type's first set).  True when the set was
// built.
bool LoadAxisConfigOrBuildSet(AxisConfig& config, ParaFile& file, int t, int s, int g);

// --- the "Jogspeed" page ---

// Sorted insertion into a packed, ascending array of five: nothing happens
// when the value is already there or the array is full.  True when stored.
bool InsertJogEntry(double (&slots)[5], double value);
// Removes slot `index` (0..4); the slots above move down.
void DeleteJogEntry(double (&slots)[5], int index);
// Drops the empty slots (0 and below) and sorts the rest ascending, so an
// edited file with gaps behaves like a packed list.  `moved`, when given,
// gets for each list position before the packing (the entries above 0 in
// slot order) its position after it, so that indices into the list follow
// their values; positions at or past the entries keep their number.
void PackJogEntries(double (&slots)[5], int (*moved)[5] = nullptr);
// An index into a list of jog entries after PackJogEntries moved them.
int MovedJogIndex(int index, const int (&moved)[5], int count);
int CountJogEntries(const double (&slots)[5]);

// A handwheel combo box read back: with a list selection the index is the
// selection and the value stays; typed text keeps its leading number
// (digits, signs, "." and ","), index -1; no number gives value 1.
void ReadComboText(int selection, const wxString& text, int* index, double* value);

// The slider of "Reduce Acceleration" shows floor(factor / 5); an untouched
// slider keeps the stored factor.
double SliderAccFactor(int position, bool touched, double stored);

// --- radio groups and intervals ---

// The value of a radio group: the position of the selected button, or the
// stored value when none is selected (-1).
int RadioGroupValue(int selected, int stored);
// "HomeAfterStop": 0 without the demand, else 2 "always", else 1.
int HomeAfterStopValue(bool required, bool always);
// An interval field counts only when its box is ticked.
double IntervalValue(bool ticked, const wxString& text, const FieldRange& range);

// --- the keep-out area of the tool changer ---

// Lower limits X, Y, Z and upper limits X, Y, Z.  An axis whose upper limit
// is below its lower one is bad (bit 0 X, 1 Y, 2 Z); 0 when valid.
int KeepoutBadAxes(const double lower[3], const double upper[3]);
// The mask bits of the limit boxes: 1 lower X, 2 upper X, 4 lower Y, ...
int KeepoutMaskOf(const bool lowerTicked[3], const bool upperTicked[3]);

// --- the "Variables" page ---

// The value typed for a variable; false (the variable keeps its value)
// when the text is no number, e.g. the "OVFL" of a value too large to show.
bool ReadVariableText(const wxString& text, double* value);

// The folder watched for new files, ending in one "/" (empty stays empty).
wxString NormalizeWatchPath(const wxString& path);
