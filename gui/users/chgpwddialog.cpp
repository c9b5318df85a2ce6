/*
 * Asks for a new password twice and, where a check is supplied and it is not a reset, for the old
 * one first. The Enter key drives it: the old password unlocks the new fields, Enter in the first
 * new field moves on to the repeat field, and Enter there compares both and closes the dialog with
 * wxID_OK. The dialog stores nothing; the caller fetches the result with GetNewPassword.
 */
#include "gui/users/chgpwddialog.h"

#include "config/messages.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const wxWindowID ID_TEXTCTRL1 = wxNewId();
const wxWindowID ID_TEXTCTRL2 = wxNewId();
const wxWindowID ID_TEXTCTRL3 = wxNewId();
} // namespace

ChgPwdDialog::ChgPwdDialog(wxWindow* parent, OldPasswordCheck checkOld, bool allowEmpty, bool resetMode,
                           wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Change Password"), pos, size, wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      m_checkOld(std::move(checkOld)), m_allowEmpty(allowEmpty), m_resetMode(resetMode)
{
    wxBoxSizer* top = new wxBoxSizer(wxHORIZONTAL);
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);
    auto field = [&](wxWindowID fid) {
        // Without wxTE_PROCESS_ENTER the fields would send no wxEVT_TEXT_ENTER, and none of the
        // handlers bound below would run.
        return new myTextCtrl(panel, fid, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    };
    m_oldLabel = new wxStaticText(panel, wxID_ANY, _("old password"));
    m_oldPassword = field(ID_TEXTCTRL1);
    grid->Add(m_oldLabel, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(m_oldPassword, 1, wxALL | wxEXPAND, 5);
    m_newPassword = field(ID_TEXTCTRL2);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("new password")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(m_newPassword, 1, wxALL | wxEXPAND, 5);
    m_repeat = field(ID_TEXTCTRL3);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("repeat password")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(m_repeat, 1, wxALL | wxEXPAND, 5);
    panelSizer->Add(grid, 1, wxALL | wxALIGN_CENTER, 5);
    panel->SetSizer(panelSizer);
    top->Add(panel, 1, wxALL | wxALIGN_CENTER, 5);

    // Tests the member, because the parameter checkOld has already been moved from. With no check
    // supplied, the old password is skipped even outside reset mode, but the title stays "Change
    // Password".
    const bool askOld = !resetMode && m_checkOld;
    if (!askOld) {
        // The old field is hidden, not left out, so its pointer stays valid for the Bind call
        // below. Hiding comes before SetSizerAndFit, so that the dialog is sized without this row.
        m_oldLabel->Hide();
        m_oldPassword->Hide();
        if (resetMode)
            SetTitle(_("Reset Password"));
    } else {
        // Both stay locked until OnCheckOldPassword accepts the old password.
        m_newPassword->Disable();
        m_repeat->Disable();
    }
    SetSizerAndFit(top);
    Centre();
    (askOld ? m_oldPassword : m_newPassword)->SetFocus();

    m_oldPassword->Bind(wxEVT_TEXT_ENTER, &ChgPwdDialog::OnCheckOldPassword, this);
    m_newPassword->Bind(wxEVT_TEXT_ENTER, &ChgPwdDialog::OnNewPasswordEnter, this);
    m_repeat->Bind(wxEVT_TEXT_ENTER, &ChgPwdDialog::OnOk, this);
}

// Meaningful after wxID_OK only; the dialog must still exist.
wxString ChgPwdDialog::GetNewPassword() const { return m_newPassword->GetValue(); }

void ChgPwdDialog::OnCheckOldPassword(wxCommandEvent&)
{
    if (m_checkOld && m_checkOld(m_oldPassword->GetValue())) {
        m_newPassword->Enable();
        m_repeat->Enable();
        m_newPassword->SetFocus();
        return;
    }
    ShowMessageBox(_("The entered password is wrong."), wxString(), wxOK | wxCENTRE);
    m_oldPassword->Clear();
}

void ChgPwdDialog::OnNewPasswordEnter(wxCommandEvent&) { m_repeat->SetFocus(); }

void ChgPwdDialog::OnOk(wxCommandEvent&)
{
    const wxString pw = m_newPassword->GetValue();
    // Tested before the comparison, since two empty fields match and would otherwise be accepted.
    if (!m_allowEmpty && pw.empty()) {
        ShowMessageBox(_("The passwort must not be empty."), wxString(), wxOK | wxCENTRE);
    } else if (pw == m_repeat->GetValue()) {
        EndModal(wxID_OK);
        // Leaves before the clearing below, so that GetNewPassword still finds the text.
        return;
    } else {
        // The text is also the key for its translation, so changing a character loses the
        // translated message. FromUTF8 is there for the accent, which is not ASCII.
        ShowMessageBox(wxGetTranslation(wxString::FromUTF8("The new passwort don´t match.")), wxString(),
                       wxOK | wxCENTRE);
    }
    // After either error both entries start afresh, as hidden characters cannot be checked by eye.
    m_newPassword->Clear();
    m_repeat->Clear();
    m_newPassword->SetFocus();
}
