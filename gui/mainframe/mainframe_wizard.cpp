// The main window: the facing wizard of the File menu.  It runs through the
// common frame of the settings commands (log line, refused while the
// machine runs, the drawing import's right, input suspended meanwhile); each
// program the wizard creates is loaded at once, so the preview shows it
// behind the dialog.
#include "gui/mainframe/quorvane2frame.h"

#include "gui/cam/WizPlanen.h"

#include <memory>

namespace {
// The right of "Import Drawing", which the wizard shares.
constexpr int RightImportDrawing = 10010200;
} // namespace

void Quorvane2Frame::OnMenuFacingWizard(wxCommandEvent&)
{
    RunSettingsDialog(
        {"UserAction: MenuFacingWizard", RightImportDrawing},
        [this] {
            auto dialog = std::make_unique<WizPlanen>(this, -1);
            dialog->loadProgram = [this](const wxString& path) { LoadNcFile(path); };
            return dialog;
        },
        [](WizPlanen&) {}, [](WizPlanen&) {});
}
