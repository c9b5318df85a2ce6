// Handwheel jog: one axis follows the wheel of the handset module or of a
// USB handwheel, one step of the chosen size per count.  No positions are
// queued; a closed loop on the worker turns the wheel's count and time
// stamps every 10 ms into a velocity command for the controller's handwheel
// mode, limited by the axes' velocity and acceleration and braked before the
// soft limits.
#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/trajectorylimits.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogWheel = LOG_ALWAYS | 1; // 0x8001
constexpr int kLogWheelLoop = LOG_POSITION | 4; // 68
constexpr double kTimeUnitsPerSecond = 10000000.0; // time stamps in 100 ns

} // namespace

void RealMachine::StartHandwheelJog(int axis, double step, double speed, bool snap)
{
    if (m_state.load() & stateHandwheel)
        StopHandwheelJog();
    if (axis < 0 || axis >= NumAxes || !BeginManualMotion())
        return;
    const MachineParams& mp = GetMachineParams();
    const Transformation* t = machineState->GetActiveTransformation();
    m_hwAxis = axis;
    m_hwAxisMask = (axis >= 0 && axis <= 2 && (t->IsRotated() || t->IsMappingActive())) ? 7 : (1 << axis);
    m_hwStep = step;
    m_hwStartPos = t->ToWorkpiece(m_actPos);
    if (snap && step > 0)
        m_hwStartPos[axis] = std::floor(m_hwStartPos[axis] / step + 0.5) * step;
    AxisVector ahead = m_hwStartPos;
    ahead[axis] += step;
    const AxisVector startM = t->ToMachine(m_hwStartPos);
    m_hwStepVec = t->ToMachine(ahead) - startM;
    double v = speed;
    LimitVelocityByAxes(m_hwStepVec, v);
    m_hwJogVmax = v;
    m_hwJogAccel = MaxAccelAlong(m_hwStepVec) * mp.WheelAccFactor / 100;
    GetTravelRange(*machineState, startM, m_hwStepVec, m_hwLimLow, m_hwLimHigh);
    LogMessage(kLogWheel, "Start handwheel jog a=%d step=%f v=%f", axis, step, m_hwJogVmax);
    m_port.StartHandwheelJog(m_module, m_hwJogAccel, m_hwJogVmax, 0.025, 0.02);
    SetStateBits(stateHandwheel);
    LogMessage(LOG_POSITION | 3, "StartHandwheelJog startPos=%f rawPos=%d", m_hwStartPos[axis], m_hwPos[0].load());
}

