// "User Management": the list of users, the buttons that reset a password,
// rename, copy and delete a user, and the tree of the selected user's
// rights.  The window only builds the controls and forwards its events to
// the program-wide UserManagement, which works on it while it is open.
// GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxButton;
class wxCheckTree;
class wxListBox;
class wxTreeEvent;

class UserDialog : public wxDialog {
public:
    UserDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

    void OnUserSelected(wxCommandEvent& event);
    void OnChangePassword(wxCommandEvent& event);
    void OnRenameUser(wxCommandEvent& event);
    void OnCopyUser(wxCommandEvent& event);
    void OnDeleteUser(wxCommandEvent& event);
    void OnRightToggled(wxTreeEvent& event);

    wxButton* ButtonChangePwd = nullptr;
    wxButton* ButtonCopy = nullptr;
    wxButton* ButtonDelete = nullptr;
    wxButton* ButtonRename = nullptr;
    wxCheckTree* RightsTree = nullptr;
    wxListBox* UserList = nullptr;
};
