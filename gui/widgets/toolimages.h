// The tool-type icons of the tool dialogs and the tools' path colours.
#pragma once
#include <wx/bitmap.h>
#include <wx/colour.h>

#include <functional>

class wxImageList;

// A new 16 x 16 image list (with mask) of the 21 tool-type icons: 0 blank,
// 1..19 the tool shapes, 20 a question mark.  The caller owns it.
wxImageList* CreateToolImageList();
// The bitmap of one icon (index 0..20).
wxBitmap CreateToolIcon(int index);

// The preview's palette of tool and path colours, installed by the 3-D
// view while it exists; without it every palette colour is black.
void SetToolPaletteSource(std::function<wxColour(int index)> source);
// The palette entry in which a tool's paths are drawn for its colour index:
// entry c + 30 for an index c of 1..29, entry 0 for any other.  The 3-D view,
// the tool dialog's colour button and the colour picker all use it.
int ToolColourPaletteEntry(int colourIndex);
// The colour of a tool colour index (black without a palette).
wxColour GetToolPaletteColour(int colourIndex);
