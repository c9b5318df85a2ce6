// The store logic of the machine configuration dialog's pages.
#include "machine/configstore.h"

#include "config/axisnames.h"
#include "config/formatting.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <wx/intl.h>

double ReadRangedValue(const wxString& text, const FieldRange& range)
{
    // An infinite number goes to the end of the range on its side. NaN fails the comparison and
    // takes the minimum, which matters because std::clamp would hand NaN straight back.
    double v = ParseDouble(text);
    if (!std::isfinite(v))
        v = v > 0 ? range.max : range.min;
    return std::clamp(v, range.min, range.max);
}

int ReadRangedInt(const wxString& text, int min, int max)
{
    int v = 0;
    // Text that TryParseInt refuses is read as a double and rounded. The clamp comes before the
    // rounding so that a huge number cannot overflow the int.
    if (!TryParseInt(text.Strip(wxString::both), &v))
        v = int(std::lround(std::clamp(ParseDouble(text), double(min), double(max))));
    return std::clamp(v, min, max);
}

double StepCountReach(double resolution)
{
    // Written as a negated comparison so that NaN also becomes 1.
    if (!(resolution >= 1))
        resolution = 1;
    // Rounding down to a thousandth keeps the step count within the limit: at 3000 steps per unit
    // 715827.8823 becomes 715827.882, which is 2147483646 steps.
    return std::floor(MaxStepCount / resolution * 1000) / 1000;
}

bool IsAxisPageQuestion(AxisPageCheck check)
{
    return check == AxisPageCheck::HomingAboveMax || check == AxisPageCheck::InchingAboveHoming ||
           check == AxisPageCheck::MinAboveMax;
}

wxString AxisPageCheckText(AxisPageCheck check)
{
    switch (check) {
    case AxisPageCheck::HomingAboveMax:
        return _("The homing velocity of the axis has to be smaller than the max.\nvelocity. Do you like to limit "
                 "the homing velocity accordingly?");
    case AxisPageCheck::InchingAboveHoming:
        return _("The inching velocity of the axis has to be smaller than the homing\nvelocity. Do you like to "
                 "limit the inching velocity accordingly?");
    case AxisPageCheck::MinAboveMax:
        return _("Max. position has to be greater than min. position of the\naxis. Do you like to swap the two "
                 "values to correct this?");
    case AxisPageCheck::FrequencyLimit: {
        // The limits in these texts are written out apart from MaxStepFrequency, MaxStepCount and
        // MaxRampTime, so a changed constant needs its text changed too.
        wxString limit = _("1.6MHz");
        return wxString::Format(_("Resolution and max. velocity settings would result in an\noutput frequency "
                                  "greater than %s. Since hardware limitations\ndo not allow this, velocity will "
                                  "be limited to %s divided\nby the resolution."),
                                limit, limit);
    }
    case AxisPageCheck::CountLimit: {
        const wxString limit = "2147483647";
        return wxString::Format(_("Resolution and position settings would result in a step count\ngreater than %s. "
                                  "Since hardware limitations do not allow\nthis, min. and max. position will be "
                                  "limited to %s divided\nby the resolution."),
                                limit, limit);
    }
    case AxisPageCheck::RampLimit: {
        wxString limit = _("1.5 seconds");
        return wxString::Format(_("Max. Velocity and work acceleration settings would result in an\nacceleration "
                                  "ramp time greater than %s. Since hardware\nlimitations do not allow this, "
                                  "velocity will be limited to\nacceleration times %s."),
                                limit, limit);
    }
    }
    return wxString();
}

