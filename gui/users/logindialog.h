// The log-in window: a choice of user names and a password field.  It knows
// nothing of users or passwords; UserManagement::Login fills the choice
// (each entry carries the user's list position), shows it modally and reads
// the input after OK.  While the pause after failed log-ins runs, the
// "Login" button and Enter are held back and a line says how long the
// operator must wait (a timer counts down; nothing blocks).
// GUI thread only.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

class FailedAttemptDelay;
class myTextCtrl;
class wxButton;
class wxChoice;
class wxCommandEvent;
class wxStaticText;

class LoginDialog : public wxDialog {
public:
    LoginDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~LoginDialog() override;

    // Appends `name` with `position` as its datum; returns its entry index.
    int AddUser(const wxString& name, int position);
    // Preselects entry `entry` of the choice.
    void SelectEntry(int entry);
    // The chosen user's list position (-1 when none) and the typed text.
    void GetInput(int& userPosition, wxString& password) const;
    // The pause after failed log-ins this dialog respects (may be null).
    void SetDelay(const FailedAttemptDelay* delay);

    wxChoice* GetUserChoice() const { return m_userChoice; }
    myTextCtrl* GetPasswordField() const { return m_password; }
    wxButton* GetLoginButton() const { return m_loginButton; }
    wxStaticText* GetWaitText() const { return m_waitText; }

    void OnUserChoice(wxCommandEvent& event);
    void OnPasswordEnter(wxCommandEvent& event);
    void OnLoginButton(wxCommandEvent& event);
    // Refreshes the waiting state (also run by the timer).
    void UpdateWaiting();

private:
    void TryLogin();

    myTextCtrl* m_password = nullptr;
    wxButton* m_loginButton = nullptr;
    wxChoice* m_userChoice = nullptr;
    wxStaticText* m_waitText = nullptr;
    const FailedAttemptDelay* m_delay = nullptr;
    wxTimer m_waitTimer;
};
