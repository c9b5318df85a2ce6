// The rotation dialog's result on the machine: the rotation line as a
// temporary MDI run, then the direct move of the stepped rotary axes, which
// waits until the line has ended (a move started beside a running line
// would be refused).  GUI thread.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "gui/mainframe/motionstate.h"
#include "gui/operation/rotatedialog.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"

int Quorvane2Frame::ShowRotationDialog(RotateDialog& dlg) { return dlg.ShowModal(); }

void Quorvane2Frame::ApplyRotation(const RotationRun& run)
{
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    MachineState* state = GetCurrentState();
    if (!be || !state || (!run.HasCommand() && !run.HasMove()))
        return;
    if (m.manualAction != ManualNone) {
        // Something else still moves the machine: nothing of the rotation
        // starts, and the operator is told so.
        IsMachineRunning(true);
        return;
    }
    m_rotationRun = std::make_shared<RotationRun>(run);
    if (run.HasCommand()) {
        LogMessage(0x13, "Rotation: %s", static_cast<const char*>(run.GetCommand().utf8_str()));
        m.manualAction = ManualMdi;
        m.runTime = wxDateTime::Now();
        be->GetActualPosition(m.mdiStartPos);
        StartTimer1();
        m_parser.SetTarget(dynamic_cast<FrontEnd*>(be), state);
        m_rotationRun->Start(*be, m_prgState.get());
    } else {
        m_rotationRun->Start(*be, nullptr);
        StartTimer1();
    }
    RotationTick();
}

void Quorvane2Frame::RotationTick()
{
    if (!m_rotationRun || !m_backEnd || m_motion->manualAction != ManualNone)
        return;
    const std::shared_ptr<RotationRun> run = m_rotationRun;
    if (!run->HasMove()) {
        m_rotationRun.reset();
        return;
    }
    // A rotation line that failed leaves the axes where they are.
    if (m_backEnd->GetState() & BackEnd::stateError) {
        m_rotationRun.reset();
        return;
    }
    if (!run->TakeMove(*m_backEnd))
        return; // the machine is still busy
    m_rotationRun.reset();
    DirectMove(true, run->GetMoveTarget());
    // The timer ends this move like the toggles' moves.
    if (m_motion->manualAction == ManualMove)
        m_motion->liftPending = true;
}