// Fields are converted in sequence, and later checks use values already stored: resolution feeds
// the count and frequency limits, the corrected travel bounds the home position, and the velocity
// limits come last. Shown velocities are divided by f to get the stored ones per second.
void StoreAxisPage(AxisParams& axis, const AxisPageInput& in, double f, const AxisPageAnswer& answer)
{
    using R = AxisPageRanges;
    if (f <= 0)
        f = 1;
    // Without an answer function each question counts as No, while the limit notices still correct
    // their values.
    auto ask = [&](AxisPageCheck c) { return answer ? answer(c) : false; };
    // The maximum is scaled so that the stored limit is the same for both time factors: with f =
    // 60 the field accepts up to 6000000, stored as 100000.
    const FieldRange velocity{R::MinVelocity, R::MaxVelocity * f};
    const FieldRange homing{R::MinVelocity, R::MaxHomingVelocity * f};
    const FieldRange jerk{0, R::MaxJerk * f};
    // A positive homeOffsetMin is cut to 0, so an offset of 0 stays possible and the bounds stay
    // in order for the clamp.
    const FieldRange offset{std::min(in.homeOffsetMin, 0.0), R::MaxHomeOffset};

    axis.Resolution = ReadRangedValue(in.resolution, R::Resolution);
    axis.MaxVelocity = ReadRangedValue(in.maxVelocity, velocity) / f;
    axis.RefVelocity = ReadRangedValue(in.refVelocity, homing) / f;
    if (axis.RefVelocity > axis.MaxVelocity && ask(AxisPageCheck::HomingAboveMax))
        axis.RefVelocity = axis.MaxVelocity;
    // Without inching the stored 0 cannot exceed the homing velocity, so the next question is not
    // asked.
    axis.RefInching = in.inching ? ReadRangedValue(in.refInching, homing) / f : 0;
    if (axis.RefInching > axis.RefVelocity && ask(AxisPageCheck::InchingAboveHoming))
        axis.RefInching = axis.RefVelocity;
    axis.StopAcceler = ReadRangedValue(in.stopAcceler, R::Acceleration);
    axis.WorkAcceler = ReadRangedValue(in.workAcceler, R::Acceleration);
    axis.MaxJumpVel = ReadRangedValue(in.maxJerk, jerk) / f;
    axis.MinPosition = ReadRangedValue(in.minPosition, R::Position);
    axis.MaxPosition = ReadRangedValue(in.maxPosition, R::Position);
    // On No the pair stays reversed, and the code below has to cope with that.
    if (axis.MinPosition > axis.MaxPosition && ask(AxisPageCheck::MinAboveMax))
        std::swap(axis.MinPosition, axis.MaxPosition);
    // Beyond the controller's step count the axis would stand at the end
    // of the count (or be set to its far end at homing) while the program
    // goes on.
    const double reach = StepCountReach(axis.Resolution);
    // At 10000 steps per unit the reach is 214748.364, so a maximum of 300000 is cut to that. The
    // answer is ignored, and this runs before the home position is bounded so that it follows the
    // shortened travel.
    if (std::fabs(axis.MinPosition) > reach || std::fabs(axis.MaxPosition) > reach) {
        ask(AxisPageCheck::CountLimit);
        axis.MinPosition = std::clamp(axis.MinPosition, -reach, reach);
        axis.MaxPosition = std::clamp(axis.MaxPosition, -reach, reach);
    }
    // "none" shows an empty field: the stored position stays.
    if (in.homeSwitchMode != 0)
        axis.HomePosition = ReadRangedValue(in.homePosition, R::HomePosition);
    // Two separate tests instead of std::clamp, which requires ordered bounds, and a refused swap
    // leaves them reversed. The minimum then wins: min 10, max 0 and home 5 end at 10.
    if (axis.HomePosition > axis.MaxPosition)
        axis.HomePosition = axis.MaxPosition;
    if (axis.HomePosition < axis.MinPosition)
        axis.HomePosition = axis.MinPosition;
    axis.RefOffset = ReadRangedValue(in.refOffset, offset);
    axis.SlaveOffset = ReadRangedValue(in.slaveOffset, offset);
    axis.RefTolerance = ReadRangedValue(in.refTolerance, R::Tolerance);
    axis.Backlash = ReadRangedValue(in.backlash, R::Backlash);
    axis.DisplayAxis = in.display;
    axis.HandwheelAxis = in.handwheel;
    axis.DirInverted = in.dirInverted;
    // Without a slave motor the stored direction is left as it was.
    if (in.slaveEnabled)
        axis.SlaveInverted = in.slaveInverted;
    axis.HomeSwitchMode = std::clamp(in.homeSwitchMode, 0, 4);
    axis.HomeExclude = in.homeExclude;
    axis.SignalType = std::clamp(in.signalType, 0, 1);

    // At 1000 steps per mm, 2000 mm/s would need 2000000 steps per second, so the velocity drops
    // to 1600.
    if (axis.Resolution * axis.MaxVelocity > MaxStepFrequency) {
        ask(AxisPageCheck::FrequencyLimit);
        axis.MaxVelocity = MaxStepFrequency / axis.Resolution;
    }
    // Tests the velocity already lowered by the frequency limit, so this notice appears only if
    // that was not enough. With 1600 mm/s and 1000 mm/s² the result is 1500.
    if (axis.MaxVelocity > axis.WorkAcceler * MaxRampTime) {
        ask(AxisPageCheck::RampLimit);
        axis.MaxVelocity = axis.WorkAcceler * MaxRampTime;
    }
}

