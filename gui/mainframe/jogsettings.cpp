// The jog speed and step lists, the speed steps and the jog pad.
#include "gui/mainframe/jogsettings.h"

#include "config/formatting.h"
#include "machine/machineparams.h"

// The negated comparison also catches 0, which stands for rapid, as well as negative values and
// NaN.
bool JogNeedsHomingCheck(double speed)
{
    return speed > JogSpeedWithoutHoming || !(speed > 0);
}

// --- speeds ------------------------------------------------------------------

JogSpeedList::JogSpeedList(const std::array<double, MaxEntries>& e, bool rapidRow, double maxSpeed,
                           double minSpeed)
    : entries(e), rapid(rapidRow), limit(maxSpeed * 2.0 / 3.0), floor(minSpeed)
{
    while (count < MaxEntries && entries[count] > 0)
        ++count;
}

JogSpeedList JogSpeedList::FromParams(const MachineParams& p)
{
    std::array<double, MaxEntries> e{};
    for (int i = 0; i < MaxEntries; ++i)
        e[i] = p.JogSpeed[i];
    // The fallback of 0.01 keeps the floor above zero, so slowing down step by step cannot end at
    // 0, the value that means rapid.
    return JogSpeedList(e, p.JogRapid, p.MaxFeed, p.MinFeed > 0 ? p.MinFeed : 0.01);
}

double JogSpeedList::SpeedOfIndex(int i) const
{
    if (rapid && i >= count)
        return 0.0;
    if (i < 0 || i >= count)
        return 0.0;
    // Entries are per minute: 1200 becomes 20 per second.
    return entries[i] / 60.0;
}

int JogSpeedList::NextIndex(int current) const
{
    int i = current - 1;
    // With three entries, index 0 wraps to 3 (rapid) when rapid is offered, else to 2.
    if (i < 0)
        i = rapid ? count : count - 1;
    return i;
}

// Raises the speed by a tenth. With a limit of 100, 95 would become 104.5, so the result is rapid
// when offered, else 100.
double JogSpeedList::SpeedUp(double speed) const
{
    if (rapid && speed == 0)
        return 0.0;
    const double v = speed * 1.1;
    if (v >= limit)
        return rapid ? 0.0 : limit;
    return v;
}

double JogSpeedList::SpeedDown(double speed) const
{
    // Leaving rapid starts at the limit, because dividing 0 would stay at 0 and never leave it.
    if (rapid && speed == 0)
        return limit;
    const double v = speed / 1.1;
    return v <= floor ? floor : v;
}

double JogSpeedList::FromRemote(double v) const
{
    if (rapid && v >= limit)
        return 0.0;
    if (v >= limit)
        return limit;
    // A remote 0 becomes the floor, not rapid; only values at or above the limit select rapid.
    if (v <= floor)
        return floor;
    return v;
}

// --- steps -------------------------------------------------------------------

JogStepList::JogStepList(const std::array<double, MaxEntries>& e) : entries(e)
{
    while (count < MaxEntries && entries[count] > 0)
        ++count;
}

JogStepList JogStepList::FromParams(const MachineParams& p)
{
    std::array<double, MaxEntries> e{};
    for (int i = 0; i < MaxEntries; ++i)
        e[i] = p.JogStep[i];
    return JogStepList(e);
}

double JogStepList::StepOfRow(int row) const
{
    if (row < 1 || row > count)
        return 0.0;
    // With three entries, row 1 reads entries[2] and row 3 reads entries[0].
    return entries[count - row];
}

int JogStepList::NormalizeRow(int requested, int current) const
{
    int i = requested < 0 ? current + 1 : requested;
    if (i > count)
        i = 0;
    return i;
}

bool JogStepList::ParseTyped(const wxString& text, double& step)
{
    wxString t = text;
    t.Trim(true).Trim(false);
    double v = 0;
    // Written as a negation so that NaN is refused too; on any refusal step keeps its old value.
    if (t.empty() || !TryParseDouble(t, &v) || !(v >= 0) || v > MaxTypedStep)
        return false;
    step = v < MinTypedStep ? 0.0 : v;
    return true;
}

// --- pad ---------------------------------------------------------------------

int RotatePadDirection(int d, int orient)
{
    // A quarter turn is two 45 degree steps. The mask wraps negative results: d 0 with orient 1
    // gives -2, which becomes 6, so X+ turns into Y-.
    return (d - 2 * orient) & 7;
}

PadJog PadJogOfDirection(int d)
{
    static const PadJog table[8] = {
        {0, true, -1, true},  // X+
        {0, true, 1, true},   // X+ Y+
        {1, true, -1, true},  // Y+
        {0, false, 1, true},  // X- Y+
        {0, false, -1, true}, // X-
        {0, false, 1, false}, // X- Y-
        {1, false, -1, true}, // Y-
        {0, true, 1, false},  // X+ Y-
    };
    return table[d & 7];
}
