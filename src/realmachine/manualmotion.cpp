// The two manual motions (the jog and the positioning move) and the probing
// moves.  Jog and positioning move use the planner's point-to-point move,
// keep the limit switches sensible for a manual move and end stopped,
// synchronised and with the machine's own stop conditions in force, also
// after a stop or a break.  A probing move runs with a stop set of its own
// until the machine stands.
#include "realmachine/manualmotion.h"

#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "config/messages.h"
#include "config/transformation.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "realmachine/planner.h"

namespace {

constexpr int kLogJog = LOG_TRACE | 3;
constexpr int kLogWait = LOG_TRACE | 3;
constexpr int kLimitMinus = 20;
constexpr int kLimitPlus = 40;
constexpr int kKnifeCutter = 3;

// Stops that a manual move reports to the operator (the user break is the
// operator's own).
bool IsReportedStop(int code) { return (IsMachineStopCode(code) && code != ERR_USER_BREAK) || code == ERR_SOFTWARE_LOCK; }

} // namespace

ManualMotion::Settings ManualMotion::Settings::FromParameters()
{
    const MachineParams& mp = GetMachineParams();
    const GeneralParams& gp = GetGeneralParams();
    Settings s;
    for (int n = 0; n < NumAxes; ++n) {
        s.axes[n] = mp.Axis[n];
        s.homingSequence[n] = mp.MapAxis(n);
    }
    s.xyTogether = mp.HomingOrder == 4;
    s.gantryHomeSeparate = mp.GantryHomeMode;
    s.positionEpsilon = mp.PositionEpsilon;
    s.doorLimitsJog = gp.SafetyDoorMode == 3 && gp.ReducedSpeed > 0;
    s.reducedSpeed = gp.ReducedSpeed / 60;
    s.treatWasZ = gp.TreatWasZ;
    s.displayInch = gp.DisplayInch;
    s.knifeCutter = gp.MachineType == kKnifeCutter;
    return s;
}

ManualMotion::ManualMotion(Planner& planner, AxisConfig& axes, IoMapping& io, ManualMotionHost& host)
    : m_planner(planner), m_axes(axes), m_io(io), m_host(host)
{
}

void ManualMotion::LimitSpeedForDoor(double& speed, bool doorLimited, const Settings& settings)
{
    if (settings.doorLimitsJog && doorLimited && speed > settings.reducedSpeed) {
        speed = settings.reducedSpeed;
        LogMessage(kLogJog, "Door open, reducing jog speed to %f", speed);
    }
}

