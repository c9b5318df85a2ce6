/*
 * Draws a stack of layers over a rectangle of data coordinates and lets the mouse move and scale
 * that rectangle. The layers hold no pixel positions; on each paint they ask the window for its
 * view and plot area and convert through XToPixel, YToPixel and PixelToX. Dragging, the wheel and
 * the menu all end in SetView, which refuses an unusable rectangle and requests the repaint.
 * Adding a layer leaves the view as it is, so Fit has to follow once the data are in place.
 */
#include "gui/settings/plotwindow.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Wheel steps and menu zoom: one step closer or farther by this factor.
constexpr double kZoomStep = 1.5;

wxString TickLabel(double v, double step)
{
    // Enough decimals for the step, plain notation.
    int decimals = 0;
    // The step 0.05 gives 1.30, rounded up to 2 decimals. The 1e-9 keeps a power of ten such as
    // 0.1 at 1 decimal when the logarithm comes out slightly above 1.
    if (step < 1)
        decimals = std::min(9, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    // Repeated addition of the step can miss zero by a rounding error, which could print as a
    // negative zero.
    if (std::fabs(v) < step * 1e-6)
        v = 0;
    return wxString::Format("%.*f", decimals, v);
}

} // namespace

double PlotTickStep(double span, int count)
{
    // The negated comparison also catches NaN. The result must stay above 0, because the scales'
    // tick loops advance by it.
    if (!(span > 0) || !std::isfinite(span) || count < 1)
        return 1;
    const double raw = span / count;
    // Span 2 with count 8 gives raw 0.25 and power 0.1; 0.1 and 0.2 are too small, so the step is
    // 0.5.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    // Reached when raw lies above 5 times the power: raw 0.7 gives a step of 1.
    return 10 * power;
}

// --- scales ---------------------------------------------------------------------

void PlotScaleX::Draw(wxDC& dc, const PlotWindow& w) const
{
    const wxRect area = w.PlotArea();
    // With y = 0 out of view, the axis stays on the nearer edge of the area.
    const double y0 = std::clamp(w.YToPixel(0), double(area.GetTop()), double(area.GetBottom()));
    dc.SetPen(GetPen());
    dc.DrawLine(area.GetLeft(), int(y0), area.GetRight(), int(y0));
    const PlotWindow::View& v = w.GetView();
    // Allows about 80 pixels for each label: a width of 400 asks for 5 ticks, and a span of 2 then
    // gets the step 0.5.
    const double step = PlotTickStep(v.maxX - v.minX, std::max(2, area.GetWidth() / 80));
    dc.SetTextForeground(GetPen().GetColour());
    // Starts at the first multiple of the step inside the view. The small tolerance keeps a tick
    // that falls on maxX despite summed rounding errors.
    for (double t = std::ceil(v.minX / step) * step; t <= v.maxX + step * 1e-9; t += step) {
        const int px = int(w.XToPixel(t));
        dc.DrawLine(px, int(y0) - 3, px, int(y0) + 4);
        const wxString label = TickLabel(t, step);
        const wxSize ext = dc.GetTextExtent(label);
        dc.DrawText(label, px - ext.x / 2, int(y0) + 5);
    }
    if (!GetName().empty()) {
        const wxSize ext = dc.GetTextExtent(GetName());
        dc.DrawText(GetName(), area.GetRight() - ext.x, int(y0) - ext.y - 4);
    }
}

void PlotScaleY::Draw(wxDC& dc, const PlotWindow& w) const
{
    const wxRect area = w.PlotArea();
    dc.SetPen(GetPen());
    dc.DrawLine(area.GetLeft(), area.GetTop(), area.GetLeft(), area.GetBottom());
    const PlotWindow::View& v = w.GetView();
    const double step = PlotTickStep(v.maxY - v.minY, std::max(4, area.GetHeight() / 30));
    dc.SetTextForeground(GetPen().GetColour());
    for (double t = std::ceil(v.minY / step) * step; t <= v.maxY + step * 1e-9; t += step) {
        const int py = int(w.YToPixel(t));
        dc.DrawLine(area.GetLeft() - 3, py, area.GetLeft() + 4, py);
        const wxString label = TickLabel(t, step);
        const wxSize ext = dc.GetTextExtent(label);
        dc.DrawText(label, area.GetLeft() + 6, py - ext.y / 2);
    }
    if (!GetName().empty())
        dc.DrawText(GetName(), area.GetLeft() + 6, area.GetTop() - dc.GetTextExtent(GetName()).y - 2);
}

