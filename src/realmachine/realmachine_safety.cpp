// Motion begin and end: before the machine moves, the servo drives are
// enabled and their ready inputs tested, the holding brake is released, the
// motor current raised and the safety door locked (or, with the door mode
// that allows an open door, the speed limited).  After the motion the
// current is reduced, later the servos are switched off, and on request the
// door is unlocked.  The door states are those of the supervisor.
#include "config/logging.h"
#include "config/messages.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogOut = LOG_INOUT | 3; // 131
constexpr int kLogState = LOG_USER | 1; // 17
constexpr int kLogError = LOG_INOUT | 1; // 129

// Output numbers as InternalSetOutput and the I/O mapping take them.
constexpr int kOutEnable = 1;
constexpr int kOutCurrentReduction = 2;
constexpr int kOutSpindleCw = 3;
constexpr int kOutSpindleCcw = 4;
constexpr int kOutChargePump = 6;
constexpr int kOutMist = 7;
constexpr int kOutFlood = 8;
constexpr int kOutBrake = 9;
constexpr int kOutUnlockDoor = 10;
// Switched opposite to kOutEnable wherever that one is switched, for drives that are enabled by a
// low signal. Both have to change together.
constexpr int kOutEnableInverted = 17;
// The counterpart of kOutCurrentReduction in the same way: false when the current is reduced, true
// when it is full.
constexpr int kOutCurrentFullInverted = 18;

bool Assigned(int output) { return GetIoMapping().IsOutputAssigned(output); }

} // namespace

// Checks the door, brings up the drives if they are not up yet, then raises the current. A refusal
// comes back as the error code, with the mask of servos not ready in its row; a stop during the
// waits is thrown instead, so callers must expect both.
Error_t RealMachine::BeginMotion(bool allowOpenDoor)
{
    if (m_safety.IsDoorUnlocked())
        return Error_t(0);
    if (!m_safety.IsConnected())
        return Error_t(ERR_NETWORK);
    const GeneralParams& gp = GetGeneralParams();
    int err = 0, mask = 0;
    // The door state set at the end on success. Mode 3 with an open door replaces it by
    // DoorLimited.
    uint32_t target = SafetyPlc::DoorActive;
    // Stops the standstill count, so that CheckMotionTimer, which also runs inside the brake delay
    // below, cannot reduce the current or switch the servos off while the motion begins.
    m_noMotionTime = 0;

    // Relies on the numeric order of the door states: from DoorReady upwards the drives are taken
    // as enabled, and the whole start-up with its waits is skipped.
    if (m_safety.GetDoorState() < SafetyPlc::DoorReady) {
        const bool open = m_safety.IsDoorOpen(*this);
        const bool conditions = m_safety.GetFlagBits() != 0;
        switch (gp.SafetyDoorMode) {
        case 1:
        case 2:
            // An open door refuses the motion in these modes whatever allowOpenDoor says; just a
            // flag bit of the supervisor lets it pass.
            if (!conditions && open) {
                LogMessage(kLogState, "BeginMotion not OK, door open");
                return Error_t(ERR_DOOR_OPEN);
            }
            // Locks the door by taking back the unlock output, before the drives are enabled.
            InternalSetOutput(kOutUnlockDoor, false, false);
            LogMessage(kLogOut, "BeginMotion lock door, servos on");
            break;
        case 3:
            if (open) {
                // In mode 3 either the caller's permission or a supervisor flag is enough, and the
                // motion then runs under DoorLimited.
                if (!allowOpenDoor && !conditions) {
                    LogMessage(kLogState, "BeginMotion not OK, door open");
                    return Error_t(ERR_DOOR_OPEN);
                }
                target = SafetyPlc::DoorLimited;
                LogMessage(kLogOut, "BeginMotion door open, servos on, speed limited");
            }
            break;
        default:
            break;
        }

        // Charge pump and enable go on first, because the ready inputs tested next are expected to
        // follow the enable.
        InternalSetOutput(kOutChargePump, true, false);
        InternalSetOutput(kOutEnable, true, false);
        InternalSetOutput(kOutEnableInverted, false, false);
        // Shared by the error return and the exception path, so that both leave the drives
        // disabled and the state at DoorLocked, from which the next BeginMotion starts over.
        auto disable = [&] {
            LogMessage(kLogError, "BeginMotion not OK, Disable");
            InternalSetOutput(kOutEnable, false, false);
            InternalSetOutput(kOutEnableInverted, true, false);
            m_safety.SetDoorState(SafetyPlc::DoorLocked);
        };
        try {
            mask = WaitServosReady();
            if (mask != 0)
                err = ERR_SERVO;
            if (err == 0) {
                LogMessage(kLogOut, "BeginMotion WaitServoReady OK");
                int code = GetEstopState();
                // An open door is no obstacle here if it was accepted above: by mode 3 with the
                // caller's permission, or by a flag bit. Without this the E-stop state would
                // refuse the motion again.
                if (code == estopDoorOpen && ((allowOpenDoor && gp.SafetyDoorMode == 3) || m_safety.GetFlagBits() != 0))
                    code = estopReady;
                if (code != estopReady && code != estopMaintenance) {
                    err = m_safety.GetStopReason(*this);
                    LogMessage(kLogError, "BeginMotion error=%d", err);
                }
            }
            if (err == 0) {
                // The brake is released after the drives report ready, so that an axis is held by
                // its drive before the brake lets go.
                InternalSetOutput(kOutBrake, true, false);
                // The delay is spent just when a brake output is assigned and the supervisor does
                // not report the brake ready.
                if (Assigned(kOutBrake) && !m_safety.IsBrakeReady()) {
                    LogMessage(kLogOut, "BeginMotion start brake delay");
                    InternalDelay(gp.BrakeDelay, nullptr, false);
                }
            }
        } catch (const Error_t&) {
            // A stop or break while the drives come up: they go off again.
            disable();
            // Passed on after the drives are off, so the caller still sees the original error.
            throw;
        }
        if (err != 0)
            disable();
    }
    // Also reached when the drives were up already; then just the current and the door state
    // change.
    if (err == 0) {
        LogMessage(kLogOut, "BeginMotion currHi");
        InternalSetOutput(kOutCurrentReduction, false, false);
        InternalSetOutput(kOutCurrentFullInverted, true, false);
        m_safety.SetDoorState(target);
    }
    Error_t result(err);
    result.SetRow(mask);
    return result;
}

