/*
 * Takes one command line at a time from the operator and hands it to the owner's callbacks. Return
 * sends the text through OnTextEnter into the history and then to the execute callback; the arrow
 * keys go through HandleKey, which walks the history and replaces the text. The history position
 * counts the steps back: 0 means no entry is shown, n means entry n - 1 is.
 */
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
    // Only a repeat of the newest entry is dropped; a line equal to an older one is stored again.
    if (entries.empty() || entries.front() != line) {
        entries.push_front(line);
        if (entries.size() > MaxEntries)
            entries.pop_back();
    }
    position = 0;
}

bool MdiHistory::Up(wxString& line)
{
    // At the oldest entry the line is left untouched, so the text on screen stays.
    if (position >= static_cast<int>(entries.size()))
        return false;
    line = entries[position++];
    return true;
}

wxString MdiHistory::Down()
{
    // From position 3 Down shows entry 1, the second newest. From 1 or 0 it ends the walk with an
    // empty line.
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
    // Without wxTE_PROCESS_ENTER the control would not send the text-enter event bound below.
    m_line = new myTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_line->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(150, 0)).x, -1));
    m_line->SetFont(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS).FaceName("Liberation Sans").Bold()));
    top->Add(m_line, 0, wxEXPAND | wxALL, 5);
    m_stop = new wxButton(this, wxID_ANY, _("Stop MDI Command"));
    m_stop->Disable();
    top->Add(m_stop, 0, wxALIGN_CENTER | wxALL, 5);
    // Fitted here and again when shown (FixHeight): the height stays fixed.
    SetSizer(top);
    top->Fit(this);
    m_line->Bind(wxEVT_TEXT_ENTER, &MdiDialog::OnTextEnter, this);
    m_stop->Bind(wxEVT_BUTTON, &MdiDialog::OnStopButton, this);

    FixHeight(size.x);
    // The toolkit knows the controls' real sizes (the line's large font,
    // the button's padding) once the window is shown: the height again then.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            FixHeight(GetSize().x);
    });

    SetTitle(wxString::Format(_("%s MDI"), Constants::AppName()));
    if (pos != wxDefaultPosition)
        Move(pos);
    m_line->Bind(wxEVT_KEY_DOWN, &MdiDialog::OnKeyDown, this);
    Bind(wxEVT_CLOSE_WINDOW, &MdiDialog::OnClose, this);
}

void MdiDialog::FixHeight(int width)
{
    // The height is fixed to what the line and the button need; the width
    // may grow up to 600 pixels.
    m_line->InvalidateBestSize();
    // Drops the cached sizes, or those measured before the window was shown would be used again.
    m_stop->InvalidateBestSize();
    const wxSize need = GetSizer()->GetMinSize();
    // The sizer measures the client area, but size hints and SetSize count the whole window, so
    // the frame is added.
    const wxSize border = GetSize() - GetClientSize();
    // The 20 pixels are the 5 pixel borders above and below both controls.
    const int minHeight = m_line->GetBestSize().y + m_stop->GetBestSize().y + 20;
    const wxSize minSize(need.x + border.x, std::max(need.y, minHeight) + border.y);
    // Equal least and greatest heights fix the height. The greatest width is never below the
    // least, which std::clamp requires.
    const wxSize maxSize(std::max(600, minSize.x), minSize.y);
    SetSizeHints(minSize, maxSize);
    const int x = width < 0 ? minSize.x : std::clamp(width, minSize.x, maxSize.x);
    if (GetSize() != wxSize(x, minSize.y))
        SetSize(wxSize(x, minSize.y));
    Layout();
}

void MdiDialog::SetCallbacks(ExecuteCallback e, StopCallback s)
{
    execute = std::move(e);
    stop = std::move(s);
}

void MdiDialog::EnableInput(bool enable)
{
    // Focus is checked before the line is disabled, since a disabled control cannot keep it.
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
    // ChangeValue sends no text event, unlike SetValue.
    m_line->ChangeValue("");
    // Enabled before the callback runs, so a callback that disables the button has the last word.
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
    // Other keys are passed on, or normal typing would not reach the line.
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
    // A close that can be refused only hides the window, so the history survives; a forced one
    // goes on to the default handling.
    if (event.CanVeto()) {
        event.Veto();
        Hide();
        return;
    }
    event.Skip();
}
