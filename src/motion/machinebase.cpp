/*
 * Packs each operator command into a WorkCmd on the caller's stack and hands it to the worker
 * through Post, which returns once the worker has answered or has not taken it. Jogs, positioning
 * and homing first reset the displayed line to 0. The outcome of a command text run comes back
 * separately, under its own lock.
 */
#include "motion/machinebase.h"

bool MachineBase::Start() { return WorkerThread::Start(); }

void MachineBase::RunProgram()
{
    WorkCmd cmd(CMD_RUN);
    Post(cmd);
}

void MachineBase::RunMdi(const wxString& text)
{
    WorkCmd cmd;
    const wxString copy = text;
    // The command holds a pointer to this local string, so it relies on Post waiting for the
    // answer before the string goes out of scope.
    cmd.PackRunMdi(&copy);
    Post(cmd);
}

void MachineBase::StopProgram(bool flag)
{
    WorkCmd cmd;
    cmd.PackStopProgram(flag);
    // A worker that does not take the stop still finds the break at its
    // next look at the state word.
    if (!Post(cmd) && (GetState() & (stateBusy | statePaused)))
        SetStateBits(stateBreak);
}

void MachineBase::ContinueProgram()
{
    WorkCmd cmd(CMD_CONTINUE);
    Post(cmd);
}

void MachineBase::Jog(int axis, bool positive, double step, double speed, bool snap)
{
    SetLine(0);
    WorkCmd cmd;
    // The single-axis jog uses the two-axis command with -1 as the second axis.
    cmd.PackJog(axis, positive, -1, false, step, speed, snap);
    Post(cmd);
}

void MachineBase::JogTwoAxes(int axis1, bool positive1, int axis2, bool positive2, double step, double speed,
                             bool snap)
{
    SetLine(0);
    WorkCmd cmd;
    cmd.PackJog(axis1, positive1, axis2, positive2, step, speed, snap);
    Post(cmd);
}

void MachineBase::MoveTo(const AxisVector& target, double safeZ, double speed, bool direct)
{
    SetLine(0);
    WorkCmd cmd;
    cmd.PackMoveTo(target, safeZ, speed, direct);
    Post(cmd);
}

void MachineBase::Home(int axis)
{
    SetLine(0);
    WorkCmd cmd;
    cmd.PackHome(axis);
    Post(cmd);
}

void MachineBase::StopMotion()
{
    WorkCmd cmd(CMD_STOP_MOTION);
    Post(cmd);
}

void MachineBase::SetThcEnable(bool on)
{
    WorkCmd cmd;
    cmd.PackThcEnable(on);
    Post(cmd);
}

int MachineBase::GetTextRunError(wxString* text) const
{
    std::lock_guard<std::mutex> lock(m_textErrorLock);
    if (text)
        *text = m_textErrorText.Clone();
    return m_textErrorCode;
}

void MachineBase::SetTextRunError(int code, const wxString& text)
{
    // Code and text change under one lock, so GetTextRunError reads a matching pair.
    std::lock_guard<std::mutex> lock(m_textErrorLock);
    m_textErrorCode = code;
    m_textErrorText = text.Clone();
}
