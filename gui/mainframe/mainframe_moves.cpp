// The main window: direct moves (park position, work zero, camera offset,
// one axis to zero, the lift after zeroing) and the workpiece rotation.
#include "gui/mainframe/quorvane2frame.h"

#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/transformation.h"
#include "gui/mainframe/directmove.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/rotatedialog.h"
#include "gui/state/guiparameters.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/choice.h>
#include <wx/tglbtn.h>

#include <cmath>

namespace {
// Variables of the camera's crosshair offset from the tool (mm).
constexpr int CameraOffsetX = 978;
constexpr int CameraOffsetY = 979;

// The axis lifted like Z (letter W with TreatWasZ), or -1.
int LiftedWAxis()
{
    const int w = GetAxisConfig().ChannelOfAxisLetter('W');
    // Either condition failing gives -1, which DirectMove and StartZeroLift hand on to the
    // planning and keep-out calls unchanged.
    return w >= 0 && GetGeneralParams().TreatWasZ ? w : -1;
}
} // namespace

// With start false, an action under way is stopped and closed through EndManualMove, and target is
// not read, so callers may leave it empty. With start true, the move is planned from the actual
// position, checked against the keep-out zone and then handed to the back end; ManualActionTick
// notices its end.
void Quorvane2Frame::DirectMove(bool start, const AxisVector& target)
{
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    MachineState* state = GetCurrentState();
    if (!be || !state)
        return;
    if (!start) {
        if (m.manualAction != ManualNone) {
            LogMessage(0x13, "DirectMove stopped");
            be->StopMotion();
            EndManualMove();
        }
        return;
    }
    if (m.manualAction != ManualNone)
        return;
    DeactivateHandset(true);
    AxisVector cur;
    be->GetActualPosition(cur);
    const int wAxis = LiftedWAxis();
    // No selection yet moves all axes.
    const int mode = m_pages->moveAxes->GetSelection();
    const DirectMovePlan plan = PlanDirectMove(cur, target, mode, wAxis, *state);
    StartTimer1();
    if (PlanCrossesKeepOut(cur, plan, wAxis)) {
        Print(Error_t(ERR_ATC_KEEPOUT).GetText());
        // OnMoveToCamera sets this mark before the plan is checked. Left standing after a refusal,
        // it would make ManualActionTick take the next idle moment of a later jog for an arrival.
        m.cameraMovePending = false;
        return;
    }
    be->MoveTo(plan.target, plan.safeZ, m.jogSpeed, false);
    m.manualAction = ManualMove;
    EnableJogging();
}

void Quorvane2Frame::OnParkPos()
{
    LogMessage(0x13, "UserAction: ParkPos");
    if (!CheckHoming(true) || !CheckMachineReady(true, false))
        return;
    // The same button starts and stops: pressed with no manual action it starts the move, pressed
    // during one it ends it. The toggle state set next is also what ManualActionTick reads to know
    // that an idle machine has arrived.
    const bool start = m_motion->manualAction == ManualNone;
    ShowToggle(m_pages->toParkPosition, start);
    DirectMove(start, GetMachineParams().ParkPos);
}

void Quorvane2Frame::OnZeroPos()
{
    LogMessage(0x13, "UserAction: ZeroPos");
    if (!CheckHoming(true) || !CheckMachineReady(true, false))
        return;
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    const bool start = m_motion->manualAction == ManualNone;
    ShowToggle(m_pages->toZeroPosition, start);
    // The zero vector is the origin in workpiece coordinates; DirectMove wants machine
    // coordinates, so the active transformation converts it first.
    DirectMove(start, state->GetActiveTransformation()->ToMachine(AxisVector()));
}

void Quorvane2Frame::OnMoveToCamera(bool toCrosshair)
{
    LogMessage(0x13, "UserAction: MoveToCamera");
    if (!CheckHoming(true) || !CheckMachineReady(true, false))
        return;
    MachineState* state = GetCurrentState();
    BackEnd* be = m_backEnd;
    if (!state || !be)
        return;
    const bool start = m_motion->manualAction == ManualNone;
    AxisVector target;
    if (start) {
        be->GetActualPosition(target);
        // With X at 100 and an offset of 25, the move to the crosshair goes to 125; from there the
        // opposite direction subtracts 25 and returns to 100.
        const double sign = toCrosshair ? 1.0 : -1.0;
        target[0] += sign * state->GetVar(CameraOffsetX);
        target[1] += sign * state->GetVar(CameraOffsetY);
        // No toggle button marks a camera move, so this flag lets ManualActionTick recognise its
        // end. It is set before DirectMove, which clears it again if the plan is refused.
        m_motion->cameraMovePending = true;
    }
    DirectMove(start, target);
}

