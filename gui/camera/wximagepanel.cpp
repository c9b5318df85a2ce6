/*
 * Drawing happens only in the paint handler: the setters store a value and ask for a repaint, and
 * OnPaint draws whatever is stored by then. A panel made with the default constructor needs a call
 * to Create before it can paint.
 */
#include "gui/camera/wximagepanel.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(wxImagePanel, wxPanel);

wxImagePanel::wxImagePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style, const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}

bool wxImagePanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                          long style, const wxString& name)
{
    if (!wxPanel::Create(parent, id, pos, size, style, name))
        return false;
    Bind(wxEVT_PAINT, &wxImagePanel::OnPaint, this);
    return true;
}

void wxImagePanel::SetBitmap(const wxBitmap& bitmap)
{
    m_bitmap = bitmap;
    Refresh(true);
}

void wxImagePanel::SetStretch(bool on)
{
    m_stretch = on;
    Refresh(true);
}

void wxImagePanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!m_bitmap.IsOk())
        return;
    if (m_stretch && m_bitmap.GetWidth() > 0 && m_bitmap.GetHeight() > 0) {
        const wxSize panel = GetSize();
        // Each axis has its own factor: a 640 x 480 bitmap on a 320 x 480 panel is drawn at 0.5
        // across and 1.0 down.
        dc.SetUserScale(static_cast<double>(panel.GetWidth()) / m_bitmap.GetWidth(),
                        static_cast<double>(panel.GetHeight()) / m_bitmap.GetHeight());
    }
    dc.DrawBitmap(m_bitmap, 0, 0, false);
    dc.SetUserScale(1.0, 1.0);
}