void RealMachine::ExecuteHandwheelJog()
{
    if (!(m_state.load() & stateHandwheel))
        return;
    const MachineParams& mp = GetMachineParams();
    const Transformation* t = machineState->GetActiveTransformation();
    int lastPos = m_hwPos[0].load();
    int lastT2 = m_hwPos[2].load();
    double ff = 0;
    int idle = 0;
    AxisVector v;
    long intDist = 0;
    AxisVector accelStep;
    for (int n = 0; n < NumAxes; ++n) {
        const bool in = (m_hwAxisMask >> n) & 1;
        m_hwAxisVmax[n] = in ? std::min(mp.Axis[n].MaxVelocity, m_hwJogVmax) : 0;
        accelStep[n] = mp.Axis[n].WorkAcceler * mp.WheelAccFactor * 0.0001;
    }
    const int k = mp.WheelFilterTime / 10 + 1;
    m_hwFilterA.SetLength(k);
    m_hwFilterA.Fill(lastPos);
    m_hwFilterB.SetLength(k);
    m_hwFilterB.Fill(m_hwPos[1].load());
    m_hwAverage.SetLength(k);
    LogMessage(kLogWheel, "ExecuteHandwheelJog lastPos=%d startPos=%f", lastPos, m_hwStartPos[m_hwAxis]);

    try {
        for (int pass = 0; m_state.load() & stateHandwheel; ++pass) {
            if (pass % 4 == 0) {
                CheckMachineStop(true);
                OnProgress(0);
                if (!(m_state.load() & stateHandwheel))
                    break;
            } else {
                ServeHandset();
                GetInternalActPos();
            }
            const int c = m_hwPos[0].load(), t1 = m_hwPos[1].load(), t2 = m_hwPos[2].load();
            LogMessage(LOG_POSITION | 6, "Handwheel jog encPos=%X t1=%X t2=%X", c, t1, t2);
            if (t2 != lastT2 || GetGeneralParams().HandwheelKind == 3) {
                const int old = m_hwFilterA.Push(c);
                intDist += m_hwAverage.Push((c - lastPos) * k);
                if (c == lastPos) {
                    m_hwFilterB.Push(t2);
                    if (idle < 5) {
                        ++idle;
                        const double cap = m_hwStep / (idle * 0.01);
                        ff = std::clamp(ff, -cap, cap);
                    } else {
                        ff = 0;
                    }
                } else {
                    idle = 0;
                    const int oldT = m_hwFilterB.Push(t1);
                    const int dt = t1 - oldT;
                    ff = dt != 0 ? m_hwStep * (c - old) / dt * kTimeUnitsPerSecond : 0;
                    lastPos = c;
                }
                lastT2 = t2;
            }
            // The smoothed wheel position in steps, held inside the range.
            double d = static_cast<double>(intDist) / k;
            if (d > m_hwLimHigh) {
                intDist = static_cast<long>(std::floor(m_hwLimHigh)) * k;
                d = static_cast<double>(intDist) / k;
                ff = 0;
            } else if (d < m_hwLimLow) {
                intDist = static_cast<long>(std::ceil(m_hwLimLow)) * k;
                d = static_cast<double>(intDist) / k;
                ff = 0;
            }
            AxisVector targetW = m_hwStartPos;
            targetW[m_hwAxis] += m_hwStep * d;
            const AxisVector target = t->ToMachine(targetW);
            const AxisVector diff = target - m_actPos;
            AxisVector w = diff * 6.0 + m_hwStepVec * (ff * 0.7);

            // Braking before the soft limits.
            double f = 1;
            for (int n = 0; n < NumAxes; ++n) {
                if (!((m_hwAxisMask >> n) & 1) || w[n] == 0)
                    continue;
                const double limit = w[n] > 0 ? machineState->GetAxisMax(n) : machineState->GetAxisMin(n);
                const double rest = limit - m_actPos[n];
                if ((rest > 0) == (w[n] > 0) && rest != 0) {
                    const double allowed = std::sqrt(2 * m_hwJogAccel * std::fabs(rest)) * 0.7;
                    if (std::fabs(w[n]) > allowed)
                        f = std::min(f, allowed / std::fabs(w[n]));
                } else {
                    LogMessage(kLogWheelLoop, "static V Limit Overshot axis=%d", n);
                }
            }
            if (f < 1) {
                w *= f;
                LogMessage(kLogWheelLoop, "static V Limit Braking");
            }
            // Acceleration.
            AxisVector delta = w - v;
            f = 1;
            for (int n = 0; n < NumAxes; ++n)
                if (((m_hwAxisMask >> n) & 1) && std::fabs(delta[n]) > accelStep[n])
                    f = std::min(f, accelStep[n] / std::fabs(delta[n]));
            v = v + delta * f;
            // Velocity.
            f = 1;
            for (int n = 0; n < NumAxes; ++n) {
                if (!((m_hwAxisMask >> n) & 1))
                    v[n] = 0;
                else if (std::fabs(v[n]) > m_hwJogVmax)
                    f = std::min(f, m_hwJogVmax / std::fabs(v[n]));
            }
            v *= f;
            // The command: a direction of fixed length and the speed ratio.
            const double length = v.Length();
            const double s = std::min(length, m_hwJogVmax);
            AxisVector direction;
            if (length > 0)
                direction = v * (m_hwJogVmax / length * 1.28);
            AxisSteps increments;
            m_output.ToMotorSteps(direction, increments, (m_state.load() & stateHandwheel) != 0);
            const int32_t ratio =
                m_hwJogVmax > 0 ? static_cast<int32_t>(std::floor(s / m_hwJogVmax * 1073741824.0 + 0.5)) : 0;
            LogMessage(kLogWheelLoop, "Handwheel jog destPos=(%f,%f,%f) ff=%f vel=(%f,%f,%f) abs=%X", target[0],
                       target[1], target[2], ff, v[0], v[1], v[2], ratio);
            m_port.HandwheelJog(m_module, ratio, increments.Data(), m_posChannels);
            m_port.Pause(10);
        }
    } catch (const Error_t&) {
        // A stop ends the jog: the controller leaves its handwheel mode and
        // the machine is brought to a clean stop before the error goes on.
        try {
            StopHandwheelJog();
        } catch (const Error_t&) {
        }
        throw;
    }
    LogMessage(kLogWheel, "ExecuteHandwheelJog leave");
}

void RealMachine::StopHandwheelJog()
{
    LogMessage(kLogWheel, "Stop handwheel jog");
    m_port.StartHandwheelJog(m_module, 0, m_hwJogVmax, 0, 0);
    m_hwJogVmax = 0;
    m_hwStep = 0;
    m_hwAxisVmax = AxisVector();
    struct Leave {
        RealMachine& m;
        ~Leave()
        {
            m.ClearStateBits(stateHandwheel | stateBusy);
            m.EndMotion();
        }
    } leave{*this};
    WaitStopAndSync(true);
}
