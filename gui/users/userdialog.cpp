/*
 * Lays out the user list, the action buttons and the rights tree, and passes what the operator
 * does on to UserManagementGui. Handlers fetch that object anew on each event and do nothing when
 * there is none. Users are named by list row, which equals the position in the manager's user
 * vector because FillUserList appends them in that order. Rename, copy and delete return true when
 * the users changed, and the handler then has the list refilled. The manager in turn works
 * directly on the public control pointers, so these must stay valid while it holds the dialog.
 */
#include "gui/users/userdialog.h"

#include "gui/users/usermanagementgui.h"
#include "gui/users/wxchecktree.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace {
const wxWindowID ID_BUTTON4 = wxNewId();
const wxWindowID ID_BUTTON1 = wxNewId();
const wxWindowID ID_BUTTON2 = wxNewId();
const wxWindowID ID_BUTTON3 = wxNewId();
const wxWindowID ID_LISTBOX2 = wxNewId();
const wxWindowID ID_TREE = wxNewId();

int Selection(wxListBox* list)
{
    // Gives -1 for "nothing selected", which the manager's IsValidUserIndex test is expected to
    // turn down like any other bad position.
    const int sel = list->GetSelection();
    return sel == wxNOT_FOUND ? -1 : sel;
}
} // namespace

UserDialog::UserDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("User Management"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    wxStaticBoxSizer* usersBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Users:"));
    // The list must stay unsorted: with wxLB_SORT a row would no longer match the user's position,
    // and actions would hit the wrong user.
    UserList = new wxListBox(usersBox->GetStaticBox(), ID_LISTBOX2, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                             wxLB_SINGLE);
    UserList->SetMinSize(panel->ConvertDialogToPixels(wxSize(150, 70)));
    usersBox->Add(UserList, 1, wxALL | wxEXPAND, 5);
    row->Add(usersBox, 1, wxALL | wxEXPAND, 5);
    wxBoxSizer* buttons = new wxBoxSizer(wxVERTICAL);
    auto button = [&](wxWindowID bid, const wxString& label) {
        wxButton* b = new wxButton(panel, bid, label);
        // Buttons start disabled and stay so until UpdateButtons has a valid user to judge. The
        // order of the calls below is the order from top to bottom.
        b->Disable();
        buttons->Add(b, 1, wxALL | wxEXPAND, 5);
        return b;
    };
    ButtonChangePwd = button(ID_BUTTON4, _("Change PwD"));
    ButtonRename = button(ID_BUTTON1, _("Rename"));
    ButtonCopy = button(ID_BUTTON2, _("Copy User"));
    ButtonDelete = button(ID_BUTTON3, _("Delete User"));
    row->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    panelSizer->Add(row, 0, wxALL | wxEXPAND, 5);
    wxStaticBoxSizer* rightsBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Security Rights"));
    // The hidden root still exists as an item; FillRightsTree adds it first and hangs the groups
    // below it.
    RightsTree = new wxCheckTree(rightsBox->GetStaticBox(), ID_TREE, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HIDE_ROOT | wxTR_LINES_AT_ROOT | wxTR_HAS_BUTTONS | wxBORDER_NONE);
    RightsTree->SetMinSize(FromDIP(wxSize(360, 300)));
    rightsBox->Add(RightsTree, 1, wxALL | wxEXPAND, 5);
    panelSizer->Add(rightsBox, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(panelSizer);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    wxStdDialogButtonSizer* std = new wxStdDialogButtonSizer();
    std->AddButton(new wxButton(this, wxID_OK, _("Save")));
    std->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    std->Realize();
    top->Add(std, 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizer(top);
    top->Fit(this);
    // Makes the fitted size the minimum, so resizing cannot cut off controls. A size given by the
    // caller is applied after that.
    top->SetSizeHints(this);
    if (size != wxDefaultSize)
        SetSize(size);
    if (pos != wxDefaultPosition)
        Move(pos);

    UserList->Bind(wxEVT_LISTBOX, &UserDialog::OnUserSelected, this);
    ButtonChangePwd->Bind(wxEVT_BUTTON, &UserDialog::OnChangePassword, this);
    ButtonRename->Bind(wxEVT_BUTTON, &UserDialog::OnRenameUser, this);
    ButtonCopy->Bind(wxEVT_BUTTON, &UserDialog::OnCopyUser, this);
    ButtonDelete->Bind(wxEVT_BUTTON, &UserDialog::OnDeleteUser, this);
    RightsTree->Bind(wxEVT_CHECKTREE_CHOICE, &UserDialog::OnRightToggled, this);
}

void UserDialog::OnUserSelected(wxCommandEvent&)
{
    if (UserManagementGui* um = GetUserManagementGui()) {
        // Pending edits must be offered for saving before SelectUser, which moves m_selectedUser
        // and rebuilds the entries that hold those edits.
        um->SaveUserRights(true);
        um->SelectUser(Selection(UserList));
    }
}

void UserDialog::OnChangePassword(wxCommandEvent&)
{
    if (UserManagementGui* um = GetUserManagementGui())
        um->ChangePassword(Selection(UserList));
}

void UserDialog::OnRenameUser(wxCommandEvent&)
{
    // False covers refusal, cancel and error alike; the list is then left alone and keeps its
    // selection.
    if (UserManagementGui* um = GetUserManagementGui(); um && um->RenameUser(Selection(UserList)))
        um->FillUserList();
}

void UserDialog::OnCopyUser(wxCommandEvent&)
{
    if (UserManagementGui* um = GetUserManagementGui(); um && um->CopyUser(Selection(UserList)))
        um->FillUserList();
}

void UserDialog::OnDeleteUser(wxCommandEvent&)
{
    if (UserManagementGui* um = GetUserManagementGui(); um && um->DeleteUser(Selection(UserList))) {
        um->FillUserList();
        // The tree still shows the rights of the user who was just removed, so it is emptied until
        // another user is selected.
        RightsTree->DeleteAllItems();
    }
}

void UserDialog::OnRightToggled(wxTreeEvent& event)
{
    // Only the item is passed on; the manager reads the new check state from the tree itself.
    if (UserManagementGui* um = GetUserManagementGui())
        um->OnRightToggled(event.GetItem());
}
