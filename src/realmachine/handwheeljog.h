// The handwheel jog's control loop: one axis follows the wheel, one step of
// the chosen size per count.  Start plans the jog (the step in machine
// coordinates, the speed and acceleration along it, the travel range inside
// the soft limits); each pass then turns the wheel's count and time stamps
// and the actual position into a velocity command for the controller's
// handwheel mode, limited by the axes' velocity and acceleration and braked
// before the soft limits.  It sends nothing itself: the owner reads the
// wheel, sends the command and paces the passes (10 ms).
//
// Units: positions in machine units, velocities per second, accelerations
// per second squared; wheel time stamps in 100 ns.  The speed ratio of a
// command is 2^30 for the full planned speed.
//
// Threads: the machine's worker (or the one thread of a test); the getters
// are for displays and tests on the same thread.
#pragma once
#include <cstdint>

#include "config/coordinates.h"
#include "motion/movingavg.h"

class MachineState;
class Transformation;

class HandwheelJog {
public:
    // The machine parameters the loop uses.
    struct Settings {
        double wheelAccFactor = 100; // percent of the axes' acceleration
        int wheelFilterTime = 0;     // ms of wheel smoothing
        AxisVector maxVelocity;      // per axis
        AxisVector workAcceleration; // per axis
        static Settings FromParameters();
    };

    // One pass's command.
    struct Command {
        AxisVector target;    // where the wheel wants the machine
        AxisVector velocity;  // commanded velocity per axis
        AxisVector direction; // the velocity's direction, of fixed length
        int32_t ratio = 0;    // speed along it, 2^30 = the planned speed
        double feedForward = 0;
    };

    // Plans a jog of logical axis `axis` by `step` per count at `speed`
    // from `actual` (machine coordinates) under the transformation `t` of
    // `state`; `snap`: the start is rounded to a multiple of the step.
    void Start(int axis, double step, double speed, bool snap, const Transformation& t, const MachineState& state,
               const AxisVector& actual, const Settings& settings);
    // The loop begins with the wheel at `count`, first time stamp `t1`.
    void Begin(int count, int t1, int t2);
    // One pass with the wheel at `count` and time stamps `t1`, `t2`;
    // `everyPass`: the wheel is new on every pass (a USB handwheel).
    Command Step(int count, int t1, int t2, bool everyPass, const AxisVector& actual, const Transformation& t,
                 const MachineState& state);
    // The jog is over: speed, step and limits cleared.
    void Stop();

    int GetAxis() const { return m_axis; }
    int GetAxisMask() const { return m_axisMask; }
    double GetStep() const { return m_step; }
    double GetVmax() const { return m_vmax; }
    double GetAcceleration() const { return m_accel; }
    const AxisVector& GetStart() const { return m_startPos; }
    const AxisVector& GetStepVector() const { return m_stepVec; }
    double GetLimitLow() const { return m_limLow; }
    double GetLimitHigh() const { return m_limHigh; }
    // The filter length of the running loop, in passes.
    int GetFilterLength() const { return m_k; }

private:
    Settings m_settings;
    int m_axis = 0;
    int m_axisMask = 0;
    double m_step = 0;
    AxisVector m_startPos;
    AxisVector m_stepVec;
    double m_vmax = 0;
    double m_accel = 0;
    double m_limLow = 0, m_limHigh = 0;
    AxisVector m_axisVmax;
    AxisVector m_accelStep;

    // The loop's state.
    RingBuffer m_filterA{26, false};
    RingBuffer m_filterB{26, false};
    MovingAvg m_average{26, true};
    int m_k = 1;
    int m_lastPos = 0;
    int m_lastT2 = 0;
    double m_ff = 0;
    int m_idle = 0;
    long m_intDist = 0;
    AxisVector m_v;
};
