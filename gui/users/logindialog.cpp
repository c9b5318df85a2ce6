/*
 * Collects a user choice and a typed password, and holds back the attempt while a pause is
 * running. The caller adds the users, sets the delay and the preselection, then runs the window
 * modally and calls GetInput after OK. The button and the Enter key both end in TryLogin, the one
 * place that closes the window with OK. UpdateWaiting derives the button state, the waiting line
 * and the timer from the delay object on each call, so no waiting state of its own can go stale.
 */
#include "gui/users/logindialog.h"

#include "gui/widgets/mytextctrl.h"
#include "users/passwordhash.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const wxWindowID ID_CHOICE1 = wxNewId();
const wxWindowID ID_TEXTCTRL2 = wxNewId();
const wxWindowID ID_BUTTON1 = wxNewId();
} // namespace

LoginDialog::LoginDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& /*size*/)
    : wxDialog(parent, id, _("Login"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP | wxRESIZE_BORDER),
      m_waitTimer(this)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 3, 0, 0);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Username")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_userChoice = new wxChoice(panel, ID_CHOICE1);
    grid->Add(m_userChoice, 1, wxALL | wxEXPAND, 5);
    const wxSize spacer = panel->FromDIP(wxSize(90, 8));
    // Fills the third cell of the first row; without it the password label would move up there and
    // the button would no longer stand beside the password field.
    grid->Add(spacer.x, spacer.y, 1, wxALL | wxALIGN_CENTER, 5);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Password")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and OnPasswordEnter
    // would not run.
    m_password = new myTextCtrl(panel, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    grid->Add(m_password, 1, wxALL | wxEXPAND, 5);
    m_loginButton = new wxButton(panel, ID_BUTTON1, _("Login"));
    m_loginButton->SetDefault();
    grid->Add(m_loginButton, 1, wxALL | wxEXPAND, 5);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(grid, 1, wxEXPAND);
    m_waitText = new wxStaticText(panel, wxID_ANY, wxEmptyString);
    panelSizer->Add(m_waitText, 0, wxALL | wxEXPAND, 5);
    // Hidden before the window is fitted, so the empty line takes no space until UpdateWaiting
    // shows it.
    m_waitText->Hide();
    panel->SetSizer(panelSizer);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    SetSizerAndFit(top);
    Centre();
    if (pos != wxDefaultPosition)
        Move(pos);
    m_password->SetFocus();

    m_userChoice->Bind(wxEVT_CHOICE, &LoginDialog::OnUserChoice, this);
    m_password->Bind(wxEVT_TEXT_ENTER, &LoginDialog::OnPasswordEnter, this);
    m_loginButton->Bind(wxEVT_BUTTON, &LoginDialog::OnLoginButton, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateWaiting(); }, m_waitTimer.GetId());
}

LoginDialog::~LoginDialog() { m_waitTimer.Stop(); }

// The position travels inside the client data pointer itself. Nothing is allocated, so nothing has
// to be freed, and the value must never be dereferenced.
int LoginDialog::AddUser(const wxString& name, int position)
{
    return m_userChoice->Append(name, reinterpret_cast<void*>(static_cast<intptr_t>(position)));
}

void LoginDialog::SelectEntry(int entry) { m_userChoice->SetSelection(entry); }

void LoginDialog::GetInput(int& userPosition, wxString& password) const
{
    // The selection decides whether a user was chosen, not the datum: position 0 is stored as a
    // null pointer and would look like "none".
    const int sel = m_userChoice->GetSelection();
    userPosition = sel == wxNOT_FOUND ? -1
                                      : static_cast<int>(reinterpret_cast<intptr_t>(m_userChoice->GetClientData(sel)));
    password = m_password->GetValue();
}

// The pointer is kept, not owned, so the delay object must outlive the dialog or be replaced by
// null. The state is refreshed at once, so a pause already running shows when the window opens.
void LoginDialog::SetDelay(const FailedAttemptDelay* delay)
{
    m_delay = delay;
    UpdateWaiting();
}

void LoginDialog::UpdateWaiting()
{
    const long long ms = m_delay ? m_delay->Remaining().count() : 0;
    const bool waiting = ms > 0;
    m_loginButton->Enable(!waiting);
    if (waiting) {
        // Rounds up to whole seconds, so the line never shows 0 while waiting: 1 ms gives 1000 /
        // 1000 = 1, and 2400 ms gives 3399 / 1000 = 3.
        m_waitText->SetLabel(wxString::Format(_("Wrong password: next try in %lld s"), (ms + 999) / 1000));
        // The timer calls this method too; starting it again on each tick would needlessly restart
        // its interval.
        if (!m_waitTimer.IsRunning())
            m_waitTimer.Start(250);
    } else {
        m_waitTimer.Stop();
    }
    // The window is laid out and fitted again only when the line appears or vanishes, not on every
    // tick.
    if (m_waitText->IsShown() != waiting) {
        m_waitText->Show(waiting);
        Layout();
        Fit();
    }
}

void LoginDialog::TryLogin()
{
    UpdateWaiting();
    // Enter in the password field gets here even while the button is disabled, so the pause is
    // tested here as well. OK does not mean that a user was chosen; GetInput then gives -1.
    if (m_delay && m_delay->IsWaiting())
        return;
    EndModal(wxID_OK);
}

void LoginDialog::OnUserChoice(wxCommandEvent&) { m_password->SetFocus(); }
void LoginDialog::OnPasswordEnter(wxCommandEvent&) { TryLogin(); }
void LoginDialog::OnLoginButton(wxCommandEvent&) { TryLogin(); }
