// The users of the system, the rights catalogue, the rights every user
// holds and the user who is logged in.
//
// Users, their granted rights and the last user are kept in "Users.txt"
// (the configuration file UsersFile): indexed "User" and "Secure" entries,
// each line scrambled and checksummed by `encryptions`, and a plain
// "LastUser".  The password field of a user never holds anything that gives
// the password back: it is either NoPasswordMarker (the user has none) or a
// salted Argon2id hash (gui/users/passwordhash.h).  A scrambled password of
// an older file is accepted once at log-in and then stored as a hash.
//
// Right ids spell a path in the rights tree: group x 1000000 + section x
// 10000 + item x 100 + detail (MakeRightId); a right granted at a node
// grants everything below it.  Levels: 1 superuser (passes every check),
// 2 administrator, 3 user, 4 logged out.
//
// One object for the whole run, reached through GetUserManagement().
// Threads: the GUI thread only; there is no lock.
#pragma once
#include "config/encryptions.h"
#include "gui/users/passwordhash.h"

#include <wx/string.h>
#include <wx/treebase.h>

#include <cstdint>
#include <functional>
#include <vector>

class UserDialog;
class wxWindow;

enum UserLevel { Superuser = 1, Administrator = 2, User = 3, LoggedOut = 4 };

// Stands in the password field for "no password".  Never shown.
extern const char* const NoPasswordMarker;

struct UserRecord {
    int id = 0;
    wxString name;
    int level = 0;
    wxString password; // NoPasswordMarker, an Argon2id hash, or an old scrambled text
    int failedLogins = 0;
    bool modified = false; // rights edited in the user dialog, not yet stored
};

struct UserRight {
    int userId;
    int rightId;
};

int MakeRightId(int group, int section, int item, int detail);

struct RightEntry {
    wxString label;
    wxString key; // empty for option entries
    int16_t group = 0;
    int16_t section = 0;
    int16_t item = 0;
    int16_t detail = 0;
    int GetId() const { return MakeRightId(group, section, item, detail); }
};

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

// Right ids the program asks for by name.
namespace Rights {
constexpr int MenuFileImportSettings = 10010500;
constexpr int UserManagmentDelete = 12010000;
constexpr int UserManagmentCopy = 12020000;
constexpr int UserManagmentChangePassword = 12030000;
constexpr int UserManagmentEdit = 12040000;
} // namespace Rights

class UserManagement : private encryptions {
public:
    static constexpr int kFixedCatalogueSize = 102;

    UserManagement();
    virtual ~UserManagement();
    UserManagement(const UserManagement&) = delete;
    UserManagement& operator=(const UserManagement&) = delete;

    // --- store ------------------------------------------------------------
    // Fills the catalogue, reads "Users.txt" and makes "Default User" the
    // current user.
    void InitSecurity();
    void ReadOptions();
    void ReadUserdb();
    void ReadSecuritydb();
    // Writes users, non-built-in rights and "LastUser" (mode 0600).  True
    // when the file was written.
    bool SaveConfig();
    // Run once by the program's start: in a configured home
    // (IsConfiguredHome) a store without a readable Administrator record
    // (every write holds one) was lost, emptied or damaged.  Then what is
    // left of the file is kept aside ("Users.txt.unreadable"), Administrator
    // gets a password nothing matches and the store is written with it.
    // True when the store was lost.
    bool CheckLostStore();
    bool WasUserFileLost() const { return m_userFileLost; }
    // The start's message about a lost store (empty when not lost).
    wxString LostUserFileText() const;
    int FindUser(int userId) const;
    bool IsValidUserIndex(int position) const;
    wxString GetUserName(int userId) const;
    wxString GetUserPassword(int userId) const;
    int GetUserLevel(int userId) const;
    int GetFailedLogins(int userId) const;
    bool IsMorePrivileged(int userId) const;
    // The main window: parent of the dialogs.  `onUserChanged` is its
    // refresh after a change of user (menus, controls, status bar).
    void SetFrame(wxWindow* frame, std::function<void()> onUserChanged = {});
    wxWindow* GetFrame() const { return m_frame; }

    // --- log-in, log-out and the rights check ------------------------------
    void StartupLogin();
    // Runs the log-in dialog with `userId` preselected (-1: none).  True
    // when a user logged in.
    bool Login(int userId);
    void Logout();
    int GetCurrentLevel() const;
    bool HasRight(int rightId) const;
    bool UserHasRight(int rightId, int userId) const;
    bool CheckRight(int rightId, bool silent);
    wxString GetStatusText() const;
    // Checks `typed` against the password of the user at `position`
    // (empty: no password).  An old scrambled password that matches is
    // stored as a hash (memory only).  Counts nothing.
    bool CheckPassword(int position, const wxString& typed);
    // What the password field stores for the password `plain`; empty when
    // no hash could be made.
    static wxString MakeStoredPassword(const wxString& plain);
    bool HasNoPassword(const wxString& stored) const;
    // The pause after failed log-ins.
    FailedAttemptDelay& GetLoginDelay() { return m_loginDelay; }

    // --- user dialog --------------------------------------------------------
    void ShowDialog();
    void FillUserList();
    void SelectUser(int position);
    void UpdateButtons(int position);
    void SaveUserRights(bool ask);
    void RemoveUserRights(int userId);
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
    int NextUserId() const;
    bool IsUserNameFree(const wxString& name) const;
    void SetUserName(int userId, const wxString& name);
    UserDialog* GetDialog() const { return m_dialog; }
    // The open user dialog the operations work on (ShowDialog sets and
    // clears it; tests attach a dialog shown without a modal loop).
    void SetDialog(UserDialog* dialog) { m_dialog = dialog; }

    // --- developer exports ---------------------------------------------------
    bool WriteSecureIds();
    bool WriteSecureTree();

    // --- read access -----------------------------------------------------------
    const std::vector<UserRecord>& GetUsers() const { return m_users; }
    std::vector<UserRecord>& Users() { return m_users; }
    const std::vector<RightEntry>& GetCatalogue() const { return m_rightsCatalogue; }
    const std::vector<UserRight>& GetUserRights() const { return m_userRights; }
    std::vector<UserRight>& UserRights() { return m_userRights; }
    const UserRecord& GetCurrentUser() const { return m_currentUser; }
    const std::vector<RightsTreeEntry>& GetRightsTreeEntries() const { return m_rightsTreeEntries; }
    int GetSelectedUser() const { return m_selectedUser; }

private:
    void FillCatalogue();
    void AddBuiltInGrants();
    void NotifyUserChanged();
    bool IsDescendant(int candidate, int entry) const;
    // The current user's rights are cut down to those of "Default User"
    // while it is a copied user without a password.
    bool IsRestrictedCopy() const;
    bool HoldsRight(int rightId, int userId) const;

    UserDialog* m_dialog = nullptr;
    std::vector<UserRecord> m_users;
    std::vector<RightEntry> m_rightsCatalogue;
    std::vector<UserRight> m_userRights;
    UserRecord m_currentUser;
    wxWindow* m_frame = nullptr;
    std::function<void()> m_onUserChanged;
    std::vector<RightsTreeEntry> m_rightsTreeEntries;
    int m_selectedUser = -1;
    FailedAttemptDelay m_loginDelay;
    bool m_userFileLost = false;
    bool m_administratorStored = false; // the store held a readable Administrator record
    wxString m_userFileKeptAs;
};

// The program-wide object; null before start-up made it.
UserManagement* GetUserManagement();
void SetUserManagement(UserManagement* users);
