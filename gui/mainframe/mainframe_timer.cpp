// The main window: the 40 ms timer with the program state machine and the
// 1 s timer.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/camera/videocam.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/preview/gcodegrafic.h"
#include "motion/askmsgrequest.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "config/transformation.h"
#include "gui/hardware/informedialog.h"
#include "gui/panels/messagelist.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/generalparams.h"

#include <wx/button.h>
#include <wx/stattext.h>

void Quorvane2Frame::StartTimer1()
{
    if (!m_timer1.IsRunning())
        m_timer1.Start(Timer1Ms);
}

void Quorvane2Frame::OnTimer1()
{
    ++m_timer1TickCount;
    Timer1Tick();
}

void Quorvane2Frame::OnTimer2(wxTimerEvent&)
{
    Timer2Tick();
}

void Quorvane2Frame::UpdatePositions()
{
    // The preview's live tool and its trail follow the machine.
    if (m_preview && m_backEnd && m_activeCoordDisplay) {
        AxisVector position;
        m_backEnd->GetActualPosition(position);
        m_preview->SetToolPosition(position, !m_prgState->IsRunning());
    }
    UpdateCoordValues();
}

InformeDialog* Quorvane2Frame::GetConnectionNotice() const
{
    return m_connectionNotice ? m_connectionNotice->GetNotice() : nullptr;
}

void Quorvane2Frame::Timer1Tick()
{
    // A late tick after the close does nothing, not even the link watch.
    if (m_closeState > 2)
        return;
    // A modal box opened inside a tick runs an event loop of its own, in
    // which the timer fires again: that tick would run the state machine
    // inside the one that opened the box.
    if (m_timer1Depth > 0) {
        LogMessage(0x14, "Timer1 Handler nested call!");
        return;
    }
    if (StartupCloseTick())
        return;
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_timer1Depth);
    LogMessage(0x16, "OnTimer1 enter");
    Timer1Steps(be);
    // The idle handler (camera pictures, the pendant's display, the 3-D
    // view) runs at least every 80 ms even without user events, and after
    // every tick while something changes: the machine moves or a program
    // runs (the 3-D tool follows it), a camera is shown, or the last idle
    // pass drew the 3-D view (an animation, a live tool).  A still window
    // is not woken for the other ticks (they do not wake it by themselves).
    if (++m_timer1Ticks > 1 || IdleAfterEveryTick(be)) {
        m_timer1Ticks = 0;
        wxWakeUpIdle();
    }
    LogMessage(0x16, "OnTimer1 exit");
}

bool Quorvane2Frame::IdleAfterEveryTick(BackEnd* be) const
{
    return m_previewDrewAtIdle || be->IsBusy() || m_prgState->IsRunning() || m_motion->manualAction != ManualNone ||
           (m_videoCam && m_videoCam->HasOpenView());
}

void Quorvane2Frame::Timer1Steps(BackEnd* be)
{
    // The link to the controller: the notice while it is bad, its "Cancel"
    // gives the connection up.  The back end is the one current at the tick.
    if (!m_connectionNotice)
        m_connectionNotice = std::make_shared<ConnectionNotice>(
            this, [this] { return m_backEnd && m_backEnd->IsConnectionBad(); },
            [this] {
                if (m_backEnd)
                    m_backEnd->ForceClose();
            });
    m_connectionNotice->Tick();
    // While no program runs the worker polls inputs, logic array and Modbus
    // on request; during a run it polls on its own.
    if (!m_prgState->IsRunning())
        be->PollIo();
    // The machine connected again by itself after a lost link (taken up
    // once the window's own waits are over).
    if (m_realMachine && be == m_realMachine.get() &&
        GateDecide(GateSource::Timer, GetGateState()).verdict == GateVerdict::Run && m_realMachine->TakeReconnected())
        MachineConnected();
    // Controller inputs bound to hot keys, the network handset's keys,
    // lamps, pots and selector.
    if (Hotkeys* hotkeys = GetHotkeys()) {
        hotkeys->PollSignals();
        if (HandWheel* wheel = hotkeys->GetHandWheel()) {
            CommandSource source(*this, GateSource::Handset);
            wheel->Poll();
        }
    }
    UpdatePositions();
    // Lines printed by the machine's worker and other threads.
    if (m_messageList && m_messageList->IsRefreshPending())
        m_messageList->RefreshList();
    const int estop = be->GetEstopState();
    if (estop != m_estopState) {
        m_estopState = estop;
        LogMessage(0x24, "e-stop state %d", estop);
    }
    UpdateStatusDisplays();
    // The open door stops direct moves, homing and handwheel jogs.
    if (StatusLogic::DoorStopsManualAction(m_statusLogic->lastEstopState, m_motion->manualAction,
                                           GetGeneralParams().SafetyDoorMode,
                                           m_motion->manualAction != ManualHoming && be->IsSpeedLimited())) {
        LogMessage(0x13, "EStatusDoor StopJog()");
        be->StopMotion();
    }
    // What the gate held back, once the machine and the window are idle.
    GateTick();
    // A tick inside the window's own interpretation (the preview's or the
    // search's progress window lets it run) starts nothing: no received
    // program, no rotation move, no queued MDI line.
    if (WindowOwnsParser())
        return;
    PeripheryTick();
    RotationTick();
    CameraJogFocusTick();
    const bool mdiRan = GetManualAction() == ManualMdi;
    if (ManualActionTick()) {
        // The end of an MDI run: its lines may have counted a part.
        if (mdiRan && GetManualAction() == ManualNone)
            UpdatePartCounterDisplay();
        return;
    }
    const int st = be->GetState();
    if (!m_prgState->IsRunning()) {
        // A macro started without a run of the window (the start-up macro,
        // a spindle or coolant button's) may ask too: its prompt is shown
        // as a program's, or the machine would stay paused for it unseen.
        ShowMachinePrompt(be, st);
        return;
    }

    // The current line follows the machine; during the approach of a run
    // from a line it is the chosen one.
    int cursor = be->GetCursor();
    if (m_runFromShown > 0) {
        if (cursor == m_cursorAtStart || cursor <= 0)
            cursor = m_runFromShown;
        else
            m_runFromShown = 0;
    }
    // An MDI line's cursor counts the lines of its own text: the list and
    // the progress stay at the program's line (its progress is shown apart).
    if (GetManualAction() != ManualMdi) {
        if (cursor != m_lastCursor && cursor > 0) {
            m_lastCursor = cursor;
            m_programList->SetCurrentLine(cursor);
            m_lineText->SetLabel(wxString::Format(_("Line %d of %d"), cursor,
                                                  m_programList->GetVisibleLineCount()));
        }
        UpdateProgress(cursor, m_programList->GetVisibleLineCount(), 2);
    }
    UpdateOffset(false);

    // A prompt of the running program: the worker waits in its pause.
    if (ShowMachinePrompt(be, st))
        return;

    RunTick tick;
    tick.busy = (st & BackEnd::stateBusy) != 0;
    tick.paused = (st & BackEnd::statePaused) != 0;
    tick.completed = (st & BackEnd::stateComplete) != 0;
    tick.cursorLine = cursor;
    tick.endState = m_parser.GetEndState();
    tick.errorCode = m_parser.IsOk() ? 0 : m_parser.GetErrorCode();
    int line = 0, column = 0, length = 0;
    m_parser.GetErrorPosition(line, column, length);
    tick.errorLine = line;
    be->GetActualPosition(tick.position);
    const RunEnd end = DecideRunEnd(tick);
    if (end.kind != RunEnd::StillRunning)
        EndProgramRun(end);
}

