// The main window: program start, stop, resume, run from a line, rewind.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/mdidialog.h"
#include "gui/preview/gcodegrafic.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/machineparams.h"
#include "gui/operation/progressdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/runfromdialog.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"
#include "realmachine/realmachine.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/tglbtn.h>

#include <chrono>

namespace {
constexpr int RightExecuteProgram = 11030000; // "Execute NC-Program"
} // namespace

void Quorvane2Frame::SetRunButton(int mode, bool enabled)
{
    if (!m_startButton)
        return;
    static const char* const labels[5] = {"", "Start program", "Stop", "Run from", "Resume"};
    if (mode >= 1 && mode <= 4)
        m_startButton->SetLabel(wxGetTranslation(labels[mode]));
    m_startButton->SetValue(mode == PrgExecState::ButtonStop);
    m_startButton->Enable(enabled);
}

bool Quorvane2Frame::IsMachineRunning(bool tell)
{
    // The modeless MDI window would stand over the dialog the caller opens.
    if (MdiDialog* mdi = GetMdiWindow(); mdi && mdi->IsShown())
        mdi->Hide();
    BackEnd* be = m_backEnd;
    if (!be || !be->IsBusy())
        return false;
    if (tell)
        ShowMessageBox(_("Please stop the machine, first."), _("Machine running"), wxOK | wxCENTRE | wxICON_WARNING);
    return true;
}

void Quorvane2Frame::OnStartToggle(wxCommandEvent&)
{
    // The toggle's own state follows the run state, not the click.
    ToggleRun();
}

int64_t Quorvane2Frame::ClickClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Quorvane2Frame::ToggleRun()
{
    if (m_prgState->IsRunning()) {
        OnStopButton();
        m_stopClickMs = ClickClockMs();
    } else if (m_stopClickMs >= 0 && StopClickStillCounts()) {
        // The second click of a double-click on "Stop", or a click while
        // the machine still ends the stop: the program stays stopped.
        LogMessage(0x13, "UserAction: StartButton ignored after StopButton");
    } else {
        m_stopClickMs = -1;
        OnStartButton();
    }
    m_prgState->UpdateButton();
}

bool Quorvane2Frame::StopClickStillCounts()
{
    if (m_backEnd && m_backEnd->IsBusy())
        return true;
    int doubleClick = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    if (doubleClick <= 0)
        doubleClick = 500;
    return ClickClockMs() - m_stopClickMs < doubleClick;
}

int Quorvane2Frame::AskRunFrom(int flags, double& feed, bool& rapid)
{
    RunFromDialog dlg(this, wxID_ANY);
    const int choice = dlg.ShowForState(flags);
    feed = GetRunFromFeed();
    rapid = dlg.UseRapidAtSafeZ();
    return choice;
}

bool Quorvane2Frame::StartReadiness()
{
    return CheckHoming(true) && CheckMachineReady(false, false) && m_parser.ShowRangeErrors();
}

void Quorvane2Frame::OnStartButton()
{
    LogMessage(0x13, "UserAction: StartButton");
    // A start inside the window's own waits (the preview, the search of a
    // run from a line, a load, a dialog) or while the machine works is no
    // start; a start from the timer or the folder waits for the idle machine
    // in its own place.
    if (AskGate(m_commandSource, "start") != GateVerdict::Run) {
        m_prgState->UpdateButton();
        return;
    }
    // "Execute NC-Program": every way in (toggle, hot key, handset) asks it.
    if (!CheckUserRight(RightExecuteProgram, false)) {
        m_prgState->UpdateButton();
        return;
    }
    DeactivateHandset(true);
    BackEnd* be = m_backEnd;
    // A busy refusal releases the start toggle.
    if (!be || be->IsBusy() || m_parser.GetFileName().empty() || !m_prgState->CanStart()) {
        m_prgState->UpdateButton();
        return;
    }
    // A manual action holds the machine: the handwheel mode (the wheel
    // would go on driving its axis during the run) or a finished step jog
    // whose key is still held (its release stops the motion).  The start
    // toggle is disabled then; the hot keys and the handset are refused here.
    if (m_motion->manualAction != ManualNone) {
        LogMessage(0x13, "Start refused: manual action %d", m_motion->manualAction);
        m_prgState->UpdateButton();
        return;
    }
    if (RefuseStartWithoutStartLine()) {
        m_prgState->UpdateButton();
        return;
    }
    m_programList->SetMode(1);
    // Homed (or the question answered), ready, and no open range error.
    if (!StartReadiness()) {
        m_prgState->UpdateButton();
        return;
    }
    MachineState* state = GetCurrentState();
    m_runFromSystem = nullptr;
    if (m_prgState->NeedsRunFromDialog()) {
        double feed = 0.0;
        bool rapid = false;
        SuspendInput();
        const int choice = AskRunFrom(m_prgState->GetFlags(), feed, rapid);
        const int resume = m_prgState->GetResumeLine();
        ResumeInput();
        if (choice == 0) {
            m_prgState->UpdateButton();
            return;
        }
        if (choice == 3) {
            LogMessage(0x13, "ResetCursor: runFrom=%d currLine=%d", m_selectedLine, m_parser.GetLineNumber());
            m_programList->SetCurrentLine(resume);
            // The next start begins at the line the program was stopped in.
            m_selectedLine = resume;
            m_prgState->SetStopped(resume);
            return;
        }
        if (!PrepareRunFrom(feed, choice == 2, rapid))
            return;
        m_runFromSystem = state->GetActiveTransformation();
        m_runFromSystemNumber = state->GetCurrTransNum();
    } else {
        // #0 = 0 tells the start macros that no block search ran; #1 holds
        // the mode word.
        ResumeApproach plain;
        plain.modeBefore = state->GetModeWord();
        // where the interpreter last ended, in machine coordinates
        plain.position = state->GetActiveTransformation()->ToMachine(m_parser.GetEndPosition());
        plain.safeZ = state->GetSafeZ();
        StoreResumeApproach(*state, plain);
        m_resumeFeed = 0.0;
        m_parser.SetResumeFeed(0.0);
    }
    // No line can be chosen while the program runs.
    EnableCodeListSelection(false);
    m_prgState->SetRunning();
    m_parser.SetTarget(dynamic_cast<FrontEnd*>(be), state);
    m_parser.SetRunFrom(m_selectedLine, 0);
    m_parser.SetProgressUpdate(nullptr);
    StartTimer1();
    // The jog controls and the jog-gated hot keys go at once, not at the
    // next tick: a jog started now would run into the program.
    EnableJogging();
    m_gui->EnableControl(6, false);
    m_lastCursor = -1;
    // Until the machine reports a line of its own, the display shows the
    // chosen line, not the one the machine stood on.
    m_runFromShown = m_selectedLine;
    if (m_preview)
        m_preview->BeginRun(m_selectedLine);
    m_cursorAtStart = be->GetCursor();
    if (m_runFromShown > 0)
        m_programList->SetCurrentLine(m_runFromShown);
    m_statusLogic->ProgramStarted();
    m_runTime = wxDateTime::Now();
    be->RunProgram();
    if (GetMachineParams().WheelFovrOnStart)
        if (Hotkeys* hotkeys = GetHotkeys(); hotkeys && hotkeys->GetHandWheel())
            hotkeys->GetHandWheel()->StartFeedOverride();
}

