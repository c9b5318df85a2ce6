/*
 * Runs the log-in and user dialogs and edits users and their rights on behalf of the operator.
 * ShowDialog publishes the open window in m_dialog; SelectUser then builds m_rightsTreeEntries
 * from the catalogue and the user's grants, and FillRightsTree draws them. Ticking a box changes
 * only these entries and the user's modified flag; SaveUserRights later turns the entries back
 * into grants and calls StoreUsers. Delete, rename, copy and password changes call StoreUsers
 * themselves, so Cancel in the user dialog does not undo them. They take a position in m_users,
 * but look at the user's id for built-in users and grants.
 */
#include "gui/users/usermanagementgui.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/state/guiparameters.h"
#include "gui/users/chgpwddialog.h"
#include "gui/users/chgusrnamedialog.h"
#include "gui/users/logindialog.h"
#include "gui/users/userdialog.h"
#include "gui/users/wxchecktree.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>

namespace {

// A comma would split the stored user line.
bool RefuseComma(const wxString& name)
{
    // True means the name was refused and the operator has already been told, so callers only have
    // to stop.
    if (name.Find(',') == wxNOT_FOUND)
        return false;
    ShowMessageBox(_("A user name must not contain a comma."), _("User managment"), wxOK | wxCENTRE);
    return true;
}

} // namespace

// Null both when no manager is set and when the one set is not a UserManagementGui; callers must
// test for it.
UserManagementGui* GetUserManagementGui() { return dynamic_cast<UserManagementGui*>(GetUserManagement()); }

void UserManagementGui::SetFrame(wxWindow* frame, std::function<void()> onUserChanged)
{
    m_frame = frame;
    SetUserChanged(std::move(onUserChanged));
}

