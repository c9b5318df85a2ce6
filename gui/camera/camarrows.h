// The arrow pictures of the camera windows, drawn by the program itself:
// 32 x 32 pixels, a dark grey arrow (#191919) on white; the focus buttons'
// arrows carry a black plus (up) or minus (down) sign beside the shaft.
//
// GUI thread only (the bitmaps are toolkit objects; the pictures are plain
// pixels and need no display).
#pragma once
#include <wx/bitmap.h>
#include <wx/image.h>

enum class CamArrow { Up, Down, Left, Right, UpPlus, DownMinus };

// The picture as pixels (RGB, no alpha).
wxImage CamArrowImage(CamArrow arrow);
wxBitmap CamArrowBitmap(CamArrow arrow);
