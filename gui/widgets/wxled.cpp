/*
 * Draws a round lamp from a text pattern held in memory. A change of state or colour picks one of
 * the three stored colours, and ShowColour passes it to SetBitmap, which rebuilds the whole bitmap
 * and asks for a repaint; OnPaint just copies the finished bitmap to the window. The on state and
 * the lamp's enabled state are kept apart, so a disabled lamp still remembers whether it is on.
 * Create must run before the lamp has a picture.
 */
#include "gui/widgets/wxled.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <cstring>

namespace {

// Each character is a palette key that MakeXpm defines, so a new character here needs a colour
// line there and a higher colour count in its header.
const char* const kRows[wxLed::kSize] = {
    "      -----      ", "    ---------    ", "   -----------   ", "  -----XXX----_  ", " ----XX**XXX-___ ",
    " ---X***XXXXX___ ", "----X**XXXXXX____", "---X**XXXXXXXX___", "---XXXXXXXXXXX___", "---XXXXXXXXXXX___",
    "----XXXXXXXXX____", " ---XXXXXXXXX___ ", " ---_XXXXXXX____ ", "  _____XXX_____  ", "   ___________   ",
    "    _________    ", "      _____      ",
};

} // namespace

wxBEGIN_EVENT_TABLE(wxLed, wxWindow)
    EVT_PAINT(wxLed::OnPaint)
wxEND_EVENT_TABLE()

wxLed::wxLed() = default;

wxLed::wxLed(wxWindow* parent, wxWindowID id, const wxColour& disabledColour, const wxColour& onColour,
             const wxColour& offColour, const wxPoint& pos, const wxSize& size)
{
    Create(parent, id, disabledColour, onColour, offColour, pos, size);
}

wxLed::~wxLed()
{
    wxMutexLocker lock(m_bitmapLock);
    delete m_bitmap;
    m_bitmap = nullptr;
}

bool wxLed::Create(wxWindow* parent, wxWindowID id, const wxColour& disabledColour, const wxColour& onColour,
                   const wxColour& offColour, const wxPoint&, const wxSize&)
{
    if (!wxWindow::Create(parent, id, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr))
        return false;
    // Qualified because the lamp's own Enable() hides the window's; this one sets the flag that
    // IsEnabled reads.
    wxWindow::Enable(true);
    m_on = false;
    m_disabledColour = disabledColour;
    m_onColour = onColour;
    m_offColour = offColour;
    // Comes after the colours are stored, as it draws the off colour at once and sizes the window
    // to the picture.
    Enable();
    return true;
}

std::vector<std::string> wxLed::MakeXpm(const wxString& colour, const wxString& surrounding)
{
    std::vector<std::string> lines;
    // XPM header: 17 columns, 17 rows, 5 colours, 1 character per pixel. The count must match the
    // five colour lines that follow.
    lines.push_back("17 17 5 1");
    lines.push_back(("  c " + surrounding).utf8_string());
    lines.push_back("- c #C0C0C0");
    lines.push_back("_ c #F8F8F8");
    lines.push_back("* c #FFFFFF");
    lines.push_back("X c " + colour.utf8_string().substr(0, 8));
    for (const char* row : kRows)
        lines.push_back(row);
    return lines;
}

void wxLed::SetBitmap(const wxString& colour)
{
    const wxString surrounding = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU).GetAsString(wxC2S_HTML_SYNTAX);
    const std::vector<std::string> lines = MakeXpm(colour, surrounding);
    std::vector<const char*> xpm;
    // These pointers borrow the text of `lines`, which must stay alive and unchanged until the
    // bitmap is built.
    for (const std::string& l : lines)
        xpm.push_back(l.c_str());
    {
        wxMutexLocker lock(m_bitmapLock);
        delete m_bitmap;
        m_bitmap = new wxBitmap(xpm.data());
        SetSize(m_bitmap->GetWidth(), m_bitmap->GetHeight());
        SetMinSize(wxSize(m_bitmap->GetWidth(), m_bitmap->GetHeight()));
    }
    Refresh(true);
}

wxBitmap wxLed::GetPicture() const
{
    // The returned copy is made before the lock is released, so SetBitmap cannot delete the
    // picture in the middle of it.
    wxMutexLocker lock(m_bitmapLock);
    return m_bitmap ? *m_bitmap : wxBitmap();
}

void wxLed::ShowColour(const wxColour& colour) { SetBitmap(colour.GetAsString(wxC2S_HTML_SYNTAX)); }

void wxLed::Enable()
{
    m_enabled = true;
    ShowColour(m_on ? m_onColour : m_offColour);
}

// Leaves m_on alone, so a later Enable brings back the on or off colour shown before.
void wxLed::Disable()
{
    m_enabled = false;
    ShowColour(m_disabledColour);
}

void wxLed::Blink()
{
    if (!m_enabled)
        return;
    m_on = !m_on;
    ShowColour(m_on ? m_onColour : m_offColour);
}

void wxLed::SwitchOn()
{
    if (!m_enabled)
        return;
    m_on = true;
    ShowColour(m_onColour);
}

void wxLed::SwitchOff()
{
    if (!m_enabled)
        return;
    m_on = false;
    ShowColour(m_offColour);
}

// Unlike SwitchOn and SwitchOff, records the state even while the lamp is disabled: Disable,
// SetState(true), Enable ends in the on colour.
void wxLed::SetState(bool on)
{
    m_on = on;
    if (m_enabled)
        ShowColour(m_on ? m_onColour : m_offColour);
}

void wxLed::SetOnColour(const wxColour& colour)
{
    m_onColour = colour;
    if (IsEnabled() && m_on)
        ShowColour(m_onColour);
}

void wxLed::SetOffColour(const wxColour& colour)
{
    m_offColour = colour;
    if (IsEnabled() && !m_on)
        ShowColour(m_offColour);
}

void wxLed::SetDisabledColour(const wxColour& colour)
{
    m_disabledColour = colour;
    if (!IsEnabled())
        ShowColour(m_disabledColour);
}

void wxLed::OnPaint(wxPaintEvent&)
{
    // Created even when there is no picture, since a paint handler must have a wxPaintDC to mark
    // the window as repainted.
    wxPaintDC dc(this);
    wxMutexLocker lock(m_bitmapLock);
    if (m_bitmap)
        dc.DrawBitmap(*m_bitmap, 0, 0, true);
}
