// The main window: what the logged-in user may do.  Menu entries and
// guarded controls are enabled by silent checks; an action that runs asks
// its right again, with the rights message, and so does a change to a
// guarded notebook page; a new user is taken from a page they may not open
// back to "Program" and out of a maintenance mode they may not enter.  The "Soft limits" boxes stay on where the
// configuration or the user's rights keep them on.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "gui/mainframe/framerights.h"
#include "gui/state/guiparameters.h"
#include "gui/users/usermanagementgui.h"
#include "machine/generalparams.h"
#include "machine/machinetimer.h"
#include "motion/machinestate.h"

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

namespace {
bool SilentCheck(int right)
{
    UserManagement* users = GetUserManagement();
    return users && users->CheckRight(right, true);
}
} // namespace

bool Quorvane2Frame::CheckActionRight(int right) { return CheckUserRight(right, false); }

namespace {
// The right a notebook page needs; 0 for "Program", which needs none.
int PageRight(int page)
{
    switch (page) {
    case MainPages::JogSetup: return 10060100;
    case MainPages::Diagnostics: return 10060200;
    case MainPages::Custom: return 10060300;
    default: return 0;
    }
}
} // namespace

namespace {
// The menu entry of a rights table row; -1 when this menu bar has none.
int FindRightsEntry(wxMenuBar* bar, const FrameRights::MenuRight& entry)
{
    int id = bar->FindMenuItem(wxGetTranslation(entry.menu), wxGetTranslation(entry.item));
    // "Tools..." reads "Materials..." on material cutters.
    if (id == wxNOT_FOUND && wxString(entry.item) == "Tools...")
        id = bar->FindMenuItem(wxGetTranslation(entry.menu), _("Materials..."));
    // The stock quit entry of this desktop.
    if (id == wxNOT_FOUND && entry.right == FrameRights::QuitRight)
        id = bar->FindItem(wxID_EXIT) ? static_cast<int>(wxID_EXIT) : wxNOT_FOUND;
    return id;
}
} // namespace

void Quorvane2Frame::UpdateAccessRights()
{
    LogMessage(0x12, "UpdateAccessRights()");
    InitCameras();
    if (wxMenuBar* bar = GetMenuBar()) {
        for (const FrameRights::MenuRight& entry : FrameRights::MenuRights()) {
            const int id = FindRightsEntry(bar, entry);
            if (id != wxNOT_FOUND)
                bar->Enable(id, HasMenuCommand(id) &&
                                    FrameRights::MenuEntryEnabled(entry, &SilentCheck, guiParameters.PowerButtonShow));
        }
    }
    for (const FrameRights::ControlRight& control : FrameRights::ControlRights())
        if (wxWindow* w = wxWindow::FindWindowByName(control.window, this))
            w->Enable(SilentCheck(control.right));
    // Soft limits turned off by the last user stay off only for a new user
    // who may turn them off: else they are locked on, at once, not first
    // at the next change to "Program" (jogging on "Jog/Setup" would pass
    // the travel meanwhile).  Nothing is turned off here.
    const MachineState* state = GetCurrentState();
    UpdateSoftLimits(m_pages->softLimits[0]->GetValue() || (state && state->GetJogZoneCheck()));
    // Maintenance mode lets the machine move with the door open: it is a
    // right of the user who entered it, not of the next one.
    if (IsMaintenanceMode() && !SilentCheck(FrameRights::Maintenance)) {
        LogMessage(0x13, "Maintenance mode left: the new user may not use it");
        SetMaintenanceMode(false);
    }
    // A page the new user may not open is not left open for them: back to
    // "Program" (whose page change does the rest), without the rights
    // message, since nobody asked for a page.
    if (m_notebook) {
        const int right = PageRight(m_notebook->GetSelection());
        if (right != 0 && !SilentCheck(right))
            m_notebook->SetSelection(MainPages::Program);
    }
    // "Edit program" wants a loaded program and the new user's right to
    // edit it (the registry asks that right itself); "Rewind" follows it
    // with the next jog enabling.
    m_gui->EnableControl(5, !m_parser.GetFileName().empty());
    m_gui->ApplyGuiMode();
    guiParameters.LoadWindowPosAndSize(this, 0);
    UpdateEstop();
}

