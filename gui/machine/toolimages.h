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
// Palette entry `index` (black without a palette).
wxColour GetToolPaletteColour(int index);
