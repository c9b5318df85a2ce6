// The machine's side of the I/O cycle: what the cycle asks of its host (the
// supervisor, the outputs, the position taken over), the stops it detects
// turned into an Error_t, the driver failure and the dwell.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "config/logging.h"
#include "config/messages.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "motion/condition.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"

namespace {

// Tested by CheckMachineStop to tell a lost arc from a limit switch while the torch height control
// is available and the spindle is on.
constexpr int kInputArcOk = 57;

} // namespace

// ----------------------------------------------------------------------------
// The I/O cycle's host

bool RealMachine::LinkUp() { return m_safety.IsConnected(); }

// Does nothing while m_link.ok is set; after a failed driver call it closes the module.
void RealMachine::CheckLink() { HandleDriverError(); }

// The mark was written with m_ref at the time of sending, so the feed taken here belongs to the
// position the controller has reached, not to the newest one sent.
void RealMachine::ReferenceReached(int ref)
{
    if (m_trace)
        m_actFeed = m_trace->Read(ref);
}

void RealMachine::PositionRead(const AxisVector& machinePos)
{
    machineState->SetPositionFromMachine(machinePos);
}

void RealMachine::Supervise(int gauge, int status, uint32_t mainInputs)
{
    m_safety.Cycle(*this, m_port, m_link.module, gauge, status, mainInputs);
    if (m_safety.IsStopping()) {
        // The log line is tied to an acceleration other than -1, while AccelerationLost is called
        // in each cycle that finds the supervisor stopping.
        if (m_planner.GetAcceleration() != -1)
            LogMessage(LOG_ALWAYS | 1, "E-Stop or Alarm!!!");
        m_planner.AccelerationLost();
    }
}

bool RealMachine::HandwheelJogActive() { return (m_state.load() & stateHandwheel) != 0; }

bool RealMachine::MistCoolantOn() { return machineState->TestModeBit(MODE_COOLANT_M7); }

void RealMachine::SwitchOutput(int signal, bool on) { InternalSetOutput(signal, on, true); }

// Looks for a reason to stop in a fixed order: E-stop, servo not ready, limit switch, active stop
// condition. The first one found decides the error, and with none the method returns without
// touching the motion. The planner is cleared before Raise, because the error leaves the method
// there.
void RealMachine::CheckMachineStop(bool servoTest)
{
    int code = 0, mask = 0;
    const int status = m_io.GetStatus();
    if (m_safety.IsEstop() || (status & 0x2)) {
        code = ERR_ESTOP;
    } else if (servoTest && (mask = GetServosNotReady()) != 0) {
        // The stop is sent to the controller here because the E-stop and limit cases are read from
        // its status, while this one is found on this side.
        m_port.SendCommand5(m_link.module);
        code = ERR_SERVO;
    } else if (status & 0x8) {
        code = ERR_LIMIT_SWITCH;
    } else if (CheckActiveStopConditions() != 0) {
        m_port.SendCommand5(m_link.module);
        code = ERR_LIMIT_SWITCH;
    }
    if (code == 0)
        return;
    // With the arc lost, the outputs stay as they are and the motion timer is not started; the
    // break below still ends the motion.
    if (code == ERR_LIMIT_SWITCH && m_thcAvailable && machineState->TestModeBit(MODE_SPINDLE_CW) &&
        !GetInput(kInputArcOk)) {
        code = ERR_ARC_GOOD_LOST;
    } else {
        // A limit switch during manual probing leaves the outputs on; other codes in this branch
        // switch them off.
        if (!(code == ERR_LIMIT_SWITCH && m_manual.IsProbing()))
            AllOutputsOffAtStop();
        EndMotion();
    }
    SetStateBits(stateBreak);
    m_planner.DropSegment();
    m_planner.VelocityLost();
    Error_t e(code);
    // The mask is nonzero just for ERR_SERVO, one bit per axis: axes 0 and 2 not ready give 1 + 4
    // = 5.
    e.SetRow(mask);
    Raise(e);
}

