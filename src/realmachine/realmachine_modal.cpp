// Modal commands in the motion stream.  A command changes the look-ahead
// state at once, so that the following moves are planned with it, and the
// machine's own state ("Real") only when the controller reaches the place of
// the program where the command stands: a state change travels in the trace
// buffer, tied to the controller command number of that place.
#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "machine/generalparams.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"

namespace {
constexpr int kLogCmd = LOG_TRACE | 3;       // 0x23
constexpr int kLogQueue = LOG_TRAJECTORY | 4; // 0x804
constexpr int kInputArcOk = 57;
constexpr int kOutputPwm = 5;
// Records of the state-change pool kept for the planner's own changes.
constexpr int kPoolReserve = 1000;
} // namespace

void RealMachine::AddCmd(const NcCommand& cmd)
{
    const char c = cmd.code;
    const bool keepsChain = (c == 'G' && cmd.value <= 3.0) || c == 'F' || (c == 'S' && m_pwmOnTheFly) ||
                            c == 'I' || c == 'J' || c == 'K';
    if (!keepsChain) {
        m_planner.DoLastMove(true);
        LogMessage(kLogCmd, "AddCmd ! c=%c n=%d a=%f", c, cmd.number, cmd.value);
    }

    // An output or spindle record that is not on the fly makes the
    // controller stop (its velocity goes to 0 behind the record): the move
    // before it ends at its exact end point first.
    auto endMoveExactly = [this] {
        if (m_planner.GetVelocity() > 0)
            m_planner.ChangeVelocity(0);
    };

    switch (c) {
    case 'S':
        if (cmd.value == m_nomS && m_sCount < 1)
            return;
        LogMessage(LOG_INOUT | 4, "AddCmd S=%f X=%f", cmd.value, m_planner.GetPlannedEnd()[0]);
        if (m_sCount == 0) {
            m_sPosX = m_planner.GetPlannedEnd()[0];
            m_sPosY = m_planner.GetPlannedEnd()[1];
        }
        ++m_sCount;
        m_sSum += cmd.value;
        m_nomS = m_sSum / m_sCount;
        break;
    case 'G':
        if (cmd.number == 74) {
            ExecuteHome(static_cast<int>(std::lround(cmd.value)), cmd.flag != 0);
            return;
        }
        if (cmd.number == 4) {
            InternalDelay(cmd.value, cmd.condition, false);
            return;
        }
        if (cmd.number == 51 || cmd.number == 68) {
            // The interpreter changed the machine state's transformation; the
            // planner takes it over.  Only into a transformation of the
            // planner's own: the global work offsets are the operator's.
            Transformation* mine = m_planner.Lookahead().GetActiveTransformation();
            const Transformation* theirs = machineState->GetActiveTransformation();
            if (mine != theirs && mine->GetTag() >= 7)
                *mine = *theirs;
        }
        break;
    case 'O':
        endMoveExactly();
        InternalSetOutput(cmd.number, cmd.flag, false);
        return;
    default:
        break;
    }

    // Changes wait in the trace for the motion they belong to.  A long run of
    // them behind a move the controller is still making (a macro counting in
    // a loop) would use up the pool and stop the program: the machine is let
    // reach its end first, which hands the waiting changes back.
    if (m_trace && StateChange::FreeRecords() < kPoolReserve) {
        LogMessage(kLogQueue, "AddCmd: %d state changes left, waiting for the machine", StateChange::FreeRecords());
        InternalWaitStop(false);
    }
    StateChange* change = StateChange::Clone(cmd);
    change->Execute(m_planner.Lookahead());

    const MachineState& real = *machineState;
    const bool spindleOn = real.TestModeBit(MODE_SPINDLE_CW) || real.TestModeBit(MODE_SPINDLE_CCW);
    switch (c) {
    case 'm':
        if (cmd.number == 3 && m_thcAvailable) {
            m_stopConds.SetSignalCondition(kInputArcOk, false, true);
            m_stopConds.SetStopCondition();
        }
        break;
    case 'M':
        switch (cmd.number) {
        case 0:
        case 1:
            PauseProgram();
            break;
        case 3:
        case 4:
            endMoveExactly();
            UpdatePwm(false);
            if (!spindleOn)
                StartSpindleTimer();
            break;
        case 5:
            if (m_thcAvailable) {
                InternalWaitStop(false);
                m_stopConds.ClearSignalCondition(kInputArcOk);
                m_stopConds.SetStopCondition();
            }
            endMoveExactly();
            UpdatePwm(false);
            if (spindleOn)
                StopSpindleTimer();
            break;
        case 46:
            m_arcVoltNom = cmd.value;
            m_thcZMin = cmd.value2;
            m_thcZMax = cmd.value3;
            m_thcAuto = thcState.IsAutomatic();
            if (m_thcAvailable && !(cmd.value < 0 && !m_thcAuto) && thcState.ProgramOn()) {
                InternalWaitStop(false);
                SetThcMode();
            }
            break;
        case 47:
            InternalWaitStop(false);
            thcState.ProgramOff();
            SetThcMode();
            WaitStopAndSync(true);
            break;
        case 50:
            m_planner.ChangeFeedOvr(m_feedOvrReq);
            break;
        case 51:
            ChangeSpindleOvr(m_spindleOvrReq);
            break;
        default:
            break;
        }
        break;
    case 'S':
        if (!m_pwmOnTheFly) {
            endMoveExactly();
            UpdatePwm(false);
        }
        break;
    default:
        break;
    }

    if (c == 'G' && (cmd.number < 4 || (cmd.number >= 53 && cmd.number <= 59))) {
        LogMessage(LOG_TRAJECTORY | 3, "AddCmd G%d a=%f", cmd.number, cmd.value);
        if (cmd.number == -1 && cmd.value == 0)
            LogMessage(LOG_TRAJECTORY | 3, "AddCmd G-1 0!!!");
    }
    PropagateChange(change);
}

