// The main window: single command lines and macros (StartMacro), the
// operator's MDI lines with their queue (ExecuteMdiCommand), the MDI window,
// and the end of the manual actions in the 40 ms timer.
#include "gui/mainframe/quorvane2frame.h"

#include "gui/state/guiparameters.h"

#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/operation/mdidialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/preview/gcodegrafic.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"

#include <wx/filename.h>
#include <wx/tglbtn.h>

namespace {
constexpr int RightOpenMdi = 13010000;
// Variable of the tool changer's state (0 = undefined).
constexpr int ChangerStateVar = 940;
// The modes of the mode word a line sets for the lines after it: tool
// length compensation, path mode, units, distance mode.  The spindle, the
// coolants, the homed flag and the torch height follow the machine.
constexpr uint32_t MdiModalBits =
    (1u << MODE_TOOL_LENGTH) | (1u << MODE_CONTINUOUS) | (1u << MODE_INCH) | (1u << MODE_INCREMENTAL);
} // namespace

MdiDialog* Quorvane2Frame::GetMdiWindow() const { return m_motion->mdiWindow; }

wxWindow* Quorvane2Frame::GetNoticeParent()
{
    MdiDialog* mdi = GetMdiWindow();
    return mdi && mdi->IsShown() ? static_cast<wxWindow*>(mdi) : this;
}

void Quorvane2Frame::StartMacro(const wxString& line)
{
    MachineState* state = GetCurrentState();
    BackEnd* be = m_backEnd;
    if (!state || !be)
        return;
    if (IsChangerReturnLine(line) && state->GetVar(ChangerStateVar) == 0)
        return;
    // The parser is the running program's, and handing it to the machine
    // waits for the machine to stand: never while a program runs or holds,
    // nor while the machine moves (the back end would ignore the line
    // anyway), so that the window never waits on motion.
    if ((m_prgState->IsRunning() && m_motion->manualAction != ManualMdi) || be->IsBusy()) {
        LogMessage(0x13, "StartMacro refused, the machine runs: %s", static_cast<const char*>(line.utf8_str()));
        return;
    }
    // Nor while the window's own interpretation (preview, run from a line,
    // a load) runs on it: its rest would go to the machine.
    if (WindowOwnsParser()) {
        LogMessage(0x13, "StartMacro refused, the window interprets the program: %s",
                   static_cast<const char*>(line.utf8_str()));
        Print(_("Please wait until the current operation has ended."));
        return;
    }
    try {
        m_parser.SetTarget(dynamic_cast<FrontEnd*>(be), state);
        be->RunMdi(line);
    } catch (const Error_t& e) {
        // A stop (the e-stop) raised while the machine was asked to stand.
        Print(e.GetText());
    }
}

bool Quorvane2Frame::StartMacroFile(const wxString& name)
{
    if (!m_backEnd || !wxFileName::FileExists(wxFileName(Paths::GetMacroDir(), name).GetFullPath()))
        return false;
    StartMacro(wxString::Format("CALL \"%s\"", name));
    return true;
}

void Quorvane2Frame::ExecuteMdiCommand(const wxString& line)
{
    MotionState& m = *m_motion;
    if (m.manualAction == ManualMdi) {
        // Checked again before it runs (the timer).
        m.mdiQueue.Push(line);
        return;
    }
    if (m.manualAction != ManualNone)
        return;
    // A program that runs or holds owns the machine, and so does a line
    // still running without a manual action (the macro of a spindle or
    // coolant button): the line is refused with a word, nothing queued.
    if (m_prgState->IsRunning() || (m_backEnd && m_backEnd->IsBusy())) {
        Print(_("Please stop the machine, first."));
        return;
    }
    // Nor inside the window's own interpretation (a line sent while an
    // import yields): StartMacro would refuse it after the MDI run had
    // begun, and that run left behind refused the load that follows.
    if (WindowOwnsParser()) {
        Print(_("Please wait until the current operation has ended."));
        return;
    }
    if (!SkipsHomingQuestion(line) && !CheckHoming(true))
        return;
    if (!CheckMachineReady(false, false))
        return;
    MachineState* state = GetCurrentState();
    BackEnd* be = m_backEnd;
    if (!state || !be)
        return;
    DeactivateHandset(true);
    m.manualAction = ManualMdi;
    m_prgState->BeginTemporaryRun();
    state->ClearModifiedOffsets();
    EnableJogging();
    m_prgState->UpdateButton();
    be->GetActualPosition(m.mdiStartPos);
    NoteMdiModalState();
    m.runTime = wxDateTime::Now();
    ShowMdiProgress(1, false, m.runTime);
    if (m.mdiWindow) {
        m.mdiWindow->EnableInput(false);
        m.mdiWindow->EnableStopButton(true);
    }
    StartTimer1();
    StartMacro(line);
}

