// The arrow pictures of the camera windows.
#include "gui/camera/camarrows.h"

#include <cmath>

namespace {

constexpr int Edge = 32;
const unsigned char ArrowGrey = 0x19;

// The upward arrow: a head from row 3 to row 15 widening to 13 pixels each
// side, and a shaft of 8 pixels down to row 28.
bool InUpArrow(int x, int y)
{
    const double dx = std::fabs(x - 15.5);
    if (y >= 3 && y <= 15)
        return dx <= (y - 3) * 13.0 / 12.0 + 0.5;
    return y > 15 && y <= 28 && dx <= 4.0;
}

// The sign beside the shaft, in the free corner at the arrow's tail.
bool InSign(CamArrow arrow, int x, int y)
{
    if (arrow == CamArrow::UpPlus)
        return (y >= 24 && y <= 25 && x >= 2 && x <= 9) || (x >= 5 && x <= 6 && y >= 21 && y <= 28);
    if (arrow == CamArrow::DownMinus)
        return y >= 6 && y <= 7 && x >= 2 && x <= 9;
    return false;
}

} // namespace

wxImage CamArrowImage(CamArrow arrow)
{
    wxImage img(Edge, Edge);
    for (int y = 0; y < Edge; ++y)
        for (int x = 0; x < Edge; ++x) {
            // Turn the point into the upward arrow's frame.
            int ux = x, uy = y;
            switch (arrow) {
            case CamArrow::Up:
            case CamArrow::UpPlus: break;
            case CamArrow::Down:
            case CamArrow::DownMinus: uy = Edge - 1 - y; break;
            case CamArrow::Left: ux = y; uy = x; break;
            case CamArrow::Right: ux = y; uy = Edge - 1 - x; break;
            }
            if (InSign(arrow, x, y))
                img.SetRGB(x, y, 0, 0, 0);
            else if (InUpArrow(ux, uy))
                img.SetRGB(x, y, ArrowGrey, ArrowGrey, ArrowGrey);
            else
                img.SetRGB(x, y, 255, 255, 255);
        }
    return img;
}

wxBitmap CamArrowBitmap(CamArrow arrow) { return wxBitmap(CamArrowImage(arrow)); }
