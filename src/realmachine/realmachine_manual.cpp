// The two manual motions of the real machine, run on its worker: the jog
// (one or two axes, a step or continuous, optionally ending on the step
// grid) and the positioning move to a given position over the safe Z level.
// Both use the planner's point-to-point move, keep the limit switches
// sensible for a manual move and end stopped, synchronised and with the
// machine's own stop conditions in force, also after a stop or a break.
#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "config/messages.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/joglimits.h"
#include "motion/trajectorylimits.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogJog = LOG_TRACE | 3;
constexpr int kLimitMinus = 20;
constexpr int kLimitPlus = 40;

double Tolerance() { return GetMachineParams().PositionEpsilon; }

// Stops that a manual move reports to the operator (the user break is the
// operator's own).
bool IsReportedStop(int code) { return (IsMachineStopCode(code) && code != ERR_USER_BREAK) || code == ERR_SOFTWARE_LOCK; }

} // namespace

void RealMachine::LimitJogSpeedForDoor(double& speed)
{
    const GeneralParams& gp = GetGeneralParams();
    if (gp.SafetyDoorMode == 3 && gp.ReducedSpeed > 0 && m_safety.GetDoorState() == SafetyPlc::DoorLimited &&
        speed > gp.ReducedSpeed / 60) {
        speed = gp.ReducedSpeed / 60;
        LogMessage(kLogJog, "Door open, reducing jog speed to %f", speed);
    }
}

void RealMachine::ExecuteJog(int axis, bool positive, int axis2, bool positive2, double step, double speed, bool snap)
{
    if (!BeginManualMotion())
        return;
    bool switched = false;
    // Whatever ends the jog: the no-motion timer runs, a trace mark closes
    // it and the machine's own stop conditions are in force again.
    struct Tail {
        RealMachine& m;
        bool& switched;
        ~Tail()
        {
            m.EndMotion();
            LogMessage(kLogJog, "Jog Trace write");
            m.WriteTraceMark(0);
            if (switched) {
                m.m_activeStopConds = m.m_stopConds;
                m.m_activeStopConds.SetStopCondition();
            }
        }
    } tail{*this, switched};

    try {
        AxisVector direction;
        if (axis >= 0 && axis < NumAxes)
            direction[axis] = positive ? 1 : -1;
        if (axis2 >= 0 && axis2 < NumAxes)
            direction[axis2] = positive2 ? 1 : -1;
        const Transformation* t = m_planner.Lookahead().GetActiveTransformation();
        const AxisVector start = t->ToWorkpiece(m_planner.GetPlannedEnd());
        AxisVector target = LimitJogMove(*this, m_planner.GetPlannedEnd(), direction, step, speed, snap);
        LimitJogSpeedForDoor(speed);

        // The limit switches in the direction of travel stop the jog; those
        // behind it do not, so that an axis on a switch can leave it.
        StopConditions k;
        const double tol = Tolerance();
        for (int i = 0; i < NumAxes; ++i) {
            const double d = target[i] - m_planner.GetPlannedEnd()[i];
            if (d > tol)
                k.SetSignalCondition(kLimitPlus + i, true, false);
            else if (d < -tol)
                k.SetSignalCondition(kLimitMinus + i, true, false);
        }
        if (m_stopConds.CheckStopInputs(false) != 0 || (m_ctrlStatus.load() & 0x8)) {
            m_activeStopConds = k;
            m_activeStopConds.SetStopCondition();
            switched = true;
            ClearBufferWithSync();
        }
        m_planner.SetFeedFactor(1.0);

        // A jog that cannot leave the tool changer's keep-out area ends
        // without a message.
        if (machineState->GetJogZoneCheck() && ClipToProtectedZone(Point3(m_planner.GetPlannedEnd()), target) &&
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
            const double n = speed * Cycle;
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
        WaitStopAndSync(false);
    } catch (const Error_t& e) {
        const int code = e.GetCode();
        if (IsMachineStopCode(code) || code == ERR_SOFTWARE_LOCK) {
            if (code == ERR_USER_BREAK)
                m_port.FeedOverrideZero(m_module);
            else if (IsReportedStop(code))
                Print(e.GetText());
            m_planner.FeedOverrideLost();
            SetStateBits(stateCatch);
            LogMessage(kLogJog, "Jog catch, m_state|= stateCatch, actFeed=-1");
            if (code != ERR_SOFTWARE_LOCK)
                WaitStopAndSync(false);
        }
        machineState->SetAxisVar('F', 0);
    }
}

void RealMachine::ExecuteMoveTo(const AxisVector& target, double safeZ, double speed, bool direct)
{
    if (!BeginManualMotion())
        return;
    struct Tail {
        RealMachine& m;
        ~Tail()
        {
            m.EndMotion();
            m.WriteTraceMark(0);
        }
    } tail{*this};

    try {
        const MachineParams& mp = GetMachineParams();
        if (speed == 0) {
            double fastest = 0;
            for (const AxisParams& a : mp.Axis)
                fastest = std::max(fastest, a.MaxVelocity);
            speed = 3 * fastest;
        }
        const int w = GetAxisConfig().ChannelOfAxisLetter('W');
        const bool wFollowsZ = w >= 0 && GetGeneralParams().TreatWasZ;
        LimitJogSpeedForDoor(speed);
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
        WaitStopAndSync(false);
    } catch (const Error_t& e) {
        const int code = e.GetCode();
        if (code == ERR_USER_BREAK) {
            m_port.FeedOverrideZero(m_module);
            m_planner.FeedOverrideLost();
            SetStateBits(stateCatch);
            WaitStopAndSync(false);
        } else {
            Print(e.GetText());
            // A machine stop ends the move like a break: the machine is
            // brought to a clean, stopped state at its actual position.
            if (IsMachineStopCode(code)) {
                m_planner.FeedOverrideLost();
                SetStateBits(stateCatch);
                WaitStopAndSync(false);
            }
        }
    }
}