// Passes allowOpenDoor as true, which has an effect in door mode 3 alone. An error is printed here
// and reported to the caller as false.
bool RealMachine::BeginManualMotion()
{
    UpdatePlannerLimits();
    const Error_t e = BeginMotion(true);
    if (e.GetCode() == 0)
        return true;
    Print(e.GetText());
    return false;
}

// Tries 20 times with a 50 ms pause, so about one second plus the polling. Returns 0 when ready,
// otherwise the axis mask of the last test. A 0 can also mean that a shared E-stop input never
// cleared; BeginMotion therefore looks at the E-stop state afterwards.
int RealMachine::WaitServosReady()
{
    int mask = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        mask = GetServosNotReady();
        // If the ready input shares its pin with input 1, its level alone is not accepted while
        // the supervisor is stopping.
        if (mask == 0 && !(m_servoReadyOnEstop && m_safety.IsStopping())) {
            // Polled on both sides of a 100 ms pause, so that the caller judges the E-stop state
            // on inputs read after the drives came up.
            DoPollIo(true);
            m_port.Pause(100);
            DoPollIo(true);
            return 0;
        }
        m_port.Pause(50);
        OnProgress(0);
        DoPollIo(true);
    }
    return mask;
}

// Returns one bit per enabled axis whose ready input is missing. A result of 0 means ready, or
// that CheckServoReadyInputs found no ready input assigned.
int RealMachine::GetServosNotReady()
{
    if (!m_servoReadyMapped)
        return 0;
    const AxisConfig& ac = GetAxisConfig();
    int mask = 0;
    for (int n = 0; n < NumAxes; ++n) {
        if (!ac.IsAxisEnabled(n))
            continue;
        const int a = ac.MasterChannel(n), b = ac.SlaveChannel(n);
        // A negative channel means there is none. An axis with master 2 and slave 5 needs inputs
        // 12 and 15 both on; if one is off, its bit is set, for axis 2 the value 4.
        if ((a >= 0 && !GetInput(10 + a)) || (b >= 0 && !GetInput(10 + b))) {
            LogMessage(LOG_INOUT | 5, "WaitServosReady inReady%d=0", n);
            mask |= 1 << n;
        }
    }
    return mask;
}

