// The main window: the orderly close, with the shutdown macro and the
// power-off button.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "gui/panels/guiparameters.h"
#include "gui/panels/recentfiles.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"

#include <wx/filename.h>
#include <wx/utils.h>

namespace {
const char* const kShutdownMacro = "Shutdown.txt";
} // namespace

void Quorvane2Frame::OnClose(wxCloseEvent& event)
{
    LogMessage(0x13, "UserAction: OnClose");
    if (!CloseFrame(!event.CanVeto()) && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

bool Quorvane2Frame::StartShutdownMacro()
{
    BackEnd* be = m_backEnd;
    if (!be || !wxFileName::FileExists(wxFileName(Paths::GetMacroDir(), kShutdownMacro).GetFullPath()))
        return false;
    LogText("run shutdown macro");
    be->RunMdi(wxString::Format("CALL \"%s\"", kShutdownMacro));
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
    if (!force && (IsMachineRunning() || m_closeState > 1))
        return false;
    m_closing = true;
    m_closeState = 2;
    // A bounded wait for the machine; prompts of a running program (an M0 or
    // ASK line of the shutdown macro) are still served meanwhile.
    auto waitWhileBusy = [&] {
        for (int i = 0; be && be->IsBusy() && i < CloseWaitSteps; ++i) {
            Timer1Tick();
            wxMilliSleep(CloseWaitStepMs);
            LogText("OnClose() waiting");
        }
    };
    if (be && be->IsBusy()) {
        // Only a forced close gets here with the machine running.
        be->StopProgram(false);
        waitWhileBusy();
    }
    if (!powerButton)
        StartShutdownMacro();
    if (Hotkeys* hotkeys = GetHotkeys()) {
        if (HandWheel* wheel = hotkeys->GetHandWheel())
            wheel->Shutdown();
    }
    waitWhileBusy();
    if (be && be->IsBusy())
        LogText("OnClose() machine still busy, closing anyway");
    LogText("OnClose() after Wait");
    m_timer1.Stop();
    m_closeState = 3;
    if (m_realMachine)
        m_realMachine->ShutdownInOut();
    SaveAtClose();
    LogText("main window closed");
    return true;
}

void Quorvane2Frame::SaveAtClose()
{
    // Window geometry and the GUI settings.
    guiParameters.SaveWindowPosAndSize(this, WinMain);
    if (m_recentFiles)
        m_recentFiles->Save();
    if (MachineState* state = GetCurrentState()) {
        // The modal flags of this machine view come back at the next start.
        state->SetVar(939, static_cast<double>(state->GetModeWord()));
        state->SaveStateToVarFile();
        state->SaveVars(VariableTableFile);
        if (!VariableTableFile.Write())
            ShowMessageBox(_("The variables could not be written."), _("Error"), wxOK | wxICON_ERROR);
    }
    if (!guiParameters.Write(GuiSettingsFile))
        ShowMessageBox(_("The GUI settings could not be written."), _("Error"), wxOK | wxICON_ERROR);
    ParaFile::SyncFile();
}