void Quorvane2Frame::StopMdiCommand()
{
    if (m_motion->manualAction != ManualMdi)
        return;
    // A stop ends what was queued behind the line too.
    AbortMdi();
}

void Quorvane2Frame::DropQueuedMdiLines()
{
    if (const size_t dropped = m_motion->mdiQueue.Clear())
        LogMessage(0x13, "MDI queue cleared (%d lines)", static_cast<int>(dropped));
}

void Quorvane2Frame::AbortMdi()
{
    MotionState& m = *m_motion;
    DropQueuedMdiLines();
    if (m.manualAction == ManualMdi)
        if (BackEnd* be = m_backEnd)
            be->StopMotion();
}

void Quorvane2Frame::OpenMdi()
{
    wxCommandEvent event;
    OnOpenMdi(event);
}

void Quorvane2Frame::OnOpenMdi(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MDI opened");
    // The button is enabled by the right; the hot key asks here.
    if (!CheckUserRight(RightOpenMdi, false))
        return;
    MotionState& m = *m_motion;
    if (!m.mdiWindow) {
        m.mdiWindow = new MdiDialog(this, wxID_ANY);
        m.mdiWindow->SetCallbacks(
            [this](const wxString& line) {
                // The window outlives a log-out or a change of user: each
                // line asks the right of the user at the keyboard now.
                if (!CheckUserRight(RightOpenMdi, false)) {
                    if (m_motion->mdiWindow)
                        m_motion->mdiWindow->EnableStopButton(m_motion->manualAction == ManualMdi);
                    return;
                }
                ExecuteMdiCommand(line);
            },
            [this] { StopMdiCommand(); });
        // Where the operator left it last time (saved at the close).
        guiParameters.LoadWindowPosAndSize(m.mdiWindow, WinMdi);
    }
    m.mdiWindow->Show();
    m.mdiWindow->EnableStopButton(m.manualAction == ManualMdi);
    m.mdiWindow->GetCommandLine()->SetFocus();
}

void Quorvane2Frame::NoteMdiModalState()
{
    if (MachineState* state = GetCurrentState()) {
        m_motion->mdiStartOffset = state->GetCurrTransNum();
        m_motion->mdiStartModes = state->GetModeWord();
    }
}

void Quorvane2Frame::UndoRefusedMdiLine()
{
    MachineState* state = GetCurrentState();
    BackEnd* be = m_backEnd;
    if (!state || !be)
        return;
    const int error = be->GetTextRunError(nullptr);
    if (error == 0 || error == ERR_USER_BREAK)
        return;
    const MotionState& m = *m_motion;
    bool changed = false;
    if (state->GetCurrTransNum() != m.mdiStartOffset) {
        LogMessage(0x13, "MDI line refused: offset G%d given back", 53 + m.mdiStartOffset);
        state->SetCurrOffsetFromFile(m.mdiStartOffset);
        changed = true;
    }
    const uint32_t now = state->GetModeWord();
    const uint32_t before = (now & ~MdiModalBits) | (m.mdiStartModes & MdiModalBits);
    if (before != now) {
        LogMessage(0x13, "MDI line refused: modes 0x%x given back", static_cast<unsigned>(m.mdiStartModes & MdiModalBits));
        state->SetModeWord(before);
        if (((before ^ now) >> MODE_TOOL_LENGTH) & 1u)
            state->UpdateOffset();
        changed = true;
    }
    if (changed)
        state->StoreStateVars();
}

void Quorvane2Frame::EndMdiRun()
{
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    RunTick tick;
    tick.mdiRun = true;
    tick.mdiStart = m.mdiStartPos;
    if (be)
        be->GetActualPosition(tick.position);
    tick.tolerance = MdiMoveTolerance(GetMachineParams());
    const RunEnd end = DecideRunEnd(tick);
    ApplyRunEnd(*m_prgState, end);
    UndoRefusedMdiLine();
    // An MDI "G55", "G10 L2..." or G92 may change what the preview shows;
    // the action still counts as MDI here.
    RebuildIfOffsetsChanged();
    UpdateOffset(true);
    if (m.mdiWindow) {
        m.mdiWindow->EnableInput(true);
        m.mdiWindow->EnableStopButton(false);
    }
    m.manualAction = ManualNone;
    m_prgState->UpdateButton();
    // An error ends the MDI run as it ends a program run: its text, and the
    // end as a stop by an error; the operator's stop is no error.
    wxString errorText;
    const int error = be ? be->GetTextRunError(&errorText) : 0;
    if (error != 0 && error != ERR_USER_BREAK)
        Print(errorText.empty() ? wxString(Error_t(error).GetText()) : errorText);
    const wxDateTime now = wxDateTime::Now();
    if (error == 0)
        Print(now.Format(_("Completed at: %H:%M:%S ")));
    else
        Print(now.Format(error == ERR_USER_BREAK ? _("Stopped at: %H:%M:%S ") : _("Stopped by an error at: %H:%M:%S ")));
    if (m.runTime.IsValid())
        Print((now - m.runTime).Format(_("Elapsed time: %H:%M:%S ")));
    ShowMdiProgress(1, true, m.runTime);
    EnableJogging();
}

