// Waiting for standstill and the clean-up after a stop: the real machine
// streams positions ahead of the controller, so standstill is an event to
// wait for, after which the controller buffer, the trace and the pending
// modal changes are cleared and the planner continues from the actual
// position.  Around it: the reaction to a break with motion still queued.
#include <cmath>

#include "config/logging.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogWait = LOG_TRACE | 3;

// What the controller reports; a wait that sees it unchanged pass after pass
// makes no progress.
struct ControllerSnapshot {
    int level = 0, status = 0, ref = 0;
    AxisSteps counts;
    bool operator==(const ControllerSnapshot&) const = default;
};

} // namespace

void RealMachine::CatchBreak()
{
    SetStateBits(stateCatch);
    m_port.FeedOverrideZero(m_link.module);
    LogMessage(kLogWait, "CatchBreak, actFeedOvr=-1");
    m_planner.FeedOverrideLost();
    m_planner.VelocityLost();
    m_planner.DropSegment();
}

void RealMachine::InternalWaitStop(bool force)
{
    LogMessage(kLogWait, "InternalWaitStop start");
    // The buffer runs empty here on purpose.
    m_streamLead = -1;
    if (m_manual.IsProbing())
        LogMessage(kLogWait, "InternalWaitStop while homing!");
    if (!(m_state.load() & stateBreak)) {
        m_planner.DoLastMove(true);
        m_planner.ChangeVelocity(0);
    }
    m_waitActive = true;
    struct ClearWait {
        std::atomic<bool>& flag;
        ~ClearWait() { flag = false; }
    } clearWait{m_waitActive};
    bool cleared = false;
    ControllerSnapshot last;
    int stalled = 0;
    for (;;) {
        m_io.Poll(true);
        const int level = m_io.GetBufferLevel();
        const int status = m_io.GetStatus();
        if (!m_moving && level == 0 && !force) {
            if (!m_trace || m_trace->IsEmpty()) {
                LogMessage(kLogWait, "InternalWaitStop shortcut !moving && bufLevel==0");
                break;
            }
            LogMessage(kLogWait, "InternalWaitStop shortcut TraceBuffer not empty !!!");
        }
        if (MotionLinkLost() || !m_safety.IsConnected())
            break;
        if (!(status & 0x1)) {
            const bool breakSet = (m_state.load() & stateBreak) != 0;
            if (!cleared && ((status & 0xE) || force || (breakSet && (level & 0x8000)))) {
                ClearingAfterStop();
                cleared = true;
            } else if (level & 0x7FFF) {
                if (breakSet && !(m_state.load() & stateCatch)) {
                    LogMessage(kLogWait, "Catch break");
                    CatchBreak();
                }
            } else if (!m_trace || m_trace->IsEmpty()) {
                m_moving = false;
                LogMessage(kLogWait, "InternalWaitStop bufLevel==0");
                m_planner.ChangeFeedOvr(m_feedOvrReq);
                break;
            }
        }

        // The wait is bounded: a controller that reports the same state
        // pass after pass without standing still (or a trace that never
        // empties) ends it with a stop, unless the operator holds the feed
        // at 0 on purpose.
        ControllerSnapshot now{level, status, m_io.GetLastReference(), m_io.GetRawPosition()};
        if (now == last && m_planner.GetFeedOverrideSent() != 0) {
            if (++stalled > WaitStopStallPasses) {
                LogMessage(LOG_ALWAYS | 1, "InternalWaitStop no progress: level=%d status=%x, stopping", level, status);
                m_port.SendCommand5(m_link.module);
                if (!cleared)
                    ClearingAfterStop();
                m_planner.SetPlannedEnd(m_io.GetPosition());
                machineState->SetPositionFromMachine(m_io.GetPosition());
                AllOutputsOffAtStop();
                SetStateBits(stateBreak);
                m_planner.DropSegment();
                m_planner.VelocityLost();
                m_moving = false;
                EndMotion();
                if (!m_manual.IsHomingActive())
                    m_activeStopConds.SetStopCondition();
                Raise(ERR_SOFTWARE_LOCK);
            }
        } else {
            stalled = 0;
            last = now;
        }
        OnProgress(0);
        m_port.Pause(50);
    }
    LogMessage(kLogWait, "InternalWaitStop end");
    HandleDriverError();
    if (cleared && !m_manual.IsHomingActive())
        m_activeStopConds.SetStopCondition();
}

void RealMachine::ClearingAfterStop()
{
    m_io.ReadPosition();
    m_planner.SetSegmentLine(machineState->GetCurrentLine());
    SetLine(m_planner.GetSegmentLine());
    LogMessage(kLogWait, "InternalWaitStop() ClearStopCond");
    StopConditions::ClearStopCondition();
    m_ref = m_io.GetLastReference();
    m_port.ClearBuffer(m_link.module);
    SendMainOutputWord();
    LogMessage(LOG_ALWAYS | 4, "#### ClearBuffer() InternalWaitStop ####");
    m_port.Sync(m_link.module, true);
    m_planner.VelocityLost();
    if (m_safety.IsEstop()) {
        LogMessage(LOG_ALWAYS | 1, "E-Stop !!!");
        AllOutputsOffAtStop();
        m_noMotionTime = 0;
        m_planner.AccelerationLost();
        if (m_safety.TakeHaltFlag()) {
            LogMessage(LOG_ALWAYS | 1, "Stall possible, new homing required");
            m_manual.ClearHomedAxes();
            machineState->ClearModalFlag(MODE_HOMED);
            InternalSetOutput(27, false, true);
        }
    }
    m_actFeed = 0;
    LogMessage(kLogWait, "Trace Clear ### line=%d ref=$%04X", m_planner.GetSegmentLine(), m_ref & 0xFFFF);
    if (m_trace)
        m_trace->Clear(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine());
    m_changes.Clear();
    m_output.ResetTangential(m_io.GetRawPosition());
    LogMessage(kLogWait, "Position after Stop: X%1.3f Y%1.3f Z%1.3f C%1.3f", m_io.GetPosition()[0], m_io.GetPosition()[1], m_io.GetPosition()[2],
               m_io.GetPosition()[5]);
    const AxisVector& planned = m_planner.GetPlannedEnd();
    LogMessage(kLogWait, "old nomPos: X%1.3f Y%1.3f Z%1.3f C%1.3f", planned[0], planned[1], planned[2], planned[5]);
    m_planner.SetInterpolatedPosition(m_io.GetPosition());
    m_output.RestartAt(m_io.GetPosition());
    // The stream restarts from where the machine stands.
    m_output.ToMotorSteps(m_io.GetPosition(), m_sentSteps, (m_state.load() & stateHandwheel) != 0);
}

void RealMachine::WaitStopAndSync(bool force)
{
    InternalWaitStop(force);
    m_planner.SetPlannedEnd(m_io.GetPosition());
    machineState->SetPositionFromMachine(m_io.GetPosition());
}