// Must run again after a change of the input mapping or the axis setup, since GetServosNotReady
// and WaitServosReady go by the flags stored here. Both are cleared first, so that an old
// assignment does not linger.
void RealMachine::CheckServoReadyInputs()
{
    m_servoReadyMapped = false;
    m_servoReadyOnEstop = false;
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    const AxisConfig& ac = GetAxisConfig();
    for (int n = 0; n < NumAxes; ++n) {
        if (!ac.IsAxisEnabled(n) || !io.IsInputAssigned(10 + n))
            continue;
        m_servoReadyMapped = true;
        m_servoReadyOnEstop = io.InputsSharePin(10 + n, 1);
    }
}

void RealMachine::EndMotion()
{
    // 0 means the timer is stopped. A running count keeps its value, so repeated calls do not put
    // off the switch-off.
    if (m_noMotionTime == 0) {
        m_noMotionTime = 1;
        LogMessage(kLogOut, "EndMotion Timer start");
    } else {
        LogMessage(kLogOut, "EndMotion Timer re-start");
    }
}

// Counts its own calls, not seconds. After EndMotion sets 1, the fifth call sees 5 and reduces the
// current, and the sixtieth sees 60 and calls ServosOff.
void RealMachine::CheckMotionTimer()
{
    // Not while the servos go off: their brake delay polls the I/O, and the
    // timer must not start the same switch-off again inside it.
    if (m_noMotionTime == 0 || m_servosGoingOff)
        return;
    LogMessage(kLogOut, "noMotionTime=%d", m_noMotionTime);
    if (m_noMotionTime == 5) {
        ReduceCurrent();
    } else if (m_noMotionTime == 60) {
        // The timer stops after the servos (whose end of motion sees it
        // still running), also when a stop interrupts their brake delay.
        struct StopTimer {
            int& time;
            ~StopTimer() { time = 0; }
        } stop{m_noMotionTime};
        ServosOff(false);
        return;
    }
    ++m_noMotionTime;
}

// First stage of standstill: less current, with the enable outputs untouched. An active door state
// falls back to DoorReady, so a motion begun soon after skips the start-up.
void RealMachine::ReduceCurrent()
{
    const uint32_t door = m_safety.GetDoorState();
    if (door == SafetyPlc::DoorActive) {
        LogMessage(kLogOut, "State changed: active -> ready, EndMotion, currLow");
        m_safety.SetDoorState(SafetyPlc::DoorReady);
    } else if (door == SafetyPlc::DoorLimited) {
        LogMessage(kLogOut, "State changed: limited -> open, EndMotion, currLow");
        m_safety.SetDoorState(SafetyPlc::DoorStandstill);
    } else {
        LogMessage(kLogOut, "EndMotion, currLow");
    }
    InternalSetOutput(kOutCurrentReduction, true, false);
    InternalSetOutput(kOutCurrentFullInverted, false, false);
}

