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
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogWheel = LOG_ALWAYS | 1; // 0x8001
constexpr int kLogWheelLoop = LOG_POSITION | 4; // 68

} // namespace

void RealMachine::StartHandwheelJog(int axis, double step, double speed, bool snap)
{
    if (m_state.load() & stateHandwheel)
        StopHandwheelJog();
    if (axis < 0 || axis >= NumAxes || !BeginManualMotion())
        return;
    const Transformation* t = machineState->GetActiveTransformation();
    m_wheel.Start(axis, step, speed, snap, *t, *machineState, m_io.GetPosition(), HandwheelJog::Settings::FromParameters());
    LogMessage(kLogWheel, "Start handwheel jog a=%d step=%f v=%f", axis, step, m_wheel.GetVmax());
    m_port.StartHandwheelJog(m_link.module, m_wheel.GetAcceleration(), m_wheel.GetVmax(), 0.025, 0.02);
    SetStateBits(stateHandwheel);
    LogMessage(LOG_POSITION | 3, "StartHandwheelJog startPos=%f rawPos=%d", m_wheel.GetStart()[axis],
               m_io.GetHandwheelValue(0));
}

void RealMachine::ExecuteHandwheelJog()
{
    if (!(m_state.load() & stateHandwheel))
        return;
    const Transformation* t = machineState->GetActiveTransformation();
    const IoCycle::HandwheelSample first = m_io.GetHandwheelSample();
    m_wheel.Begin(first.value[0], first.value[1], first.value[2]);
    LogMessage(kLogWheel, "ExecuteHandwheelJog lastPos=%d startPos=%f", first.value[0],
               m_wheel.GetStart()[m_wheel.GetAxis()]);

    try {
        for (int pass = 0; m_state.load() & stateHandwheel; ++pass) {
            if (pass % 4 == 0) {
                CheckMachineStop(true);
                OnProgress(0);
                if (!(m_state.load() & stateHandwheel))
                    break;
            } else {
                m_io.ServeHandset();
                m_io.ReadPosition();
            }
            const IoCycle::HandwheelSample sample = m_io.GetHandwheelSample();
            const int c = sample.value[0], t1 = sample.value[1], t2 = sample.value[2];
            LogMessage(LOG_POSITION | 6, "Handwheel jog encPos=%X t1=%X t2=%X", c, t1, t2);
            const HandwheelJog::Command cmd = m_wheel.Step(c, t1, t2, GetGeneralParams().HandwheelKind == 3,
                                                           m_io.GetPosition(), *t, *machineState);
            AxisSteps increments;
            m_output.ToMotorSteps(cmd.direction, increments, (m_state.load() & stateHandwheel) != 0);
            LogMessage(kLogWheelLoop, "Handwheel jog destPos=(%f,%f,%f) ff=%f vel=(%f,%f,%f) abs=%X", cmd.target[0],
                       cmd.target[1], cmd.target[2], cmd.feedForward, cmd.velocity[0], cmd.velocity[1],
                       cmd.velocity[2], cmd.ratio);
            m_port.HandwheelJog(m_link.module, cmd.ratio, increments.Data(), m_link.channels);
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
    m_port.StartHandwheelJog(m_link.module, 0, m_wheel.GetVmax(), 0, 0);
    m_wheel.Stop();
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
