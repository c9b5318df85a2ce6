/*
 * Advances the motion state, the door state, the relay test and the brake output once per cycle,
 * in that order: the door looks at the motion state just set, and the brake at that state and the
 * emergency-stop input latched with it. Motion, door, condition bits and connection share one
 * atomic word, and Store changes one field of it without disturbing the others. A stop runs from
 * halting through blocked and cleared back to idle, at most one step per cycle, and the controller
 * buffer is cleared on the way. GetStopReason turns the present state into a single error code.
 */
#include "realmachine/safetyplc.h"

#include "config/errors.h"
#include "config/logging.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "driver/src/controllerport.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogState = LOG_USER | 3; // 19
constexpr int kLogCycle = LOG_POSITION | 4; // 68

constexpr int kInEstop = 1;
constexpr int kInAlarm1 = 2;
constexpr int kInAlarm2 = 3;
constexpr int kInStandStill = 5;
constexpr int kInLoop1 = 6;
constexpr int kInLoop2 = 7;
constexpr int kInServoReady = 10;
constexpr int kInDoor1 = 58;
constexpr int kInDoor2 = 59;
constexpr int kOutEnable = 1;
constexpr int kOutBrake = 9;
constexpr int kOutUnlockDoor = 10;
constexpr int kOutLoop1 = 11;
constexpr int kOutLoop2 = 12;
constexpr int kOutEnableInverted = 17;

// Cycles of the brake delay (25 I/O cycles per second), truncated.
int BrakeDelayCycles() { return static_cast<int>(GetGeneralParams().BrakeDelay * 25); }

bool OutputAssigned(int signal) { return GetIoMapping().IsOutputAssigned(signal); }

} // namespace

// ----------------------------------------------------------------------------
// Safety circuit

void SafetyCircuit::Init()
{
    m_testState = 0;
    m_error = 0;
    m_cycleCount = 0;
}

// Ends the test with both loop outputs off. With n = 0 it goes to state 7, which waits for the
// loop inputs to drop and then starts the test again; any other n is kept as the error and leads
// to state 8.
void SafetyCircuit::Stop(BackEnd& machine, int n)
{
    m_error = n;
    if (n != 0) {
        // Logged before the state is overwritten, so the message names the step in which the test
        // failed.
        LogMessage(kLogState, "Safety circuit state=%d error=%d", m_testState.load(), n);
        m_testState = 8;
    } else {
        m_testState = 7;
    }
    m_cycleCount = 0;
    machine.InternalSetOutput(kOutLoop1, false, false);
    machine.InternalSetOutput(kOutLoop2, false, false);
}

void SafetyCircuit::Cycle(BackEnd& machine, bool realMachine)
{
    const int before = m_testState.load();
    const bool e = machine.GetInput(kInEstop);
    if (GetGeneralParams().RedundantCircuit == 0 || !realMachine) {
        // Without the redundant circuit there is nothing to test: the state follows the
        // emergency-stop input directly, 6 when it is off and 0 when it is on.
        m_testState = e ? 0 : 6;
    } else {
        const bool s1 = machine.GetInput(kInLoop1);
        const bool s2 = machine.GetInput(kInLoop2);
        switch (before) {
        // Both loop inputs must stay off before loop 1 is energised. CountAbove(5) turns true on
        // the sixth cycle, about 0.24 s at 25 cycles per second.
        case 0:
            if (s1) {
                Stop(machine, 1);
            } else if (s2) {
                Stop(machine, 5);
            } else if (CountAbove(5)) {
                m_testState = 1;
                m_cycleCount = 0;
                machine.InternalSetOutput(kOutLoop1, true, true);
            }
            break;
        // Loop 1 is switched on, yet its input must stay off for six more cycles; an input that
        // answers sooner is error 2.
        case 1:
            if (s1) {
                Stop(machine, 2);
            } else if (CountAbove(5)) {
                m_testState = 2;
                m_cycleCount = 0;
            }
            break;
        // This step has no time limit: it lasts until loop 1 reports closed, and only loop 2
        // closing out of turn (error 6) ends it otherwise.
        case 2:
            if (s2) {
                Stop(machine, 6);
            } else if (s1) {
                m_testState = 3;
                m_cycleCount = 0;
                machine.InternalSetOutput(kOutUnlockDoor, false, true);
            }
            break;
        case 3:
            if (s2) {
                Stop(machine, 6);
            } else if (CountAbove(5)) {
                m_testState = 4;
                m_cycleCount = 0;
                machine.InternalSetOutput(kOutLoop2, true, true);
            }
            break;
        // Loop 2 is now energised and has to answer: the sixth cycle without its input gives error
        // 3. Loop 1 dropping out is no error and just restarts the test through state 7.
        case 4:
            if (!s1) {
                Stop(machine, 0);
            } else if (s2) {
                m_testState = 5;
                m_cycleCount = 0;
            } else if (CountAbove(5)) {
                Stop(machine, 3);
            }
            break;
        // Both loops are closed; the emergency-stop input must now go off by the 25th cycle, about
        // one second, or the test fails with error 7.
        case 5:
            if (!s1 || !s2) {
                Stop(machine, 0);
            } else if (!e) {
                m_testState = 6;
                m_cycleCount = 0;
            } else if (CountAbove(24)) {
                Stop(machine, 7);
            }
            break;
        case 6:
            if (!s1 || !s2 || e)
                Stop(machine, 0);
            break;
        // Both inputs have to release before a new test starts at 0. If one is still on at the
        // sixth cycle, the error tells which: 4 for loop 1 (or both), 5 for loop 2 alone.
        case 7:
            if (!s1 && !s2) {
                m_testState = 0;
                m_cycleCount = 0;
            } else if (CountAbove(5)) {
                Stop(machine, s1 ? 4 : 5);
            }
            break;
        default:
            break; // 8: a failed test stays failed
        }
    }
    if (m_testState.load() != before)
        LogMessage(kLogState, "Safety circuit state change %d->%d", before, m_testState.load());
}

