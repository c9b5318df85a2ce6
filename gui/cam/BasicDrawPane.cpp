#include "gui/cam/BasicDrawPane.h"

#include "cam/postprocessor.h"

#include <algorithm>
#include <cmath>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/brush.h>

void DrawPaneView::ZoomStep(int dy)
{
    if (dy == 0)
        return;
    const double step = std::abs(dy) / 100.0;
    const double factor = dy > 0 ? 1 + step : std::max(0.1, 1 - step);
    zoom *= factor;
}

double FitFactor(int w, int h, double extentWidth, double extentHeight)
{
    const bool wide = extentWidth > 0 && std::isfinite(extentWidth);
    const bool high = extentHeight > 0 && std::isfinite(extentHeight);
    const double sx = wide ? (w - 1) / extentWidth : 0;
    const double sy = high ? (h - 1) / extentHeight : 0;
    if (wide && high)
        return std::min(sx, sy);
    if (wide)
        return sx;
    if (high)
        return sy;
    return 1.0;
}

PaneMapping::PaneMapping(double fitFactor, double minX, double minY, const DrawPaneView& view) : fit(fitFactor)
{
    if (!(fit > 0) || !std::isfinite(fit))
        fit = 1.0;
    ox = view.panX / fit - minX;
    oy = view.panY / fit - minY;
}

namespace {
int Pixel(double v)
{
    // truncated toward zero, kept within what a device context can take
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}
} // namespace

wxPoint PaneMapping::Map(double x, double y) const { return wxPoint(Pixel((x + ox) * fit), Pixel((y + oy) * fit)); }

int PaneMapping::Length(double d) const { return Pixel(d * fit); }

BasicDrawPane::BasicDrawPane(wxWindow* parent, DrawPaneOwner* owner)
    : wxPanel(parent, -1, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL), m_owner(owner)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &BasicDrawPane::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &BasicDrawPane::OnMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &BasicDrawPane::OnMouseDown, this);
    Bind(wxEVT_LEFT_UP, &BasicDrawPane::OnMouseUp, this);
    Bind(wxEVT_RIGHT_UP, &BasicDrawPane::OnMouseUp, this);
    Bind(wxEVT_MOTION, &BasicDrawPane::OnMouseMove, this);
}

void BasicDrawPane::PaintNow()
{
    wxClientDC client(this);
    wxBufferedDC dc(&client, GetClientSize());
    Render(dc);
}

void BasicDrawPane::Render(wxDC& dc)
{
    if (m_owner)
        m_owner->DrawSegments(dc);
}

void BasicDrawPane::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(GetBackgroundColour());
    dc.Clear();
    Render(dc);
}

void BasicDrawPane::OnMouseDown(wxMouseEvent& event)
{
    m_lastX = event.GetX();
    m_lastY = event.GetY();
    const bool left = event.GetEventType() == wxEVT_LEFT_DOWN;
    m_panning = left;
    m_zooming = !left;
}

void BasicDrawPane::OnMouseUp(wxMouseEvent&)
{
    m_panning = m_zooming = false;
    if (m_owner && m_owner->view.liveRefreshOff)
        PaintNow();
}

void BasicDrawPane::OnMouseMove(wxMouseEvent& event)
{
    if (m_owner && m_panning) {
        m_owner->view.panX += event.GetX() - m_lastX;
        m_owner->view.panY += event.GetY() - m_lastY;
        m_lastX = event.GetX();
        m_lastY = event.GetY();
        if (!m_owner->view.liveRefreshOff)
            PaintNow();
    } else if (m_owner && m_zooming) {
        const int dy = event.GetY() - m_lastY;
        if (dy != 0) {
            m_owner->view.ZoomStep(dy);
            m_lastY = event.GetY();
            if (!m_owner->view.liveRefreshOff)
                PaintNow();
        }
    }
    event.Skip();
}

void DrawPostProcessor(wxDC& dc, const PostProcessor* pp, DrawPaneView& view)
{
    view.drawnOnce = true;
    if (!pp || pp->layers.empty())
        return;
    dc.Clear();
    const wxSize size = dc.GetSize();
    const PPExtents& e = pp->extents;
    const double fit = FitFactor(size.x, size.y, e.size.x, e.size.y);
    dc.SetUserScale(view.zoom, view.zoom);
    const PaneMapping map(fit, e.min.x, e.min.y, view);
    for (size_t l = 0; l < pp->layers.size(); ++l) {
        const PPLayer& layer = pp->layers[l];
        if (!layer.settings.enabled)
            continue;
        for (size_t s = 0; s < layer.segments.size(); ++s) {
            const PPSegment& seg = layer.segments[s];
            if (seg.elements.empty() || seg.enabled == view.viewDeleted)
                continue;
            const bool selected = static_cast<int>(l) == view.selectedLayer && static_cast<int>(s) == view.selectedSegment;
            const wxColour colour = view.viewDeleted ? (selected ? wxColour(255, 0, 0) : wxColour(128, 0, 0))
                                                     : (selected ? wxColour(0, 255, 0) : wxColour(0, 128, 0));
            dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            for (const PPElement& el : seg.elements) {
                const wxPoint a = map.Map(el.start.x, el.start.y);
                const wxPoint b = map.Map(el.end.x, el.end.y);
                const wxPoint c = map.Map(el.centre.x, el.centre.y);
                switch (el.kind) {
                case PPLine:
                case PPPolyLine:
                    dc.DrawLine(a, b);
                    break;
                case PPArc:
                case PPPolyArc:
                    if (el.clockwise)
                        dc.DrawArc(a, b, c);
                    else
                        dc.DrawArc(b, a, c);
                    break;
                case PPCircle:
                    dc.DrawCircle(c, map.Length(el.radius));
                    break;
                default:
                    break;
                }
            }
        }
    }
    dc.SetUserScale(1, 1);
}

