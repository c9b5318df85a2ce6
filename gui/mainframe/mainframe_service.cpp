// The main window's service functions: the support request, maintenance
// mode, the statistics' resets (user time, part counter) and the part
// counter's field, the two PDF manuals and the about box.
#include "gui/mainframe/peripherystate.h"

#include "config/constants.h"
#include "config/logging.h"
#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/mainframe/aboutdialog.h"
#include "gui/mainframe/framerights.h"
#include "gui/operation/maintenancedialog.h"
#include "gui/service/support.h"
#include "gui/settings/texteditor.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int ResetTimerRight = 13040000;
constexpr int ResetPartCounterRight = 13050000;
// The reset writes this variable and the display reads it, both in the current machine state, so
// the number must stay the same for the two.
constexpr int PartCounterVar = 919;
} // namespace

wxString Quorvane2Frame::BuildSupportRequest(const wxString& description)
{
    wxString text = _("\n\nUser needs support: \n");
    text += "\n\n";
    text += _("Internal info:");
    text += "\n\n";
    text += _("The user describes the problem as following:\n\n");
    text += description;
    return text;
}

// On cancel the caller's string stays untouched; it is written only after OK.
bool Quorvane2Frame::AskProblemDescription(wxString& description)
{
    // The editor without a file: a plain text input.
    TextEditor dlg(this, wxID_ANY);
    dlg.SetTitle(_("Please describe the problem in detail:"));
    if (dlg.ShowModal() != wxID_OK)
        return false;
    description = dlg.ID_TEXTCTRL1->GetValue();
    return true;
}

bool Quorvane2Frame::CreateSupportPackage(const wxString& request)
{
    Support support;
    support.SetNcFile(m_openedNcFile);
    return support.CreateSupportFile(request, this);
}

void Quorvane2Frame::OnSupport(wxCommandEvent&)
{
    // The busy cursor lasts until the handler returns, so it also covers the time the editor is
    // open.
    wxBusyCursor busy;
    LogMessage(0x13, "UserAction: Support");
    // This check stands before SuspendInput, so the early return leaves no suspended input behind.
    // It also hides an open MDI window, even when the machine is idle.
    if (IsMachineRunning())
        return;
    SuspendInput();
    wxString description;
    // A cancelled editor creates no package but still reaches ResumeInput below.
    if (AskProblemDescription(description))
        CreateSupportPackage(BuildSupportRequest(description));
    ResumeInput();
}

bool Quorvane2Frame::AskMaintenance()
{
    MaintenanceDialog dlg(this, wxID_ANY);
    return dlg.EntersMaintenance(dlg.ShowModal());
}

bool Quorvane2Frame::IsMaintenanceMode() const { return m_statusLogic->maintenanceMode; }

void Quorvane2Frame::OnMaintenanceMode(bool on)
{
    SuspendInput();
    bool enter = false;
    // Switching off skips both the right and the dialog. With on set, a refused right or a
    // declined dialog leaves enter false, and the mode is then set to off, even if it was on
    // before.
    if (on && CheckActionRight(FrameRights::Maintenance))
        enter = AskMaintenance();
    SetMaintenanceMode(enter);
    // Jogging and the macro buttons follow the new state at once.
    EnableJogging();
    EnableUserMacroButtons();
    ResumeInput();
}

void Quorvane2Frame::OnResetPartCounter(wxCommandEvent&)
{
    MachineState* state = GetCurrentState();
    if (!state || !CheckActionRight(ResetPartCounterRight))
        return;
    state->SetVar(PartCounterVar, 0);
    UpdatePartCounterDisplay();
}

void Quorvane2Frame::UpdatePartCounterDisplay()
{
    MachineState* state = GetCurrentState();
    if (!state || !m_pages->partCount)
        return;
    // Whole parts: a fraction a program may have left is cut off.
    const double count = state->GetVar(PartCounterVar);
    // NaN and infinity show as 0, because they have no whole-number value to convert. The cast
    // cuts toward zero: 12.9 shows 12 and -0.5 shows 0.
    const long shown = std::isfinite(count) ? static_cast<long>(std::clamp(count, -1e15, 1e15)) : 0;
    // ChangeValue, unlike SetValue, sends no text event, so this refresh is not taken for an entry
    // by the user.
    m_pages->partCount->ChangeValue(wxString::Format("%ld", shown));
}

void Quorvane2Frame::OnResetUserTimer(wxCommandEvent&)
{
    if (!CheckActionRight(ResetTimerRight) || !m_machineTimer)
        return;
    m_machineTimer->ClearUserRunTimer();
    // The text is read back from the timer after the clearing, so the field shows what the timer
    // now holds.
    m_pages->userTime->ChangeValue(m_machineTimer->GetUserRunTimeText());
}

wxString Quorvane2Frame::ManualPath(bool reference)
{
    // The file name itself goes through the translation, so a language catalog can name its own
    // manual. Without an entry the key comes back unchanged and the English name is used.
    const wxString name = reference ? wxGetTranslation("Quorvane2_ReferenceManualEnglish")
                                    : wxGetTranslation("Quorvane2_UserManualEnglish");
    return wxFileName(Paths::GetHelpDir(), name + ".pdf").GetFullPath();
}

void Quorvane2Frame::OnMenuManual(wxCommandEvent& event)
{
    // Any menu id other than the reference manual's opens the user manual.
    const wxString path = ManualPath(event.GetId() == ID_MENU_REFERENCE_MANUAL);
    LogMessage(0x13, "Open PDF: %s", static_cast<const char*>(path.utf8_str()));
    Paths::OpenManual(path);
}

void Quorvane2Frame::OnMenuAbout(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuHelpAbout");
    SuspendInput();
    AboutDialog dlg(this, wxID_ANY);
    // The version must be filled in before the dialog is shown, since ShowModal returns only after
    // it is closed.
    dlg.GetVersionField()->SetValue(Constants::VersionText());
    ShowAboutDialog(dlg);
    ResumeInput();
}

void Quorvane2Frame::ShowAboutDialog(AboutDialog& dialog) { dialog.ShowModal(); }