// ----------------------------------------------------------------------------
// Supervisor

void SafetyPlc::Init()
{
    m_flags = 0;
    m_estopIn = false;
    m_alarmIn = false;
    m_stallFlag = false;
    m_brakeReleased = false;
    m_brakeHold = false;
    m_brakeDelay = 0;
    m_circuit.Init();
}

void SafetyPlc::Store(uint32_t mask, uint32_t bits)
{
    // A failed exchange reloads `old`, so a field changed meanwhile by another caller is kept and
    // the merge is repeated. Example: storing 0x13 under mask 0xFF turns 0x10211 into 0x10213,
    // with door and connection unchanged.
    uint32_t old = m_flags.load();
    while (!m_flags.compare_exchange_weak(old, (old & ~mask) | (bits & mask))) {
    }
}

void SafetyPlc::SetFlagBits(uint32_t mask, bool on)
{
    mask &= 0xF000;
    Store(mask, on ? mask : 0);
}

bool SafetyPlc::IsDoorOpen(BackEnd& machine) const
{
    return GetGeneralParams().SafetyDoorMode != 0 && (machine.GetInput(kInDoor1) || machine.GetInput(kInDoor2));
}

void SafetyPlc::Cycle(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge, int status,
                      uint32_t inputs)
{
    (void)module; // handle 0 is a valid stand-in for a test controller
    if (!IsConnected() || m_inCycle)
        return;
    // The destructor clears the flag on every way out of the scope; a flag left set would make all
    // later cycles return at once.
    struct Reentry {
        bool& flag;
        explicit Reentry(bool& f) : flag(f) { flag = true; }
        ~Reentry() { flag = false; }
    } reentry{m_inCycle};
    const uint32_t before = m_flags.load();
    UpdateMotionState(machine, port, module, gauge, status);
    UpdateDoorState(machine);
    if (m_flags.load() != before)
        LogMessage(kLogCycle, "buf=%d status=%x in=%x", gauge, status, inputs);
    m_circuit.Cycle(machine, dynamic_cast<RealMachine*>(&machine) != nullptr);
    UpdateBrake(machine);
}

void SafetyPlc::UpdateMotionState(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge,
                                  int status)
{
    const GeneralParams& gp = GetGeneralParams();
    // The inputs are latched once here, so that UpdateBrake and the status queries see the same
    // reading as the motion state.
    m_estopIn = machine.GetInput(kInEstop);
    m_alarmIn = machine.GetInput(kInAlarm1) || machine.GetInput(kInAlarm2);
    const bool error = (status & 0x6) != 0;
    const bool moving = (status & 0x1) != 0;
    const bool estop = m_estopIn.load();
    const bool alarm = m_alarmIn.load();
    const bool stop = error || estop || alarm;
    const bool stallable = gp.WarnHomeMode != 2;

    switch (GetMotionState()) {
    case MotionIdle:
        if (stop) {
            // From idle only HomeAfterStop 2 raises the stall flag; from moving any nonzero value
            // does. An alarm alone raises it in neither case, and WarnHomeMode 2 suppresses it.
            // The flag stays set until TakeHaltFlag or Init.
            if (stallable && gp.HomeAfterStop == 2 && (error || estop))
                m_stallFlag = true;
            SetMotionState(MotionHalting);
            LogMessage(kLogState, "State changed: idle->halting");
        } else if (moving) {
            SetMotionState(MotionMoving);
            LogMessage(kLogState, "State changed: idle->moving");
        }
        break;
    case MotionMoving:
        if (stop) {
            if (stallable && gp.HomeAfterStop != 0 && (error || estop))
                m_stallFlag = true;
            SetMotionState(MotionHalting);
            LogMessage(kLogState, "State changed: moving->halting");
        } else if (!moving) {
            SetMotionState(MotionIdle);
            LogMessage(kLogState, "State changed: moving->idle");
        }
        break;
    case MotionHalting:
        // The controller's error bits are not asked for here, only rest and released inputs. The
        // buffer is cleared at this transition alone, not again in each cycle spent in blocked.
        if (!moving && !estop && !alarm) {
            SetMotionState(MotionBlocked);
            LogMessage(kLogState, "State changed: halting->blocked");
            port.ClearBuffer(module);
            LogMessage(LOG_ALWAYS | 3, "#### ClearBuffer() SafetyPlc ####");
        }
        break;
    case MotionBlocked:
        // Only the low 12 bits count as fill level: a gauge of 0x8000 passes as empty, 0x8003 does
        // not.
        if ((gauge & 0xFFF) == 0) {
            SetMotionState(MotionCleared);
            LogMessage(kLogState, "State changed: blocked->cleared");
        }
        break;
    case MotionCleared:
        // With an input still active the state stays cleared. A controller error that remains on
        // its own leads back to halting, and so to another clearing of the buffer.
        if (!error && !estop && !alarm) {
            SetMotionState(MotionIdle);
            LogMessage(kLogState, "State changed: cleared->idle");
        } else if (error && !estop && !alarm) {
            SetMotionState(MotionHalting);
            LogMessage(kLogState, "State changed: cleared->halting");
        }
        break;
    default:
        break; // marked states (shut down) are never advanced
    }
}

