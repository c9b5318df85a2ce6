// The handwheel jog's plan and its control law, pass by pass.
#include "realmachine/handwheeljog.h"

#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "config/transformation.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"

namespace {

constexpr int kLogWheelLoop = LOG_POSITION | 4; // 68
constexpr double kTimeUnitsPerSecond = 10000000.0; // time stamps in 100 ns

} // namespace

HandwheelJog::Settings HandwheelJog::Settings::FromParameters()
{
    const MachineParams& mp = GetMachineParams();
    Settings s;
    s.wheelAccFactor = mp.WheelAccFactor;
    s.wheelFilterTime = mp.WheelFilterTime;
    for (int n = 0; n < NumAxes; ++n) {
        s.maxVelocity[n] = mp.Axis[n].MaxVelocity;
        s.workAcceleration[n] = mp.Axis[n].WorkAcceler;
    }
    return s;
}

// Must run before Begin, which reads the settings and m_vmax stored here.
void HandwheelJog::Start(int axis, double step, double speed, bool snap, const Transformation& t,
                         const MachineState& state, const AxisVector& actual, const Settings& settings)
{
    m_settings = settings;
    m_axis = axis;
    // Under a rotation or mapping, a jog of one linear axis can move all three, hence mask 7;
    // otherwise only the axis's own bit is set, 8 for axis 3.
    m_axisMask = (axis >= 0 && axis <= 2 && (t.IsRotated() || t.IsMappingActive())) ? 7 : (1 << axis);
    m_step = step;
    m_startPos = t.ToWorkpiece(actual);
    // Rounds to the nearest multiple: 1.26 with a step of 0.1 gives floor(13.1) = 13 steps, so
    // 1.3. A zero step would divide by zero.
    if (snap && step > 0)
        m_startPos[axis] = std::floor(m_startPos[axis] / step + 0.5) * step;
    AxisVector ahead = m_startPos;
    ahead[axis] += step;
    const AxisVector startM = t.ToMachine(m_startPos);
    // The difference of two transformed points drops any fixed offset and leaves the machine
    // movement of one count.
    m_stepVec = t.ToMachine(ahead) - startM;
    // The wheel speed may be a typed value: a negative one counts by its
    // size (below 0 the velocity limit would turn the wheel's motion round),
    // one that is no number does not move.
    double v = std::isfinite(speed) ? std::fabs(speed) : 0.0;
    LimitVelocityByAxes(m_stepVec, v);
    m_vmax = v;
    m_accel = MaxAccelAlong(m_stepVec) * settings.wheelAccFactor / 100;
    GetTravelRange(state, startM, m_stepVec, m_limLow, m_limHigh);
}

// Makes the present wheel count the zero of the jog: both ring buffers are filled with the present
// readings, so the first passes see no jump from an older jog.
void HandwheelJog::Begin(int count, int t1, int t2)
{
    m_lastPos = count;
    m_lastT2 = t2;
    m_ff = 0;
    m_idle = 0;
    m_v = AxisVector();
    m_intDist = 0;
    for (int n = 0; n < NumAxes; ++n) {
        const bool in = (m_axisMask >> n) & 1;
        m_axisVmax[n] = in ? std::min(m_settings.maxVelocity[n], m_vmax) : 0;
        // Percent / 100 times the 10 ms pass gives 0.0001: an acceleration of 500 at 100 percent
        // allows a velocity change of 5 per pass.
        m_accelStep[n] = m_settings.workAcceleration[n] * m_settings.wheelAccFactor * 0.0001;
    }
    // One more than the filter time in passes, so 50 ms gives 6 and a time of 0 still gives a
    // valid length of 1.
    m_k = m_settings.wheelFilterTime / 10 + 1;
    m_filterA.SetLength(m_k);
    m_filterA.Fill(count);
    m_filterB.SetLength(m_k);
    m_filterB.Fill(t1);
    m_average.SetLength(m_k);
}

