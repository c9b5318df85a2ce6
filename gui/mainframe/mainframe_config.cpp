// The machine configuration: the "Machine..." command (the refresh of the
// window after a changed configuration is ApplyConfiguration of the settings
// commands).
#include "gui/config/configdialog.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/settings/calcdrive.h"

#include "config/logging.h"
#include "machine/generalparams.h"

void Quorvane2Frame::OnMenuConfigMachine(wxCommandEvent&)
{
    constexpr int RightMachine = 10020100;
    RunSettingsCommand({"UserAction: MenuConfigMachine", RightMachine}, [this] {
        ConfigDialog dialog(this, wxID_ANY);
        // "Open Calculator": the drive calculator over the dialog; it takes
        // nothing from the configuration and gives nothing back.
        dialog.openDriveCalculator = [this, &dialog](int) {
            CalcDrive calculator(&dialog, wxID_ANY);
            if (runDriveCalculator)
                runDriveCalculator(calculator);
            else
                calculator.ShowModal();
        };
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
    });
}
