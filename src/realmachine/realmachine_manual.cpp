// The machine's side of manual motion: the commands hand the parameters in
// force to ManualMotion, and the machine answers its host calls (stop
// condition sets, the controller position of a homed axis, the homed flag).
#include "config/logging.h"
#include "motion/joglimits.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogHome = LOG_TRACE | 3;
constexpr int kOutputHomed = 27;

} // namespace

// The settings are taken anew at each call, here and in the commands below, so a changed parameter
// counts from the next command on.
void RealMachine::ExecuteJog(int axis, bool positive, int axis2, bool positive2, double step, double speed, bool snap)
{
    m_manual.Jog(axis, positive, axis2, positive2, step, speed, snap, ManualMotion::Settings::FromParameters());
}

void RealMachine::ExecuteMoveTo(const AxisVector& target, double safeZ, double speed, bool direct)
{
    m_manual.MoveTo(target, safeZ, speed, direct, ManualMotion::Settings::FromParameters());
}

void RealMachine::LimitJogSpeedForDoor(double& speed)
{
    ManualMotion::LimitSpeedForDoor(speed, IsSpeedLimited(), ManualMotion::Settings::FromParameters());
}

void RealMachine::ExecuteHome(int axisMask, bool setOnly)
{
    m_manual.Home(axisMask, setOnly, ManualMotion::Settings::FromParameters());
}

void RealMachine::MoveToProbe(const AxisVector& target, double speed, StopConditions conds)
{
    m_manual.MoveToProbe(target, speed, conds, ManualMotion::Settings::FromParameters());
}

bool RealMachine::MoveAxisToProbe(int axis, double distance, double speed, StopConditions conds)
{
    return m_manual.MoveAxisToProbe(axis, distance, speed, conds, ManualMotion::Settings::FromParameters());
}

void RealMachine::SetHomedAxes(int mask) { m_manual.SetHomedAxes(mask); }

// Replaces only the active set; the machine's own set in m_stopConds stays as it is.
// SetStopCondition is called on the copy, as at the connection.
void RealMachine::UseStopConditions(const StopConditions& set)
{
    m_activeStopConds = set;
    m_activeStopConds.SetStopCondition();
}

// Gives the controller a new position for one axis without a move, then brings the machine's own
// picture of the position in line with it.
void RealMachine::SetControllerPosition(int axis, double position, int channel, int slaveChannel)
{
    const int n = m_output.PositionToSteps(axis, channel, position);
    LogMessage(kLogHome, "ResetPosition a=%d end=%f off=%d", axis, position, n);
    m_port.SetAxisPosition(m_link.module, channel, n);
    // A negative slave channel means the axis has none. The slave gets its own step count, because
    // the conversion depends on the channel.
    if (slaveChannel >= 0) {
        const int ns = m_output.PositionToSteps(axis, slaveChannel, position);
        m_port.SetAxisPosition(m_link.module, slaveChannel, ns);
        LogMessage(kLogHome, "ResetPosition Slave off=%d", ns);
    }
    // The new position must be acknowledged before it is read back, and ResetTangential needs the
    // raw position of that reading.
    m_port.Sync(m_link.module, true);
    m_io.ReadPosition();
    m_output.ResetTangential(m_io.GetRawPosition());
    m_io.GetLubrication().SetAxisPosition(axis, position);
}

void RealMachine::AllAxesHomed()
{
    machineState->SetModalFlag(MODE_HOMED, true);
    // Immediate, so the output is sent even if it already has this state, and without the wait for
    // standstill that a buffered output on another module needs.
    InternalSetOutput(kOutputHomed, true, true);
}

// Counterpart of AllAxesHomed: the modal flag and the output change together, so that both tell
// the same.
void RealMachine::HomingLost()
{
    machineState->ClearModalFlag(MODE_HOMED);
    InternalSetOutput(kOutputHomed, false, true);
}

AxisVector RealMachine::LimitJog(const AxisVector& position, const AxisVector& direction, double step, double& speed,
                                 bool snap)
{
    return LimitJogMove(*this, position, direction, step, speed, snap);
}
