// "Change Password" / "Reset Password": asks for a new password twice and
// ends with OK only when both entries match (and, unless empty passwords
// are allowed, are not empty).  It stores nothing; the caller reads the
// new-password field after OK and stores its hash.  The old password is
// never handed in: in change mode a check function answers whether a typed
// old password is right (it compares against the stored hash).
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <functional>

class myTextCtrl;
class wxStaticText;

class ChgPwdDialog : public wxDialog {
public:
    // True when the typed text is the present password.  Empty: the user
    // has no old password to give.
    using OldPasswordCheck = std::function<bool(const wxString& typed)>;

    ChgPwdDialog(wxWindow* parent, OldPasswordCheck checkOld, bool allowEmpty, bool resetMode,
                 wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    wxString GetNewPassword() const;
    myTextCtrl* GetOldField() const { return m_oldPassword; }
    myTextCtrl* GetNewField() const { return m_newPassword; }
    myTextCtrl* GetRepeatField() const { return m_repeat; }

    void OnCheckOldPassword(wxCommandEvent& event);
    void OnNewPasswordEnter(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

private:
    myTextCtrl* m_newPassword = nullptr;
    myTextCtrl* m_oldPassword = nullptr;
    myTextCtrl* m_repeat = nullptr;
    wxStaticText* m_oldLabel = nullptr;
    OldPasswordCheck m_checkOld;
    bool m_allowEmpty;
    bool m_resetMode;
};