void Quorvane2Frame::OnMoveToZero(int axis)
{
    LogMessage(0x13, "UserAction: MoveToZero axis=%d", axis);
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    if (axis < 0) {
        // The key's release ends the move whatever the machine's state: no
        // check and no question stands between it and the stop.
        if (m.manualAction == ManualMove) {
            if (be)
                be->StopMotion();
            EndManualMove();
        }
        return;
    }
    if (m.manualAction != ManualNone || axis > 8)
        return;
    if (!CheckHoming(true) || !CheckMachineReady(false, false))
        return;
    MachineState* state = GetCurrentState();
    if (!be || !state)
        return;
    // The homing question may have started a homing meanwhile.
    if (m.manualAction == ManualNone) {
        AxisVector pos;
        be->GetActualPosition(pos);
        const Transformation* t = state->GetActiveTransformation();
        AxisVector w = t->ToWorkpiece(pos);
        // Clearing one workpiece coordinate may move several machine axes when the transformation
        // is rotated. Unrotated, with the work zero at machine X 50 and the axis at 80, the
        // coordinate 30 becomes 0 and the target 50.
        w[axis] = 0;
        const AxisVector target = t->ToMachine(w);
        be->MoveTo(target, target[2], m.jogSpeed, false);
        // Neither a toggle nor a pending flag is set here, so ManualActionTick does not end this
        // action on arrival; it lasts until the call with a negative axis or a machine stop.
        m.manualAction = ManualMove;
        StartTimer1();
        EnableJogging();
    }
}

// Resets the state and the controls but does not stop the machine: a caller ending a move still in
// progress calls StopMotion first. The pending flags must go too, or the next jog would inherit
// them.
void Quorvane2Frame::EndManualMove()
{
    MotionState& m = *m_motion;
    m.manualAction = ManualNone;
    ShowToggle(m_pages->toParkPosition, false);
    ShowToggle(m_pages->toZeroPosition, false);
    m.cameraMovePending = false;
    m.liftPending = false;
    EnableJogging();
}

// Returns true once the lift has been started, not when it has arrived; false means that no move
// was sent.
bool Quorvane2Frame::StartZeroLift(const AxisVector& target)
{
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    if (!be || m.manualAction != ManualNone)
        return false;
    AxisVector cur;
    be->GetActualPosition(cur);
    const int wAxis = LiftedWAxis();
    const DirectMovePlan plan = PlanLiftMove(cur, target, wAxis);
    if (PlanCrossesKeepOut(cur, plan, wAxis)) {
        Print(Error_t(ERR_ATC_KEEPOUT).GetText());
        return false;
    }
    StartTimer1();
    be->MoveTo(target, target[2], m.jogSpeed, false);
    // A move like any other: jogs and other moves wait for its end.
    m.manualAction = ManualMove;
    // Lets ManualActionTick close the action once the machine is idle, as no button is toggled for
    // a lift.
    m.liftPending = true;
    EnableJogging();
    return true;
}

void Quorvane2Frame::OnRotationButton(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: RotateDialog");
    if (RefusedInsideWindowWait("rotation button"))
        return;
    if (m_prgState->IsRunning()) {
        IsMachineRunning(true);
        return;
    }
    // A jog or direct move still under way is ended before the dialog opens; the empty target is
    // not read when stopping.
    if (m_motion->manualAction == ManualMove)
        DirectMove(false, AxisVector());
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    RotateDialog dlg(this, wxID_ANY);
    guiParameters.LoadWindowPos(&dlg, WinRotation);
    // The image of angle 0 under the active transformation is the rotation now in force, which the
    // dialog starts from.
    dlg.SetCurrentAngle(state->GetActiveTransformation()->MapAngle(0));
    const int answer = ShowRotationDialog(dlg);
    // Saved before the answer is looked at, so a cancelled dialog keeps its new place as well.
    guiParameters.SaveWindowPosAndSize(&dlg, WinRotation);
    if (answer != wxID_OK || !m_backEnd)
        return;
    AxisVector actual;
    // Read after the dialog has closed, so the rotation works with the position at that moment and
    // not the one at opening.
    m_backEnd->GetActualPosition(actual);
    ApplyRotation(RotationRun(dlg, actual, *state));
}