// Updates the wheel filters only on a new time stamp or with everyPass, but runs the control law
// on every call, so the axis keeps closing in on its target between wheel readings.
HandwheelJog::Command HandwheelJog::Step(int c, int t1, int t2, bool everyPass, const AxisVector& actual,
                                         const Transformation& t, const MachineState& state)
{
    const int k = m_k;
    if (t2 != m_lastT2 || everyPass) {
        const int old = m_filterA.Push(c);
        // Counts are scaled by k, so m_intDist holds k-ths of a step: 9 at k = 6 is 1.5 steps.
        m_intDist += m_average.Push((c - m_lastPos) * k);
        if (c == m_lastPos) {
            m_filterB.Push(t2);
            if (m_idle < 5) {
                ++m_idle;
                // A wheel silent for n passes turns no faster than one step in n * 10 ms. With a
                // step of 0.1 the cap falls from 10 to 2 over five passes, then the feed forward
                // becomes 0.
                const double cap = m_step / (m_idle * 0.01);
                m_ff = std::clamp(m_ff, -cap, cap);
            } else {
                m_ff = 0;
            }
        } else {
            m_idle = 0;
            const int oldT = m_filterB.Push(t1);
            const int dt = t1 - oldT;
            // Five counts of 0.1 within 500000 time units (50 ms) give 10 units per second; equal
            // stamps would divide by zero.
            m_ff = dt != 0 ? m_step * (c - old) / dt * kTimeUnitsPerSecond : 0;
            m_lastPos = c;
        }
        m_lastT2 = t2;
    }
    // The smoothed wheel position in steps, held inside the range.
    double d = static_cast<double>(m_intDist) / k;
    if (d > m_limHigh) {
        // Writing the limit back discards the surplus turns, which would otherwise have to be
        // turned back first. Rounding goes inwards to a whole step: 12.7 becomes 12, and a low
        // limit of -3.4 becomes -3.
        m_intDist = static_cast<long>(std::floor(m_limHigh)) * k;
        d = static_cast<double>(m_intDist) / k;
        m_ff = 0;
    } else if (d < m_limLow) {
        m_intDist = static_cast<long>(std::ceil(m_limLow)) * k;
        d = static_cast<double>(m_intDist) / k;
        m_ff = 0;
    }
    Command cmd;
    AxisVector targetW = m_startPos;
    targetW[m_axis] += m_step * d;
    cmd.target = t.ToMachine(targetW);
    cmd.feedForward = m_ff;
    const AxisVector diff = cmd.target - actual;
    AxisVector w = diff * 6.0 + m_stepVec * (m_ff * 0.7);

    // Braking before the soft limits.
    double f = 1;
    for (int n = 0; n < NumAxes; ++n) {
        if (!((m_axisMask >> n) & 1) || w[n] == 0)
            continue;
        const double limit = w[n] > 0 ? state.GetAxisMax(n) : state.GetAxisMin(n);
        const double rest = limit - actual[n];
        if ((rest > 0) == (w[n] > 0) && rest != 0) {
            // The speed from which m_accel stops within the remaining distance, with 30 percent in
            // reserve: acceleration 200 and distance 1 give 20 * 0.7 = 14. The smallest factor of
            // the axes scales the whole vector, which keeps its direction.
            const double allowed = std::sqrt(2 * m_accel * std::fabs(rest)) * 0.7;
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
    AxisVector delta = w - m_v;
    f = 1;
    for (int n = 0; n < NumAxes; ++n)
        if (((m_axisMask >> n) & 1) && std::fabs(delta[n]) > m_accelStep[n])
            f = std::min(f, m_accelStep[n] / std::fabs(delta[n]));
    m_v = m_v + delta * f;
    // Velocity.
    f = 1;
    for (int n = 0; n < NumAxes; ++n) {
        if (!((m_axisMask >> n) & 1))
            m_v[n] = 0;
        else if (std::fabs(m_v[n]) > m_vmax)
            f = std::min(f, m_vmax / std::fabs(m_v[n]));
    }
    m_v *= f;
    cmd.velocity = m_v;
    // The command: a direction of fixed length and the speed ratio.
    const double length = m_v.Length();
    const double s = std::min(length, m_vmax);
    // The direction has length 1.28 * m_vmax at any speed, and only the ratio carries the speed.
    // At standstill the division is skipped and the direction keeps its default.
    if (length > 0)
        cmd.direction = m_v * (m_vmax / length * 1.28);
    // Half the planned speed gives 536870912. After Stop m_vmax is 0, and the test avoids dividing
    // by it.
    cmd.ratio = m_vmax > 0 ? static_cast<int32_t>(std::floor(s / m_vmax * 1073741824.0 + 0.5)) : 0;
    return cmd;
}

// With m_vmax at 0, a later Step scales its velocity to zero; a new jog needs Start and Begin
// again.
void HandwheelJog::Stop()
{
    m_vmax = 0;
    m_step = 0;
    m_axisVmax = AxisVector();
}
