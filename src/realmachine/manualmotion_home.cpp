// Homing: every selected axis is driven onto its home switch in the order of
// the homing-order setting, backed off the switch at inching speed to find
// its edge, moved by its home offset and given its home position in the
// controller.  Gantry axes with two motors and two home switches are
// squared on the way (interlocked: both motors move together and the skew
// is measured; separate: each motor is brought onto its own switch).
//
// During homing the lead-screw mapping, the work offset and the tool offset
// are off and the knife count folding is suspended.  Whatever ends homing -
// its end, a failure or a stop raised in the middle of a move - puts them
// back and puts the machine's own stop conditions (the limit switches) in
// force again.
#include "realmachine/manualmotion.h"

#include <algorithm>
#include <cmath>
#include <wx/intl.h>

#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "motion/machinestate.h"
#include "realmachine/planner.h"
#include "realmachine/spindlemapping.h"

namespace {

constexpr int kLogHome = LOG_TRACE | 3;
// Signal numbers are one of these bases plus the motor channel: channel 2 has its limit switches
// at 22 and 42 and its home switch at 32.
constexpr int kLimitMinus = 20;
constexpr int kHomeSwitch = 30;
constexpr int kLimitPlus = 40;

void PrintText(const char* text) { Print(TranslateAnyThread(text)); }

} // namespace

bool GetHomingSwitches(const AxisParams& params, int channel, int& direction, double& homePosition, int& homeSwitch,
                       int& limitSwitch, int& oppositeLimit)
{
    homeSwitch = kHomeSwitch + channel;
    // Modes 1 and 2 take the home position from the end of travel they drive to, modes 3 and 4
    // from HomePosition. Mode 1 on channel 2 gives direction -1, home MinPosition, home switch 32,
    // limit switch 22 and opposite limit 42.
    switch (params.HomeSwitchMode) {
    case 1:
        direction = -1;
        homePosition = params.MinPosition;
        break;
    case 2:
        direction = 1;
        homePosition = params.MaxPosition;
        break;
    case 3:
        direction = -1;
        homePosition = params.HomePosition;
        break;
    case 4:
        direction = 1;
        homePosition = params.HomePosition;
        break;
    default:
        // Mode 0 drives nothing; a mode above 4 names no direction and is
        // treated the same way.
        direction = 0;
        homePosition = params.HomePosition;
        limitSwitch = oppositeLimit = 0;
        return false;
    }
    // The limit switch lies in the direction of travel, the opposite one
    // behind it.
    limitSwitch = (direction < 0 ? kLimitMinus : kLimitPlus) + channel;
    oppositeLimit = (direction < 0 ? kLimitPlus : kLimitMinus) + channel;
    return true;
}

// The comparison with the axes in use is exact. With axes 0, 1 and 2 in use (mask 7), neither 3
// nor 15 reports the machine as homed.
void ManualMotion::SetHomedAxes(int mask)
{
    m_homedMask = mask;
    int used = 0;
    for (int k = 1; k <= 9; ++k) {
        const int a = m_axes.AxisOfName(k);
        if (m_axes.IsAxisEnabled(a))
            used |= 1 << a;
    }
    if (mask == used)
        m_host.AllAxesHomed();
}

void ManualMotion::LostHome(int axis)
{
    // Where the axis stands is unknown after a failed search: the next one
    // runs its whole distance.
    m_homedMask &= ~(1 << axis);
    m_host.HomingLost();
}

// The controller and the planner must agree on the new position, or the next move would be planned
// from the old one. The homed bit comes last, so the operator's thread does not see the axis as
// homed before its position is set.
void ManualMotion::ResetPosition(int axis, double position, int channel, int slaveChannel)
{
    m_host.SetControllerPosition(axis, position, channel, slaveChannel);
    m_planner.SetPlannedEnd(axis, position);
    m_homedMask |= 1 << axis;
}

// Backs the axis off its home switch in two moves: up to RefTolerance until the switch releases,
// then RefOffset further so that it stands well clear of the edge. The results of the moves are
// not used; the switch input read at the end decides.
bool ManualMotion::ClearHomeSwitch(const AxisParams& params, int axis, int direction, int homeSwitch, int limitSwitch,
                                  int oppositeLimit)
{
    StopConditions set = m_host.OwnStopConditions();
    set.SetSignalCondition(oppositeLimit, true, false);
    // The axis may still stand on the limit switch it is leaving. Probe does not move at all when
    // a condition of its set already fires, so this one has to be out of the set.
    set.ClearSignalCondition(limitSwitch);
    set.SetSignalCondition(homeSwitch, false, true);
    ProbeAxis(axis, -direction * params.RefTolerance, params.RefVelocity, set);
    // The home switch is not in this set: it has just released, and its condition would end the
    // second move before it began.
    StopConditions offset;
    offset.SetSignalCondition(oppositeLimit, true, false);
    ProbeAxis(axis, -direction * params.RefOffset, params.RefVelocity, offset);
    if (m_host.GetInput(homeSwitch)) {
        PrintText("Error clearing home switch");
        return false;
    }
    return true;
}