void ManualMotion::Jog(int axis, bool positive, int axis2, bool positive2, double step, double speed, bool snap,
                       const Settings& settings)
{
    m_settings = settings;
    if (!m_host.BeginManualMotion())
        return;
    bool switched = false;
    // Whatever ends the jog: the no-motion timer runs, a trace mark closes
    // it and the machine's own stop conditions are in force again.
    struct Tail {
        ManualMotionHost& host;
        bool& switched;
        ~Tail()
        {
            host.EndMotion();
            LogMessage(kLogJog, "Jog Trace write");
            host.WriteTraceMark(0);
            if (switched)
                host.UseOwnStopConditions();
        }
    } tail{m_host, switched};

    MachineState& state = m_host.State();
    try {
        AxisVector direction;
        if (axis >= 0 && axis < NumAxes)
            direction[axis] = positive ? 1 : -1;
        if (axis2 >= 0 && axis2 < NumAxes)
            direction[axis2] = positive2 ? 1 : -1;
        const Transformation* t = m_planner.Lookahead().GetActiveTransformation();
        const AxisVector start = t->ToWorkpiece(m_planner.GetPlannedEnd());
        AxisVector target = m_host.LimitJog(m_planner.GetPlannedEnd(), direction, step, speed, snap);
        LimitSpeedForDoor(speed, m_host.IsSpeedLimited(), m_settings);

        // The limit switches in the direction of travel stop the jog; those
        // behind it do not, so that an axis on a switch can leave it.
        StopConditions k;
        const double tol = m_settings.positionEpsilon;
        for (int i = 0; i < NumAxes; ++i) {
            const double d = target[i] - m_planner.GetPlannedEnd()[i];
            if (d > tol)
                k.SetSignalCondition(kLimitPlus + i, true, false);
            else if (d < -tol)
                k.SetSignalCondition(kLimitMinus + i, true, false);
        }
        if (m_host.CheckOwnStopInputs() != 0 || (m_host.ControllerStatus() & 0x8)) {
            m_host.UseStopConditions(k);
            switched = true;
            m_host.ClearBufferWithSync();
        }
        m_planner.SetFeedFactor(1.0);

        // A jog that cannot leave the tool changer's keep-out area ends
        // without a message.
        if (state.GetJogZoneCheck() && ClipToProtectedZone(Point3(m_planner.GetPlannedEnd()), target) &&
            PositionsEqual(target, m_planner.GetPlannedEnd()))
            throw Error_t(ERR_ATC_KEEPOUT);

        if (!t->IsMappingActive()) {
            m_planner.PointToPointMove(target, speed, 100);
        } else {
            // Under the surface map the jog follows the surface in short
            // straight pieces of about one cycle each.
            m_planner.DropSegment();
            m_planner.SetFeedFactor(1.0);
            m_planner.ChangeFeedOvr(100);
            const AxisVector end = t->ToWorkpiece(target);
            const AxisVector s = end - start;
            const double length = s.Length();
            const double n = speed * Planner::Cycle;
            double scale = t->GetScale();
            if (!(scale > 0))
                scale = 1.0;
            double p = n / scale;
            double pos = 0;
            int retries = 0;
            while (length > 0 && p > 0 && pos < length) {
                pos += p;
                const bool last = pos >= length;
                if (last)
                    pos = length;
                const AxisVector point = t->ToMachine(start + s * (pos / length));
                const double pieceLen = (point - m_planner.GetPlannedEnd()).Length();
                if (!last && (pieceLen > 1.4 * n || pieceLen < 0.7 * n) && pieceLen > 0 && retries < 12) {
                    pos -= p;
                    p = n / pieceLen * p;
                    ++retries;
                    continue;
                }
                retries = 0;
                m_planner.AddPiece(point, speed);
            }
        }
        m_host.WaitStopAndSync(false);
    } catch (const Error_t& e) {
        const int code = e.GetCode();
        if (IsMachineStopCode(code) || code == ERR_SOFTWARE_LOCK) {
            if (code == ERR_USER_BREAK)
                m_host.FeedOverrideZero();
            else if (IsReportedStop(code))
                Print(e.GetText());
            m_planner.FeedOverrideLost();
            m_host.SetMotionState(BackEnd::stateCatch);
            LogMessage(kLogJog, "Jog catch, m_state|= stateCatch, actFeed=-1");
            if (code != ERR_SOFTWARE_LOCK)
                m_host.WaitStopAndSync(false);
        }
        state.SetAxisVar('F', 0);
    }
}