// --- assignment ---

namespace {
// Bit k stands for axis-name index k. Bit 0, the free channel, is left out here and added by
// AllowedRowNames.
constexpr int AllNames = 0x3FE;    // X .. W
constexpr int LinearNames = 0x38E; // X Y Z U V W
constexpr int RotaryNames = 0x070; // A B C
} // namespace

int AllowedRowNames(int type, int current, int used)
{
    // The row's own name counts as free, or the row could not keep it. A linear row holding Y
    // while X, Y and Z are used gets Y, U, V, W and "-", mask 0x385.
    const int own = current > 0 && current < NumAxisNames ? 1 << current : 0;
    switch (type) {
    case RowDisabled:
        return ((own | ~used) & AllNames) | 1;
    case RowLinear:
        return ((own | ~used) & LinearNames) | 1;
    case RowRotary:
        return ((own | ~used) & RotaryNames) | 1;
    // A slave doubles an axis that already exists, so it chooses among the names in use.
    default:
        return used;
    }
}

int PickRowName(int type, int current, int allowed)
{
    if (type == RowDisabled)
        return 0;
    if (current > 0 && current < NumAxisNames && (allowed & (1 << current)) != 0)
        return current;
    // Starts at 1 so that "-" is not picked for an enabled row. A row on Y changed to rotary with
    // A, B and C free takes A.
    for (int k = 1; k < NumAxisNames; ++k)
        if (allowed & (1 << k))
            return k;
    return current;
}

int RowTypeOf(const AxisConfig& config, int c)
{
    const int a = config.NameOfChannel(c);
    if (a == 0)
        return RowDisabled;
    // Tested before the axis kind, or the second motor of X would show as a linear row.
    if (config.IsSlaveChannel(c))
        return RowSlave;
    return IsRotaryAxisName(a) ? RowRotary : RowLinear;
}

bool AxisSetChannelsWithGantry(int out[NumChannels], int t, int s, int g)
{
    // The list is filled first, so it holds the plain set even when the slaves do not fit.
    GetAxisSetChannels(out, t, s);
    return AddGantrySlaves(out, GetGantryModeIndex(t, s, g));
}

bool LoadAxisConfigOrBuildSet(AxisConfig& config, ParaFile& file, int t, int s, int g)
{
    config.Load(file);
    // Checked on the configuration rather than the file, so an assignment it already had also
    // prevents the build.
    if (config.EnabledMask() != 0)
        return false;
    int names[NumChannels];
    GetAxisSetChannels(names, t, s);
    // Nine free channels mean the set names no axis. An unknown machine type falls back to type 0,
    // a valid one is kept.
    if (std::count(names, names + NumChannels, 0) == NumChannels) {
        t = t >= 0 && t < GetMachineTypeCount() ? t : 0;
        s = 0;
        GetAxisSetChannels(names, t, s);
    }
    // The gantry choice is looked up after the fallback, for the set really used. If the slaves do
    // not fit, the set is built without them.
    AddGantrySlaves(names, GetGantryModeIndex(t, s, g));
    config.Build(names);
    return config.EnabledMask() != 0;
}

void BuildAssignmentFromRows(AxisConfig& config, const int rowNames[8])
{
    int channels[NumChannels] = {};
    // Names outside 1..27 leave their channel free.
    for (int c = 0; c < 8; ++c)
        channels[c] = rowNames[c] > 0 && rowNames[c] < NumAxisNames ? rowNames[c] : 0;
    config.Build(channels);
}

// --- jog lists ---

bool InsertJogEntry(double (&slots)[5], double value)
{
    // The negated test also refuses NaN. Zero marks an empty slot and so cannot be an entry.
    if (!(value > 0) || CountJogEntries(slots) >= 5)
        return false;
    int i = 0;
    for (; i < 4; ++i) {
        if (slots[i] == 0)
            break;
        if (slots[i] == value)
            return false;
        if (slots[i] > value) {
            // Moves from the top down so that no entry is overwritten before it is copied.
            // Inserting 3 into 1, 5, 10, 0, 0 gives 1, 3, 5, 10, 0.
            for (int k = 4; k > i; --k)
                slots[k] = slots[k - 1];
            break;
        }
    }
    if (i == 4 && slots[4] == value)
        return false;
    slots[i] = value;
    return true;
}

