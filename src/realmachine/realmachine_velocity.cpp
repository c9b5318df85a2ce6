// Acceleration, velocity and overrides.  The controller runs its own
// velocity profile: the machine sets an acceleration (with a maximum
// velocity, the corner filter time and the emergency deceleration), a path
// velocity for each stretch of positions, and the feed and spindle
// overrides that the controller applies on top.
#include <algorithm>
#include <cmath>

#include "config/linkedlist.h"
#include "config/logging.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/trajectorylimits.h"
#include "realmachine/realmachine.h"

namespace {
constexpr int kLogVel = LOG_POSITION | 3; // 0x43
constexpr int kLogStep = LOG_POSITION | 4; // 0x44
} // namespace

void RealMachine::ChangeAcceleration(double a, double vmax)
{
    if (a == m_acceleration && !(vmax > m_vmax))
        return;
    ChangeVelocity(0);
    if (a > 1000000)
        LogMessage(LOG_POSITION | 1, "ChangeAcceleration a undefiniert!!!");
    InternalWaitStop(false);
    if (m_driverOk) {
        const double estop = MinXyzStopAccel();
        m_driverOk = m_port.SetAcceleration(m_module, a, vmax, m_filterTime, estop, 0);
        LogMessage(kLogVel, "ChangeAcceleration a=%f vmax=%f filterTime=%f estopAcc=%f", a, vmax, m_filterTime,
                   estop);
    }
    HandleDriverError();
    m_acceleration = a;
    m_vmax = vmax;
}

void RealMachine::ChangeVelocity(double v)
{
    if (v > m_vmax) {
        if (v > m_vmax * 1.001)
            ReportAssertFailure(__FILE__, __LINE__, __func__, "v <= currVmax * 1.001", "ChangeVelocity: v > Vmax!");
        LogMessage(LOG_POSITION | 1, "ChangeVelocity !!! v=%f max=%f", v, m_vmax);
        v = m_vmax;
    }
    if (v == m_velocity)
        return;
    if (v == 0) {
        // The exact end point, with the last, shorter step taking one cycle.
        const double d = (m_curEnd - m_interpPos).Length();
        if (d > GetMachineParams().PositionEpsilon && !IsTangentialTool() && m_velocity > 0) {
            const double r = d / (m_velocity * Cycle);
            if (r < 0.99) {
                m_driverOk = m_port.SetVelocity(m_module, m_velocity * r);
                HandleDriverError();
            }
        }
        LogMessage(kLogStep, "NextPosition(optional)");
        NextPosition(m_curEnd, 1);
        m_remSegLen = 0;
        m_tangCount = 0;
    } else if (m_runMode.load() != 0) {
        LogMessage(kLogStep, "ChangeVelocity != execStd");
    }
    LogMessage(kLogVel, "ChangeVelocity %f", v);
    if (v == 0 || m_velocity == 0 || !(IsTangentialTool() || m_backlashOn)) {
        m_driverOk = m_port.SetVelocity(m_module, v);
        if (v > 0 && m_driverOk && thcState.TakeChanged()) {
            const int32_t raw = m_port.VelocityToRaw(m_module, v);
            m_driverOk = m_port.SetPar(m_module, 5, &raw, 1);
            LogMessage(kLogVel, "NomVelocity THC %x", raw);
        }
        HandleDriverError();
    }
    m_velocity = v;
}

void RealMachine::ChangeFeedOvr(double percent)
{
    if (m_lookahead.TestModeBit(MODE_FEED_LOCK))
        percent = 100;
    const double eff = std::clamp(percent * m_feedFactor, 0.0, 100.0);
    if (eff == m_actFeedOvr)
        return;
    LogMessage(kLogVel, "ChangeFeedOvr eff=%f fact=%f", eff, m_feedFactor);
    m_driverOk = m_port.SetFeedOverride(m_module, eff);
    m_actFeedOvr = eff;
    HandleDriverError();
}

void RealMachine::SetFeedFactor(double factor)
{
    if (factor == m_feedFactor)
        return;
    m_feedFactor = factor;
    m_acceleration = -1;
}

void RealMachine::ChangeSpindleOvr(double percent)
{
    if (m_lookahead.TestModeBit(MODE_SPINDLE_LOCK))
        percent = 100;
    if (m_toolMaxS != 0 && m_nomS > 0 && m_toolMaxS < m_nomS * percent / 100) {
        percent = m_toolMaxS / m_nomS * 100;
        LogMessage(LOG_INOUT | 1, "ChangeSpindleOvr rate limited, toolMaxS=%f", m_toolMaxS);
    }
    percent = std::clamp(percent, 0.0, 150.0);
    if (percent == m_spindleOvr.load())
        return;
    LogMessage(LOG_INOUT | 4, "ChangeSpindleOvr rate=%f nomS=%f", percent, m_nomS);
    m_driverOk = m_port.SetSpindleOverride(m_module, percent);
    m_spindleOvr = percent;
    HandleDriverError();
}

void RealMachine::AcceptArcVoltageOverride()
{
    const GeneralParams& gp = GetGeneralParams();
    m_arcVoltNom = m_spindleOvr.load() * m_arcVoltNom / 100;
    const int32_t raw = gp.ThcDivider != 0 ? static_cast<int32_t>(std::lround(m_arcVoltNom / gp.ThcDivider * 409.6)) : 0;
    m_driverOk = m_port.SetPar(m_module, 4, &raw, 1);
    machineState->SetVar(981, m_arcVoltNom);
    HandleDriverError();
}
