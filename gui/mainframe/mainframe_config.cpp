// The machine configuration: the "Machine..." command and the refresh of the
// window after a changed configuration.
#include "gui/config/configdialog.h"
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "machine/generalparams.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"

void Quorvane2Frame::OnMenuConfigMachine(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuConfigMachine");
    if (IsMachineRunning())
        return;
    SuspendInput();
    {
        ConfigDialog dialog(this, wxID_ANY);
        const int result = runConfigDialog ? runConfigDialog(dialog) : dialog.ShowModal();
        if (result == wxID_OK) {
            dialog.ApplyChanges();
            ApplyConfiguration();
            UpdateSoftLimits(true);
            ShowJogButtons();
            WatchFolder(GetGeneralParams().WatchFileDir);
            UpdateOffset(true);
            if (GetGeneralParams().StartupOnEsRel)
                m_startupMacroDone = false;
            RunStartupMacro();
        }
    }
    ResumeInput();
}

void Quorvane2Frame::ApplyConfiguration()
{
    FillJogLists();
    UpdateMachineType();
    FillIoList();
    AdaptToolLabels();
    SetMachineDefaults();
    if (GetGeneralParams().IsDemoMode() || !m_realMachine)
        return;
    // The modules again with the new mapping; every axis is homed again.
    DeactivateHandset(false);
    m_realMachine->ShutdownInOut();
    m_realMachine->InitInOut();
    m_realMachine->ClearHomedAxes();
    m_realMachine->SetOutput(27, false);
    MachineState& real = RealState();
    for (int flag : {9, 0, 1, 2, 3})
        real.ClearModalFlag(flag);
    EnableJogging();
    UpdateSpindleButtons();
    UpdateCoolantButtons();
}
