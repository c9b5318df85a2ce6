// Manual motion of the real machine: jog, move-to, homing and the handwheel
// jog, with the door unlock, the torch height control words and the servo
// and current handling after motion.
//
// These belong to the machine's manual and safety work, which comes after
// the program path.  Until then each operation keeps the run-state word
// consistent (the worker clears busy after it, a handwheel jog never
// starts) and says in the log that it is not available; the door state
// follows the transitions the program path relies on.
#include "config/logging.h"
#include "realmachine/realmachine.h"

namespace {
constexpr int kLogManual = LOG_ALWAYS | 2;
}

void RealMachine::ExecuteJog(int axis, bool positive, int axis2, bool positive2, double step, double speed, bool snap)
{
    (void)positive, (void)axis2, (void)positive2, (void)step, (void)speed, (void)snap;
    LogMessage(kLogManual, "Jog of axis %d is not available on this machine yet", axis);
}

void RealMachine::ExecuteMoveTo(const AxisVector& target, double value1, double value2, bool direct)
{
    (void)target, (void)value1, (void)value2, (void)direct;
    LogMessage(kLogManual, "Move to position is not available on this machine yet");
}

void RealMachine::ExecuteHome(int axis, int flags)
{
    (void)flags;
    LogMessage(kLogManual, "Homing of axis %d is not available on this machine yet", axis);
}

void RealMachine::StartHandwheelJog(int axis, double step, double speed, bool snap)
{
    (void)step, (void)speed, (void)snap;
    LogMessage(kLogManual, "Handwheel jog of axis %d is not available on this machine yet", axis);
}

void RealMachine::ExecuteHandwheelJog()
{
    // Runs only while the handwheel bit is set, which nothing sets yet.
}

void RealMachine::StopHandwheelJog()
{
    ClearStateBits(stateHandwheel | stateBusy);
    EndMotion();
}

void RealMachine::UnlockDoor()
{
    if (m_safety.GetDoorState() == SafetyPlc::DoorReady) {
        ServosOff(true);
        m_safety.SetDoorState(SafetyPlc::DoorLocked);
    }
    if (m_safety.GetDoorState() == SafetyPlc::DoorLocked) {
        LogMessage(LOG_INOUT | 3, "State changed: Door locked -> unlock door");
        m_safety.SetDoorState(SafetyPlc::DoorUnlocked);
    }
}

void RealMachine::SetThcMode()
{
    LogMessage(LOG_POSITION | 3, thcState.IsActive() ? "THC ON (not available)" : "THC OFF");
}

void RealMachine::ReduceCurrent()
{
    const uint32_t door = m_safety.GetDoorState();
    if (door == SafetyPlc::DoorActive) {
        LogMessage(LOG_INOUT | 3, "State changed: active -> ready, EndMotion, currLow");
        m_safety.SetDoorState(SafetyPlc::DoorReady);
    } else if (door == SafetyPlc::DoorLimited) {
        LogMessage(LOG_INOUT | 3, "State changed: limited -> open, EndMotion, currLow");
        m_safety.SetDoorState(SafetyPlc::DoorStandstill);
    } else {
        LogMessage(LOG_INOUT | 3, "EndMotion, currLow");
    }
}

void RealMachine::ServosOff(bool force)
{
    (void)force;
    const uint32_t door = m_safety.GetDoorState();
    if (door == SafetyPlc::DoorReady || door == SafetyPlc::DoorActive) {
        LogMessage(LOG_INOUT | 3, "State changed: ready -> locked, ServosOff");
        m_safety.SetDoorState(SafetyPlc::DoorLocked);
    } else if (door == SafetyPlc::DoorLimited) {
        LogMessage(LOG_INOUT | 3, "State changed: limited -> open, ServosOff");
        m_safety.SetDoorState(SafetyPlc::DoorStandstill);
    }
}
