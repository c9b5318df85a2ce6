// Users for the frame tests: a user of a level holding some rights is added
// to a user store and made its logged-in one.  GUI thread.
#pragma once
#include <memory>
#include <vector>

#include <wx/string.h>

#include "gui/users/usermanagementgui.h"

namespace qvtest {

inline void LogInWith(UserManagement& users, const std::vector<int>& rights, int level = User)
{
    static int next = 40;
    const int id = next++;
    // A superuser or administrator without a password counts as a
    // restricted copy: these carry a stored password.
    const wxString password = level < User ? users.MakeStoredPassword("secret") : wxString(NoPasswordMarker);
    users.Users().push_back({id, wxString::Format("Op %d", id), level, password, 0, false});
    for (int r : rights)
        users.UserRights().push_back({id, r});
    const_cast<UserRecord&>(users.GetCurrentUser()) = users.GetUsers().back();
}

} // namespace qvtest

namespace qvtest {

// The program always has a user store; a frame test without one of its own
// gets this: a superuser logged in (every right), installed until it goes.
class SuperuserStore {
public:
    SuperuserStore()
    {
        if (GetUserManagement())
            return;
        m_users = std::make_unique<UserManagementGui>();
        LogInWith(*m_users, {}, Superuser);
        SetUserManagement(m_users.get());
    }
    ~SuperuserStore()
    {
        if (m_users && GetUserManagement() == m_users.get())
            SetUserManagement(nullptr);
    }
    SuperuserStore(const SuperuserStore&) = delete;
    SuperuserStore& operator=(const SuperuserStore&) = delete;

private:
    std::unique_ptr<UserManagement> m_users;
};

} // namespace qvtest
