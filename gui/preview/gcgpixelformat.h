// Rating of the pixel formats (GLX frame-buffer configurations) that the
// display offers for the preview canvas, best first by the preview's needs:
// OpenGL to a window, depth, double buffering, hardware acceleration, colour
// and depth bits.  Format numbers are 1-based.  No OpenGL here; any thread.
#pragma once
#include <vector>

struct PixelFormatInfo {
    bool supportOpenGL = false;
    bool drawToWindow = false;
    bool drawToBitmap = false;
    bool doubleBuffer = false;
    bool rgba = false;
    bool generic = false;            // software renderer
    bool genericAccelerated = false; // partly accelerated software renderer
    int colorBits = 0;
    int depthBits = 0;
};

struct PixelFormatWish {
    int bitsPerPixel = -1; // -1: any
    int depth = 16;
    int doubleBuffer = -1;
    int accelerated = 1;
};

struct PixelFormatRating {
    std::vector<unsigned> scores; // index = format number - 1, one per format
    int best = 0;                 // 0: none rated above 0
    int colorBits = 0, depthBits = 0, doubleBuffer = 0, accelerated = 0;
};

unsigned RatePixelFormat(const PixelFormatInfo& f, const PixelFormatWish& w);
// Whether the preview can draw with format `f`: the rating's four first
// wishes are all met (OpenGL to a window, depth, double buffering and
// acceleration as wished) and, whatever the wish, the format has a depth
// buffer and RGBA colour (the scene is drawn with the depth test).
bool AcceptedPixelFormat(const PixelFormatInfo& f, const PixelFormatWish& w);
PixelFormatRating RatePixelFormats(const std::vector<PixelFormatInfo>& formats, const PixelFormatWish& w);
