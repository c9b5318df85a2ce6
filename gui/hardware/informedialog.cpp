/*
 * Shows a modeless warning while the connection is bad and removes it once the link is good again.
 * Tick polls the link: the first bad tick creates the notice, later ones look for a pressed
 * Cancel. The button merely sets a flag, so the notice is destroyed and the connection given up
 * from Tick, not inside the dialog's own event handler. A single pointer holds the notice, so
 * there is at most one at a time.
 */
#include "gui/hardware/informedialog.h"

#include "config/logging.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

InformeDialog::InformeDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Connection Problem"), pos, size, wxCAPTION | wxSYSTEM_MENU | wxSTAY_ON_TOP)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(panel, wxID_ANY, _("Attention!"));
    heading->SetFont(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    column->Add(heading, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(new wxStaticText(panel, wxID_ANY,
                                 _("The system has detected a problem with the communication\nto the machine "
                                   "hardware. The software continues trying to \nre-establish the connection. This "
                                   "warning will dissapear \nautomatically as soon as the problem is gone. Press "
                                   "the \ncancel button below, only if you want to abort.")),
                0, wxALL, 5);
    // What the operator can do meanwhile.
    column->Add(new wxStaticText(panel, wxID_ANY,
                                 _("Please check that the controller is switched on and that its\nnetwork cable "
                                   "is plugged in at both ends. After Cancel the\nprogram stops trying; double-click "
                                   "the status picture or use\n\"Hardware...\" to connect again.")),
                0, wxALL, 5);
    panel->SetSizer(column);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    // An id of its own: the button does not end the dialog.
    m_cancel = new wxButton(this, wxID_ANY, _("Cancel"));
    top->Add(m_cancel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizerAndFit(top);
    CentreOnParent();
    m_cancel->Bind(wxEVT_BUTTON, &InformeDialog::OnCancel, this);
}

void InformeDialog::OnCancel(wxCommandEvent&) { m_cancelled = true; }

ConnectionNotice::ConnectionNotice(wxWindow* owner, std::function<bool()> isConnectionBad,
                                   std::function<void()> forceClose)
    : m_owner(owner), m_isBad(std::move(isConnectionBad)), m_forceClose(std::move(forceClose))
{
}

// The notice is taken down with its owner, as nothing else would close it.
ConnectionNotice::~ConnectionNotice() { CloseNotice(); }

void ConnectionNotice::CloseNotice()
{
    if (m_notice) {
        // Destroy may delay the deletion of a top-level window, so the pointer is cleared at once
        // and not used again.
        m_notice->Destroy();
        m_notice = nullptr;
    }
}

void ConnectionNotice::Tick()
{
    // Without a query function the link counts as good.
    if (m_isBad && m_isBad()) {
        if (!m_notice) {
            LogMessage(18, "ConectionBad !!! Show() dialog");
            m_notice = new InformeDialog(m_owner);
            m_notice->Show();
        } else if (m_notice->IsCancelled()) {
            // Closed before the callback runs, so m_notice is already null should that call lead
            // back here.
            CloseNotice();
            LogMessage(18, "ConectionFailed ForceClose()");
            if (m_forceClose)
                m_forceClose();
        }
    } else if (m_notice) {
        // A Cancel that is still unseen when the link recovers ends here too, without giving the
        // connection up.
        LogMessage(18, "ConectionBad dialog closed");
        CloseNotice();
    }
}