void ManualMotion::MoveTo(const AxisVector& target, double safeZ, double speed, bool direct, const Settings& settings)
{
    m_settings = settings;
    if (!m_host.BeginManualMotion())
        return;
    struct Tail {
        ManualMotionHost& host;
        ~Tail()
        {
            host.EndMotion();
            host.WriteTraceMark(0);
        }
    } tail{m_host};

    try {
        if (speed == 0) {
            double fastest = 0;
            for (const AxisParams& a : m_settings.axes)
                fastest = std::max(fastest, a.MaxVelocity);
            speed = 3 * fastest;
        }
        const int w = m_axes.ChannelOfAxisLetter('W');
        const bool wFollowsZ = w >= 0 && m_settings.treatWasZ;
        LimitSpeedForDoor(speed, m_host.IsSpeedLimited(), m_settings);
        m_planner.SetFeedFactor(1.0);
        if (!direct) {
            const double wUp = wFollowsZ ? std::max(target[w], m_planner.GetPlannedEnd()[w]) : 0;
            AxisVector lift = m_planner.GetPlannedEnd();
            lift[2] = safeZ;
            if (wFollowsZ)
                lift[w] = wUp;
            m_planner.PointToPointMove(lift, speed, 100);
            AxisVector travel = target;
            travel[2] = safeZ;
            if (wFollowsZ)
                travel[w] = wUp;
            m_planner.PointToPointMove(travel, speed, 100);
        }
        m_planner.PointToPointMove(target, speed, 100);
        m_host.WaitStopAndSync(false);
    } catch (const Error_t& e) {
        const int code = e.GetCode();
        if (code == ERR_USER_BREAK) {
            m_host.FeedOverrideZero();
            m_planner.FeedOverrideLost();
            m_host.SetMotionState(BackEnd::stateCatch);
            m_host.WaitStopAndSync(false);
        } else {
            Print(e.GetText());
            // A machine stop ends the move like a break: the machine is
            // brought to a clean, stopped state at its actual position.
            if (IsMachineStopCode(code)) {
                m_planner.FeedOverrideLost();
                m_host.SetMotionState(BackEnd::stateCatch);
                m_host.WaitStopAndSync(false);
            }
        }
    }
}

void ManualMotion::MoveToProbe(const AxisVector& target, double speed, const StopConditions& conds,
                               const Settings& settings)
{
    m_settings = settings;
    Probe(target, speed, conds);
}

bool ManualMotion::MoveAxisToProbe(int axis, double distance, double speed, const StopConditions& conds,
                                   const Settings& settings)
{
    m_settings = settings;
    return ProbeAxis(axis, distance, speed, conds);
}

void ManualMotion::Probe(const AxisVector& target, double speed, const StopConditions& conds)
{
    LogMessage(kLogWait, "MoveToProbe");
    m_host.PollController();
    StopConditions set = conds;
    if (set.CheckStopInputs(false) != 0)
        return;
    m_probing = true;
    m_host.UseStopConditions(set);
    // The probing set stays in force until the machine stands: only then
    // does the machine's own set come back (also when the wait fails).
    struct Restore {
        ManualMotion& m;
        ~Restore()
        {
            m.m_probing = false;
            if (!m.m_homingActive)
                m.m_host.UseOwnStopConditions();
        }
    } restore{*this};
    int err = 0;
    try {
        m_planner.PointToPointMove(target, speed, 100);
    } catch (const Error_t& e) {
        m_host.SetMotionState(BackEnd::stateCatch);
        err = e.GetCode();
        LogMessage(kLogWait, "MoveToProbe catch err=%d", err);
        if (err == ERR_USER_BREAK)
            m_host.CatchBreak();
    }
    m_probing = false;
    m_host.WaitStopAndSync(false);
    m_host.ClearMotionState(BackEnd::stateBreak | BackEnd::stateCatch);
    const AxisVector& actual = m_host.ActualPosition();
    LogMessage(kLogWait, "MTP actPos: X%1.3f Y%1.3f Z%1.3f", actual[0], actual[1], actual[2]);
    const AxisVector& planned = m_planner.GetPlannedEnd();
    LogMessage(kLogWait, "MTP nomPos: X%1.3f Y%1.3f Z%1.3f", planned[0], planned[1], planned[2]);
    // A stop by the set (-102) is the normal end of a probing move.
    if (err != 0 && err != ERR_LIMIT_SWITCH)
        m_host.RaiseError(Error_t(err));
}

bool ManualMotion::ProbeAxis(int axis, double distance, double speed, const StopConditions& conds)
{
    AxisVector target = m_planner.GetPlannedEnd();
    target[axis] += distance;
    LogMessage(kLogWait, "MoveToProbe s=%1.3f, v=%1.3f", distance, speed);
    Probe(target, speed, conds);
    return std::fabs(target[axis] - m_host.ActualPosition()[axis]) > m_settings.positionEpsilon;
}