// Puts the brake on, waits, then disables the drives, and works just from the ready, active and
// limited states. With force, or at an E-stop, they go off even if the parameters keep them
// enabled.
void RealMachine::ServosOff(bool force)
{
    if (m_servosGoingOff)
        return;
    // The destructor clears the flag on each way out, the rethrown error included. While it is
    // set, CheckMotionTimer and a second call return at once.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running{m_servosGoingOff};
    force = force || m_safety.IsEstop();
    const uint32_t door = m_safety.GetDoorState();
    // Stored as the door state at the end, after the outputs have been switched.
    uint32_t next;
    if (door == SafetyPlc::DoorReady || door == SafetyPlc::DoorActive) {
        next = SafetyPlc::DoorLocked;
        EndMotion();
        LogMessage(kLogOut, "State changed: ready -> locked, ServosOff");
    } else if (door == SafetyPlc::DoorLimited) {
        next = SafetyPlc::DoorStandstill;
        EndMotion();
        LogMessage(kLogOut, "State changed: limited -> open, ServosOff");
    } else {
        return;
    }
    if (GetGeneralParams().EnablePermanent && !force) {
        LogMessage(kLogOut, "enablePermanent -> stay on");
        InternalSetOutput(kOutEnable, true, false);
        InternalSetOutput(kOutEnableInverted, false, false);
        // The drives stay on, so the state has to say ready; otherwise the next motion would go
        // through the start-up again.
        next = SafetyPlc::DoorReady;
    } else {
        // A stop during the brake delay must not leave the drives enabled:
        // they go off first, then the error goes on.
        bool failed = false;
        Error_t error;
        // The delay makes sense just if there is both a brake to close and an enable to take away
        // after it.
        if (Assigned(kOutBrake) && (Assigned(kOutEnable) || Assigned(kOutEnableInverted))) {
            // The brake closes while the drives still hold the axes. Switching the enable off
            // first could let a vertical axis drop.
            InternalSetOutput(kOutBrake, false, false);
            m_safety.HoldBrake(true);
            try {
                InternalDelay(GetGeneralParams().BrakeDelay, nullptr, false);
            } catch (const Error_t& e) {
                // Kept instead of rethrown here, so that the enable outputs and HoldBrake below
                // are still reached.
                failed = true;
                error = e;
            }
            LogMessage(kLogOut, "enable off after brake delay");
        }
        InternalSetOutput(kOutEnable, false, false);
        InternalSetOutput(kOutEnableInverted, true, false);
        m_safety.HoldBrake(false);
        // The throw skips the end of the method, so the reduced current and the door state are set
        // here as well.
        if (failed) {
            InternalSetOutput(kOutCurrentReduction, true, false);
            InternalSetOutput(kOutCurrentFullInverted, false, false);
            m_safety.SetDoorState(next);
            throw error;
        }
    }
    InternalSetOutput(kOutCurrentReduction, true, false);
    InternalSetOutput(kOutCurrentFullInverted, false, false);
    m_safety.SetDoorState(next);
}

// Called by CheckMachineStop for stops that switch the outputs off.
void RealMachine::AllOutputsOffAtStop()
{
    GetIoMapping().AllOutputsOff(false);
    // The drives are off now (unless their enable is kept at a stop): the
    // door state follows, so that the next motion enables them again.
    const bool enableOff = (Assigned(kOutEnable) && !GetOutput(kOutEnable)) ||
                           (Assigned(kOutEnableInverted) && GetOutput(kOutEnableInverted));
    // The enable was kept on, so the door state still fits and stays. For the inverted output, on
    // means that the drives are off.
    if (!enableOff)
        return;
    const uint32_t door = m_safety.GetDoorState();
    if (door == SafetyPlc::DoorReady || door == SafetyPlc::DoorActive) {
        LogMessage(kLogOut, "State changed: ready -> locked, outputs off at a stop");
        m_safety.SetDoorState(SafetyPlc::DoorLocked);
    } else if (door == SafetyPlc::DoorLimited) {
        LogMessage(kLogOut, "State changed: limited -> open, outputs off at a stop");
        m_safety.SetDoorState(SafetyPlc::DoorStandstill);
    }
}

// Works from DoorReady, after shutting down, or from DoorLocked; other states, such as DoorActive
// during a motion, give false and leave the lock alone.
bool RealMachine::UnlockDoor()
{
    if (m_safety.GetDoorState() == SafetyPlc::DoorReady) {
        InternalSetOutput(kOutSpindleCw, false, false);
        InternalSetOutput(kOutSpindleCcw, false, false);
        InternalSetOutput(kOutMist, false, false);
        InternalSetOutput(kOutFlood, false, false);
        // Forced, because permanently enabled drives would otherwise stay on behind an open door.
        // It waits for the brake delay, and a stop in there throws before the unlock output is
        // set.
        ServosOff(true);
        m_safety.SetDoorState(SafetyPlc::DoorLocked);
    }
    if (m_safety.GetDoorState() != SafetyPlc::DoorLocked)
        return false;
    LogMessage(kLogOut, "State changed: Door locked -> unlock door");
    // Set last, after the spindle, coolant and servo outputs have been dealt with. BeginMotion
    // takes it back in door modes 1 and 2.
    InternalSetOutput(kOutUnlockDoor, true, false);
    m_safety.SetDoorState(SafetyPlc::DoorUnlocked);
    return true;
}