// Every axis that homes on a switch has a pin for it (and its slave motor
// for its own); otherwise nothing moves and the message names the axis.
bool ManualMotion::SwitchesHavePins(int axisMask, bool setOnly)
{
    if (setOnly)
        return true;
    const Settings& cfg = m_settings;
    AxisConfig& ac = m_axes;
    bool ok = true;
    for (int i = 0; i < NumAxes; ++i) {
        // The sequence holds axes counted from 0, while AxisOfName counts from 1.
        const int t = ac.AxisOfName(cfg.homingSequence[i] + 1);
        if (!ac.IsAxisEnabled(t) || !(axisMask & (1 << t)))
            continue;
        const AxisParams& params = cfg.axes[t];
        // HomeExclude counts only when all axes are asked for (-1). An axis selected by its own
        // bit is homed in spite of it, so its switch needs a pin.
        if (axisMask == -1 && params.HomeExclude)
            continue;
        for (const int channel : {ac.MasterChannel(t), ac.SlaveChannel(t)}) {
            int dir = 0, hs = 0, ls = 0, ol = 0;
            double home = 0;
            // The order of the tests matters: GetHomingSwitches fills in hs before IsInputAssigned
            // reads it. A missing slave (channel below 0) and an axis that is not driven need no
            // pin.
            if (channel < 0 || !GetHomingSwitches(params, channel, dir, home, hs, ls, ol) || m_io.IsInputAssigned(hs))
                continue;
            Print(wxString::Format(TranslateAnyThread("The home switch of axis %s (input I%d) has no pin: homing is "
                                                    "refused.\nAssign its pin in \"Machine...\" > Input/Output, or "
                                                    "set its \"Home Switch at\" to none in \"Machine...\" > Axes "
                                                    "Config."),
                                   ac.LetterOfAxis(t), hs));
            ok = false;
            // One message per axis is enough. The outer loop goes on, so that the operator sees
            // every axis without a pin in one attempt.
            break;
        }
    }
    return ok;
}

// The approach runs the whole travel and the search distance beyond it
// (twice tolerance and offset).  An axis homed before knows where it
// stands: its approach ends the search distance beyond the travel.
double ManualMotion::ApproachDistance(int axis, const AxisParams& params, int direction)
{
    // With a travel of 0 to 1000, RefTolerance 20 and RefOffset 5, search is 50 and full is 1050.
    // An axis not yet homed going minus gets -1050; one homed and standing at 300 gets only -350,
    // which ends at -50.
    const double search = 2 * (params.RefTolerance + params.RefOffset);
    const double full = search + params.MaxPosition - params.MinPosition;
    if (!(m_homedMask.load() & (1 << axis)))
        return direction * full;
    const double at = m_planner.GetPlannedEnd()[axis];
    const double to = direction > 0 ? params.MaxPosition + search : params.MinPosition - search;
    // Multiplying by direction makes the way ahead positive, so one clamp serves both directions.
    // An axis already beyond the end of its search gets 0. std::clamp requires that full is not
    // negative.
    return direction * std::clamp(direction * (to - at), 0.0, full);
}

