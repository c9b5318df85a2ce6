/*
 * Runs the start and settings dialogs of a drawing import behind one interface and answers rights
 * checks through the user management. The settings dialog is created once, kept between calls and
 * tied to the post-processor it was created with, so a later call that passes another one still
 * works on the first. DestroySettings or CreateSettings therefore has to come between two imports.
 */
#include "gui/cam/dxfimportwindows.h"

#include "config/formatting.h"
#include "config/messages.h"
#include "gui/cam/DXF_Import.h"
#include "gui/cam/ImportSetup.h"
#include "users/usermanagement.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

DxfImportWindows::DxfImportWindows(wxWindow* parent, SegmentView* segments, ParaFile* settingsFile)
    : m_parent(parent), m_segments(segments), m_file(settingsFile)
{
}

DxfImportWindows::~DxfImportWindows() { DestroySettings(); }

bool DxfImportWindows::ShowStart(const wxString& fileName, int layerCount, bool setupEnabled, bool& setup)
{
    auto* dialog = new ImportSetup(m_parent, -1);
    dialog->m_setup->Enable(setupEnabled);
    dialog->m_fileName->SetValue(fileName);
    dialog->m_layerCount->SetLabel(wxString::Format("%d", layerCount));
    const bool ok = dialog->ShowModal() == wxID_OK;
    // Cancelling reports no set-up, even if it was chosen in the dialog before.
    setup = ok && dialog->m_setupChosen;
    // The dialog's fields are read before this call, because the dialog must not be touched after
    // it.
    dialog->Destroy();
    return ok;
}

void DxfImportWindows::CreateSettings(PostProcessor& pp)
{
    DestroySettings();
    m_settings = new DXF_Import(m_parent, &pp, m_segments, m_file);
}

void DxfImportWindows::ApplySavedSettings(PostProcessor& pp)
{
    if (!m_settings)
        CreateSettings(pp);
    // construction loaded and applied them already; "Start conversation"
    // takes them once more, without the warning shown then
    DXF_Import::ReadFromFile(m_settings->m_settings, *m_settings->m_file);
    m_settings->ApplyToPostProcessor(false);
}

bool DxfImportWindows::ShowSettings(PostProcessor& pp, DxfImportChoice& choice)
{
    if (!m_settings)
        CreateSettings(pp);
    if (m_settings->ShowModal() != wxID_OK)
        return false;
    m_settings->ReadChoice(choice);
    return true;
}

void DxfImportWindows::SaveSettings()
{
    // With no settings dialog there is nothing to write, which counts as a success.
    m_saveOk = !m_settings || m_settings->SaveSettings();
    if (!m_saveOk)
        ShowMessageBox(_("The DXF import settings could not be saved."), _("Import file"), wxOK | wxICON_ERROR);
}

void DxfImportWindows::DestroySettings()
{
    // wxWidgets deletes the window itself, so the pointer is cleared and the next use creates a
    // new dialog.
    if (m_settings)
        m_settings->Destroy();
    m_settings = nullptr;
}

bool UserCamRights::CheckRight(int rightId, bool silent)
{
    UserManagement* users = GetUserManagement();
    // Without a user management the right is refused.
    return users && users->CheckRight(rightId, silent);
}