bool Quorvane2Frame::ShowMachinePrompt(BackEnd* be, int st)
{
    if ((st & (BackEnd::statePaused | BackEnd::stateBusy)) != BackEnd::statePaused || !pendingPrompt.load())
        return false;
    // The hot keys and handsets stay off while the prompt is open.
    m_timer1.Stop();
    SuspendInput();
    const bool answered = m_parser.ShowAskDialog();
    ResumeInput();
    StartTimer1();
    if (answered) {
        be->ContinueProgram();
    } else {
        // "Cancel" is the operator's stop: nothing queued behind an MDI
        // line starts after it.
        if (GetManualAction() == ManualMdi)
            DropQueuedMdiLines();
        be->StopProgram(false);
    }
    return true;
}

void Quorvane2Frame::EndProgramRun(const RunEnd& end)
{
    LogMessage(0x24, "program state: run end %d line %d", static_cast<int>(end.kind), end.line);
    if (end.reportError)
        ShowRunError();
    ApplyRunEnd(*m_prgState, end);
    switch (end.kind) {
    case RunEnd::Stopped:
        // A resume starts at the line the run stopped in.
        m_selectedLine = end.line;
        if (end.line > 0)
            m_programList->SetCurrentLine(end.line);
        m_rewindButton->Enable();
        break;
    case RunEnd::Rewound:
        m_selectedLine = 0;
        m_parser.Rewind();
        m_programList->SetCurrentLine(1);
        UpdateProgress(m_programList->GetVisibleLineCount(), m_programList->GetVisibleLineCount(), 2);
        OnSpoolProgramDone();
        break;
    case RunEnd::Completed: {
        m_selectedLine = 0;
        // The list shows the line the interpreter ended in.
        const int last = m_parser.GetLineNumber();
        LogMessage(0x24, "stateComplete CurrLineNum=%d", last);
        if (last > 0)
            m_programList->SetCurrentLine(last);
        // A program that ran to its end is done whole, also when lines
        // after its last block (a closing "%") were never reached.
        const int total = m_programList->GetVisibleLineCount();
        UpdateProgress(total, total, 2);
        m_rewindButton->Enable();
        OnSpoolProgramDone();
        break;
    }
    case RunEnd::Reset:
        m_selectedLine = 0;
        m_rewindButton->Enable();
        break;
    default:
        break;
    }
    if (!end.reportError) // the error report set the list's mode and mark
        m_programList->SetMode(0);
    m_prgState->UpdateButton();
    PrintRunEnd(end);
    m_statusLogic->RunEnded();
    UpdatePartCounterDisplay();
    UpdateOffset(true);
    EnableJogging();
    UpdateSurfaceDisplay();
    // A line can be chosen again.
    EnableCodeListSelection(true);
}

wxString Quorvane2Frame::GetEstopText() const
{
    switch (m_estopState) {
    case BackEnd::estopActive:
        return _("Emergency stop");
    case BackEnd::estopDisconnected:
        return _("Controller disconnected");
    case BackEnd::estopAlarm:
        return _("Alarm");
    case BackEnd::estopSafetyCircuit:
        return _("Safety circuit");
    case BackEnd::estopDoorOpen:
        return _("Door open");
    case BackEnd::estopMaintenance:
        return _("Maintenance");
    default:
        return wxString();
    }
}

void Quorvane2Frame::Timer2Tick()
{
    BackEnd* be = m_backEnd;
    if (be && be->IsBusy())
        m_operatingSeconds += Timer2Ms / 1000.0;
    StatusSecondTick();
}