// --- data layers ----------------------------------------------------------------

void PlotFunction::Draw(wxDC& dc, const PlotWindow& w) const
{
    const wxRect area = w.PlotArea();
    dc.SetPen(GetPen());
    // The same DC goes on to the next layer, so the clipping must be removed again before
    // returning.
    dc.SetClippingRegion(area);
    bool have = false;
    wxPoint last;
    for (int px = area.GetLeft(); px <= area.GetRight(); ++px) {
        const double y = GetY(w.PixelToX(px));
        // A NaN or infinite value breaks the line; the next finite value only sets a new starting
        // point, so nothing is drawn across the gap.
        if (!std::isfinite(y)) {
            have = false;
            continue;
        }
        // Far outside the area the line is held at its edges (no overflow).
        const double py = std::clamp(w.YToPixel(y), -1e6, 1e6);
        const wxPoint p(px, int(std::lround(py)));
        if (have)
            dc.DrawLine(last, p);
        last = p;
        have = true;
    }
    dc.DestroyClippingRegion();
}

// Only stores the values; the window is not told, so a repaint or Fit must be requested
// separately.
void PlotPoints::SetData(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = std::min(x.size(), y.size());
    m_x.assign(x.begin(), x.begin() + n);
    m_y.assign(y.begin(), y.begin() + n);
}

double PlotPoints::GetMinX() const { return m_x.empty() ? 0 : *std::min_element(m_x.begin(), m_x.end()); }
double PlotPoints::GetMaxX() const { return m_x.empty() ? 0 : *std::max_element(m_x.begin(), m_x.end()); }
double PlotPoints::GetMinY() const { return m_y.empty() ? 0 : *std::min_element(m_y.begin(), m_y.end()); }
double PlotPoints::GetMaxY() const { return m_y.empty() ? 0 : *std::max_element(m_y.begin(), m_y.end()); }

void PlotPoints::Draw(wxDC& dc, const PlotWindow& w) const
{
    const wxRect area = w.PlotArea();
    // Pen width 5 gives radius 2; widths below 2 are raised to radius 1.
    const int r = std::max(1, GetPen().GetWidth() / 2);
    dc.SetPen(GetPen());
    dc.SetBrush(wxBrush(GetPen().GetColour()));
    dc.SetClippingRegion(area);
    for (size_t i = 0; i < m_x.size(); ++i) {
        const double px = w.XToPixel(m_x[i]), py = w.YToPixel(m_y[i]);
        // Keeps the conversion to int in range, and skips NaN too, since its comparisons are
        // false.
        if (std::fabs(px) < 1e6 && std::fabs(py) < 1e6)
            dc.DrawCircle(int(std::lround(px)), int(std::lround(py)), r);
    }
    dc.DestroyClippingRegion();
}

// --- the window -------------------------------------------------------------------

PlotWindow::PlotWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxBORDER_SUNKEN, "PlotWindow")
{
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(FromDIP(wxSize(200, 120)));
    Bind(wxEVT_PAINT, &PlotWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &PlotWindow::OnSize, this);
    Bind(wxEVT_RIGHT_DOWN, &PlotWindow::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &PlotWindow::OnRightUp, this);
    Bind(wxEVT_MOTION, &PlotWindow::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &PlotWindow::OnWheel, this);
    // Binds the whole id range, so the three menu ids must stay consecutive.
    Bind(wxEVT_MENU, &PlotWindow::OnMenuCommand, this, ID_FIT, ID_ZOOM_OUT);
}

PlotWindow::~PlotWindow() = default;