void SafetyPlc::UpdateDoorState(BackEnd& machine)
{
    const uint32_t door = GetDoorState();
    const bool open = IsDoorOpen(machine);
    switch (door) {
    case DoorSafe:
        if (!open) {
            machine.InternalSetOutput(kOutUnlockDoor, false, false);
            SetDoorState(DoorLocked);
            LogMessage(kLogState, "State changed: safe -> door locked");
        }
        break;
    case DoorStandstill:
        if (GetMotionState() == MotionIdle && machine.GetInput(kInStandStill)) {
            machine.InternalSetOutput(kOutUnlockDoor, false, false);
            SetDoorState(DoorSafe);
            LogMessage(kLogState, "State changed: standstill -> safe");
        }
        break;
    case DoorLocked:
    case DoorReady:
    case DoorActive:
        // An opened door is acted on only while no condition bit is set; with one set, such as
        // maintenance, the door state stays as it is.
        if (GetFlagBits() == 0 && open) {
            SetDoorState(DoorStandstill);
            LogMessage(kLogState, "State changed: door pulled opened");
        }
        break;
    case DoorUnlocked:
        if (open) {
            SetDoorState(DoorSafe);
            LogMessage(kLogState, "State changed: unlocked -> door open");
        }
        break;
    default:
        break;
    }
}

void SafetyPlc::UpdateBrake(BackEnd& machine)
{
    const AxisConfig& ac = GetAxisConfig();
    const int a = ac.MasterChannel(2), b = ac.SlaveChannel(2);
    // An enable output counts only if it is assigned; otherwise its state would keep the brake
    // engaged on machines without that signal.
    const bool disabled = m_estopIn.load() || m_brakeHold || (OutputAssigned(kOutEnableInverted) && machine.GetOutput(kOutEnableInverted)) ||
                          (OutputAssigned(kOutEnable) && !machine.GetOutput(kOutEnable));
    // (An unassigned servo-ready input reads as its inversion: ready.)
    const bool release = !disabled && (a < 0 || machine.GetInput(kInServoReady + a)) &&
                         (b < 0 || machine.GetInput(kInServoReady + b)) && (GetMotionState() & MotionShutdownMark) == 0;
    // Bit 0 is set in moving (17) and halting (19) but not in idle, cleared or blocked, so the
    // immediate flag is passed just when the brake engages in one of those two.
    const bool immediate = !release && (GetMotionState() & 1) != 0;
    machine.InternalSetOutput(kOutBrake, release, immediate);
    // A change in either direction restarts the delay, and IsBrakeReady waits for it to reach 0. A
    // BrakeDelay of 0.5 gives 12 cycles (12.5 truncated).
    if (release != m_brakeReleased)
        m_brakeDelay = BrakeDelayCycles();
    else if (m_brakeDelay > 0)
        --m_brakeDelay; // the delay runs down one cycle at a time
    m_brakeReleased = release;
}

int SafetyPlc::GetStopReason(BackEnd& machine) const
{
    // The order sets the priority when several causes are present: the machine's emergency-stop
    // state, then the alarms, a failed relay test and an unfinished one. ERR_ESTOP is the fallback
    // when none of them applies.
    switch (machine.GetEstopState()) {
    case BackEnd::estopReady:
        return 0;
    case BackEnd::estopActive:
        return ERR_ESTOP;
    case BackEnd::estopDisconnected:
        return ERR_NETWORK;
    case BackEnd::estopDoorOpen:
        return ERR_DOOR_OPEN;
    case BackEnd::estopMaintenance:
        return ERR_MAINTENANCE_MODE;
    default:
        break;
    }
    if (machine.GetInput(kInAlarm1))
        return ERR_ALARM1;
    if (machine.GetInput(kInAlarm2))
        return ERR_ALARM2;
    if (const int n = GetCircuitError())
        return SafetyCircuitErrorCode(n);
    if (!IsCircuitReady())
        return ERR_SAFETY_NOT_READY;
    return ERR_ESTOP;
}
