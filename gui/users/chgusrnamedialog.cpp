/*
 * Builds a small modal form with the present name greyed out above an editable copy of it, and
 * hands back the text of the second field. The window closes through the standard OK and Cancel
 * buttons and judges nothing itself. RenameUser creates it on the stack, runs it and reads the
 * name while it still exists.
 */
#include "gui/users/chgusrnamedialog.h"

#include "gui/widgets/mytextctrl.h"

#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const wxWindowID ID_TEXTCTRL1 = wxNewId();
const wxWindowID ID_TEXTCTRL2 = wxNewId();
} // namespace

ChgUsrnameDialog::ChgUsrnameDialog(wxWindow* parent, const wxString& oldName, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size)
    : wxDialog(parent, id, _("Change Username"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    // Dialog units follow the font, so the fields grow with it: with an average character of 8 x
    // 16 pixels, 150 x 14 units become 300 x 28 pixels.
    const wxSize minSize = panel->ConvertDialogToPixels(wxSize(150, 14));
    grid->Add(new wxStaticText(panel, wxID_ANY, _("old Username:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_oldName = new myTextCtrl(panel, ID_TEXTCTRL1, oldName);
    m_oldName->SetMinSize(minSize);
    m_oldName->Disable();
    grid->Add(m_oldName, 1, wxALL | wxEXPAND, 5);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("new Username:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_newName = new myTextCtrl(panel, ID_TEXTCTRL2, oldName);
    m_newName->SetMinSize(minSize);
    grid->Add(m_newName, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(grid);
    top->Add(panel, 1, wxALL | wxALIGN_CENTER, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(top);
    Centre();
    m_newName->SetFocus();
    m_newName->Bind(wxEVT_TEXT, &ChgUsrnameDialog::OnNewNameText, this);
}

// Returns the text exactly as typed, which may be empty, unchanged or hold a comma; the caller has
// to check it.
wxString ChgUsrnameDialog::GetNewName() const { return m_newName->GetValue(); }

void ChgUsrnameDialog::OnNewNameText(wxCommandEvent&) {}
