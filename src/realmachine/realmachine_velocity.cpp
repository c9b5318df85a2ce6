// The controller's velocity settings as the planner asks for them
// (acceleration, path velocity, feed override) and the spindle and arc
// voltage overrides.  The controller runs its own velocity profile on top
// of the positions: it ramps to each path velocity with the acceleration in
// force and applies the overrides.
#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "machine/generalparams.h"
#include "motion/trajectorylimits.h"
#include "realmachine/realmachine.h"

namespace {
constexpr int kLogVel = LOG_POSITION | 3; // 0x43
} // namespace

void RealMachine::SetAcceleration(double a, double vmax, double filterTime)
{
    InternalWaitStop(false);
    if (m_link.ok) {
        const double estop = MinXyzStopAccel();
        m_link.ok = m_port.SetAcceleration(m_link.module, a, vmax, filterTime, estop, 0);
        LogMessage(kLogVel, "ChangeAcceleration a=%f vmax=%f filterTime=%f estopAcc=%f", a, vmax, filterTime,
                   estop);
    }
    HandleDriverError();
}

void RealMachine::SetPathVelocity(double v, bool lastStep)
{
    m_link.ok = m_port.SetVelocity(m_link.module, v);
    if (!lastStep && v > 0 && m_link.ok && thcState.TakeChanged()) {
        const int32_t raw = m_port.VelocityToRaw(m_link.module, v);
        m_link.ok = m_port.SetPar(m_link.module, 5, &raw, 1);
        LogMessage(kLogVel, "NomVelocity THC %x", raw);
    }
    HandleDriverError();
}

void RealMachine::SendFeedOverride(double percent)
{
    m_link.ok = m_port.SetFeedOverride(m_link.module, percent);
    HandleDriverError();
}

void RealMachine::ChangeSpindleOvr(double percent, bool resend)
{
    if (m_planner.Lookahead().TestModeBit(MODE_SPINDLE_LOCK))
        percent = 100;
    if (m_toolMaxS != 0 && m_nomS > 0 && m_toolMaxS < m_nomS * percent / 100) {
        percent = m_toolMaxS / m_nomS * 100;
        LogMessage(LOG_INOUT | 1, "ChangeSpindleOvr rate limited, toolMaxS=%f", m_toolMaxS);
    }
    percent = std::clamp(percent, 0.0, 150.0);
    if (percent == m_spindleOvr.load() && !resend)
        return;
    LogMessage(LOG_INOUT | 4, "ChangeSpindleOvr rate=%f nomS=%f", percent, m_nomS);
    m_link.ok = m_port.SetSpindleOverride(m_link.module, percent);
    m_spindleOvr = percent;
    HandleDriverError();
}

void RealMachine::AcceptArcVoltageOverride()
{
    const GeneralParams& gp = GetGeneralParams();
    m_arcVoltNom = m_spindleOvr.load() * m_arcVoltNom / 100;
    const int32_t raw = gp.ThcDivider != 0 ? static_cast<int32_t>(std::lround(m_arcVoltNom / gp.ThcDivider * 409.6)) : 0;
    m_link.ok = m_port.SetPar(m_link.module, 4, &raw, 1);
    machineState->SetVar(981, m_arcVoltNom);
    HandleDriverError();
}