void ManualMotion::Home(int axisMask, bool setOnly, const Settings& settings)
{
    m_settings = settings;
    m_host.SetKnifeOn(false);
    MachineState& state = m_host.State();
    // These three are read before anything is switched off, because Restore needs the values from
    // before homing.
    const int offset = state.GetCurrTransNum();
    const bool mapping = IsSpindleMappingEnabled();
    const bool toolOffset = state.IsToolOffsetEnabled();

    // Puts back what homing switched off, on every way out.
    struct Restore {
        ManualMotion& m;
        MachineState& state;
        int offset;
        bool mapping;
        bool toolOffset;
        ~Restore()
        {
            m.m_homingActive = false;
            // A stop raised while one gantry motor moves alone skips the AttachChannels that
            // follows the move. Attaching every axis here keeps a motor from staying detached.
            for (int n = 0; n < NumAxes; ++n)
                m.m_axes.AttachChannels(n);
            m.m_host.UseOwnStopConditions();
            m.m_host.SetKnifeOn(m.m_settings.knifeCutter);
            EnableSpindleMapping(mapping);
            if (offset != 0 || mapping) {
                // This destructor may run while a stop is unwinding the stack, and an exception
                // that left it would end the program.
                try {
                    state.SetCurrOffsetFromFile(offset);
                    if (!toolOffset)
                        state.EnableToolOffset(false);
                    m.m_host.WaitStopAndSync(false);
                } catch (...) {
                    // The stop that ended homing is already on its way.
                }
            }
            LogMessage(kLogHome, "ExecuteHome end");
        }
    };

    EnableSpindleMapping(false);
    state.SetCurrOffsetFromFile(0);
    state.EnableToolOffset(false);
    // Restore has to exist before the wait below, which can itself raise a stop.
    Restore restore{*this, state, offset, mapping, toolOffset};
    m_host.WaitStopAndSync(false);
    LogMessage(kLogHome, "ExecuteHome start");
    HomeAxes(axisMask, setOnly);
}