// Shows the users at `positions` and returns true after OK. On cancel `position` and `typed` keep
// the caller's values; after OK `position` can still be -1 when no user was chosen.
bool UserManagementGui::AskLogin(const std::vector<int>& positions, int preselect, int& position, wxString& typed)
{
    LoginDialog dlg(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    guiParameters.LoadWindowPos(&dlg, WinUserLogin);
    dlg.SetDelay(&GetLoginDelay());
    int select = -1;
    for (int p : positions) {
        // The row in the choice and the position in m_users differ as soon as a user is left out.
        // With positions {0, 2, 3} and preselect 2 the row to select is 1. If preselect is not in
        // the list, select stays -1 and nothing is selected.
        const int entry = dlg.AddUser(m_users[p].name, p);
        if (p == preselect)
            select = entry;
    }
    dlg.SelectEntry(select);
    const bool ok = dlg.ShowModal() == wxID_OK;
    if (ok)
        dlg.GetInput(position, typed);
    guiParameters.SaveWindowPosAndSize(&dlg, WinUserLogin);
    return ok;
}

void UserManagementGui::ShowDialog()
{
    UserDialog* dlg = new UserDialog(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    // Must be set before the list and tree are filled, since those methods skip the controls while
    // m_dialog is null.
    m_dialog = dlg;
    guiParameters.LoadWindowPosAndSize(dlg, WinUserManagement);
    FillUserList();
    SelectUser(FindUser(m_currentUser.id));
    // Save has already answered the question, so the last selected user's edits are stored without
    // asking. Edits of users selected earlier were dealt with when the selection moved.
    if (dlg->ShowModal() == wxID_OK)
        SaveUserRights(false);
    guiParameters.SaveWindowPosAndSize(dlg, WinUserManagement);
    // The window lives on the heap and is released through Destroy; m_dialog is cleared so that
    // later calls do not touch it.
    dlg->Destroy();
    m_dialog = nullptr;
}

void UserManagementGui::FillUserList()
{
    // Runs even without a dialog: flags left from edits that were cancelled must not make a later
    // SaveUserRights believe there is something to store.
    for (UserRecord& u : m_users)
        u.modified = false;
    if (!m_dialog)
        return;
    m_dialog->UserList->Clear();
    for (const UserRecord& u : m_users)
        m_dialog->UserList->Append(u.name);
}

// Any position outside the list means "no user": the list selection is cleared and the tree is
// built with no right checked. The entries must be built before they are drawn.
void UserManagementGui::SelectUser(int position)
{
    m_selectedUser = position;
    if (m_dialog) {
        if (IsValidUserIndex(position))
            m_dialog->UserList->SetSelection(position);
        else
            m_dialog->UserList->SetSelection(wxNOT_FOUND);
    }
    BuildRightsEntries();
    FillRightsTree();
    UpdateButtons(m_selectedUser);
}

// Sets the buttons for the user at `position`; an invalid position leaves them as they are. Rights
// are asked silently here because nothing has been attempted yet, and the operations check again
// when they run.
void UserManagementGui::UpdateButtons(int position)
{
    if (!m_dialog || !IsValidUserIndex(position))
        return;
    const int u = m_users[position].id;
    const bool self = u == m_currentUser.id;
    // Ids 1 to 4 are the built-in users, which DeleteUser refuses as well.
    if (u >= 1 && u <= 4) {
        m_dialog->ButtonRename->Disable();
        m_dialog->ButtonDelete->Disable();
    } else {
        m_dialog->ButtonDelete->Enable(CheckRight(Rights::UserManagmentDelete, true));
        m_dialog->ButtonRename->Enable(self || CheckRight(Rights::UserManagmentEdit, true));
    }
    m_dialog->ButtonChangePwd->Enable(self || CheckRight(Rights::UserManagmentChangePassword, true));
    m_dialog->ButtonCopy->Enable(CheckRight(Rights::UserManagmentCopy, true));
}

// Replaces the selected user's grants by the shortest set that describes the tree. If a section
// has items A and B and both are checked, the section is checked and only its id is stored; if
// only B is checked, the section is partial and only B's id is stored. Nothing happens unless the
// user was modified, and with `ask` a refusal leaves the grants untouched.
void UserManagementGui::SaveUserRights(bool ask)
{
    if (!IsValidUserIndex(m_selectedUser) || !m_users[m_selectedUser].modified)
        return;
    if (ask && ShowMessageBox(_("Selected user was modified. You want to save the changes?"), _("Save changes?"),
                              wxYES_NO | wxCENTRE) != wxYES)
        return;
    UserRecord& user = m_users[m_selectedUser];
    user.modified = false;
    // The old grants go first, otherwise a right that was unticked would survive beside the new
    // set.
    RemoveUserRights(user.id);
    // A checked entry stands for all below it; a partial one for its
    // checked descendants.
    std::function<void(int)> store = [&](int e) {
        const RightsTreeEntry& entry = m_rightsTreeEntries[e];
        if (entry.checked) {
            // No need to look further down: a grant at a node covers everything below it.
            m_userRights.push_back({user.id, entry.id});
        } else if (entry.partial && entry.depth < 4) {
            // Visits direct children only; the recursion reaches deeper levels, and a child that
            // is neither checked nor partial adds nothing.
            for (size_t j = 0; j < m_rightsTreeEntries.size(); ++j)
                if (m_rightsTreeEntries[j].depth == entry.depth + 1 &&
                    m_rightsTreeEntries[j].ancestors[entry.depth] == e)
                    store(static_cast<int>(j));
        }
    };
    // Starts at the groups. The root is marked checked for any valid user, so starting there would
    // store id 0 instead of the real rights.
    for (size_t e = 0; e < m_rightsTreeEntries.size(); ++e)
        if (m_rightsTreeEntries[e].depth == 1)
            store(static_cast<int>(e));
    StoreUsers();
}

// The depth is that of the last part of the id that is not zero: 12010000 (group 12, section 1)
// gives 2, and 10010500 (group 10, section 1, item 5) gives 3. Id 0 is the root.
int UserManagementGui::GetRightDepth(int catalogueIndex) const
{
    const RightEntry& e = m_rightsCatalogue[catalogueIndex];
    if (e.GetId() == 0)
        return 0;
    if (e.detail)
        return 4;
    if (e.item)
        return 3;
    if (e.section)
        return 2;
    return 1;
}

// Makes one entry per catalogue line, in catalogue order, with the state of the selected user. A
// parent must come before its children in the catalogue, because children look it up among the
// entries already made and take over its check.
void UserManagementGui::BuildRightsEntries()
{
    m_rightsTreeEntries.clear();
    const bool valid = IsValidUserIndex(m_selectedUser);
    const int userId = valid ? m_users[m_selectedUser].id : 0;
    const bool builtInLocked = m_currentUser.id != 1 && m_selectedUser >= 0 && m_selectedUser < 5;
    const bool mayEdit = CheckRight(Rights::UserManagmentEdit, true);
    int root = -1;
    for (size_t ci = 0; ci < m_rightsCatalogue.size(); ++ci) {
        RightsTreeEntry e;
        const int depth = GetRightDepth(static_cast<int>(ci));
        e.depth = depth;
        if (depth == 0) {
            e.label = _("Security Rights");
            e.id = 0;
            e.checked = valid;
            root = static_cast<int>(m_rightsTreeEntries.size());
        } else {
            // The right being shown is itself one of the conditions: a box is locked when the
            // logged-in user does not hold that right, so nobody hands out more than they have.
            e.disabled = builtInLocked || !mayEdit || !CheckRight(m_rightsCatalogue[ci].GetId(), true);
            if (depth == 1) {
                e.label = m_rightsCatalogue[ci].label;
                e.id = m_rightsCatalogue[ci].GetId();
                e.ancestors[0] = root;
                e.checked = valid && UserHasRight(e.id, userId);
                if (root >= 0)
                    m_rightsTreeEntries[root].hasChildren = true;
            } else {
                MakeRightsEntry(e, static_cast<int>(ci), depth);
            }
        }
        // Added last, so that the lookups in MakeRightsEntry see only earlier entries and cannot
        // find the entry itself.
        m_rightsTreeEntries.push_back(e);
    }
}

// Fills an entry of depth 2 to 4; groups and the root are handled by the caller. For 10010500 at
// depth 3 the ancestors are the root, the group 10000000 and the section 10010000, and the section
// is the direct parent. The root is taken to be entry 0.
void UserManagementGui::MakeRightsEntry(RightsTreeEntry& e, int catalogueIndex, int depth)
{
    const RightEntry& r = m_rightsCatalogue[catalogueIndex];
    e.label = r.label;
    e.id = r.GetId();
    e.ancestors[0] = 0;
    if (depth >= 2)
        e.ancestors[1] = FindRightsEntry(MakeRightId(r.group, 0, 0, 0));
    if (depth >= 3)
        e.ancestors[2] = FindRightsEntry(MakeRightId(r.group, r.section, 0, 0));
    if (depth >= 4)
        e.ancestors[3] = FindRightsEntry(MakeRightId(r.group, r.section, r.item, 0));
    // The direct parent sits one level up in the ancestors array; -1 means the catalogue had no
    // such entry before this one.
    const int parent = e.ancestors[depth - 1];
    if (parent >= 0)
        m_rightsTreeEntries[parent].hasChildren = true;
    const bool valid = IsValidUserIndex(m_selectedUser);
    e.checked = valid && UserHasRight(e.id, m_users[valid ? m_selectedUser : 0].id);
    // A checked parent covers the child, even if the child has no grant of its own.
    if (parent >= 0 && m_rightsTreeEntries[parent].checked && valid) {
        e.checked = true;
    } else if (e.checked) {
        // A right granted below an unchecked parent marks each known ancestor up to the group as
        // partial. The root is left out, as it is never shown.
        for (int k = depth - 1; k >= 1; --k)
            if (e.ancestors[k] >= 0)
                m_rightsTreeEntries[e.ancestors[k]].partial = true;
    }
}

// Searches the entries built so far, so during BuildRightsEntries a parent listed later is
// reported as -1.
int UserManagementGui::FindRightsEntry(int rightId) const
{
    for (size_t i = 0; i < m_rightsTreeEntries.size(); ++i)
        if (m_rightsTreeEntries[i].id == rightId)
            return static_cast<int>(i);
    return -1;
}

int UserManagementGui::FindRightsEntryByItem(const wxTreeItemId& item) const
{
    // Entries not drawn yet hold an invalid item, so an invalid search item must not be compared
    // with them.
    if (!item.IsOk())
        return -1;
    for (size_t i = 0; i < m_rightsTreeEntries.size(); ++i)
        if (m_rightsTreeEntries[i].item == item)
            return static_cast<int>(i);
    return -1;
}

// Draws the entries in their order, which has to put the root first and parents before children,
// because each item is appended to its parent's item. Without a dialog the entries stay undrawn
// but usable.
void UserManagementGui::FillRightsTree()
{
    if (!m_dialog)
        return;
    wxCheckTree* tree = m_dialog->RightsTree;
    tree->DeleteAllItems();
    for (size_t e = 0; e < m_rightsTreeEntries.size(); ++e) {
        if (m_rightsTreeEntries[e].depth == 0)
            m_rightsTreeEntries[e].item = tree->AddRoot(m_rightsTreeEntries[e].label);
        else
            AddRightsTreeItem(static_cast<int>(e));
    }
    // The items were created with a plain check only; this pass adds the partial state.
    ShowRightsChecks();
    // The groups open, so that their entries can be seen at once.
    for (const RightsTreeEntry& e : m_rightsTreeEntries)
        if (e.depth == 1 && e.item.IsOk() && e.hasChildren)
            tree->Expand(e.item);
}

// Only for entries of depth 1 or more: the root has no parent, and its depth - 1 would index
// before the array. An entry whose parent is unknown or undrawn is hung below the root, so it
// remains visible.
void UserManagementGui::AddRightsTreeItem(int entry)
{
    wxCheckTree* tree = m_dialog->RightsTree;
    RightsTreeEntry& e = m_rightsTreeEntries[entry];
    const int parent = e.ancestors[e.depth - 1];
    wxTreeItemId parentItem = parent >= 0 ? m_rightsTreeEntries[parent].item : wxTreeItemId();
    if (!parentItem.IsOk())
        parentItem = tree->GetRootItem();
    e.item = tree->AppendItem(parentItem, e.label);
    tree->MakeCheckable(e.item, e.checked);
    if (e.disabled)
        tree->DisableItem(e.item);
}

void UserManagementGui::ShowRightsChecks()
{
    if (!m_dialog)
        return;
    // Starts at 1 because entry 0 is the hidden root, which has no check box.
    for (size_t e = 1; e < m_rightsTreeEntries.size(); ++e)
        if (m_rightsTreeEntries[e].item.IsOk())
            m_dialog->RightsTree->Check(m_rightsTreeEntries[e].item, m_rightsTreeEntries[e].checked,
                                        m_rightsTreeEntries[e].partial);
}

bool UserManagementGui::IsDescendant(int candidate, int entry) const
{
    const RightsTreeEntry& c = m_rightsTreeEntries[candidate];
    const int depth = m_rightsTreeEntries[entry].depth;
    // An entry of depth d keeps its ancestor of level k in ancestors[k]. For an entry at index 7
    // with depth 2, candidates of depth 3 or 4 with ancestors[2] == 7 lie below it. The test depth
    // < 4 keeps the index inside the four-element array.
    return c.depth > depth && depth < 4 && c.ancestors[depth] == entry;
}

// Looks at all levels below the entry, not just its children; a leaf gives false.
bool UserManagementGui::AnyDescendantChecked(int entry) const
{
    if (!m_rightsTreeEntries[entry].hasChildren)
        return false;
    for (size_t j = 0; j < m_rightsTreeEntries.size(); ++j)
        if (IsDescendant(static_cast<int>(j), entry) && m_rightsTreeEntries[j].checked)
            return true;
    return false;
}

// A leaf gives false rather than the usual "true for an empty set", so an entry without children
// can never count as complete through this test.
bool UserManagementGui::AllDescendantsChecked(int entry) const
{
    if (!m_rightsTreeEntries[entry].hasChildren)
        return false;
    for (size_t j = 0; j < m_rightsTreeEntries.size(); ++j)
        if (IsDescendant(static_cast<int>(j), entry) && !m_rightsTreeEntries[j].checked)
            return false;
    return true;
}

// Carries a tick through the entries: down to everything below, then up through the ancestors, and
// finally redraws all boxes. Unticking one of two checked items in a checked section leaves the
// section unchecked but partial, with the other item still checked. Grants are not touched until
// SaveUserRights.
void UserManagementGui::OnRightToggled(const wxTreeItemId& item)
{
    const int e = FindRightsEntryByItem(item);
    if (e < 0 || m_rightsTreeEntries[e].disabled || !IsValidUserIndex(m_selectedUser) || !m_dialog)
        return;
    m_users[m_selectedUser].modified = true;
    const bool s = m_dialog->RightsTree->IsChecked(item);
    RightsTreeEntry& entry = m_rightsTreeEntries[e];
    entry.checked = s;
    entry.partial = false;
    if (entry.hasChildren)
        for (size_t j = 0; j < m_rightsTreeEntries.size(); ++j)
            if (IsDescendant(static_cast<int>(j), e)) {
                m_rightsTreeEntries[j].checked = s;
                m_rightsTreeEntries[j].partial = false;
            }
    // Goes from the nearest ancestor upwards. AllDescendantsChecked counts the nodes in between
    // too, so a section can only become checked once its items have been updated.
    for (int k = entry.depth - 1; k >= 1; --k) {
        const int a = m_rightsTreeEntries[e].ancestors[k];
        if (a < 0)
            continue;
        const bool all = AllDescendantsChecked(a);
        m_rightsTreeEntries[a].partial = AnyDescendantChecked(a) && !all;
        m_rightsTreeEntries[a].checked = all;
    }
    ShowRightsChecks();
}

// Removes the user together with the grants and returns true once that is done; every refusal
// comes before the first change.
bool UserManagementGui::DeleteUser(int position)
{
    if (!IsValidUserIndex(position))
        return false;
    const int u = m_users[position].id;
    if (u >= 1 && u <= 4) {
        ShowMessageBox(wxGetTranslation(wxString::FromUTF8("The default users can´t be deleted.")), _("Usermanagment"),
                       wxOK | wxCENTRE);
        return false;
    }
    if (!CheckRight(Rights::UserManagmentDelete, false))
        return false;
    if (u == m_currentUser.id) {
        ShowMessageBox(wxGetTranslation(wxString::FromUTF8("The actual user can´t be deleted.")), _("Usermanagment"),
                       wxOK | wxCENTRE);
        return false;
    }
    if (IsMorePrivileged(u))
        return false;
    m_users.erase(m_users.begin() + FindUser(u));
    // Grants refer to users by id, so without this they would stay behind with no owner.
    RemoveUserRights(u);
    LogMessage(0x13, "User deleted");
    StoreUsers();
    return true;
}

// True only when the new name was set and handed to StoreUsers; the dialog handler refills the
// list on that answer. The window position is saved on cancel and refusal too.
bool UserManagementGui::RenameUser(int position)
{
    if (!IsValidUserIndex(position))
        return false;
    const int u = m_users[position].id;
    if (!CheckRight(Rights::UserManagmentEdit, false) || IsMorePrivileged(u))
        return false;
    ChgUsrnameDialog dlg(m_frame, GetUserName(u));
    guiParameters.LoadWindowPosAndSize(&dlg, WinUserModify);
    bool result = false;
    if (dlg.ShowModal() == wxID_OK) {
        const wxString name = dlg.GetNewName();
        if (RefuseComma(name)) {
            result = false;
        } else if (IsUserNameFree(name)) {
            // The name is set by id, and only after both the comma test and the test for
            // duplicates have passed.
            SetUserName(u, name);
            StoreUsers();
            result = true;
        } else {
            ShowMessageBox(_("Username exists already"), _("User managment"), wxOK | wxCENTRE);
        }
    }
    guiParameters.SaveWindowPosAndSize(&dlg, WinUserModify);
    return result;
}

// Creates a user with the source's level and grants, but without its password. The source
// reference is only read before the push_back, which may move the vector's elements and leave it
// dangling.
bool UserManagementGui::CopyUser(int position)
{
    if (!IsValidUserIndex(position))
        return false;
    const int u = m_users[position].id;
    if (!CheckRight(Rights::UserManagmentCopy, false) || IsMorePrivileged(u))
        return false;
    const UserRecord& source = m_users[position];
    UserRecord copy;
    copy.name = source.name + _(" (Copy)");
    if (RefuseComma(copy.name))
        return false;
    // A copy of the logged-out user becomes an ordinary user (level 4 turns into 3); other levels
    // are kept.
    copy.level = source.level == LoggedOut ? static_cast<int>(User) : source.level;
    copy.password = NoPasswordMarker;
    copy.failedLogins = 0;
    copy.modified = false;
    copy.id = NextUserId();
    m_users.push_back(copy);
    // The count is taken before the loop, so the grants appended for the copy are not scanned
    // again. Indexing is needed here, as push_back can invalidate iterators.
    const size_t n = m_userRights.size();
    for (size_t i = 0; i < n; ++i)
        if (m_userRights[i].userId == u)
            m_userRights.push_back({copy.id, m_userRights[i].rightId});
    StoreUsers();
    return true;
}

// Sets a new password for the user at `position`. It returns true only when a new value was
// stored; on cancel or a failed hash the old password stays in force. Superuser accounts are
// refused.
bool UserManagementGui::ChangePassword(int position)
{
    if (!IsValidUserIndex(position))
        return false;
    const int u = m_users[position].id;
    if (IsMorePrivileged(u) || !CheckRight(Rights::UserManagmentChangePassword, false))
        return false;
    if (m_users[position].level == Superuser)
        return false;
    // The old password is checked against its hash, never read back.
    const int self = FindUser(m_currentUser.id);
    ChgPwdDialog dlg(
        m_frame, [this, self](const wxString& typed) { return CheckPassword(self, typed); },
        m_users[position].level > Administrator, true);
    guiParameters.LoadWindowPos(&dlg, WinUserPassword);
    bool result = false;
    if (dlg.ShowModal() == wxID_OK) {
        const wxString stored = MakeStoredPassword(dlg.GetNewPassword());
        // An empty result means that no hash could be made; a deliberately empty password is not
        // expected to arrive here as an empty string, since its stored form is NoPasswordMarker.
        if (stored.empty()) {
            ShowMessageBox(_("The password could not be stored."), _("User managment"), wxOK | wxCENTRE);
        } else {
            m_users[position].password = stored;
            // m_currentUser is a separate copy of the record and would otherwise keep the old
            // password value.
            if (u == m_currentUser.id)
                m_currentUser.password = stored;
            StoreUsers();
            result = true;
        }
    }
    guiParameters.SaveWindowPosAndSize(&dlg, WinUserPassword);
    return result;
}