bool Quorvane2Frame::PrepareRunFrom(double feed, bool approach, bool rapid)
{
    MachineState* state = GetCurrentState();
    auto* machine = dynamic_cast<FrontEnd*>(m_backEnd);
    if (!state || !machine)
        return false;
    // The search is the window's: while its progress window lets events
    // through, no start, load or macro reaches the parser (the gate), and
    // the keys and devices are off.
    struct Preparing {
        Quorvane2Frame& frame;
        explicit Preparing(Quorvane2Frame& f) : frame(f)
        {
            frame.m_runFromPreparing = true;
            frame.SuspendInput();
        }
        ~Preparing()
        {
            frame.ResumeInput();
            frame.m_runFromPreparing = false;
        }
    } preparing(*this);
    std::unique_ptr<ProgressUpdate> progress;
    const int lines = m_programList->GetVisibleLineCount();
    if (lines > 1000)
        progress = std::make_unique<ProgressUpdate>(lines, this, &m_parser);
    // Its progress window yields: the close waits for the search to end
    // (m_runFromPreparing, set above).
    const RunFromPreparation prep = ::PrepareRunFrom(m_parser, *state, *m_backEnd, *machine, m_selectedLine, feed,
                                                     approach ? 1 : 0, rapid, progress.get());
    progress.reset();
    if (!prep.ok) {
        // Nothing of a block search that failed reaches the machine, not
        // even the spindle speed of the chosen line.
        ShowRunError();
        m_prgState->Reset();
        m_prgState->UpdateButton();
        return false;
    }
    m_resumeFeed = prep.resumeFeed;
    m_prgState->SetReady();
    // The spindle speed of the chosen line goes to the real machine (the
    // simulation takes it from the state when the run starts).
    if (m_realMachine && machine == static_cast<FrontEnd*>(m_realMachine.get()))
        machine->AddCmd(NcCommand('S', 0, state->GetVar(48)));
    return true;
}

void Quorvane2Frame::OnStopButton()
{
    LogMessage(0x13, "UserAction: StopButton");
    StopRun(m_backEnd, BackEnd::stateBusy);
}

void Quorvane2Frame::StopRun(BackEnd* be, int states)
{
    AbortMdi();
    if (be && (be->GetState() & states)) {
        be->StopProgram(false);
        m_gui->EnableControl(6, false);
    }
}

void Quorvane2Frame::OnRewind()
{
    LogMessage(0x13, "UserAction: Rewind");
    if (m_backEnd && m_backEnd->IsBusy())
        return;
    Rewind();
}

void Quorvane2Frame::Rewind()
{
    m_parser.Rewind();
    if (m_preview)
        m_preview->ClearToolPaths();
    m_programList->SetMode(0);
    m_programList->SetCurrentLine(1);
    m_gui->EnableControl(6, false);
    if (!m_parser.GetFileName().empty())
        m_prgState->SetReadyAtStart();
    m_selectedLine = 0;
    m_parser.SetRunFrom(0, 0);
    UpdateProgress(0, m_programList->GetVisibleLineCount(), 1);
}

void Quorvane2Frame::SelectStartLine(int line)
{
    if (m_prgState->IsRunning() || line <= 0)
        return;
    LogMessage(0x13, "UserAction: CodeListLine=%d", line);
    m_programList->SetCurrentLine(line);
    m_selectedLine = line;
    UpdateProgress(m_selectedLine, m_programList->GetVisibleLineCount(), 1);
    m_prgState->SetRunFrom();
    m_gui->EnableControl(6, true);
}
