#include "realmachine/safetyplc.h"

#include "config/logging.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "realmachine/controllerport.h"

namespace {
constexpr int kLogState = LOG_USER | 3; // 19
}

void SafetyPlc::Init()
{
    m_flags = 0;
    m_estopIn = false;
    m_alarmIn = false;
    m_stallFlag = false;
    m_brakeReleased = false;
    m_brakeDelay = 0;
    m_circuitState = 0;
    m_circuitError = 0;
    m_circuitCount = 0;
}

void SafetyPlc::Store(uint32_t mask, uint32_t bits)
{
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
    return GetGeneralParams().SafetyDoorMode != 0 && (machine.GetInput(58) || machine.GetInput(59));
}

void SafetyPlc::Cycle(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge, int status)
{
    if (!IsConnected() || module == 0)
        return;
    const uint32_t before = m_flags.load();
    UpdateMotionState(machine, port, module, gauge, status);
    if (m_flags.load() != before)
        LogMessage(LOG_POSITION | 4, "buf=%d status=%x", gauge, status);
    CircuitCycle(machine);
}

void SafetyPlc::UpdateMotionState(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge,
                                  int status)
{
    const GeneralParams& gp = GetGeneralParams();
    m_estopIn = machine.GetInput(1);
    m_alarmIn = machine.GetInput(2) || machine.GetInput(3);
    const bool error = (status & 0x6) != 0;
    const bool moving = (status & 0x1) != 0;
    const bool estop = m_estopIn.load();
    const bool alarm = m_alarmIn.load();
    const bool stop = error || estop || alarm;
    const bool stallable = gp.WarnHomeMode != 2;

    switch (GetMotionState()) {
    case MotionIdle:
        if (stop) {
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
        if (!moving && !estop && !alarm) {
            SetMotionState(MotionBlocked);
            LogMessage(kLogState, "State changed: halting->blocked");
            port.ClearBuffer(module);
            LogMessage(LOG_ALWAYS | 3, "#### ClearBuffer() SafetyPlc ####");
        }
        break;
    case MotionBlocked:
        if ((gauge & 0xFFF) == 0) {
            SetMotionState(MotionCleared);
            LogMessage(kLogState, "State changed: blocked->cleared");
        }
        break;
    case MotionCleared:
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

void SafetyPlc::CircuitCycle(BackEnd& machine)
{
    // Without the redundant circuit test the circuit follows the emergency
    // stop; the relay test itself belongs to the safety work.
    const int before = m_circuitState.load();
    m_circuitState = machine.GetInput(1) ? 0 : 6;
    if (m_circuitState.load() != before)
        LogMessage(kLogState, "Safety circuit state change %d->%d", before, m_circuitState.load());
}
