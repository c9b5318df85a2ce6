// The main window: the orderly close, with the shutdown macro and the
// power-off button.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "gui/operation/mdidialog.h"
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

void Quorvane2Frame::OnClose(wxCloseEvent& event)
{
    LogMessage(0x13, "UserAction: OnClose");
    if (m_rebuildRunning) {
        // The preview's interpreter is on the stack below this event: it
        // ends at its next block and the close goes on after it.
        m_rebuildAbort = true;
        m_closeAfterRebuild = std::max(m_closeAfterRebuild, event.CanVeto() ? 1 : 2);
        if (event.CanVeto())
            event.Veto();
        return;
    }
    if (!CloseFrame(!event.CanVeto()) && event.CanVeto()) {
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
    if (m_closeState != 1 || !guiParameters.PowerButtonShow || (m_backEnd && m_backEnd->IsBusy()))
        return false;
    Close(true);
    return true;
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
    if (be && be->IsBusy()) {
        // Only a forced close gets here with the machine running.
        be->StopProgram(false);
        WaitForMachineAtClose(be);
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
    WaitForMachineAtClose(be);
    if (be && be->IsBusy())
        LogText("OnClose() machine still busy, closing anyway");
    // No input reaches the machine from here on.
    SuspendInput();
    LogText("OnClose() after Wait");
    m_timer1.Stop();
    m_closeState = 3;
    if (m_realMachine)
        m_realMachine->ShutdownInOut();
    SaveAtClose();
    LogText("main window closed");
    return true;
}

void Quorvane2Frame::SleepAtClose(int ms) { wxMilliSleep(ms); }

void Quorvane2Frame::WaitForMachineAtClose(BackEnd* be)
{
    // Bounded: CloseWaitSteps steps of CloseWaitStepMs.  A prompt of the
    // shutdown macro (M0, ASK...) pauses the machine and is answered here,
    // as the main timer would; the time the operator takes does not count.
    int steps = 0;
    while (be && steps < CloseWaitSteps) {
        const int st = be->GetState();
        if ((st & (BackEnd::statePaused | BackEnd::stateBusy)) == BackEnd::statePaused && pendingPrompt.load()) {
            LogText("OnClose() prompt of the machine");
            if (m_parser.ShowAskDialog())
                be->ContinueProgram();
            else
                be->StopProgram(false);
            continue;
        }
        if (!(st & BackEnd::stateBusy))
            return;
        SleepAtClose(CloseWaitStepMs);
        LogText("OnClose() waiting");
        ++steps;
    }
}

void Quorvane2Frame::SaveAtClose()
{
    // Every file written here is checked; the ones that failed are named in
    // one message (the window still closes: the operator cannot do more).
    wxArrayString failed;
    auto check = [&failed](ParaFile& file) {
        if (file.IsDirty() && !file.Write())
            failed.Add(file.GetName() + ": " + file.GetWriteError());
    };
    // Window geometry and the GUI settings.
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
