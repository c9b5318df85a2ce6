/*
 * Paints icons with vector calls into an in-memory image and turns the result into bitmaps. Draw
 * prepares a transparent square, lets a painter fill it through a graphics context and converts
 * it; the shape helpers are such painters and scale most of their geometry with the side length
 * they are given. DrawJogIcon picks shape, direction and colour from an icon index, and the two
 * list builders add their icons in index order, so an icon's position in the list is its index.
 * The blank picture bypasses Draw because it has to be opaque.
 */
#include "gui/mainframe/pageicons.h"

#include "gui/mainframe/mainpages.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/imaglist.h>

#include <cmath>
#include <memory>

namespace {

const wxColour Normal(20, 90, 200);
const wxColour Reversed(210, 110, 0);
const wxColour Rotary(30, 140, 60);
const wxColour Spare(110, 110, 110);

// Draws on a transparent square of `size` px.
template <typename F> wxBitmap Draw(int size, F&& paint)
{
    wxImage image(size, size);
    // InitAlpha makes the whole image opaque, so the alpha bytes are cleared before the context is
    // created; otherwise the icon would get a solid black background. Without a context the bitmap
    // simply stays transparent.
    image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    std::fill(alpha, alpha + size * size, 0);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (gc) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        paint(*gc, static_cast<double>(size));
        // The context must end before the image is converted, or the bitmap could miss the
        // drawing.
        gc.reset(); // writes the drawing back into the image
    }
    return wxBitmap(image);
}

// An arrow from the centre towards `angle` (degrees, 0 = right, 90 = up).
void Arrow(wxGraphicsContext& gc, double s, double angle, const wxColour& colour)
{
    const double a = angle * M_PI / 180.0;
    // The sine is negated because y grows downwards on the image: at 90 degrees the direction is
    // (0, -1), which points up.
    const double c = std::cos(a), n = -std::sin(a);
    const double cx = s / 2, cy = s / 2, len = s * 0.42, head = s * 0.22, half = s * 0.10;
    // Maps arrow coordinates to pixels, with along running towards the tip and across at right
    // angles to it. With s = 32 and an angle of 90, the tip pt(13.44, 0) lands at (16, 2.56).
    auto pt = [&](double along, double across) {
        return wxPoint2DDouble(cx + c * along - n * across, cy + n * along + c * across);
    };
    wxGraphicsPath path = gc.CreatePath();
    const wxPoint2DDouble p[] = {pt(-len, -half), pt(len - head, -half), pt(len - head, -head),
                                 pt(len, 0),      pt(len - head, head),  pt(len - head, half),
                                 pt(-len, half)};
    path.MoveToPoint(p[0]);
    for (size_t i = 1; i < std::size(p); ++i)
        path.AddLineToPoint(p[i]);
    path.CloseSubpath();
    gc.SetBrush(gc.CreateBrush(wxBrush(colour)));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour.ChangeLightness(60)).Width(1)));
    gc.DrawPath(path);
}

// A three-quarter circle with a head: clockwise or counter-clockwise.
void Turn(wxGraphicsContext& gc, double s, bool clockwise, const wxColour& colour)
{
    const double r = s * 0.32, cx = s / 2, cy = s / 2;
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour).Width(s * 0.12).Cap(wxCAP_BUTT)));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    wxGraphicsPath arc = gc.CreatePath();
    // Angles grow clockwise on screen, so this sweep of 270 degrees runs from the lower left over
    // the top to the lower right and leaves the gap at the bottom. Both turning directions share
    // it; only the end that carries the head differs.
    arc.AddArc(cx, cy, r, M_PI * 0.75, M_PI * 2.25, true);
    gc.StrokePath(arc);
    // The head at the arc's end, pointing along the turn.
    const double end = clockwise ? M_PI * 2.25 : M_PI * 0.75;
    const double ex = cx + r * std::cos(end), ey = cy + r * std::sin(end);
    // The tangent at that end: a quarter turn forwards for clockwise, backwards for
    // counter-clockwise. Either way the head points into the gap.
    const double dir = clockwise ? end + M_PI / 2 : end - M_PI / 2;
    const double h = s * 0.2;
    wxGraphicsPath head = gc.CreatePath();
    head.MoveToPoint(ex + h * std::cos(dir), ey + h * std::sin(dir));
    head.AddLineToPoint(ex + h * 0.7 * std::cos(end), ey + h * 0.7 * std::sin(end));
    head.AddLineToPoint(ex - h * 0.7 * std::cos(end), ey - h * 0.7 * std::sin(end));
    head.CloseSubpath();
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(gc.CreateBrush(wxBrush(colour)));
    gc.FillPath(head);
}