void DeleteJogEntry(double (&slots)[5], int index)
{
    if (index < 0 || index > 4)
        return;
    // For index 4 nothing moves and only the last slot is cleared.
    for (int k = index; k < 4; ++k)
        slots[k] = slots[k + 1];
    slots[4] = 0;
}

void PackJogEntries(double (&slots)[5], int (*moved)[5])
{
    // Each entry with its list position; a stable sort keeps equal values in order.
    std::vector<std::pair<double, int>> packed;
    // The second member is the position among the entries above 0, not the slot number, because
    // the lists show no gaps.
    for (double v : slots)
        if (v > 0)
            packed.emplace_back(v, int(packed.size()));
    std::stable_sort(packed.begin(), packed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Fills moved with unchanged positions first; the loop below overwrites those of real entries.
    // Slots 10, 0, 5, 0, 0 become 5, 10, 0, 0, 0, with moved[0] = 1 and moved[1] = 0.
    for (int i = 0; i < 5; ++i) {
        slots[i] = i < int(packed.size()) ? packed[size_t(i)].first : 0.0;
        if (moved)
            (*moved)[i] = i;
    }
    if (moved)
        for (int i = 0; i < int(packed.size()); ++i)
            (*moved)[packed[size_t(i)].second] = i;
}

int MovedJogIndex(int index, const int (&moved)[5], int count)
{
    // The count is that of the entries before packing. A negative index, as for typed text, passes
    // through unchanged.
    return index >= 0 && index < count && index < 5 ? moved[index] : index;
}

int CountJogEntries(const double (&slots)[5])
{
    return int(std::count_if(slots, slots + 5, [](double v) { return v > 0; }));
}

void ReadComboText(int selection, const wxString& text, int* index, double* value)
{
    *index = selection;
    if (selection >= 0)
        return;
    static const wxString allowed = "0123456789-+.,";
    size_t n = 0;
    // Stops at the first other character, so "0.5 mm" is read as "0.5".
    while (n < text.length() && allowed.Find(text[n]) != wxNOT_FOUND)
        ++n;
    wxString lead = text.Left(n);
    double v = 0;
    if (TryParseDouble(lead, &v)) {
        *value = v;
    } else {
        *value = 1;
        *index = -1;
    }
}

double SliderAccFactor(int position, bool touched, double stored)
{
    // A stored factor of 37 shows at position 7, which would read back as 35; the touched flag
    // prevents that loss.
    return touched ? position * 5.0 : stored;
}

// --- radio groups, intervals ---

int RadioGroupValue(int selected, int stored)
{
    return selected >= 0 ? selected : stored;
}

int HomeAfterStopValue(bool required, bool always)
{
    // "Always" has no effect without the demand.
    return !required ? 0 : always ? 2 : 1;
}

double IntervalValue(bool ticked, const wxString& text, const FieldRange& range)
{
    // The 0 of an unticked box bypasses the range, even where its minimum is higher.
    return ticked ? ReadRangedValue(text, range) : 0;
}

// --- keep-out area ---

int KeepoutBadAxes(const double lower[3], const double upper[3])
{
    int bad = 0;
    // Equal limits are valid. Lower 0, 0, 5 with upper 10, -1, 5 gives 2, only Y bad.
    for (int i = 0; i < 3; ++i)
        if (upper[i] < lower[i])
            bad |= 1 << i;
    return bad;
}

int KeepoutMaskOf(const bool lowerTicked[3], const bool upperTicked[3])
{
    int mask = 0;
    // Each axis owns two neighbouring bits, lower before upper: lower X with upper Z gives 1 + 32
    // = 33.
    for (int i = 0; i < 3; ++i) {
        if (lowerTicked[i])
            mask |= 1 << (2 * i);
        if (upperTicked[i])
            mask |= 2 << (2 * i);
    }
    return mask;
}

// --- variables, paths ---

bool ReadVariableText(const wxString& text, double* value)
{
    wxString t = text.Strip(wxString::both);
    double v = 0;
    // Infinity and NaN are refused too, and the target is written only after every test has
    // passed.
    if (t.empty() || !TryParseDouble(t, &v) || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

wxString NormalizeWatchPath(const wxString& path)
{
    wxString p = path;
    p.Trim(true);
    if (p.empty())
        return p;
    // The length test keeps the root folder "/" from being emptied. "/data//" is cut to "/data"
    // and returned as "/data/".
    while (p.length() > 1 && p.EndsWith("/"))
        p.RemoveLast();
    return p == "/" ? p : p + "/";
}
