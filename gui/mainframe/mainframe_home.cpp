// The main window: homing, the homing question and the safety check that
// every manual action passes first.
#include "gui/mainframe/quorvane2frame.h"

#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "users/usermanagement.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"

#include <wx/msgdlg.h>

namespace {
constexpr int RightHoming = 11020000;
// Suppression flag of the single-axis confirmation.
constexpr int ConfirmAxisHint = 7;
} // namespace

bool Quorvane2Frame::ConfirmAxisHoming(const wxString& letter)
{
    return ShowDontAnoyMessage(wxString::Format(_("Homing axis %s"), letter), _("Homing"), ConfirmAxisHint,
                               wxOK | wxCANCEL | wxCENTRE, this) == wxID_OK;
}

HomingAnswer Quorvane2Frame::AskHomingQuestion()
{
    wxMessageDialog dlg(GetNoticeParent(),
                        _("No homing procedure has been performed yet\nContinuing without could cause inaccurate\n"
                          "positioning or collisions. Do you wish to\nperform the homing procedure now?"),
                        _("Homing recommended"), wxYES_NO | wxCANCEL | wxCENTRE | wxICON_QUESTION);
    dlg.SetYesNoLabels(_("Home now"), _("No homing"));
    LogMessage(0x12, "CheckHoming show dialog");
    const int answer = dlg.ShowModal();
    LogMessage(0x12, "CheckHoming answer=%d", answer);
    if (answer == wxID_YES)
        return HomingAnswer::HomeNow;
    if (answer == wxID_NO)
        return HomingAnswer::NoHoming;
    return HomingAnswer::Cancel;
}

void Quorvane2Frame::StartHoming(int axis)
{
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    if (axis > 8 || !be)
        return;
    const int mask = axis < 0 ? -1 : 1 << axis;
    DeactivateHandset(false);
    if (m.manualAction == ManualHoming) {
        // A second press stops the homing; the timer ends the action.
        be->StopMotion();
        return;
    }
    if (m.manualAction != ManualNone)
        return;
    // The right and the safety state are asked here, so that every way in
    // (buttons, hot key, handset) passes them.
    if (!CheckUserRight(RightHoming, false))
        return;
    const wxString letter = axis < 0 ? wxString() : GetAxisConfig().AxisLetterOfChannel(axis);
    if (axis >= 0 && !ConfirmAxisHoming(letter))
        return;
    if (!(m_realMachine && be == m_realMachine.get() && m_realMachine->IsServoReadyOnEstop()) &&
        !CheckMachineReady(true, false))
        return;
    m.manualAction = ManualHoming;
    StartTimer1();
    if (GetMachineParams().HomingOrder == HomingOrderMacro) {
        // The MDI run owns the action from here.
        m.manualAction = ManualNone;
        ExecuteMdiCommand(HomingMacroLine(letter));
    } else {
        LogMessage(0x13, "Homing started mask=%X", mask);
        be->Home(mask);
    }
    EnableJogging();
}

void Quorvane2Frame::OnHomeAxisButton(wxCommandEvent& event)
{
    if (RefusedInsideWindowWait("homing button"))
        return;
    // A row's "Home" button homes its axis; any other id all axes.
    const int axis = CoordAxisFromWindowId(event.GetId());
    StartHoming(axis >= 0 && axis <= 8 ? axis : -1);
}

bool Quorvane2Frame::CheckHoming(bool continueAfterAnswer)
{
    MachineState* state = GetCurrentState();
    BackEnd* be = m_backEnd;
    if (!state || !be)
        return false;
    HomingFacts facts;
    facts.allHomed = state->TestModeBit(HomedModalFlag);
    facts.warnHomeMode = GetGeneralParams().WarnHomeMode;
    facts.demo = m_demoMode || GetGeneralParams().IsDemoMode();
    facts.autoHomed = !facts.allHomed && be->GetInput(AutoHomedInput);
    switch (DecideHomingCheck(facts)) {
    case HomingCheck::Pass:
        return true;
    case HomingCheck::PassAutoHomed:
        be->SetOutput(HomingDoneOutput, true);
        return true;
    case HomingCheck::Ask:
        break;
    }
    LogMessage(0x12, "CheckHoming enter");
    // Keys and the handset wait while the question is open; the displays go on.
    SuspendInput();
    CameraBeforeHomingQuestion();
    const HomingAnswer answer = AskHomingQuestion();
    bool success = false;
    switch (answer) {
    case HomingAnswer::HomeNow:
        LogMessage(0x12, "CheckHoming start homing");
        // The same right and safety state as the homing buttons.
        if (m_motion->manualAction == ManualNone && CheckUserRight(RightHoming, false) &&
            CheckMachineReady(true, false)) {
            m_motion->manualAction = ManualHoming;
            be->Home(-1);
            success = state->TestModeBit(HomedModalFlag);
            LogMessage(0x12, "CheckHoming homing return early");
        }
        break;
    case HomingAnswer::NoHoming:
        // The operator accepts the unhomed machine until the flag is cleared.
        state->SetModalFlag(HomedModalFlag, true);
        be->SetOutput(HomingDoneOutput, true);
        success = true;
        break;
    case HomingAnswer::Cancel:
        break;
    }
    LogMessage(0x12, "CheckHoming answer=%d success=%d", static_cast<int>(answer), success ? 1 : 0);
    ResumeInput();
    StartTimer1();
    EnableJogging();
    return success && continueAfterAnswer;
}

bool Quorvane2Frame::CheckMachineReady(bool allowMaintenance, bool allowDoorJog)
{
    BackEnd* be = m_backEnd;
    if (!be)
        return false;
    const int e = be->GetEstopState();
    if (ReadyForManualAction(e, allowMaintenance, allowDoorJog, GetGeneralParams().SafetyDoorMode))
        return true;
    const int reason = be->GetStopReason();
    // Without a recorded stop the state itself is the reason.
    Print(reason != 0 ? Error_t(reason).GetText() : GetEstopText());
    return false;
}
