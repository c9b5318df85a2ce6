// The main window: the orderly close, with the shutdown macro and the
// power-off button.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "gui/operation/mdidialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/state/guiparameters.h"
#include "gui/panels/recentfiles.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/askmsgrequest.h"
#include "motion/machinestate.h"
#include "motion/surfacemapping.h"
#include "QuorvRC/usb_handwheel.h"
#include "realmachine/realmachine.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/utils.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <algorithm>

namespace {
const char* const kShutdownMacro = "Shutdown.txt";

// Takes the main window's geometry into its record.  The place is the top
// left corner of the window's frame (the window manager's decorations
// included) as the X server shows it: the place the next start gives the
// window (a place taken from the window itself, inside the frame, moved it
// down by the height of the title bar at each start).  A window that has
// not come on the screen yet (a start that ends early) keeps the record it
// was started with.
void SaveMainWindowGeometry(wxTopLevelWindow* window)
{
#ifdef __WXGTK__
    GtkWidget* widget = window->GetHandle();
    GdkWindow* native = widget && gtk_widget_get_realized(widget) ? gtk_widget_get_window(widget) : nullptr;
    const GdkWindowState state = native ? gdk_window_get_state(native) : GDK_WINDOW_STATE_WITHDRAWN;
    if (state & GDK_WINDOW_STATE_WITHDRAWN)
        return;
    if (!(state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(native, &frame);
        const wxSize size = window->GetSize();
        guiParameters.StoreGeometry(WinMain, frame.x, frame.y, size.x, size.y, false);
        return;
    }
#endif
    guiParameters.SaveWindowPosAndSize(window, WinMain);
}

} // namespace

bool Quorvane2Frame::CloseMustWait() const
{
    // The window's own interpretation (a rebuild, a run from a line's
    // search, a load, an import), a modal dialog the gate counts, or any
    // other loop or yield below this handler.
    return WindowOwnsParser() || IsInNestedLoop();
}

void Quorvane2Frame::CloseAtTermination()
{
    LogText("termination requested: a run is stopped and the window closes");
    Close(true);
}

void Quorvane2Frame::OnClose(wxCloseEvent& event)
{
    LogMessage(0x13, "UserAction: OnClose");
    const bool force = !event.CanVeto();
    if (CloseMustWait()) {
        // A handler is on the stack below this event (its dialog, its yield):
        // the window it works on stays until it has returned, and the close
        // goes on from the next tick after it (after a rebuild, at once once
        // it has returned).  The preview's interpreter ends at its next
        // block.
        if (m_rebuildRunning)
            m_rebuildAbort = true;
        if (!m_closeDeferred)
            LogText("OnClose() deferred: a handler of the window is still running");
        m_closeDeferred = std::max(m_closeDeferred, force ? 2 : 1);
        if (event.CanVeto())
            event.Veto();
        return;
    }
    m_closeDeferred = 0;
    if (!CloseFrame(force) && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

bool Quorvane2Frame::StartShutdownMacro()
{
    if (!StartMacroFile(kShutdownMacro))
        return false;
    LogText("run shutdown macro");
    return true;
}

void Quorvane2Frame::OnPowerOffButton(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: PowerOff");
    if (IsMachineRunning() || m_closeState > 0)
        return;
    m_closeState = 1;
    // Without a macro to wait for the next tick closes the window.
    StartShutdownMacro();
}

bool Quorvane2Frame::StartupCloseTick()
{
    if (m_closeState > 2)
        return true;
    CloseStartupSplash();
    // Neither a deferred close nor the power-off's goes on under a handler
    // that still waits (an About box opened while the shutdown macro ran).
    if (CloseMustWait())
        return false;
    if (m_closeDeferred) {
        GoOnWithDeferredClose();
        return m_closing;
    }
    if (m_closeState != 1 || !guiParameters.PowerButtonShow || (m_backEnd && m_backEnd->IsBusy()))
        return false;
    Close(true);
    return true;
}

void Quorvane2Frame::GoOnWithDeferredClose()
{
    if (!m_closeDeferred || CloseMustWait())
        return;
    const bool force = m_closeDeferred == 2;
    m_closeDeferred = 0;
    Close(force);
}

bool Quorvane2Frame::CloseFrame(bool force)
{
    if (m_closing)
        return true;
    const bool powerButton = guiParameters.PowerButtonShow;
    // With a power-off button the window closes only through that button.
    if (!force && powerButton && m_closeState != 1)
        return false;
    BackEnd* be = m_backEnd;
    if (m_motion->manualAction == ManualHandwheel) {
        // A handwheel jog is the operator's own motion: it stops, the window
        // leaves the handwheel mode and the close goes on once the machine
        // has come to rest.
        m_motion->manualAction = ManualNone;
        if (be) {
            be->StopMotion();
            // The controller leaves its handwheel mode (at most 2 s).
            for (int i = 0; i < 100 && (be->GetState() & (BackEnd::stateBusy | BackEnd::stateHandwheel)); ++i)
                SleepAtClose(20);
        }
    }
    if (!force && (IsMachineRunning() || m_closeState > 1))
        return false;
    m_closing = true;
    m_closeState = 2;
    // As the Stop button stops a run (its stop macro follows in the
    // worker), also a program that waits in a pause.
    auto stop = [this, be] {
        LogText("OnClose() Stop");
        StopRun(be, BackEnd::stateBusy | BackEnd::statePaused);
    };
    if (be && (be->GetState() & (BackEnd::stateBusy | BackEnd::statePaused))) {
        // Only a forced close gets here with the machine running, any close
        // with a program paused (M0, a prompt): it stops as the Stop button
        // stops it, with its stop macro, before the shutdown macro.
        LogText("OnClose() the running machine is stopped");
        stop();
        WaitForMachineAtClose(be);
        // No tick ends that run now: it is over for the window once the
        // machine stands, or the shutdown macro would be refused as under
        // a running program.
        if (m_prgState->IsRunning() && !(be->GetState() & (BackEnd::stateBusy | BackEnd::statePaused))) {
            m_prgState->EndTemporaryRun();
            if (m_prgState->IsRunning())
                m_prgState->SetStopped(be->GetCursor());
        }
    }
    if (!powerButton)
        StartShutdownMacro();
    if (USB_HandWheel* pendant = GetPendant()) {
        if (pendant->IsSwitchedOn())
            m_startupPrompts->Tell(nullptr,
                                   _("Please turn the rotary switch of the handwheel to the OFF\nposition to avoid "
                                     "unwanted movements after the next start."),
                                   wxString());
        pendant->ClearDisplay();
    }
    MaintenanceReminder();
    if (Hotkeys* hotkeys = GetHotkeys()) {
        if (HandWheel* wheel = hotkeys->GetHandWheel())
            wheel->Shutdown();
    }
    if (!WaitForMachineAtClose(be)) {
        // The bound: the machine stops as the Stop button stops it (motion,
        // spindle and coolant, with the stop macro) and is waited for once
        // more before anything it uses goes.
        LogText("OnClose() machine still busy after the wait: it is stopped");
        stop();
        if (WaitForMachineAtClose(be, CloseStopWaitSteps))
            LogText("OnClose() machine stopped");
        else
            LogText("OnClose() machine still busy after the stop, closing anyway");
    }
    // No input reaches the machine from here on.
    SuspendInput();
    LogText("OnClose() after Wait");
    m_timer1.Stop();
    m_closeState = 3;
    EndPendant();
    if (m_realMachine) {
        // The worker ends before the I/O, the drives and the link go (it
        // may still be unwinding a run on them); an exit ends what it runs.
        m_realMachine->Shutdown();
        LogText("OnClose() worker ended");
        m_realMachine->ShutdownInOut();
    }
    SaveAtClose();
    LogText("main window closed");
    return true;
}

void Quorvane2Frame::SleepAtClose(int ms) { wxMilliSleep(ms); }

bool Quorvane2Frame::WaitForMachineAtClose(BackEnd* be, int bound)
{
    // Bounded: `bound` steps of CloseWaitStepMs.  A prompt of the shutdown
    // macro (M0, ASK...) pauses the machine and is answered here, as the
    // main timer would; the time the operator takes does not count.
    int steps = 0;
    while (be && steps < bound) {
        const int st = be->GetState();
        if ((st & (BackEnd::statePaused | BackEnd::stateBusy)) == BackEnd::statePaused && pendingPrompt.load()) {
            LogText("OnClose() prompt of the machine");
            // The 40 ms timer fires inside the prompt's loop: with a run not
            // yet ended by a tick, that tick would show the same prompt again
            // inside this one.  It is refused as a tick inside a tick is.
            bool answered = false;
            {
                struct Depth {
                    int& depth;
                    explicit Depth(int& d) : depth(d) { ++depth; }
                    ~Depth() { --depth; }
                } depth(m_timer1Depth);
                answered = m_parser.ShowAskDialog();
            }
            if (answered)
                be->ContinueProgram();
            else
                be->StopProgram(false);
            continue;
        }
        if (!(st & BackEnd::stateBusy))
            return true;
        SleepAtClose(CloseWaitStepMs);
        LogText("OnClose() waiting");
        ++steps;
    }
    return !be || !be->IsBusy();
}

void Quorvane2Frame::SaveAtClose()
{
    // Every file written here is checked; the ones that failed are named in
    // one message (the window still closes: the operator cannot do more),
    // and only there.
    const QuietVariableWriteReports quiet;
    wxArrayString failed;
    auto check = [&failed](ParaFile& file) {
        if (file.IsDirty() && !file.Write())
            failed.Add(file.GetName() + ": " + file.GetWriteError());
    };
    // Window geometry and the GUI settings.
    if (!m_keepStoredGeometry)
        SaveMainWindowGeometry(this);
    if (MdiDialog* mdi = GetMdiWindow())
        guiParameters.SaveWindowPosAndSize(mdi, WinMdi);
    SaveCameraGeometry();
    if (m_recentFiles) {
        for (int i = 0; i < RecentFiles::kMaxFiles; ++i)
            guiParameters.recentFiles[i] = m_recentFiles->GetFile(i);
    }
    if (GetGeneralParams().SaveJogSettings && !SaveJogSettings())
        failed.Add(GuiSettingsFile.GetName() + ": " + GuiSettingsFile.GetWriteError());
    if (MachineState* state = GetCurrentState()) {
        // The modal flags of this machine view come back at the next start.
        state->SetVar(939, static_cast<double>(state->GetModeWord()));
        state->SaveStateToVarFile();
        state->SaveVars(VariableTableFile);
        check(VariableTableFile);
    }
    const wxString guiFailed = GuiSettingsFile.GetName() + ": ";
    if (!guiParameters.Write(GuiSettingsFile) && failed.Index(guiFailed + GuiSettingsFile.GetWriteError()) == wxNOT_FOUND)
        failed.Add(guiFailed + GuiSettingsFile.GetWriteError());
    GetSurfaceMapping().Save();
    check(SpindleMappingFile);
    // A file whose write failed in the session stays dirty: it is tried once
    // more here, where a failure can still be said (the files' own last
    // write at the program's end only logs, after the log has closed).
    for (ParaFile* file : {&ParameterTableFile, &ToolTableFile, &MappingTableFile, &HotkeysFile, &UsersFile,
                           &LogicArrayFile, &ModbusTableFile, &StorageFile})
        check(*file);
    ParaFile::SyncFile();
    if (!failed.empty()) {
        LogText("OnClose() not written: " + wxJoin(failed, ';', '\0'));
        m_startupPrompts->Tell(this,
                               wxString::Format(_("These files could not be written; the settings of this "
                                                  "session are lost:\n%s\nPlease check the access rights of "
                                                  "the parameter folder."),
                                                wxJoin(failed, '\n')),
                               _("Error"));
    }
}