void PlotWindow::AddLayer(PlotLayer* layer)
{
    if (!layer)
        return;
    // The vector's smart pointer deletes the layer, so it must come from new and be added only
    // once.
    m_layers.emplace_back(layer);
    Refresh(false);
}

void PlotWindow::Fit()
{
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
    double minY = minX, maxY = -minX;
    // A function layer reports an extent; unless it overrides the getters, it contributes the
    // point (0, 0).
    for (const auto& l : m_layers) {
        if (!l->HasExtent())
            continue;
        minX = std::min(minX, l->GetMinX());
        maxX = std::max(maxX, l->GetMaxX());
        minY = std::min(minY, l->GetMinY());
        maxY = std::max(maxY, l->GetMaxY());
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) {
        minX = minY = -0.5;
        maxX = maxY = 0.5;
    }
    // Adds 5% on both sides: 0..10 becomes -0.5..10.5. A single value first gets a span of 1 or a
    // tenth of its size, whichever is larger: 40 becomes 38..42, then 37.8..42.2.
    auto widen = [](double& lo, double& hi) {
        double span = hi - lo;
        if (!(span > 0)) {
            const double mid = (lo + hi) / 2;
            span = std::max(1.0, std::fabs(mid) * 0.1);
            lo = mid - span / 2;
            hi = mid + span / 2;
        }
        lo -= span * 0.05;
        hi += span * 0.05;
    };
    widen(minX, maxX);
    widen(minY, maxY);
    SetView({minX, maxX, minY, maxY});
}

void PlotWindow::SetView(const View& view)
{
    // An empty, inverted or non-finite rectangle leaves the old view in force, so the pixel
    // conversions never divide by a zero span.
    if (view.maxX > view.minX && view.maxY > view.minY && std::isfinite(view.maxX - view.minX) &&
        std::isfinite(view.maxY - view.minY))
        m_view = view;
    Refresh(false);
}

void PlotWindow::Zoom(double factor, double x, double y)
{
    if (!(factor > 0))
        return;
    // Scales the distances to each border, so the given point keeps its place: 0..10 zoomed by 2
    // about 2 becomes 1..6, with 2 still a fifth of the way across.
    View v = m_view;
    v.minX = x - (x - v.minX) / factor;
    v.maxX = x + (v.maxX - x) / factor;
    v.minY = y - (y - v.minY) / factor;
    v.maxY = y + (v.maxY - y) / factor;
    // Far beyond double's resolution a zoom would collapse the view.
    if ((v.maxX - v.minX) > 1e-12 * std::max(1.0, std::fabs(x)) &&
        (v.maxY - v.minY) > 1e-12 * std::max(1.0, std::fabs(y)))
        SetView(v);
}

void PlotWindow::PanPixels(int dx, int dy)
{
    const wxRect area = PlotArea();
    const double sx = (m_view.maxX - m_view.minX) / std::max(1, area.GetWidth());
    const double sy = (m_view.maxY - m_view.minY) / std::max(1, area.GetHeight());
    View v = m_view;
    // The view moves against the drag so that the content follows the pointer: 40 pixels right at
    // width 400 turns 0..10 into -1..9. The sign differs for y because pixel rows count downwards.
    v.minX -= dx * sx;
    v.maxX -= dx * sx;
    v.minY += dy * sy;
    v.maxY += dy * sy;
    SetView(v);
}

wxRect PlotWindow::PlotArea() const
{
    const wxSize s = GetClientSize();
    // Width and height stay at least 1 in a tiny window, because the conversions divide by them.
    return wxRect(Margin, Margin, std::max(1, s.x - 2 * Margin), std::max(1, s.y - 2 * Margin));
}

double PlotWindow::XToPixel(double x) const
{
    const wxRect a = PlotArea();
    return a.GetLeft() + (x - m_view.minX) / (m_view.maxX - m_view.minX) * a.GetWidth();
}

double PlotWindow::YToPixel(double y) const
{
    const wxRect a = PlotArea();
    return a.GetBottom() - (y - m_view.minY) / (m_view.maxY - m_view.minY) * a.GetHeight();
}

