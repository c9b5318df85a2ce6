/*
 * Scores pixel formats against a wish by adding one power of two for each condition met, so a more
 * important condition outweighs all lesser ones together. The list rating runs each format through
 * that score and keeps the highest; the acceptance test reuses the same score and looks at its top
 * four bits. No state is kept between calls.
 */
#include "gui/preview/gcgpixelformat.h"

#include <cstddef>

unsigned RatePixelFormat(const PixelFormatInfo& f, const PixelFormatWish& w)
{
    const bool software = f.generic && !f.genericAccelerated;
    const bool partly = f.generic && f.genericAccelerated;
    const bool fully = !f.generic;
    unsigned s = 0;
    if (f.supportOpenGL && f.drawToWindow)
        s += 0x8000;
    if (w.depth == -1 || (w.depth > 0 && f.depthBits > 0))
        s += 0x4000;
    if (w.doubleBuffer == -1 || (w.doubleBuffer == 0 && !f.doubleBuffer) || (w.doubleBuffer == 1 && f.doubleBuffer))
        s += 0x2000;
    if (w.accelerated == -1 || (w.accelerated == 0 && software) || (w.accelerated == 1 && (partly || fully)))
        s += 0x1000;
    if (w.bitsPerPixel == -1 || w.bitsPerPixel == f.colorBits)
        s += 0x800;
    if (w.depth == -1 || w.depth == f.depthBits)
        s += 0x400;
    if (f.rgba)
        s += 0x80;
    if (partly || fully)
        s += 0x40;
    if (f.colorBits > 15)
        s += 0x20;
    if (f.depthBits > 15)
        s += 0x10;
    if (f.colorBits == 16)
        s += 8;
    if (f.depthBits == 16)
        s += 4;
    if (fully)
        s += 2;
    if (f.drawToBitmap)
        s += 1;
    return s;
}

bool AcceptedPixelFormat(const PixelFormatInfo& f, const PixelFormatWish& w)
{
    constexpr unsigned kWishes = 0x8000 | 0x4000 | 0x2000 | 0x1000;
    // The depth test is repeated here because a depth wish of -1 earns 0x4000 even for a format
    // without a depth buffer.
    return (RatePixelFormat(f, w) & kWishes) == kWishes && f.depthBits > 0 && f.rgba;
}

PixelFormatRating RatePixelFormats(const std::vector<PixelFormatInfo>& formats, const PixelFormatWish& w)
{
    PixelFormatRating r;
    r.scores.resize(formats.size());
    unsigned bestScore = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        const unsigned s = RatePixelFormat(formats[i], w);
        r.scores[i] = s;
        // Strictly greater, so the lowest format number wins among equal scores, and a list that
        // scores 0 throughout leaves best at 0.
        if (s > bestScore) {
            bestScore = s;
            r.best = static_cast<int>(i) + 1;
            r.colorBits = formats[i].colorBits;
            r.depthBits = formats[i].depthBits;
            r.doubleBuffer = formats[i].doubleBuffer ? 1 : 0;
            r.accelerated = formats[i].generic && !formats[i].genericAccelerated ? 0 : 1;
        }
    }
    return r;
}
