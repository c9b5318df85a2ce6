// The picture processing of the camera views on wxImage, without a window:
// the fit, the quarter turns and mirrors with the cross-hair following the
// scene, the free turn, grey, the cross-hair lines and the circle.
#include <gtest/gtest.h>
#include <cmath>

#include "gui/camera/camparams.h"
#include "gui/camera/processimage.h"
#include "tests/common/fakevideodevice.h"

namespace {

// 640 x 480 (or w x h) with the test pattern: white marker top-left.
wxImage Pattern(int w = 640, int h = 480)
{
    // The pattern goes byte for byte into the image, so it must be packed RGB with w * h * 3
    // bytes, the layout of wxImage's own buffer.
    std::vector<unsigned char> rgb = qvtest::TestPattern(w, h, 0);
    wxImage img(w, h);
    std::copy(rgb.begin(), rgb.end(), img.GetData());
    return img;
}

CamParams Camera(int flags, double angle = 0, bool cross = false)
{
    CamParams p;
    p.SetOrientation(flags, angle);
    p.SetCross(cross, 255, 0, 0);
    return p;
}

bool IsColour(const wxImage& img, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    return img.GetRed(x, y) == r && img.GetGreen(x, y) == g && img.GetBlue(x, y) == b;
}

bool RowIs(const wxImage& img, int y, unsigned char r, unsigned char g, unsigned char b)
{
    for (int x = 0; x < img.GetWidth(); ++x)
        if (!IsColour(img, x, y, r, g, b))
            return false;
    return true;
}

bool ColumnIs(const wxImage& img, int x, unsigned char r, unsigned char g, unsigned char b)
{
    for (int y = 0; y < img.GetHeight(); ++y)
        if (!IsColour(img, x, y, r, g, b))
            return false;
    return true;
}

// The sizes are compared first: std::equal takes its length from `a` alone and would read past the
// end of a smaller `b`.
bool SameData(const wxImage& a, const wxImage& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight()
           && std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

} // namespace

TEST(ProcessImage, CrossThroughTheCentreThenFittedToTheTarget)
{
    CamParams cam = Camera(0, 0, true);
    wxImage big = Pattern();
    ProcessCameraImage(cam, big, 10000, 10000);
    ASSERT_EQ(big.GetSize(), wxSize(640, 480));  // never enlarged
    // The cross starts at 50 %: column 640 / 2 = 320 and row 480 / 2 = 240. Column 321 and row 239
    // must stay free, so a line that spreads to those sides fails.
    EXPECT_TRUE(RowIs(big, 240, 255, 0, 0));
    EXPECT_TRUE(ColumnIs(big, 320, 255, 0, 0));
    EXPECT_FALSE(ColumnIs(big, 321, 255, 0, 0));
    EXPECT_FALSE(RowIs(big, 239, 255, 0, 0));

    wxImage fitted = Pattern();
    ProcessCameraImage(cam, fitted, 320, 200);  // factor 2.4, the larger of 2 and 2.4
    // Both sides are divided by the same 2.4 to keep the proportions: 480 / 2.4 = 200 and 640 /
    // 2.4 = 266.67, cut to 266.
    EXPECT_EQ(fitted.GetSize(), wxSize(266, 200));

    // A target that is zero or negative on a side leaves an invalid image, not the unscaled one.
    for (const wxSize& target : {wxSize(0, 200), wxSize(320, 0), wxSize(-1, -1)}) {
        wxImage none = Pattern();
        ProcessCameraImage(cam, none, target.x, target.y);
        EXPECT_FALSE(none.IsOk());
    }
}

TEST(ProcessImage, QuarterTurnCarriesTheCrossWithTheScene)
{
    // A clockwise turn swaps the sides and sends a point at (x, y) per cent to (100 - y, x). So 25
    // / 10 becomes 90 / 25: column 480 * 0.9 = 432, row 640 * 0.25 = 160.
    CamParams cam = Camera(CamRotate90Cw, 0, true);
    cam.SetCrossPosition(25, 10);
    wxImage img = Pattern();
    ProcessCameraImage(cam, img, 10000, 10000);
    ASSERT_EQ(img.GetSize(), wxSize(480, 640));
    // x = 90 %, y = 25 % of the turned picture.
    EXPECT_TRUE(ColumnIs(img, 432, 255, 0, 0));
    EXPECT_TRUE(RowIs(img, 160, 255, 0, 0));
    // The marker of the top-left corner is now top-right and tall.
    EXPECT_EQ(img.GetRed(475, 100), 255);
    EXPECT_EQ(img.GetGreen(475, 100), 255);
    EXPECT_EQ(img.GetRed(10, 10), 40);
    // The stored position is not changed by the processing.
    double x = 0, y = 0;
    // The position stays relative to the unturned picture. Writing the turned values back would
    // turn the cross again with each further frame.
    cam.GetCrossPosition(x, y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 10);

    struct Case {
        int flags;
        wxPoint marker;  // a pixel inside the marker after the steps
        wxPoint cross;   // cross-hair pixel for a cross at 25 %, 10 %
    };
    // A mirror replaces a percentage by 100 minus it: 25 % becomes 75 %, column 480, and 10 %
    // becomes 90 %, row 432. The counter-clockwise turn sends (x, y) to (y, 100 - x): column 480 *
    // 0.1 = 48, row 640 * 0.75 = 480.
    const Case cases[] = {
        {0, {10, 10}, {160, 48}},
        {CamMirrorHorizontal, {630, 10}, {480, 48}},
        {CamMirrorVertical, {10, 470}, {160, 432}},
        {CamRotate90Ccw, {10, 630}, {48, 480}},
        {CamRotate180, {630, 470}, {480, 432}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CamParams k = Camera(c.flags, 0, true);
        k.SetCrossPosition(25, 10);
        k.SetCross(true, 0, 0, 255);
        wxImage p = Pattern();
        ProcessCameraImage(k, p, 10000, 10000);
        EXPECT_EQ(p.GetGreen(c.marker.x, c.marker.y), 255);
        EXPECT_TRUE(ColumnIs(p, c.cross.x, 0, 0, 255));
        EXPECT_TRUE(RowIs(p, c.cross.y, 0, 0, 255));
    }
}

TEST(ProcessImage, BothMirrorsMakeTheHalfTurn)
{
    // Both routes send pixel (x, y) to (639 - x, 479 - y), so the results must agree byte for
    // byte, cross included.
    wxImage a = Pattern();
    wxImage b = Pattern();
    ProcessCameraImage(Camera(CamMirrorHorizontal | CamMirrorVertical, 0, true), a, 10000, 10000);
    ProcessCameraImage(Camera(CamRotate180, 0, true), b, 10000, 10000);
    EXPECT_TRUE(SameData(a, b));
}

TEST(ProcessImage, GreyKeepsTheBrightness)
{
    wxImage img(4, 1);
    img.SetRGB(0, 0, 255, 0, 0);
    img.SetRGB(1, 0, 0, 255, 0);
    img.SetRGB(2, 0, 0, 0, 255);
    img.SetRGB(3, 0, 200, 100, 50);
    ProcessCameraImage(Camera(CamGreyscale), img, 10, 10);
    // The values fit the usual brightness weights: 255 * 0.299 = 76, 255 * 0.587 = 150, 255 *
    // 0.114 = 29. The tolerance of 1 leaves the rounding open.
    const int expect[] = {76, 150, 29, 0};
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(img.GetRed(x, 0), img.GetGreen(x, 0));
        EXPECT_EQ(img.GetGreen(x, 0), img.GetBlue(x, 0));
        EXPECT_NEAR(img.GetRed(x, 0), expect[x], 1);
    }
}

TEST(ProcessImage, FreeTurnByTheAngleAboveZeroOnly)
{
    wxImage by370 = Pattern();
    wxImage by10 = Pattern();
    wxImage byMinus10 = Pattern();
    // 370 degrees is a full turn plus 10. At 10 degrees the box is about 640 * 0.985 + 480 * 0.174
    // = 714 wide and 584 high, and the huge target keeps the fit from shrinking it.
    ProcessCameraImage(Camera(CamRotateAngle, 370), by370, 10000, 10000);
    ProcessCameraImage(Camera(CamRotateAngle, 10), by10, 10000, 10000);
    ProcessCameraImage(Camera(CamRotateAngle, -10), byMinus10, 10000, 10000);
    EXPECT_GT(by10.GetWidth(), 640);  // the bounding box of the turned frame
    EXPECT_GT(by10.GetHeight(), 480);
    EXPECT_TRUE(SameData(by370, by10));
    EXPECT_TRUE(SameData(byMinus10, Pattern()));  // a negative angle: no turn at all
    // Without the angle flag the angle does nothing.
    wxImage flagOff = Pattern();
    ProcessCameraImage(Camera(0, 10), flagOff, 10000, 10000);
    EXPECT_TRUE(SameData(flagOff, Pattern()));
}

TEST(ProcessImage, FreeTurnKeepsTheCrossOnItsFeature)
{
    for (double angle : {30.0, 90.0, 200.0}) {
        SCOPED_TRACE(angle);
        // A white spot at 25 % / 25 % of a dark picture, the cross on it.
        wxImage img(640, 480);
        img.SetRGB(wxRect(0, 0, 640, 480), 20, 20, 20);
        img.SetRGB(wxRect(150, 110, 21, 21), 255, 255, 255);
        CamParams cam = Camera(CamRotateAngle, angle, true);
        cam.SetCross(true, 0, 0, 255);
        cam.SetCrossPosition(160.0 / 6.4, 120.0 / 4.8);
        ProcessCameraImage(cam, img, 10000, 10000);
        // Only a line of the cross can fill a whole column or row with blue, so the first match
        // gives its position; -1 means not found.
        int px = -1, py = -1;
        for (int x = 0; x < img.GetWidth() && px < 0; ++x)
            if (ColumnIs(img, x, 0, 0, 255))
                px = x;
        for (int y = 0; y < img.GetHeight() && py < 0; ++y)
            if (RowIs(img, y, 0, 0, 255))
                py = y;
        // Without these stops a -1 would be used as a pixel position below. The offsets of 4 miss
        // the lines but stay about 5.7 from the centre, inside the 21 pixel spot at whatever
        // angle.
        ASSERT_GE(px, 0);
        ASSERT_GE(py, 0);
        // Beside the lines the spot is there.
        for (const wxPoint d : {wxPoint(4, 4), wxPoint(-4, -4), wxPoint(4, -4), wxPoint(-4, 4)})
            EXPECT_GT(img.GetRed(px + d.x, py + d.y), 200) << d.x << "," << d.y;
    }
}

TEST(ProcessImage, CircleOfSinglePixelsAroundTheCross)
{
    // The cross lines are off here: the circle is drawn without them, around the same position.
    CamParams cam = Camera(0, 0, false);
    cam.SetCircle(true, wxColour(0, 255, 0));
    cam.SetCircleRadius(10);  // 10 % of 480: r = 48
    wxImage img(640, 480);
    img.SetRGB(wxRect(0, 0, 640, 480), 0, 0, 0);
    ProcessCameraImage(cam, img, 10000, 10000);
    int count = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (IsColour(img, x, y, 0, 255, 0)) {
                ++count;
                const double d = std::hypot(x - 320, y - 240);
                EXPECT_LE(std::abs(d - 48), 1.5) << x << "," << y;
            }
    // The outline is about 2 * pi * 48 = 302 long, and a thin pixel circle needs some 270 pixels,
    // so fewer than 250 means missing arcs.
    EXPECT_GT(count, 250);
    EXPECT_LE(count, 1200);
    EXPECT_TRUE(IsColour(img, 368, 240, 0, 255, 0));
    EXPECT_TRUE(IsColour(img, 320, 288, 0, 255, 0));

    // Near an edge only the points inside are drawn.
    cam.SetCrossPosition(1, 1);
    // The centre is 1 % of each side, cut to (6, 4). The circle would reach left to 6 - 48 = -42,
    // and such points must be skipped, not written outside the buffer.
    wxImage edge(640, 480);
    ProcessCameraImage(cam, edge, 10000, 10000);
    EXPECT_TRUE(IsColour(edge, 6 + 48, 4, 0, 255, 0));
}

TEST(ProcessImage, LinesOutsideThePictureAreNotDrawn)
{
    CamParams cam = Camera(0, 0, true);
    // 100 % of 640 is column 640, one past the last. The line is left out, not moved to column
    // 639.
    cam.SetCrossPosition(100, 50);
    wxImage img = Pattern();
    ProcessCameraImage(cam, img, 10000, 10000);
    EXPECT_TRUE(RowIs(img, 240, 255, 0, 0));
    EXPECT_FALSE(ColumnIs(img, 639, 255, 0, 0));
    // Here both lines fall outside, at column -32 and row 720, so the picture must stay untouched.
    cam.SetCrossPosition(-5, 150);
    wxImage off = Pattern();
    ProcessCameraImage(cam, off, 10000, 10000);
    EXPECT_TRUE(SameData(off, Pattern()));
}