void RealMachine::PropagateChange(StateChange* change)
{
    if (!m_trace) {
        // No controller stream: nothing to wait for.
        change->Execute(*machineState);
        change->Dispose();
        return;
    }
    if (!m_planner.IsSegmentPending()) {
        m_trace->Write(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine(), m_planner.GetStreamFeed(), change);
        if (change->command.code == 'G')
            LogMessage(kLogQueue, "PropagateChange() -> trace");
        // The controller has reported the reference already (nothing it was
        // sent is still ahead of it): the change holds now, as the next
        // poll would find.  A program that moves nothing thus keeps no
        // records waiting for a motion that never comes.
        if (static_cast<int16_t>(m_io.GetLastReference()) == static_cast<int16_t>(m_ref))
            m_actFeed = m_trace->Read(static_cast<int16_t>(m_io.GetLastReference()));
    } else {
        m_changes.Add(change);
        if (change->command.code == 'G')
            LogMessage(kLogQueue, "PropagateChange() -> queue G%d", change->command.number);
    }
}

void RealMachine::PushChangeQueue()
{
    LogMessage(kLogQueue, "PushChangeQueue() ref=%d", m_ref);
    if (!m_trace) {
        m_changes.ExecuteAll(*machineState);
        return;
    }
    m_trace->WriteList(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine(), m_planner.GetStreamFeed(), m_changes);
}

void RealMachine::UpdatePwm(bool onTheFly)
{
    const GeneralParams& gp = GetGeneralParams();
    if (!onTheFly) {
        if (m_pwmOnTheFly && m_nomS > 0)
            SetPwmBias(gp.MaxS / m_nomS);
        m_sCount = 0;
        m_sSum = 0;
        if (m_toolMaxS != 0) {
            if (m_toolMaxS < m_nomS) {
                m_nomS = m_toolMaxS;
                LogMessage(LOG_INOUT | 1, "UpdatePwm S limited to toolMaxS=%f", m_toolMaxS);
            }
            if (m_toolMaxS < m_spindleOvr.load() * m_nomS / 100)
                ChangeSpindleOvr(100);
        }
        m_actS = m_nomS;
    }
    if (m_planner.Lookahead().TestModeBit(MODE_SPINDLE_CW))
        m_spindleSigned = m_actS;
    else if (m_planner.Lookahead().TestModeBit(MODE_SPINDLE_CCW))
        m_spindleSigned = -m_actS;
    else
        m_spindleSigned = 0;
    LogMessage(LOG_INOUT | 4, "UpdatePwm nom=%f act=%f fly=%d time=%f", m_nomS, m_actS, onTheFly ? 1 : 0, m_pwmTime);

    double duty = 0, time = 0;
    double a = std::fabs(m_spindleSigned);
    if (a >= 0.1) {
        a = std::min(a, gp.MaxS);
        const double span = gp.MaxS - gp.MinS;
        duty = span > 0 ? gp.MinPwmDuty + (gp.MaxPwmDuty - gp.MinPwmDuty) * (a - gp.MinS) / span : gp.MaxPwmDuty;
        time = m_pwmTime;
    }
    SetPwm(kOutputPwm, duty, onTheFly, time);
    m_sCountCur = 0;
}

void RealMachine::SetPwmBias(double fraction)
{
    int32_t value = -1;
    if (fraction >= 0)
        value = static_cast<int32_t>(std::lround(GetGeneralParams().LaserBias * std::min(fraction, 1.0) * 655.35));
    LogMessage(LOG_INOUT | 3, "UpdatePwm bias=%d", value);
    m_port.SetPar(m_link.module, 0, &value, 1);
}

void RealMachine::PauseProgram()
{
    InternalWaitStop(false);
    EndMotion();
    ChangeStateBits(stateBusy, statePaused);
    while (m_state.load() & statePaused) {
        m_port.Pause(100);
        OnProgress(0);
        m_io.Poll(true);
        CheckMotionTimer();
    }
}
