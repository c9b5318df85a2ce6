/*
 * Turns a camera picture into the one to display, in place. The cross position, in percent from
 * the top left, goes through the same mirroring and turning steps as the pixels, so the marks stay
 * on the same spot of the scene. Cross-hair and circle are drawn only after all turns and the grey
 * conversion, so they keep their own colours and stay upright. Shrinking to the target size comes
 * last and scales the marks too.
 */
#include "gui/camera/processimage.h"

#include <algorithm>
#include <cmath>

#include "config/coordinates.h"
#include "gui/camera/camparams.h"

namespace {
// Single-precision pi, as the free turn has always used it.
constexpr double TurnPi = 3.1415927410125732;

void SetIfInside(wxImage& img, int x, int y, const wxColour& c)
{
    if (x >= 0 && x < img.GetWidth() && y >= 0 && y < img.GetHeight())
        img.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
}
} // namespace

// An invalid picture is left as it is; a target without area yields an empty one. The rotation
// flags are tested independently, so several set together add up.
void ProcessCameraImage(const CamParams& cam, wxImage& picture, int targetWidth, int targetHeight)
{
    if (!picture.IsOk())
        return;
    if (targetWidth <= 0 || targetHeight <= 0) {
        picture = wxImage();
        return;
    }
    const int flags = cam.GetFlags();
    double x = 0, y = 0;
    cam.GetCrossPosition(x, y);

    if (flags & CamMirrorVertical) {
        picture = picture.Mirror(false);
        y = 100 - y;
    }
    if (flags & CamMirrorHorizontal) {
        picture = picture.Mirror(true);
        x = 100 - x;
    }
    if (flags & CamGreyscale)
        picture = picture.ConvertToGreyscale(0.299, 0.587, 0.114);
    // Clockwise, the old top edge becomes the right edge: a cross at (30, 20) moves to (80, 30).
    if (flags & CamRotate90Cw) {
        picture = picture.Rotate90(true);
        const double ox = x;
        x = 100 - y;
        y = ox;
    }
    if (flags & CamRotate90Ccw) {
        picture = picture.Rotate90(false);
        const double ox = x;
        x = y;
        y = 100 - ox;
    }
    if (flags & CamRotate180) {
        picture = picture.Rotate180();
        x = 100 - x;
        y = 100 - y;
    }
    double angle = cam.GetAngle();
    if ((flags & CamRotateAngle) && angle >= 0) {
        while (angle > 360)
            angle -= 360;
        const int w = picture.GetWidth();
        const int h = picture.GetHeight();
        const wxPoint centre(w / 2, h / 2);
        // The cross-hair is turned with the picture in pixels about the same
        // centre, so that it stays on the same feature of the scene, and then
        // expressed in percent of the turned picture's size.
        double u = w / 100.0 * x - centre.x;
        double v = centre.y - h / 100.0 * y;  // upwards
        double polar = 0, radius = 0;
        CartesianToPolar(u, v, &polar, &radius);
        PolarToCartesian(polar + angle, radius, &u, &v);
        wxPoint offset;
        // The turned picture grows to hold its corners; offset is its new top left corner in the
        // old pixel coordinates, hence the subtraction below.
        picture = picture.Rotate(angle / 180 * TurnPi, centre, true, &offset);
        const int nw = picture.GetWidth();
        const int nh = picture.GetHeight();
        if (nw > 0 && nh > 0) {
            x = (centre.x + u - offset.x) / nw * 100.0;
            y = (centre.y - v - offset.y) / nh * 100.0;
        }
    }

    const int W = picture.GetWidth();
    const int H = picture.GetHeight();
    const int px = static_cast<int>(W / 100.0 * x);
    const int py = static_cast<int>(H / 100.0 * y);
    if (cam.GetCross()) {
        const wxColour c = cam.GetCrossColour();
        if (py >= 0 && py < H)
            for (int i = 0; i < W; ++i)
                picture.SetRGB(i, py, c.Red(), c.Green(), c.Blue());
        if (px >= 0 && px < W)
            for (int j = 0; j < H; ++j)
                picture.SetRGB(px, j, c.Red(), c.Green(), c.Blue());
    }
    // The radius is a percentage of the height after turning: 10 on 480 rows gives 48 pixels. 1200
    // steps of 0.3 degrees make the full circle, and points beyond the edge are dropped.
    if (cam.GetCircle()) {
        const int r = static_cast<int>(H / 100.0 * cam.GetCircleRadius());
        const wxColour& c = cam.GetCircleColour();
        for (int i = 0; i < 1200; ++i) {
            double dx = 0, dy = 0;
            PolarToCartesian(i * 0.3, r, &dx, &dy);
            SetIfInside(picture, px + static_cast<int>(dx), py + static_cast<int>(dy), c);
        }
    }

    // The larger ratio keeps the proportions: 1280x960 into 320x300 gives f = 4 and 320x240.
    // Smaller pictures are never enlarged.
    if (targetWidth < W || targetHeight < H) {
        const double f = std::max(static_cast<double>(W) / targetWidth, static_cast<double>(H) / targetHeight);
        const int sw = static_cast<int>(W / f);
        const int sh = static_cast<int>(H / f);
        if (sw > 0 && sh > 0)
            picture = picture.Scale(sw, sh, wxIMAGE_QUALITY_HIGH);
        else
            picture = wxImage();
    }
}
