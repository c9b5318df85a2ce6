// The pictures the main window's pages draw themselves: the 27 jog icons
// (32 x 32 px, indices as MainPages documents them), the 20 default icons
// of the user macros (64 x 64 px) and the blank picture of the jog pad's
// centre.  They are drawn at run time, so no picture file can be missing.
// GUI thread only; the caller owns the image lists.
#pragma once
#include <wx/bitmap.h>

class wxImageList;

wxImageList* CreateJogIcons();
wxImageList* CreateMacroIcons();
wxBitmap BlankJogPicture();
// One jog icon as a bitmap (index 0..26); an invalid bitmap outside.
wxBitmap DrawJogIcon(int index);
