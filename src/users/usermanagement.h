// The users of the system, the rights catalogue, the rights every user
// holds and the user who is logged in.
//
// Users, their granted rights and the last user are kept in "Users.txt"
// (the configuration file UsersFile): indexed "User" and "Secure" entries,
// each line scrambled and checksummed by `encryptions`, and a plain
// "LastUser".  The password field of a user never holds anything that gives
// the password back: it is either NoPasswordMarker (the user has none) or a
// salted Argon2id hash (users/passwordhash.h).  A scrambled password of
// an older file is accepted once at log-in and then stored as a hash.
//
// Right ids spell a path in the rights tree: group x 1000000 + section x
// 10000 + item x 100 + detail (MakeRightId); a right granted at a node
// grants everything below it.  Levels: 1 superuser (passes every check),
// 2 administrator, 3 user, 4 logged out.
//
// One object for the whole run, reached through GetUserManagement().  The
// windows of the users (the log-in dialog, the user dialog) belong to the
// GUI's UserManagementGui (gui/users/usermanagementgui.h), which is this
// object in the running program.
// Threads: the GUI thread only; there is no lock.
#pragma once
#include "config/encryptions.h"
#include "users/passwordhash.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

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
    // SaveConfig after a change (a user, a right, a log-in, a log-out, the
    // failed log-in count); a store that cannot be written is reported to
    // the operator.  False then.
    bool StoreUsers();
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

    // --- log-in, log-out and the rights check ------------------------------
    // Logs in the user of "LastUser": a user without a password directly, an
    // administrator or a user with a password through Login; otherwise
    // "Default User".
    void StartupLogin();
    // Asks for a log-in with `userId` preselected (-1: none).  True when a
    // user logged in; a wrong password or a cancel logs out.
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

    // --- users ---------------------------------------------------------------
    void RemoveUserRights(int userId);
    int NextUserId() const;
    bool IsUserNameFree(const wxString& name) const;
    void SetUserName(int userId, const wxString& name);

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

protected:
    // The log-in dialog: offers the users at `positions` (their places in
    // the user list) with `preselect` chosen (a position, -1 none).  True
    // with the chosen position and the typed password; false when
    // cancelled.  Without a dialog (this class alone) every log-in is
    // cancelled.
    virtual bool AskLogin(const std::vector<int>& positions, int preselect, int& position, wxString& typed);
    // Called after every change of the current user (the main window's
    // refresh: menus, controls, status bar).
    void SetUserChanged(std::function<void()> onUserChanged) { m_onUserChanged = std::move(onUserChanged); }
    void NotifyUserChanged();
    // The current user's rights are cut down to those of "Default User"
    // while it is a copied user without a password.
    bool IsRestrictedCopy() const;

    std::vector<UserRecord> m_users;
    std::vector<RightEntry> m_rightsCatalogue;
    std::vector<UserRight> m_userRights;
    UserRecord m_currentUser;

private:
    void FillCatalogue();
    void AddBuiltInGrants();
    bool HoldsRight(int rightId, int userId) const;
    // "User logged out" becomes the current user (nothing written).
    void EndSession();

    std::function<void()> m_onUserChanged;
    FailedAttemptDelay m_loginDelay;
    bool m_userFileLost = false;
    bool m_administratorStored = false; // the store held a readable Administrator record
    wxString m_userFileKeptAs;
};

// The program-wide object; null before start-up made it.
UserManagement* GetUserManagement();
void SetUserManagement(UserManagement* users);
