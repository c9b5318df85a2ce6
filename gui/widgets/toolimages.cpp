/*
 * Draws the tool icons and resolves tool colours. CreateToolImageList adds the icons in index
 * order, so an icon's index is also its position in the list. For a colour, GetToolColour looks up
 * the tool's record and passes its colour index on to the installed palette function, which is
 * shared through a global guarded by a mutex.
 */
#include "gui/widgets/toolimages.h"

#include "machine/tooltable.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include <mutex>

namespace {

std::mutex g_paletteLock;
std::function<wxColour(int)> g_palette;

// A tool drawn in a 16 x 16 box: shank above, a cutting part of the given
// width and tip shape below.
void DrawTool(wxDC& dc, int index)
{
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    // Index 6, for example, gives width 8, left edge 4 and tip 1, a ball. Four successive indices
    // share a tip shape and differ in width; 17 to 19 reach the default case.
    const int width = 4 + (index % 4) * 2; // cutting width 4..10
    const int left = 8 - width / 2;
    const int tip = (index - 1) / 4;       // 0 flat, 1 ball, 2 vee, 3 drill, 4 special
    dc.DrawRectangle(6, 0, 4, 6);          // shank
    switch (tip) {
    case 0:
        dc.DrawRectangle(left, 6, width, 9);
        break;
    case 1:
        dc.DrawRectangle(left, 6, width, 5);
        dc.DrawEllipse(left, 8, width, 7);
        break;
    case 2: {
        wxPoint pts[3] = {wxPoint(left, 6), wxPoint(left + width, 6), wxPoint(8, 15)};
        dc.DrawPolygon(3, pts);
        break;
    }
    case 3: {
        dc.DrawRectangle(left, 6, width, 6);
        wxPoint pts[3] = {wxPoint(left, 12), wxPoint(left + width, 12), wxPoint(8, 15)};
        dc.DrawPolygon(3, pts);
        break;
    }
    default:
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(left, 6, width, 9);
        dc.DrawLine(left, 10, left + width, 10);
        break;
    }
}

} // namespace

wxBitmap CreateToolIcon(int index)
{
    wxBitmap bmp(16, 16);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (index >= 1 && index <= 19) {
        DrawTool(dc, index);
    } else if (index == 20) {
        dc.SetTextForeground(*wxBLACK);
        wxFont font(wxFontInfo(11).Bold());
        dc.SetFont(font);
        wxSize ext = dc.GetTextExtent("?");
        dc.DrawText("?", (16 - ext.x) / 2, (16 - ext.y) / 2);
    }
    // The bitmap must be released from the drawing context before it is handed out for use
    // elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

wxImageList* CreateToolImageList()
{
    wxImageList* list = new wxImageList(16, 16, true, 1);
    for (int i = 0; i <= 20; ++i)
        list->Add(CreateToolIcon(i));
    return list;
}

void SetToolPaletteSource(std::function<wxColour(int)> source)
{
    std::lock_guard<std::mutex> lock(g_paletteLock);
    g_palette = std::move(source);
}

int ToolColourPaletteEntry(int colourIndex)
{
    return colourIndex >= 1 && colourIndex <= 29 ? colourIndex + 30 : 0;
}

wxColour GetToolPaletteColour(int colourIndex)
{
    const int index = ToolColourPaletteEntry(colourIndex);
    std::function<wxColour(int)> palette;
    {
        // Only the copy is made under the lock. The function runs after its release, so it may
        // take its time or even install another source without a deadlock.
        std::lock_guard<std::mutex> lock(g_paletteLock);
        palette = g_palette;
    }
    return palette ? palette(index) : *wxBLACK;
}

wxColour ToolTable::GetToolColour(int number) const
{
    // Number 0 is answered without a table lookup; an unknown tool gets black.
    if (number == 0)
        return *wxYELLOW;
    ToolRecord r;
    if (!GetTool(r, number, -1))
        return *wxBLACK;
    return GetToolPaletteColour(r.colour);
}