// The machine picture of the pad's centre: the X and Y axes as the
// operator sees them for "OrientXY" `orient`.
void Machine(wxGraphicsContext& gc, double s, int orient)
{
    gc.SetBrush(gc.CreateBrush(wxBrush(wxColour(235, 235, 235))));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(90, 90, 90)).Width(1)));
    gc.DrawRoundedRectangle(1, 1, s - 2, s - 2, 4);
    // The origin moves round the corners as orient goes from 0 to 3: lower left, lower right,
    // upper right, upper left. For s = 32 and orient 0 it lies at (7, 25), with X ending at x = 24
    // and Y at y = 8.
    const bool mirrorX = orient == 1 || orient == 2;
    const bool mirrorY = orient == 2 || orient == 3;
    const double ox = mirrorX ? s - 7 : 7, oy = mirrorY ? 7 : s - 7;
    const double ax = mirrorX ? 8 : s - 8, ay = mirrorY ? s - 8 : 8;
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(200, 30, 30)).Width(2)));
    gc.StrokeLine(ox, oy, ax, oy);
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(30, 150, 30)).Width(2)));
    gc.StrokeLine(ox, oy, ox, ay);
    gc.SetFont(wxFont(wxFontInfo(7).Bold()), wxColour(40, 40, 40));
    // Each letter sits on the inner side of its axis, so it stays within the frame in all four
    // orientations.
    gc.DrawText("X", (ox + ax) / 2 - 3, mirrorY ? oy + 1 : oy - 10);
    gc.DrawText("Y", mirrorX ? ox - 8 : ox + 2, (oy + ay) / 2 - 5);
}

void Dot(wxGraphicsContext& gc, double s, const wxColour& colour)
{
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(gc.CreateBrush(wxBrush(colour)));
    gc.DrawEllipse(s * 0.3, s * 0.3, s * 0.4, s * 0.4);
}

const wxColour MacroColours[] = {
    {200, 60, 60}, {60, 120, 200}, {60, 160, 80}, {220, 150, 30}, {140, 80, 180},
    {30, 150, 160}, {180, 90, 40}, {90, 90, 90}, {200, 80, 140}, {100, 140, 40},
};

} // namespace

wxBitmap DrawJogIcon(int index)
{
    const int size = MainPages::JogIconSize;
    // The range check comes first because the default case below would otherwise draw a dot for an
    // invalid index.
    if (index < 0 || index >= MainPages::JogIconCount)
        return wxBitmap();
    return Draw(size, [index](wxGraphicsContext& gc, double s) {
        // Indices 15 to 22 hold each straight direction twice, in two colours: 15 and 16 both
        // point up. Indices 11 to 14 pass orientations 0 to 3, and those without a case, 0 to 6,
        // get the grey dot.
        switch (index) {
        case 7: Arrow(gc, s, 135, Normal); break;
        case 8: Arrow(gc, s, 45, Normal); break;
        case 9: Arrow(gc, s, -45, Normal); break;
        case 10: Arrow(gc, s, -135, Normal); break;
        case 11: case 12: case 13: case 14: Machine(gc, s, index - 11); break;
        case 15: Arrow(gc, s, 90, Normal); break;
        case 16: Arrow(gc, s, 90, Reversed); break;
        case 17: Arrow(gc, s, 0, Reversed); break;
        case 18: Arrow(gc, s, 0, Normal); break;
        case 19: Arrow(gc, s, -90, Reversed); break;
        case 20: Arrow(gc, s, -90, Normal); break;
        case 21: Arrow(gc, s, 180, Normal); break;
        case 22: Arrow(gc, s, 180, Reversed); break;
        case 23: Turn(gc, s, false, Rotary); break;
        case 24: Turn(gc, s, false, Reversed); break;
        case 25: Turn(gc, s, true, Reversed); break;
        case 26: Turn(gc, s, true, Rotary); break;
        default: Dot(gc, s, Spare); break;
        }
    });
}

wxImageList* CreateJogIcons()
{
    const int size = MainPages::JogIconSize;
    auto* list = new wxImageList(size, size, true, MainPages::JogIconCount);
    for (int i = 0; i < MainPages::JogIconCount; ++i)
        list->Add(DrawJogIcon(i));
    return list;
}

wxImageList* CreateMacroIcons()
{
    const int size = MainPages::MacroIconSize;
    auto* list = new wxImageList(size, size, true, MainPages::MacroIconCount);
    for (int i = 0; i < MainPages::MacroIconCount; ++i) {
        // The colours repeat after ten icons, and the outline shape tells the repeats apart: index
        // 3 is a rounded rectangle labelled 4, index 13 an ellipse of the same colour labelled 14.
        const wxColour colour = MacroColours[i % std::size(MacroColours)];
        list->Add(Draw(size, [&](wxGraphicsContext& gc, double s) {
            gc.SetBrush(gc.CreateBrush(wxBrush(colour)));
            gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour.ChangeLightness(50)).Width(2)));
            if (i < 10)
                gc.DrawRoundedRectangle(4, 4, s - 8, s - 8, 10);
            else
                gc.DrawEllipse(4, 4, s - 8, s - 8);
            // The font has to be set before the text is measured, since the extent used for
            // centring depends on it.
            gc.SetFont(wxFont(wxFontInfo(20).Bold()), *wxWHITE);
            const wxString text = wxString::Format("%d", i + 1);
            double w = 0, h = 0;
            gc.GetTextExtent(text, &w, &h);
            gc.DrawText(text, (s - w) / 2, (s - h) / 2);
        }));
    }
    return list;
}

wxBitmap BlankJogPicture()
{
    const int size = MainPages::JogIconSize;
    wxImage image(size, size);
    // No alpha channel is added here, so the white square covers whatever lies behind it.
    image.SetRGB(wxRect(0, 0, size, size), 255, 255, 255);
    return wxBitmap(image);
}
