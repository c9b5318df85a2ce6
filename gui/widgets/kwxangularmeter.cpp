/*
 * Paints a round gauge with coloured sectors, ticks and a needle. The setters only store a value
 * and ask for a repaint; OnPaint works everything out again from the fields and the current window
 * size. NeedleAngle is the one mapping from value to angle, shared by ticks and needle so that
 * they agree. Angles are in degrees, counter-clockwise from three o'clock.
 */
#include "gui/widgets/kwxangularmeter.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kRad = 0.017453292519943295;
}

kwxAngularMeter::kwxAngularMeter(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE), sectors(10, *wxWHITE)
{
    // wxAutoBufferedPaintDC needs this style set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(size);
    Bind(wxEVT_PAINT, &kwxAngularMeter::OnPaint, this);
    Bind(wxEVT_SIZE, &kwxAngularMeter::OnSize, this);
}

void kwxAngularMeter::SetNumTick(int n)
{
    numTicks = std::max(0, n);
    Refresh();
}

void kwxAngularMeter::SetRange(int min, int max)
{
    rangeMin = min;
    rangeMax = max;
    Refresh();
}

void kwxAngularMeter::SetAngle(int start, int end)
{
    angleStart = start;
    angleEnd = end;
    Refresh();
}

void kwxAngularMeter::SetSectorColor(int n, const wxColour& c)
{
    // Colours can also be set for sectors beyond numSectors; they show once the number is raised.
    if (n >= 0 && n < static_cast<int>(sectors.size())) {
        sectors[n] = c;
        Refresh();
    }
}

void kwxAngularMeter::SetNumSectors(int n)
{
    // At least 1, because OnPaint divides by it, and at most the number of stored colours.
    numSectors = std::clamp(n, 1, static_cast<int>(sectors.size()));
    Refresh();
}

void kwxAngularMeter::SetValue(int v)
{
    value = v;
    Refresh();
}

void kwxAngularMeter::SetValueText(bool shown)
{
    valueText = shown;
    Refresh();
}

double kwxAngularMeter::NeedleAngle(int v) const
{
    const double span = rangeMax - rangeMin;
    // With range 0..100 and angles 220 to -40, the value 25 gives 220 - 0.25 * 260 = 155 degrees.
    // An empty range gives the start angle instead of dividing by zero. Values outside the range
    // are not clamped.
    const double f = span != 0 ? (v - rangeMin) / span : 0.0;
    return angleStart + f * (angleEnd - angleStart);
}

void kwxAngularMeter::OnSize(wxSizeEvent& event)
{
    Refresh();
    event.Skip();
}

void kwxAngularMeter::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize sz = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const int r = std::max(4, std::min(sz.x, sz.y) / 2 - 2);
    const wxPoint c(sz.x / 2, sz.y / 2);

    // The sectors of the scale as pie slices, then the rim.
    dc.SetPen(*wxTRANSPARENT_PEN);
    const double step = static_cast<double>(angleEnd - angleStart) / numSectors;
    for (int s = 0; s < numSectors; ++s) {
        dc.SetBrush(wxBrush(sectors[s]));
        double a = angleStart + s * step, b = a + step;
        // The arc is drawn counter-clockwise from a to b, so a falling scale needs the swap. For
        // 220 to -40 in two sectors, the first runs from 220 to 90 and is drawn from 90 to 220.
        if (a > b)
            std::swap(a, b);
        if (b - a >= 359.999)
            dc.DrawCircle(c, r);
        else
            dc.DrawEllipticArc(c.x - r, c.y - r, 2 * r, 2 * r, a, b);
    }
    dc.SetPen(wxPen(wxColour(60, 60, 60), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawCircle(c, r);

    // Ticks with their values.
    dc.SetFont(wxFontInfo(7));
    dc.SetTextForeground(wxColour(40, 40, 40));
    const bool fullCircle = std::abs(angleEnd - angleStart) >= 360;
    // On a full circle both ends of the scale meet, so the maximum gets no tick: range 0..360 with
    // numTicks 11 gives 12 ticks, 0 to 330 in steps of 30. On an open scale 5 ticks over 0..100
    // include both ends.
    const int ticks = fullCircle ? numTicks + 1 : numTicks;
    // The test for more than one tick also keeps the divisor ticks - 1 from being zero.
    for (int t = 0; t < ticks && ticks > 1; ++t) {
        const int v = rangeMin + (rangeMax - rangeMin) * t / (fullCircle ? ticks : ticks - 1);
        const double a = NeedleAngle(v) * kRad;
        // The sine is subtracted because y grows downwards on the screen.
        const wxPoint outer(c.x + static_cast<int>(r * std::cos(a)), c.y - static_cast<int>(r * std::sin(a)));
        const wxPoint inner(c.x + static_cast<int>(r * 0.8 * std::cos(a)), c.y - static_cast<int>(r * 0.8 * std::sin(a)));
        dc.DrawLine(inner, outer);
        const wxString label = wxString::Format("%d", v);
        const wxSize ext = dc.GetTextExtent(label);
        const wxPoint at(c.x + static_cast<int>(r * 0.6 * std::cos(a)) - ext.x / 2,
                         c.y - static_cast<int>(r * 0.6 * std::sin(a)) - ext.y / 2);
        dc.DrawText(label, at);
    }

    // The needle and its hub.
    const double a = NeedleAngle(value) * kRad;
    dc.SetPen(wxPen(wxColour(200, 0, 0), 2));
    dc.DrawLine(c, wxPoint(c.x + static_cast<int>(r * 0.9 * std::cos(a)), c.y - static_cast<int>(r * 0.9 * std::sin(a))));
    dc.SetBrush(wxBrush(wxColour(60, 60, 60)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // Drawn after the needle to cover its inner end.
    dc.DrawCircle(c, std::max(2, r / 10));
    // The value in the lower half.
    if (!valueText)
        return;
    dc.SetFont(wxFontInfo(8).Bold());
    const wxString text = wxString::Format("%d", value);
    const wxSize ext = dc.GetTextExtent(text);
    dc.DrawText(text, c.x - ext.x / 2, c.y + r / 3);
}