// Does not clamp: a pixel in the margin yields a value beyond the view.
double PlotWindow::PixelToX(double px) const
{
    const wxRect a = PlotArea();
    return m_view.minX + (px - a.GetLeft()) / a.GetWidth() * (m_view.maxX - m_view.minX);
}

double PlotWindow::PixelToY(double py) const
{
    const wxRect a = PlotArea();
    return m_view.minY + (a.GetBottom() - py) / a.GetHeight() * (m_view.maxY - m_view.minY);
}

void PlotWindow::OnRightDown(wxMouseEvent& event)
{
    m_dragging = true;
    m_dragged = false;
    m_dragStart = m_dragLast = event.GetPosition();
    // Capturing keeps the motion and release events coming when the pointer leaves the window.
    if (!HasCapture())
        CaptureMouse();
}

void PlotWindow::OnMotion(wxMouseEvent& event)
{
    if (!m_dragging)
        return;
    const wxPoint p = event.GetPosition();
    // A shift of (1, 1) still counts as a click. Once the threshold is passed, moving back does
    // not end the drag.
    if (!m_dragged && std::abs(p.x - m_dragStart.x) + std::abs(p.y - m_dragStart.y) < 3)
        return;
    m_dragged = true;
    // The first pan measures from the press position, so the pixels held back by the threshold are
    // made up.
    PanPixels(p.x - m_dragLast.x, p.y - m_dragLast.y);
    m_dragLast = p;
}

void PlotWindow::OnRightUp(wxMouseEvent& event)
{
    if (HasCapture())
        ReleaseMouse();
    // Read before the flags are cleared, and they are cleared before the menu opens.
    const bool wasDrag = m_dragging && m_dragged;
    m_dragging = false;
    m_dragged = false;
    if (wasDrag)
        return;
    // Kept because OnMenuCommand zooms about this point.
    m_menuAt = event.GetPosition();
    wxMenu menu;
    menu.Append(ID_FIT, _("Fit"));
    menu.Append(ID_ZOOM_IN, _("Zoom in"));
    menu.Append(ID_ZOOM_OUT, _("Zoom out"));
    if (showContextMenu)
        showContextMenu(menu);
    else
        PopupMenu(&menu, m_menuAt);
}

void PlotWindow::OnWheel(wxMouseEvent& event)
{
    if (!event.ControlDown() || event.GetWheelRotation() == 0) {
        // Passes a plain wheel turn on to default handling.
        event.Skip();
        return;
    }
    // Can be fractional: half a notch zooms by about 1.22, and a negative rotation zooms out.
    const double steps = double(event.GetWheelRotation()) / std::max(1, event.GetWheelDelta());
    const wxPoint p = event.GetPosition();
    Zoom(std::pow(kZoomStep, steps), PixelToX(p.x), PixelToY(p.y));
}

void PlotWindow::OnMenuCommand(wxCommandEvent& event)
{
    const wxRect a = PlotArea();
    // A click in the margin zooms about the middle of the area instead.
    const wxPoint at = a.Contains(m_menuAt) ? m_menuAt : wxPoint(a.GetLeft() + a.GetWidth() / 2,
                                                                 a.GetTop() + a.GetHeight() / 2);
    switch (event.GetId()) {
    case ID_FIT:
        Fit();
        break;
    case ID_ZOOM_IN:
        Zoom(kZoomStep, PixelToX(at.x), PixelToY(at.y));
        break;
    case ID_ZOOM_OUT:
        Zoom(1 / kZoomStep, PixelToX(at.x), PixelToY(at.y));
        break;
    default:
        event.Skip();
    }
}

void PlotWindow::Render(wxDC& dc) const
{
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(GetFont());
    // Later layers cover earlier ones.
    for (const auto& l : m_layers)
        l->Draw(dc, *this);
}

void PlotWindow::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void PlotWindow::OnSize(wxSizeEvent& event)
{
    // No background erase is needed, as Render clears the whole DC. The view is kept, so the same
    // data range stretches to the new size.
    Refresh(false);
    event.Skip();
}