bool Quorvane2Frame::ManualActionTick()
{
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    UpdateThcButtons();
    // A stop of the machine (e-stop, alarm, safety circuit, link loss, a
    // door that forbids jogging) ends a jog, a direct move or the handwheel
    // jog at once: the button or key that would end it may never reach the
    // window again (a disabled button gets no release), and the controls
    // come back once the stop is over.
    if ((m.manualAction == ManualMove || m.manualAction == ManualHandwheel) &&
        !ReadyForManualAction(be->GetEstopState(), true, true, GetGeneralParams().SafetyDoorMode)) {
        LogMessage(0x13, "Manual action %d ended by the stop", m.manualAction);
        if (m.manualAction == ManualHandwheel) {
            LeaveHandwheelMode();
        } else {
            be->StopMotion();
            m.jogByMouse = false;
            EndManualMove();
        }
    }
    // A manual action that ended without a word (a handwheel left, input
    // suspended) gives the controls back here at the latest.
    if (be->GetEstopState() != m.enabledForEstop || m_prgState->IsRunning() != m.enabledForRunning ||
        (m.manualAction == ManualNone && m.enabledForAction != ManualNone))
        EnableJogging();
    const int st = be->GetState();
    const bool idle = !(st & (BackEnd::stateBusy | BackEnd::statePaused));
    switch (m.manualAction) {
    case ManualMove: {
        const bool toggled = m_pages->toParkPosition->GetValue() || m_pages->toZeroPosition->GetValue();
        if (idle && (toggled || m.cameraMovePending || m.liftPending)) {
            LogMessage(0x13, "DirectMove reached destination");
            EndManualMove();
        }
        return false;
    }
    case ManualHoming:
        if (idle) {
            // A failed search leaves the machine without its reference.
            MachineState* state = GetCurrentState();
            const bool homed = state && state->TestModeBit(HomedModalFlag);
            LogMessage(0x13, homed ? "Homing completed" : "Homing ended, the machine is not homed");
            m.manualAction = ManualNone;
            EnableJogging();
            // The live tool trace starts again from the reference position.
            if (m_preview)
                m_preview->ClearToolPaths();
            // With every axis referenced the soft limits mean something:
            // they are switched on.
            if (homed) {
                state->SetJogZoneCheck(true);
                UpdateSoftLimits(true);
            }
        }
        return false;
    case ManualMdi:
        break;
    default:
        return false;
    }
    // An MDI run: prompts and pauses of its text are the program's business.
    if (!idle)
        return false;
    while (!m.mdiQueue.Empty()) {
        const wxString next = m.mdiQueue.Front();
        // The machine may have lost its reference or its readiness since
        // the line was queued.
        MachineState* state = GetCurrentState();
        HomingFacts facts;
        facts.allHomed = state && state->TestModeBit(HomedModalFlag);
        facts.warnHomeMode = GetGeneralParams().WarnHomeMode;
        facts.demo = m_demoMode || GetGeneralParams().IsDemoMode();
        facts.autoHomed = !facts.allHomed && be->GetInput(AutoHomedInput);
        const MdiRecheck check = RecheckQueuedLine(next, facts);
        if (check == MdiRecheck::NotHomed) {
            Print(_("Queued MDI commands dropped: the machine is not homed."));
            m.mdiQueue.Clear();
            break;
        }
        if (!CheckMachineReady(false, false)) {
            Print(_("Queued MDI commands dropped: the machine is not ready."));
            m.mdiQueue.Clear();
            break;
        }
        m.mdiQueue.Take();
        UndoRefusedMdiLine();
        NoteMdiModalState();
        LogMessage(0x13, "MDI StartMacro() nextCmd queued");
        StartMacro(next);
        return true;
    }
    EndMdiRun();
    return true;
}
