/*
 * Turns a post-processor's segments into a picture that the mouse can pan and zoom. Mouse handlers
 * change the owner's view state and repaint; the paint event then calls Render, which hands the
 * device context to the owner's DrawSegments. DrawPostProcessor does the drawing: it takes the box
 * from SegmentsBox, a scale from FitFactor and pixel positions from PaneMapping, while the device
 * context adds the zoom. Pan and zoom live in the owner's DrawPaneView, so the pane itself holds
 * just the state of the current drag.
 */
#include "gui/cam/BasicDrawPane.h"

#include "cam/postprocessor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/brush.h>

// Zooms by one percent per pixel, multiplied onto the present zoom: dy = 50 gives 1.5 times, dy =
// -50 half, and dy = -95 stops at 0.1 instead of 0.05. Without that floor a fast upward drag could
// make the zoom zero or negative, and no later factor would bring it back.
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
    // A zero, negative or non-finite extent would make the division below useless, so such a
    // direction drops out of the fit.
    const bool wide = extentWidth > 0 && std::isfinite(extentWidth);
    const bool high = extentHeight > 0 && std::isfinite(extentHeight);
    // The last pixel has the index w - 1: an extent of 100 mm in 201 pixels gives 2 pixels per mm,
    // and the far edge lands on pixel 200, still inside.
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
    // Written as a negation so that NaN is caught too. It also covers the fit of 0 that FitFactor
    // returns for a pane one pixel wide; the divisions below need a non-zero value.
    if (!(fit > 0) || !std::isfinite(fit))
        fit = 1.0;
    // The pan is divided by the fit because Map multiplies the sum again. With fit 2, minX 10 and
    // pan 8, ox is -6, and x = 15 maps to 18: 10 pixels from the left edge of the box plus the
    // pan.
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
    // wxAutoBufferedPaintDC requires this style; it also stops the system from erasing the
    // background before each paint.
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
    // Drawn through the paint event at once: a client device context
    // outside the paint event draws nothing lasting under GTK 3 (on a real
    // X server the pane, even the whole dialog, stayed black).
    Refresh(false);
    // Update handles the pending paint event before returning, so a drag shows every step instead
    // of waiting for the event loop.
    Update();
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
    // The start point for the differences in OnMouseMove; without it the first move would jump by
    // the distance from the previous drag.
    m_lastX = event.GetX();
    m_lastY = event.GetY();
    const bool left = event.GetEventType() == wxEVT_LEFT_DOWN;
    // Setting both flags keeps one mode at a time: pressing the second button during a drag
    // switches the mode.
    m_panning = left;
    m_zooming = !left;
}

void BasicDrawPane::OnMouseUp(wxMouseEvent&)
{
    m_panning = m_zooming = false;
    // With live refresh off the moves changed the view without painting, so the result is shown
    // here once.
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
            // Each event counts just its own motion, and the steps multiply: two moves of 10
            // pixels give 1.1 * 1.1 = 1.21.
            m_lastY = event.GetY();
            if (!m_owner->view.liveRefreshOff)
                PaintNow();
        }
    }
    event.Skip();
}

DrawingBox SegmentsBox(const PostProcessor& pp)
{
    DrawingBox b;
    auto include = [&b](double x, double y) {
        // One NaN or infinite coordinate would spoil the box and with it the scale of the whole
        // drawing.
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
    };
    for (const PPLayer& layer : pp.layers) {
        if (!layer.settings.enabled)
            continue;
        // Switched-off segments count too, so the scale stays the same when a segment is switched
        // or the view changes to the deleted ones.
        for (const PPSegment& seg : layer.segments)
            for (const PPElement& el : seg.elements) {
                include(el.start.x, el.start.y);
                include(el.end.x, el.end.y);
                const bool circle = el.kind == PPCircle;
                if (!circle && el.kind != PPArc && el.kind != PPPolyArc)
                    continue;
                // Points along the arc (or the whole circle) about its centre.
                const double cx = el.centre.x, cy = el.centre.y;
                const double r = circle ? el.radius : std::hypot(el.start.x - cx, el.start.y - cy);
                const double a0 = std::atan2(el.start.y - cy, el.start.x - cx);
                // atan2 yields angles from -pi to pi, so the difference can have the wrong sign
                // for the arc's direction. From 90 to 0 degrees it is -90: right for a clockwise
                // arc, while a counter-clockwise one needs +270.
                double sweep = circle ? 2 * std::numbers::pi : std::atan2(el.end.y - cy, el.end.x - cx) - a0;
                if (!circle) {
                    if (el.clockwise && sweep > 0)
                        sweep -= 2 * std::numbers::pi;
                    else if (!el.clockwise && sweep < 0)
                        sweep += 2 * std::numbers::pi;
                }
                // Sampling may miss an extreme point by half a step, at most about 0.12 % of the
                // radius for a full turn.
                constexpr int steps = 64;
                for (int i = 0; i <= steps; ++i) {
                    const double a = a0 + sweep * i / steps;
                    include(cx + r * std::cos(a), cy + r * std::sin(a));
                }
            }
    }
    return b;
}

void DrawPostProcessor(wxDC& dc, const PostProcessor* pp, DrawPaneView& view)
{
    // Set before the early returns, so it also counts a call that had nothing to draw.
    view.drawnOnce = true;
    if (!pp || pp->layers.empty())
        return;
    dc.Clear();
    const wxSize size = dc.GetSize();
    // Fitted to what is drawn: the post-processor's extents may not have
    // been computed for these segments (edited, scaled or made by a test).
    const DrawingBox e = SegmentsBox(*pp);
    if (!e.IsValid())
        return;
    // A border of free pixels on every side: a contour on the drawing's
    // edge is not drawn on the pane's edge, where the window's frame and
    // its neighbours hide it.
    constexpr int Border = 8;
    // A pane of 216 x 116 pixels leaves 200 x 100 for the drawing; the lower limit of 1 keeps tiny
    // panes from giving negative sizes.
    const int w = std::max(1, size.x - 2 * Border), h = std::max(1, size.y - 2 * Border);
    const double fit = FitFactor(w, h, e.maxX - e.minX, e.maxY - e.minY);
    dc.SetUserScale(view.zoom, view.zoom);
    // The border goes into a copy; added to the owner's view it would shift the picture further
    // with each paint.
    DrawPaneView bordered = view;
    bordered.panX += size.x > 2 * Border ? Border : 0;
    bordered.panY += size.y > 2 * Border ? Border : 0;
    const PaneMapping map(fit, e.minX, e.minY, bordered);
    for (size_t l = 0; l < pp->layers.size(); ++l) {
        const PPLayer& layer = pp->layers[l];
        if (!layer.settings.enabled)
            continue;
        for (size_t s = 0; s < layer.segments.size(); ++s) {
            const PPSegment& seg = layer.segments[s];
            // Keeps the enabled segments in the normal view and the disabled ones in the deleted
            // view.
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
                    // wxDC draws arcs counter-clockwise on the pane. Map keeps the sign of Y while
                    // the pane's Y runs downwards by default, so a clockwise arc of the drawing
                    // turns counter-clockwise here and keeps its point order; the other direction
                    // needs its ends swapped.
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
    // Restored so that whatever the caller draws next is not zoomed.
    dc.SetUserScale(1, 1);
}