void Quorvane2Frame::OnUserChanged()
{
    UpdateAccessRights();
    // The jog and macro buttons follow the rights too.
    EnableJogging();
    EnableUserMacroButtons();
    UpdateProgress(0, 0, -1);
}

// --- notebook pages ------------------------------------------------------------------

void Quorvane2Frame::OnNotebookPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    const int page = event.GetSelection();
    const int previous = event.GetOldSelection();
    const int right = PageRight(page);
    if (right != 0 && !CheckUserRight(right, false)) {
        // No page-changed event for the way back: the previous page's state
        // is still in place.
        if (previous >= 0 && previous != page && m_notebook && previous < static_cast<int>(m_notebook->GetPageCount()))
            m_notebook->ChangeSelection(previous);
        return;
    }
    LogMessage(0x13, "UserAction: NotbookPageChange");
    SetDiagnosticsShown(false);
    switch (page) {
    case MainPages::Program:
        SetActiveCoordDisplay(page);
        if (MachineState* state = GetCurrentState())
            state->SetJogZoneCheck(true);
        UpdateSoftLimits(true);
        break;
    case MainPages::JogSetup:
        SetActiveCoordDisplay(page);
        break;
    case MainPages::Diagnostics:
        SetActiveCoordDisplay(page);
        StartTimer1();
        SetDiagnosticsShown(true);
        m_coordDisplays[MainPages::Diagnostics]->UpdateAxisLeds();
        if (m_machineTimer)
            m_pages->userTime->ChangeValue(m_machineTimer->GetUserRunTimeText());
        UpdatePartCounterDisplay();
        break;
    case MainPages::Custom:
        SetActiveCoordDisplay(page);
        UpdateSoftLimits(true);
        break;
    default:
        SetActiveCoordDisplay(-1);
        return;
    }
    UpdateCoordValues();
}

// --- soft limits ---------------------------------------------------------------------

void Quorvane2Frame::UpdateSoftLimits(bool on)
{
    // Enforced by the configuration, or the user may not turn them off.
    const bool locked = GetGeneralParams().EnforceSoftLimits || !SilentCheck(FrameRights::SoftLimits);
    const bool value = on || locked;
    for (wxCheckBox* box : m_pages->softLimits) {
        box->Enable(!locked);
        box->SetValue(value);
    }
    m_gui->SetIndicatorValue(10005, value ? 1 : 0);
    if (MachineState* state = GetCurrentState())
        state->SetJogZoneCheck(value);
}

void Quorvane2Frame::OnSoftLimitsCheck(wxCommandEvent& event)
{
    LogMessage(0x13, "UserAction: SoftLimits");
    UpdateSoftLimits(event.IsChecked());
}

void Quorvane2Frame::OnMenuLogin(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: Login");
    SuspendInput();
    // A wrong name or password logs the user out (the user manager says so).
    if (UserManagement* users = GetUserManagement())
        users->Login(-1);
    UpdateAccessRights();
    UpdateProgress(0, 0, -1);
    EnableJogging();
    EnableUserMacroButtons();
    ResumeInput();
}

void Quorvane2Frame::OnMenuLogout(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: Logout");
    SuspendInput();
    if (UserManagement* users = GetUserManagement())
        users->Logout();
    UpdateAccessRights();
    UpdateProgress(0, 0, -1);
    EnableJogging();
    EnableUserMacroButtons();
    ResumeInput();
}

void Quorvane2Frame::OnMenuUsers(wxCommandEvent&)
{
    const bool ran = RunSettingsCommand({"UserAction: MenuUsers", 10020800}, [this] {
        ShowUserDialog();
        // The rights edited may be the logged-in user's own.
        UpdateAccessRights();
    });
    // The jog and macro buttons follow the rights, as after a log-in.
    if (ran) {
        EnableJogging();
        EnableUserMacroButtons();
    }
}

void Quorvane2Frame::ShowUserDialog()
{
    if (UserManagementGui* users = GetUserManagementGui())
        users->ShowDialog();
}
