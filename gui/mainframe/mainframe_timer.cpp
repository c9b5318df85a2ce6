// The main window: the 40 ms timer with the program state machine and the
// 1 s timer.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/preview/gcodegrafic.h"
#include "motion/askmsgrequest.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

#include <wx/button.h>
#include <wx/stattext.h>

void Quorvane2Frame::StartTimer1()
{
    if (!m_timer1.IsRunning())
        m_timer1.Start(Timer1Ms);
}

void Quorvane2Frame::OnTimer1(wxTimerEvent&)
{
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

void Quorvane2Frame::Timer1Tick()
{
    if (StartupCloseTick())
        return;
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    // The real machine's inputs and outputs are polled with the timer.
    if (!m_demoMode)
        be->PollIo();
    UpdatePositions();
    const int estop = be->GetEstopState();
    if (estop != m_estopState) {
        m_estopState = estop;
        LogMessage(0x24, "e-stop state %d", estop);
    }
    UpdateStatusDisplays();
    PeripheryTick();
    const bool mdiRan = GetManualAction() == ManualMdi;
    if (ManualActionTick()) {
        // The end of an MDI run: its lines may have counted a part.
        if (mdiRan && GetManualAction() == ManualNone)
            UpdatePartCounterDisplay();
        return;
    }
    const int st = be->GetState();
    if (!m_prgState->IsRunning())
        return;

    // The current line follows the machine.
    const int cursor = be->GetCursor();
    if (cursor != m_lastCursor && cursor > 0) {
        m_lastCursor = cursor;
        m_programList->SetCurrentLine(cursor);
        m_lineText->SetLabel(wxString::Format(_("Line %d of %d"), cursor,
                                              m_programList->GetVisibleLineCount()));
    }
    UpdateProgress(cursor, m_programList->GetVisibleLineCount(), 2);
    UpdateOffset(false);

    // A prompt of the running program: the worker waits in its pause.
    if ((st & (BackEnd::statePaused | BackEnd::stateBusy)) == BackEnd::statePaused && pendingPrompt.load()) {
        m_timer1.Stop();
        const bool answered = m_parser.ShowAskDialog();
        StartTimer1();
        if (answered)
            be->ContinueProgram();
        else
            be->StopProgram(false);
        return;
    }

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
    if (end.kind == RunEnd::StillRunning)
        return;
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
        OnSpoolProgramDone();
        break;
    case RunEnd::Completed:
        m_selectedLine = 0;
        m_rewindButton->Enable();
        OnSpoolProgramDone();
        break;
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
