/*
 * Shows a picture and records where the operator clicks or drags on it. The mouse handlers store
 * raw client positions and flags and request repaints, and OnPaint draws the picture with the
 * rubber band on top. The owner sets m_cropMode to ask for a rectangle, watches m_picked, then
 * reads the result through GetPixelColour or GetCropRect.
 */
#include "gui/cam/BitmapWindows.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(BitmapWindows, wxScrolledWindow)
    EVT_MOTION(BitmapWindows::OnMouseMove)
    EVT_LEFT_DOWN(BitmapWindows::OnLeftDown)
    EVT_LEFT_UP(BitmapWindows::OnLeftUp)
    EVT_RIGHT_UP(BitmapWindows::OnRightUp)
    EVT_PAINT(BitmapWindows::OnPaint)
wxEND_EVENT_TABLE()

BitmapWindows::BitmapWindows(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long, const wxString& name)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, name)
{
    SetBackgroundColour(wxColour(0, 80, 60));
    ClearBackground();
}

void BitmapWindows::SetImage(const wxImage& image)
{
    m_image = image.Copy();
}

void BitmapWindows::GetPixelColour(unsigned char& r, unsigned char& g, unsigned char& b) const
{
    r = g = b = 0;
    // The pick may lie beside the picture, where wxImage has no pixel to read.
    if (m_image.IsOk() && m_pickPoint.x >= 0 && m_pickPoint.y >= 0 && m_pickPoint.x < m_image.GetWidth() &&
        m_pickPoint.y < m_image.GetHeight()) {
        r = m_image.GetRed(m_pickPoint.x, m_pickPoint.y);
        g = m_image.GetGreen(m_pickPoint.x, m_pickPoint.y);
        b = m_image.GetBlue(m_pickPoint.x, m_pickPoint.y);
    }
}

void BitmapWindows::GetCropRect(wxPoint& start, wxPoint& end, double zoom) const
{
    // At zoom 0.5 the client position 100 becomes image pixel 200. A zoom of 0 puts both corners
    // at 0,0 instead of dividing by it.
    const double f = zoom != 0 ? 1.0 / zoom : 0.0;
    start = wxPoint(static_cast<int>(m_cropStart.x * f), static_cast<int>(m_cropStart.y * f));
    end = wxPoint(static_cast<int>(m_cropEnd.x * f), static_cast<int>(m_cropEnd.y * f));
}

void BitmapWindows::OnMouseMove(wxMouseEvent& event)
{
    if (m_cropMode && m_dragging) {
        m_cropEnd = event.GetPosition();
        // Erasing removes the band drawn at the former end point.
        Refresh(true);
    }
}

void BitmapWindows::OnLeftDown(wxMouseEvent& event)
{
    m_dragging = true;
    if (m_cropMode)
        m_cropStart = event.GetPosition();
}

void BitmapWindows::OnLeftUp(wxMouseEvent& event)
{
    m_dragging = false;
    Refresh(false);
    m_picked = true;
    m_pickPoint = event.GetPosition();
    if (m_cropMode) {
        m_cropEnd = event.GetPosition();
        // One drag ends crop mode, so it must be set again for the next rectangle.
        m_cropMode = false;
    }
}

void BitmapWindows::OnRightUp(wxMouseEvent&)
{
    Refresh(false);
}

void BitmapWindows::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_image.IsOk())
        dc.DrawBitmap(wxBitmap(m_image), 0, 0, true);
    if (m_cropMode && m_dragging) {
        const wxPoint& s = m_cropStart;
        const wxPoint& e = m_cropEnd;
        // Four single lines work for a drag in any direction, without sorting the corners.
        dc.DrawLine(s.x, s.y, e.x, s.y);
        dc.DrawLine(s.x, s.y, s.x, e.y);
        dc.DrawLine(s.x, e.y, e.x, e.y);
        dc.DrawLine(e.x, s.y, e.x, e.y);
    }
}
