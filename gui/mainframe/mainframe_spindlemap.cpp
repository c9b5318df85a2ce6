// The main window: "Spindle mapping" of the "Calibration" sub-menu, the
// lead-screw maps of the motor channels in the common frame of the settings
// commands.  The dialog edits the global maps at once; Save writes them into
// "SpindleMapping.txt" (and the machine parameters when backlash
// compensation by the maps is on), any other way out reloads them from it.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "gui/settings/spindlemapdialog.h"
#include "machine/machineparams.h"
#include "realmachine/spindlemapping.h"

namespace {
constexpr int RightSpindleMapping = 10021300;
// "BacklashEna": backlash compensated by the lead-screw maps.
constexpr int BacklashBySpindleMapping = 3;
} // namespace

void Quorvane2Frame::BindSpindleMapEvents()
{
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuSpindleMapping, this, ID_MENU_SPINDLE_MAPPING);
}

void Quorvane2Frame::SaveSpindleMapsAfterDialog()
{
    SaveSpindleMappings(SpindleMappingFile);
    WriteParameterFile(SpindleMappingFile);
    if (IsBacklashCompEnabled()) {
        MachineParams& mp = GetMachineParams();
        mp.BacklashEna = BacklashBySpindleMapping;
        mp.WriteAxes(ParameterTableFile);
        WriteParameterFile(ParameterTableFile);
    }
}

void Quorvane2Frame::OnMenuSpindleMapping(wxCommandEvent&)
{
    RunSettingsCommand({nullptr, RightSpindleMapping}, [this] {
        // Without a motor channel that drives an axis there is no table to
        // edit.
        if (!SpindleMapDialog::HasChannels()) {
            ShowMessageBox(_("No motor channel drives an axis: there is no lead-screw table to edit."),
                           _("Spindle Mapping"), wxOK | wxICON_INFORMATION);
            return;
        }
        SpindleMapDialog dialog(this, wxID_ANY);
        if (dialog.ShowModal() == wxID_OK)
            SaveSpindleMapsAfterDialog();
        else
            LoadSpindleMappings(SpindleMappingFile); // every edit of the dialog discarded
    });
}
