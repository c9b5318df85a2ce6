// The main window: the orderly close.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "gui/panels/guiparameters.h"
#include "gui/panels/recentfiles.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"

#include <wx/utils.h>

void Quorvane2Frame::OnClose(wxCloseEvent& event)
{
    LogMessage(0x13, "UserAction: Close");
    if (!CloseFrame(!event.CanVeto()) && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

bool Quorvane2Frame::CloseFrame(bool force)
{
    if (m_closing)
        return true;
    if (!force && IsMachineRunning())
        return false;
    m_closing = true;
    BackEnd* be = m_backEnd;
    if (be && be->IsBusy())
        be->StopProgram(false);
    // A bounded wait for the machine; prompts meanwhile are still served.
    for (int i = 0; be && be->IsBusy() && i < CloseWaitSteps; ++i) {
        LogText("OnClose() waiting");
        Timer1Tick();
        wxMilliSleep(CloseWaitStepMs);
    }
    m_timer1.Stop();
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
    if (!guiParameters.Write(GuiSettingsFile))
        ShowMessageBox(_("The GUI settings could not be written."), _("Error"), wxOK | wxICON_ERROR);
    if (MachineState* state = GetCurrentState()) {
        state->SaveStateToVarFile();
        state->SaveVars(VariableTableFile);
        if (!VariableTableFile.Write())
            ShowMessageBox(_("The variables could not be written."), _("Error"), wxOK | wxICON_ERROR);
    }
}
