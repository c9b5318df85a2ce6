// The windows of the users: the log-in dialog, and the user dialog
// ("User managment") with its user list, the rights tree of the selected
// user and the operations on users (delete, rename, copy, change password).
// The users, their rights and the log-in checks are the core's
// UserManagement (users/usermanagement.h); this is that object in the
// running program, made by the application.
//
// Threads: the GUI thread only; there is no lock.
#pragma once
#include "users/usermanagement.h"

#include <wx/string.h>
#include <wx/treebase.h>

#include <functional>
#include <vector>

class UserDialog;
class wxWindow;

// One line of the user dialog's rights tree.
struct RightsTreeEntry {
    wxString label;
    int id = 0;
    int depth = 0;
    int ancestors[4] = {-1, -1, -1, -1}; // entry positions at depth 0..3
    bool disabled = false;
    bool checked = false;
    bool partial = false;
    bool hasChildren = false;
    wxTreeItemId item;
};

class UserManagementGui : public UserManagement {
public:
    UserManagementGui() = default;

    // The main window: parent of the dialogs.  `onUserChanged` is its
    // refresh after a change of user (menus, controls, status bar).
    void SetFrame(wxWindow* frame, std::function<void()> onUserChanged = {});
    wxWindow* GetFrame() const { return m_frame; }

    // --- user dialog --------------------------------------------------------
    void ShowDialog();
    void FillUserList();
    void SelectUser(int position);
    void UpdateButtons(int position);
    void SaveUserRights(bool ask);
    int GetRightDepth(int catalogueIndex) const;
    void BuildRightsEntries();
    void MakeRightsEntry(RightsTreeEntry& entry, int catalogueIndex, int depth);
    int FindRightsEntry(int rightId) const;
    int FindRightsEntryByItem(const wxTreeItemId& item) const;
    void FillRightsTree();
    void AddRightsTreeItem(int entry);
    void ShowRightsChecks();
    void OnRightToggled(const wxTreeItemId& item);
    bool AnyDescendantChecked(int entry) const;
    bool AllDescendantsChecked(int entry) const;
    bool DeleteUser(int position);
    bool RenameUser(int position);
    bool CopyUser(int position);
    bool ChangePassword(int position);
    UserDialog* GetDialog() const { return m_dialog; }
    // The open user dialog the operations work on (ShowDialog sets and
    // clears it; tests attach a dialog shown without a modal loop).
    void SetDialog(UserDialog* dialog) { m_dialog = dialog; }
    const std::vector<RightsTreeEntry>& GetRightsTreeEntries() const { return m_rightsTreeEntries; }
    int GetSelectedUser() const { return m_selectedUser; }

protected:
    // The log-in dialog ("Login"), its position kept as window 4.
    bool AskLogin(const std::vector<int>& positions, int preselect, int& position, wxString& typed) override;

private:
    bool IsDescendant(int candidate, int entry) const;

    UserDialog* m_dialog = nullptr;
    wxWindow* m_frame = nullptr;
    std::vector<RightsTreeEntry> m_rightsTreeEntries;
    int m_selectedUser = -1;
};

// The program-wide object as the windows need it; null before start-up made
// it (or when the program-wide object has no windows).
UserManagementGui* GetUserManagementGui();