// Turns a failed driver call into a closed link. Callers store the result in m_link.ok first, so
// after a successful call this returns at once.
void RealMachine::HandleDriverError()
{
    if (m_link.ok)
        return;
    if (m_safety.IsConnected()) {
        Print(Error_t(ERR_NETWORK).GetText());
        // The link was lost: reported bad until it is back or given up.
        m_io.SetConnectionBad(true);
    }
    m_safety.SetMisc(0);
    DriverError record;
    // The error is read through the module handle, so this has to come before CloseModule.
    m_port.GetError(m_link.module, &record);
    LogMessage(LOG_NETWORK | 1, "Error = %d", record.code);
    m_port.CloseModule(m_link.module);
    // A controller found again starts afresh: no switching owed to the
    // closed link goes to it.
    ForgetRefusedOutputs();
}

// A bad connection noticed by the poll leaves m_link.ok set, and HandleDriverError would then do
// nothing. Clearing the flag here lets the waiting loops end and the link be closed.
bool RealMachine::MotionLinkLost()
{
    if (m_link.ok && m_io.IsConnectionBad()) {
        LogMessage(LOG_NETWORK | 1, "Controller link bad while waiting in a motion: stopping");
        m_link.ok = false;
    }
    return !m_link.ok;
}

// Waits for the time, the condition or both, and keeps the I/O cycle, motion timer and stop tests
// running meanwhile. The brake delays of BeginMotion and ServosOff run through here too, so a stop
// can throw out of them.
void RealMachine::InternalDelay(double seconds, Condition* until, bool waitForCondition)
{
    using Clock = std::chrono::steady_clock;
    // A time that is no number or none a clock can count is no dwell.
    if (!(seconds <= kMaxDwellSeconds))
        Raise(ERR_NUMBER_RANGE);
    InternalWaitStop(false);
    if (m_state.load() & stateBreak)
        return;
    LogMessage(LOG_TRACE | 3, "Internal delay start %fs", seconds);
    // The mark carries 0 where SendPosition writes the stream feed.
    WriteTraceMark(0);
    // Rounded down to whole milliseconds: 0.1234 s gives 123. Zero or negative times give 0, and
    // the loop then runs just for a condition that must be waited for.
    const long ms = seconds > 0 ? static_cast<long>(std::floor(seconds * 1000)) : 0;
    const int step = until ? 5 : 50;
    // Without a condition nothing could end such a wait, so the time alone counts.
    if (!until)
        waitForCondition = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    long remaining = ms;
    while (remaining > 0 || waitForCondition) {
        if (!m_safety.IsConnected())
            Raise(ERR_NETWORK);
        if (until) {
            std::vector<uint32_t> handles;
            {
                IoMapping& io = GetIoMapping();
                auto lock = io.Lock();
                for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m))
                    if (m->GetHandle() != 0)
                        handles.push_back(m->GetHandle());
            }
            // (The keep-alives go out without the mapping's lock held.)
            for (uint32_t h : handles)
                m_port.Sync(h, false);
            // Tested before the pause, so a condition that already holds ends the dwell without
            // waiting.
            if (until->Evaluate(machineState))
                return;
        }
        m_io.CountWithoutPoll();
        // The last pause is cut to what is left: 123 ms in steps of 50 gives at most 50, 50 and
        // 23. Once the time is over, a wait for the condition goes on in full steps.
        m_port.Pause(remaining > 0 ? static_cast<int>(std::min<long>(step, remaining)) : step);
        OnProgress(0);
        m_io.Poll(true);
        CheckMotionTimer();
        // The servo ready inputs are left out of this test.
        CheckMachineStop(false);
        if (MotionLinkLost()) {
            HandleDriverError();
            return;
        }
        // Taken from the deadline, so the time spent polling counts as dwell. Rounding up keeps
        // the loop from ending early: 400 µs left still give 1 ms.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        remaining = left > 0 ? (left + 999) / 1000 : 0;
    }
    LogMessage(LOG_TRACE | 3, "Internal delay end");
}

void RealMachine::StartLubrication() { m_io.GetLubrication().Start(GetGeneralParams().LubePulsSecs); }

void RealMachine::SetHandWheelPos(int count, int timeStamp, int elapsed)
{
    m_io.SetUsbHandwheel(count, timeStamp, elapsed);
}

void RealMachine::WriteTraceMark(double value)
{
    // No state change goes with this mark, just the value at the current reference and line.
    if (m_trace)
        m_trace->Write(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine(), value, nullptr);
}