// Homes the selected axes one after the other: approach the switch, find its edge slowly, move by
// the offset, then set the home position. The first axis that fails ends the loop, and the axes
// after it are left as they were.
void ManualMotion::HomeAxes(int axisMask, bool setOnly)
{
    const Settings& cfg = m_settings;
    AxisConfig& ac = m_axes;
    IoMapping& io = m_io;
    // Only the printed offsets are divided by this; all moves stay in machine units.
    const double u = cfg.displayInch ? 25.4 : 1.0;
    if (!SwitchesHavePins(axisMask, setOnly))
        return;
    int all = 0;
    bool ok = true;
    for (int i = 0; i < NumAxes && ok; ++i) {
        const int t = ac.AxisOfName(cfg.homingSequence[i] + 1);
        if (!ac.IsAxisEnabled(t)) {
            LogMessage(kLogHome, "Skipping unused axis i=%d a=%d", i, t);
            continue;
        }
        // The bit is set before the selection is tested, so the mask covers axes in use that are
        // not homed this time. They must have been homed earlier for the machine to count as
        // homed.
        all |= 1 << t;
        if (!(axisMask & (1 << t)))
            continue;
        const AxisParams& params = cfg.axes[t];
        const int c = ac.MasterChannel(t), s = ac.SlaveChannel(t);
        bool gantry = s >= 0;
        int dir = 0, hs = 0, ls = 0, ol = 0;
        double home = 0;
        const bool driven = GetHomingSwitches(params, c, dir, home, hs, ls, ol);
        const wxString letter = ac.LetterOfAxis(t);
        if (!driven || setOnly || (axisMask == -1 && params.HomeExclude)) {
            LogMessage(kLogHome, "Skipping axis i=%d a=%d %s", i, t, static_cast<const char*>(letter.utf8_str()));
            // An axis that is not moved takes its home position where it stands and counts as
            // homed from then on.
            ResetPosition(t, home, c, s);
            continue;
        }
        int sdir = 0, shs = 0, sls = 0, sol = 0;
        double shome = 0;
        if (gantry) {
            // The result can be ignored: the slave uses the same parameters as the master, whose
            // mode has already proved to be a driven one.
            GetHomingSwitches(params, s, sdir, shome, shs, sls, sol);
            // The slave channel s is kept even then, so ResetPosition still gives both motors
            // their position.
            if (io.InputsSharePin(hs, shs))
                gantry = false; // one switch for both motors: homed as one
        }
        const bool separate = gantry && cfg.gantryHomeSeparate;

        Print(wxString::Format(TranslateAnyThread("Homing axis %s"), letter));
        const Error_t begin = m_host.BeginMotion(false);
        if (begin.GetCode() != 0)
            m_host.RaiseError(begin);
        // While this is set, Probe leaves its stop set in force after a move instead of bringing
        // back the machine's own limit switches.
        m_homingActive = true;
        if (m_host.ControllerStatus() & 0x8) {
            StopConditions::ClearStopCondition();
            LogMessage(kLogHome, "Home ClearStopMask");
            m_host.ClearBufferWithSync();
        }

        // X and Y to their switches together.
        const int y = ac.AxisOfName(2);
        // This is only a joint first approach, and its outcome is not checked. X then goes through
        // its full search below, and Y does so at its own turn.
        if (t == 0 && cfg.xyTogether && y >= 0 && (axisMask & (1 << y)) && cfg.axes[y].HomeSwitchMode != 0) {
            const AxisParams& yp = cfg.axes[y];
            const int yc = ac.MasterChannel(y), ys = ac.SlaveChannel(y);
            int ydir = 0, yhs = 0, yls = 0, yol = 0;
            double yhome = 0;
            if (GetHomingSwitches(yp, yc, ydir, yhome, yhs, yls, yol)) {
                LogMessage(kLogHome, "Homing: X+Y simultanously");
                StopConditions h;
                h.SetSignalCondition(hs, false, false);
                h.SetSignalCondition(yhs, false, false);
                h.SetSignalCondition(ls, true, false);
                h.SetSignalCondition(yls, true, false);
                if (ys >= 0) {
                    int d2 = 0, shs2 = 0, sls2 = 0, sol2 = 0;
                    double h2 = 0;
                    GetHomingSwitches(yp, ys, d2, h2, shs2, sls2, sol2);
                    h.SetSignalCondition(shs2, false, false);
                    h.SetSignalCondition(sls2, true, false);
                }
                // Both axes move by the shorter of the two travels: with 2000 in X and 1000 in Y,
                // each is sent 1000.
                const double d = std::min(params.MaxPosition - params.MinPosition, yp.MaxPosition - yp.MinPosition);
                AxisVector target = m_planner.GetPlannedEnd();
                target[0] += dir * d;
                target[y] += ydir * d;
                Probe(target, std::hypot(params.RefVelocity, yp.RefVelocity), h);
            }
        }

        // Indexed by pass: 1 is the edge of the master's switch, 2 that of the slave's, and 0 is
        // not used.
        double edge[3] = {0, 0, 0};
        const int passes = gantry ? 2 : 1;
        for (int p = 1; p <= passes && ok; ++p) {
            const int sw = p == 1 ? hs : shs;
            // 1. Standing on a switch: off it first.
            if (m_host.GetInput(hs) || (gantry && m_host.GetInput(shs))) {
                LogMessage(kLogHome, "Homing: clear switch");
                // With separate motors both switches can be pressed by the second pass, so both
                // are cleared, the slave's first. Otherwise only the switch of this pass is
                // cleared.
                if (separate && p == 2)
                    ok = ClearHomeSwitch(params, t, dir, shs, sls, sol) && ClearHomeSwitch(params, t, dir, hs, ls, ol);
                else if (p == 1)
                    ok = ClearHomeSwitch(params, t, dir, hs, ls, ol);
                else
                    ok = ClearHomeSwitch(params, t, dir, shs, sls, sol);
                if (!ok)
                    break;
            }
            // 2. Approach.
            LogMessage(kLogHome, "Homing: aproach switch");
            StopConditions approach;
            approach.SetSignalCondition(sw, false, false);
            // A limit switch wired to the same pin as the home switch is left out, since reaching
            // home would then also fire the limit condition.
            if (!io.InputsSharePin(ls, hs))
                approach.SetSignalCondition(ls, true, false);
            // With separate motors, whichever switch is reached first ends the approach; the other
            // motor is brought up in step 4.
            if (separate && p == 1)
                approach.SetSignalCondition(shs, false, false);
            if (gantry && !io.InputsSharePin(sls, shs))
                approach.SetSignalCondition(sls, true, false);
            ProbeAxis(t, ApproachDistance(t, params, dir), params.RefVelocity, approach);
            // 3. Reached?
            const bool reached = separate ? (m_host.GetInput(hs) || m_host.GetInput(shs)) : m_host.GetInput(sw);
            if (!reached) {
                PrintText("Home switch not reached");
                ok = false;
                break;
            }
            // 4. Separate motors: the one not yet on its switch follows alone.
            if (separate && p == 1) {
                // At least one switch is on here. If it is the master's alone, the master is
                // detached and the slave moves on by up to RefTolerance; if it is the slave's, the
                // roles are swapped. With both on, nothing moves.
                const bool master = m_host.GetInput(hs), slave = m_host.GetInput(shs);
                if (master && !slave) {
                    StopConditions one;
                    one.SetSignalCondition(shs, false, false);
                    ac.DetachMaster(t);
                    ProbeAxis(t, dir * params.RefTolerance, params.RefVelocity, one);
                    ac.AttachChannels(t);
                } else if (!master) {
                    StopConditions one;
                    one.SetSignalCondition(hs, false, false);
                    ac.DetachSlave(t);
                    ProbeAxis(t, dir * params.RefTolerance, params.RefVelocity, one);
                    ac.AttachChannels(t);
                }
            }
            // 5. Precision inching back to the switch edge.
            LogMessage(kLogHome, "Homing: precision inching");
            const double inching = params.RefInching != 0 ? params.RefInching : params.DefaultRefInching();
            StopConditions inch;
            inch.SetSignalCondition(sw, false, true);
            const bool early = ProbeAxis(t, -dir * params.RefTolerance, inching, inch);
            // Both tests are needed. A release close to the target also counts as not early, but
            // then the input is off and the edge is valid.
            if (m_host.GetInput(sw) && !early) {
                PrintText("Error clearing home switch");
                ok = false;
                break;
            }
            edge[p] = m_host.ActualPosition()[t];
        }
        // From here on Probe brings the machine's own stop conditions back after each move.
        m_homingActive = false;
        if (!ok) {
            LostHome(t);
            break;
        }

        // The offset move.
        LogMessage(kLogHome, "Homing: move offset");
        const double dev = m_host.ActualPosition()[t] - home;
        // A gantry stands at the slave's edge now, so dev + skew is the master's edge relative to
        // home. With home 0 and edges at 0.3 and 0.1, dev is 0.1, skew 0.2 and their sum 0.3.
        const double skew = edge[1] - edge[2];
        StopConditions h;
        h.SetSignalCondition(ol, true, false);
        if (gantry)
            h.SetSignalCondition(sol, true, false);
        if (gantry) {
            m_host.NextPosition(m_planner.GetPlannedEnd(), 2);
            // Each motor has its own target, its edge plus its offset away from the switch. With
            // dir -1, edges 0.3 and 0.1, offsets 5 and 6 and the planned end at 0.1, the targets
            // are 5.3 and 6.1, so dm is 5.2 and dv 6.0. Both motors move 5.2 together, then the
            // slave moves the last 0.8 alone, which squares the gantry.
            const double m = edge[1] - dir * params.RefOffset;
            const double v = edge[2] - dir * params.SlaveOffset;
            double dm = m - m_planner.GetPlannedEnd()[t], dv = v - m_planner.GetPlannedEnd()[t];
            const double k = std::fabs(dm) <= std::fabs(dv) ? dm : dv;
            LogMessage(kLogHome, "Homing: move offset (gantry both)");
            AxisVector target = m_planner.GetPlannedEnd();
            target[t] += k;
            Probe(target, params.RefVelocity, h);
            dm -= k;
            dv -= k;
            // k is a copy of dm or dv, so at least one remainder is exactly 0 and the comparison
            // needs no tolerance. At most one motor moves alone.
            if (dm != 0) {
                ac.DetachSlave(t);
                target = m_planner.GetPlannedEnd();
                target[t] += dm;
                LogMessage(kLogHome, "Homing: move offset (gantry master)");
                Probe(target, params.RefVelocity, h);
                ac.AttachChannels(t);
            }
            if (dv != 0) {
                ac.DetachMaster(t);
                target = m_planner.GetPlannedEnd();
                target[t] += dv;
                LogMessage(kLogHome, "Homing: move offset (gantry slave)");
                Probe(target, params.RefVelocity, h);
                ac.AttachChannels(t);
            }
            Print(wxString::Format(TranslateAnyThread("Homing offset (master)= %f"),
                                   (dev + skew + params.RefOffset) / u));
            Print(wxString::Format(TranslateAnyThread("Homing offset (slave) = %f"), (params.SlaveOffset + dev) / u));
        } else {
            ProbeAxis(t, -dir * params.RefOffset, params.RefVelocity, h);
            // Printed before ResetPosition, while the old coordinates still show how far the axis
            // was from its home position.
            Print(wxString::Format(TranslateAnyThread("Homing offset = %f"), (m_host.ActualPosition()[t] - home) / u));
        }
        // An opposite limit switch reached during the offset move means that the axis did not get
        // its full offset, so the position must not be taken as home.
        if (h.CheckStopInputs(false) == 2) {
            PrintText("Limit triggered during homing");
            LostHome(t);
            ok = false;
            break;
        }
        ResetPosition(t, home, c, s);
        LogMessage(kLogHome, "HomeFlags=%X", m_homedMask.load());
    }

    // After a failure the mask of axes in use may be incomplete, but it holds the failed axis,
    // whose homed bit LostHome has cleared. The two masks then differ, and the machine is not
    // reported as homed.
    if (m_homedMask.load() == all)
        m_host.AllAxesHomed();
    LogMessage(kLogHome, "AllFlags=%X", all);
    // A failed search leaves the loop by break and also ends the motion here. A raised stop skips
    // these lines, and Restore in Home then brings the stop conditions back.
    m_host.UseOwnStopConditions();
    m_host.EndMotion();
    m_host.WriteTraceMark(0);
}
