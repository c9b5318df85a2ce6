// The display's GLX frame-buffer configurations for the preview canvas
// (kept apart from the canvas code: the X11 headers define macros that clash
// with ours).  Format numbers are 1-based positions in the display's list.
// GUI thread.
#pragma once
#include <vector>

#include "gui/preview/gcgpixelformat.h"

class wxGLCanvas;

// Every configuration of the default screen, described for the rating.
std::vector<PixelFormatInfo> ListGlxFormats();
// The GLX_FBCONFIG_ID of format `number`; 0 when there is none.
int GlxFbConfigId(int number);
// The attribute name GLX_FBCONFIG_ID.
int GlxFbConfigIdAttribute();
// The GLX_FBCONFIG_ID of the configuration `canvas` was created with; 0
// when it has none.
int CanvasFbConfigId(const wxGLCanvas& canvas);
