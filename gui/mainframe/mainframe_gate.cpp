// The main window: its side of the gate between the window and the machine
// (machinegate.h): the state the gate decides on, the question itself and
// the timer's step for what the gate held back.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/operation/prgexecstate.h"
#include "motion/backend.h"

#include <wx/fswatcher.h>

bool Quorvane2Frame::WorkerOwnsParser() const
{
    // A paused program is not busy: the worker still stands inside it.
    BackEnd* be = m_backEnd;
    return m_prgState->IsRunning() || (be && (be->GetState() & (BackEnd::stateBusy | BackEnd::statePaused)) != 0);
}

bool Quorvane2Frame::WindowOwnsParser() const
{
    return m_rebuildRunning || m_runFromPreparing || m_loadRunning || m_importRunning;
}

GateState Quorvane2Frame::GetGateState() const
{
    if (m_closing)
        return GateState::Closing;
    if (m_rebuildRunning)
        return GateState::PreviewBuilding;
    if (m_runFromPreparing)
        return GateState::RunFromPreparing;
    if (m_loadRunning || m_importRunning)
        return GateState::Loading;
    // The machine's work before a dialog open meanwhile: what the dialog's
    // own controls do is still refused under a running program.
    BackEnd* be = m_backEnd;
    const int st = be ? be->GetState() : 0;
    const bool busy = (st & BackEnd::stateBusy) != 0;
    if (m_prgState->IsRunning() || m_motion->manualAction == ManualMdi || (st & BackEnd::statePaused)) {
        if (busy && (st & BackEnd::stateBreak))
            return GateState::Unwinding;
        if (st & BackEnd::statePaused)
            return GateState::Paused;
        return GateState::Running;
    }
    // The handwheel mode with the machine standing is left by the commands
    // that move or set offsets (their own step); every other manual action
    // holds the machine.
    if (m_motion->manualAction != ManualNone && !(m_motion->manualAction == ManualHandwheel && !busy))
        return GateState::ManualMotion;
    if (busy)
        return (st & BackEnd::stateBreak) ? GateState::Unwinding : GateState::Running;
    if (IsInNestedLoop())
        return GateState::NestedLoop;
    if (be && be->GetEstopState() != 0)
        return GateState::Estop;
    return GateState::Idle;
}

GateVerdict Quorvane2Frame::AskGate(GateSource source, const char* what)
{
    const GateState state = GetGateState();
    const GateAnswer answer = GateDecide(source, state);
    if (answer.verdict == GateVerdict::Run)
        return answer.verdict;
    LogMessage(0x13, "%s from %s %s while %s", what, GateSourceName(source),
               answer.verdict == GateVerdict::Defer ? "held back" : "refused", GateStateName(state));
    if (answer.verdict == GateVerdict::Refuse && answer.message)
        Print(wxGetTranslation(answer.message));
    return answer.verdict;
}

bool Quorvane2Frame::RefusedInsideWindowWait(const char* what)
{
    const GateState state = GetGateState();
    return IsWindowWait(state) && state != GateState::NestedLoop && state != GateState::Closing &&
           AskGate(GateSource::Menu, what) != GateVerdict::Run;
}

bool Quorvane2Frame::TryBefore(wxEvent& event)
{
    // An import's yields leave the window's menus open to clicks (the
    // preview's and the search's progress windows disable the window, a
    // modal dialog takes the clicks itself): an entry chosen inside the
    // window's own wait would reconnect, reconfigure or reload under it.
    // It is refused, as the gate's table says; the close defers itself.
    // The window's buttons ask in their handlers (the jog buttons' and the
    // coordinates' mouse events do not pass the window).
    if (event.GetEventType() == wxEVT_MENU && event.GetId() != wxID_EXIT && RefusedInsideWindowWait("menu entry"))
        return true;
    return wxFrame::TryBefore(event);
}

void Quorvane2Frame::GateTick()
{
    if (!m_rebuildDeferred && !m_startupMacroDeferred && m_deferredFileEvents.empty())
        return;
    if (GateDecide(GateSource::Timer, GetGateState()).verdict != GateVerdict::Run)
        return;
    if (m_rebuildDeferred) {
        // From the event loop, not inside the tick (its progress window lets
        // the next ticks run); not for a window that closes meanwhile.
        const bool reset = m_rebuildDeferredReset;
        m_rebuildDeferred = m_rebuildDeferredReset = false;
        CallAfter([this, reset] {
            if (!m_closing)
                RebuildToolpath(reset);
        });
    }
    if (m_startupMacroDeferred) {
        m_startupMacroDeferred = false;
        RunStartupMacro();
    }
    // The folder's notices, from the event loop too: a reload's filter
    // dialog or question would otherwise hold every tick inside this one
    // for as long as it is open.
    if (!m_deferredFileEvents.empty() && !m_fileReplayQueued) {
        m_fileReplayQueued = true;
        CallAfter([this] { ReplayHeldFileEvents(); });
    }
}

void Quorvane2Frame::ReplayHeldFileEvents()
{
    m_fileReplayQueued = false;
    // A queued call does not outlive the window (its pending calls go with
    // it); a window that closes meanwhile takes no notice.
    if (m_closing) {
        m_deferredFileEvents.clear();
        return;
    }
    // In the order they came; each asks the gate again, and one that is
    // held back again stays for the next tick.
    std::vector<std::unique_ptr<wxEvent>> events;
    events.swap(m_deferredFileEvents);
    for (auto& e : events)
        if (auto* fs = dynamic_cast<wxFileSystemWatcherEvent*>(e.get()))
            OnFileChanged(*fs);
}
