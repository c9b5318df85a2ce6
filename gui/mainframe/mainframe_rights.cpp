// The main window: what the logged-in user may do.  Menu entries and
// guarded controls are enabled by silent checks; an action that runs asks
// its right again, with the rights message.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "gui/mainframe/framerights.h"
#include "gui/panels/guiparameters.h"
#include "gui/users/usermanagement.h"

#include <wx/menu.h>

namespace {
bool SilentCheck(int right)
{
    UserManagement* users = GetUserManagement();
    return users && users->CheckRight(right, true);
}
} // namespace

bool Quorvane2Frame::CheckActionRight(int right) { return CheckUserRight(right, false); }

void Quorvane2Frame::UpdateAccessRights()
{
    LogMessage(0x12, "UpdateAccessRights()");
    if (wxMenuBar* bar = GetMenuBar()) {
        for (const FrameRights::MenuRight& entry : FrameRights::MenuRights()) {
            int id = bar->FindMenuItem(wxGetTranslation(entry.menu), wxGetTranslation(entry.item));
            // The stock quit entry of this desktop.
            if (id == wxNOT_FOUND && entry.right == FrameRights::QuitRight)
                id = bar->FindItem(wxID_EXIT) ? static_cast<int>(wxID_EXIT) : wxNOT_FOUND;
            if (id == wxNOT_FOUND)
                continue;
            bar->Enable(id, FrameRights::MenuEntryEnabled(entry, &SilentCheck, guiParameters.PowerButtonShow));
        }
    }
    for (const FrameRights::ControlRight& control : FrameRights::ControlRights())
        if (wxWindow* w = wxWindow::FindWindowByName(control.window, this))
            w->Enable(SilentCheck(control.right));
}

void Quorvane2Frame::OnUserChanged()
{
    UpdateAccessRights();
    // The jog and machine controls follow the rights too.
    EnableJogging();
    EnableUserMacroButtons();
    if (UserManagement* users = GetUserManagement())
        SetStatusText(users->GetStatusText(), 1);
}

void Quorvane2Frame::CreatePeripheryMenu(wxMenuBar* bar)
{
    auto* user = new wxMenu;
    user->Append(ID_MENU_LOGIN, _("Login..."));
    user->Append(ID_MENU_LOGOUT, _("Logout..."));
    user->AppendSeparator();
    user->Append(ID_MENU_USERS, _("User..."));
    // "Create NC-File" below "Open NC-File..." of the File menu.
    if (wxMenu* file = bar->GetMenu(0)) {
        size_t pos = 0;
        if (file->FindChildItem(ID_FILE_OPEN, &pos))
            file->Insert(pos + 1, ID_MENU_CREATE_NC, _("Create NC-File"));
        else
            file->Append(ID_MENU_CREATE_NC, _("Create NC-File"));
    }
    const int help = bar->FindMenu(_("&Help"));
    if (help == wxNOT_FOUND)
        bar->Append(user, _("&User"));
    else
        bar->Insert(help, user, _("&User"));
    CreateServiceMenu(bar);
}

void Quorvane2Frame::OnMenuLogin(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: Login");
    SuspendInput();
    if (UserManagement* users = GetUserManagement())
        users->Login(-1);
    OnUserChanged();
    ResumeInput();
}

void Quorvane2Frame::OnMenuLogout(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: Logout");
    SuspendInput();
    if (UserManagement* users = GetUserManagement())
        users->Logout();
    OnUserChanged();
    ResumeInput();
}

void Quorvane2Frame::OnMenuUsers(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuConfigUser");
    if (IsMachineRunning())
        return;
    UserManagement* users = GetUserManagement();
    if (!users || !users->CheckRight(10020800, false))
        return;
    SuspendInput();
    ShowUserDialog();
    // The rights edited may be the logged-in user's own.
    UpdateAccessRights();
    ResumeInput();
}

void Quorvane2Frame::ShowUserDialog()
{
    if (UserManagement* users = GetUserManagement())
        users->ShowDialog();
}
