#include "gui/operation/mdidialog.h"

#include "config/constants.h"
#include "config/logging.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <algorithm>

// --- history -------------------------------------------------------------------

void MdiHistory::Add(const wxString& line)
{
    if (entries.empty() || entries.front() != line) {
        entries.push_front(line);
        if (entries.size() > MaxEntries)
            entries.pop_back();
    }
    position = 0;
}

bool MdiHistory::Up(wxString& line)
{
    if (position >= static_cast<int>(entries.size()))
        return false;
    line = entries[position++];
    return true;
}

wxString MdiHistory::Down()
{
    if (position < 2) {
        position = 0;
        return wxString();
    }
    --position;
    return entries[position - 1];
}

// --- window --------------------------------------------------------------------

MdiDialog::MdiDialog(wxWindow* parent, wxWindowID, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, wxID_ANY, _("Quorvane2 MDI"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_line = new myTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_line->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(150, 0)).x, -1));
    m_line->SetFont(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS).FaceName("Liberation Sans").Bold()));
    top->Add(m_line, 0, wxEXPAND | wxALL, 5);
    m_stop = new wxButton(this, wxID_ANY, _("Stop MDI Command"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_stop->Disable();
    top->Add(m_stop, 0, wxALIGN_CENTER | wxALL, 5);
    // Fitted once: the fixed height below must not be refitted when shown.
    SetSizer(top);
    top->Fit(this);
    m_line->Bind(wxEVT_TEXT_ENTER, &MdiDialog::OnTextEnter, this);
    m_stop->Bind(wxEVT_BUTTON, &MdiDialog::OnStopButton, this);

    // The height is fixed; the width may grow up to 600 pixels.
    const wxSize fitted = GetSize();
    const int border = GetSize().y - GetClientSize().y;
    const int minHeight = m_line->GetSize().y + m_stop->GetSize().y + border + 20;
    const wxSize minSize(fitted.x, std::max(fitted.y, minHeight));
    const wxSize maxSize(std::max(600, minSize.x), minSize.y);
    SetSizeHints(minSize, maxSize);
    wxSize want = size;
    want.x = want.x < 0 ? minSize.x : std::clamp(want.x, minSize.x, maxSize.x);
    want.y = minSize.y;
    SetSize(want);

    SetTitle(wxString::Format(_("%s MDI"), Constants::AppName()));
    if (pos != wxDefaultPosition)
        Move(pos);
    m_line->Bind(wxEVT_KEY_DOWN, &MdiDialog::OnKeyDown, this);
    Bind(wxEVT_CLOSE_WINDOW, &MdiDialog::OnClose, this);
}

void MdiDialog::SetCallbacks(ExecuteCallback e, StopCallback s)
{
    execute = std::move(e);
    stop = std::move(s);
}

void MdiDialog::EnableInput(bool enable)
{
    if (!enable && wxWindow::FindFocus() == m_line)
        hadFocus = true;
    m_line->Enable(enable);
    if (enable && hadFocus)
        m_line->SetFocus();
}

void MdiDialog::EnableStopButton(bool enable) { m_stop->Enable(enable); }

void MdiDialog::OnTextEnter(wxCommandEvent&)
{
    const wxString line = m_line->GetValue().Upper();
    LogMessage(0x13, "UserAction: MDI line entered: %s", line.utf8_str().data());
    history.Add(line);
    m_line->ChangeValue("");
    m_stop->Enable();
    if (execute)
        execute(line);
}

bool MdiDialog::HandleKey(int key)
{
    switch (key) {
    case WXK_ESCAPE:
        Hide();
        return true;
    case WXK_UP: {
        wxString line;
        if (history.Up(line))
            m_line->ChangeValue(line);
        return true;
    }
    case WXK_DOWN:
        m_line->ChangeValue(history.Down());
        return true;
    default:
        return false;
    }
}

void MdiDialog::OnKeyDown(wxKeyEvent& event)
{
    if (!HandleKey(event.GetKeyCode()))
        event.Skip();
}

void MdiDialog::OnStopButton(wxCommandEvent&)
{
    if (stop)
        stop();
}

void MdiDialog::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto()) {
        event.Veto();
        Hide();
        return;
    }
    event.Skip();
}
