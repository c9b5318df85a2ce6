// The surface height map: the grid, the bicubic correction through the
// probed points with its fade-out beyond the grid, the average border
// height, the keys in "SpindleMapping.txt" beside the lead-screw maps, and
// the sampling of the shown surface.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <interpolation.h>

#include "config/parafile.h"
#include "realmachine/spindlemapping.h"
#include "motion/surfacemapping.h"
#include "rmtest.h"
#include "tests/common/testutil.h"

namespace {

// The heights of a 3 x 3 grid over 0..100 x 0..50, with a bump in the
// middle and a tilted border.
void Fill(SurfaceMapping& m)
{
    ASSERT_TRUE(m.SetBoundaries(0, 0, 100, 50, 3, 3));
    const double z[3][3] = {{0.1, 0.2, 0.3}, {0.2, 1.5, 0.4}, {0.3, 0.4, 0.5}};
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix)
            m.SetValue(ix, iy, z[iy][ix]);
}

TEST(SurfaceMap, TheCorrectionRunsThroughTheGridPointsLessTheBorderAverage)
{
    SurfaceMapping m;
    ASSERT_TRUE(m.SetBoundaries(0, 0, 100, 50, 2, 2));
    m.SetValue(0, 0, 1.0);
    m.SetValue(1, 0, 2.0);
    m.SetValue(0, 1, 3.0);
    m.SetValue(1, 1, 5.0);
    EXPECT_EQ(m.GetZCorrection(0, 0), 0.0); // off
    m.Enable(true);
    ASSERT_TRUE(m.IsEnabled());
    EXPECT_NEAR(m.GetAverageZ(), 2.75, 1e-12); // corners count twice: the mean
    EXPECT_NEAR(m.GetZCorrection(0, 0), 1.0 - 2.75, 1e-9);
    EXPECT_NEAR(m.GetZCorrection(100, 0), 2.0 - 2.75, 1e-9);
    EXPECT_NEAR(m.GetZCorrection(0, 50), 3.0 - 2.75, 1e-9);
    EXPECT_NEAR(m.GetZCorrection(100, 50), 5.0 - 2.75, 1e-9);
    // Enabled twice: the average is not taken off again.
    m.Enable(true);
    EXPECT_NEAR(m.GetValue(1, 1), 5.0 - 2.75, 1e-12);
    // Off: no correction, the spline kept.
    m.Enable(false);
    EXPECT_EQ(m.GetZCorrection(100, 50), 0.0);
}

TEST(SurfaceMap, TheAverageTakesEveryBorderPointCornersTwice)
{
    SurfaceMapping m;
    Fill(m);
    m.Enable(true);
    // rows 0 and 2, columns 0 and 2 (the centre is not on the border)
    const double sum = (0.1 + 0.2 + 0.3) + (0.3 + 0.4 + 0.5) + (0.1 + 0.2 + 0.3) + (0.3 + 0.4 + 0.5);
    EXPECT_NEAR(m.GetAverageZ(), sum / 12, 1e-12);
    EXPECT_NEAR(m.GetZCorrection(50, 25), 1.5 - sum / 12, 1e-9);
}

TEST(SurfaceMap, BadGridsAreRefusedAndOutsideIndicesIgnored)
{
    SurfaceMapping m;
    for (const auto& b : std::vector<std::array<double, 6>>{
             {0, 0, 100, 50, 1, 2}, {0, 0, 100, 50, 2, 1}, {0, 0, 0, 50, 2, 2}, {0, 10, 100, 5, 2, 2},
             {0, 0, 100, 50, 2000, 2}, {0, 0, NAN, 50, 2, 2}}) {
        EXPECT_FALSE(m.SetBoundaries(b[0], b[1], b[2], b[3], int(b[4]), int(b[5])));
        EXPECT_FALSE(m.IsDefined());
    }
    m.Enable(true);
    EXPECT_FALSE(m.IsEnabled()); // nothing to switch on
    ASSERT_TRUE(m.SetBoundaries(0, 0, 100, 50, 2, 2));
    m.SetValue(2, 0, 9);
    m.SetValue(-1, 0, 9);
    m.SetValue(0, 2, 9);
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy)
            EXPECT_EQ(m.GetValue(ix, iy), 0.0);
}

TEST(SurfaceMap, TheCorrectionFadesOutOneRangeBeyondTheGrid)
{
    SurfaceMapping m;
    Fill(m);
    m.Enable(true);
    // The spline itself, built the documented way: nodes one whole range
    // outside the grid carry 0.
    alglib::real_1d_array xs, ys, f;
    xs.setlength(5);
    ys.setlength(5);
    const double xn[5] = {-100, 0, 50, 100, 200}, yn[5] = {-50, 0, 25, 50, 100};
    for (int i = 0; i < 5; ++i)
        xs[i] = xn[i], ys[i] = yn[i];
    f.setlength(25);
    for (int i = 0; i < 25; ++i)
        f[i] = 0;
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix)
            f[(iy + 1) * 5 + ix + 1] = m.GetValue(ix, iy);
    alglib::spline2dinterpolant s;
    alglib::spline2dbuildbicubicv(xs, 5, ys, 5, f, 1, s);

    // Half a range left of the grid, y inside: half the spline.
    EXPECT_NEAR(m.GetZCorrection(-50, 20), 0.5 * alglib::spline2dcalc(s, -50, 20), 1e-9);
    // Inside: the spline itself.
    EXPECT_NEAR(m.GetZCorrection(30, 40), alglib::spline2dcalc(s, 30, 40), 1e-9);
    // One whole range away or more: nothing.
    for (const auto& p : std::vector<std::array<double, 2>>{{-100, 20}, {-300, 20}, {200, 20}, {30, -50}, {30, 500}})
        EXPECT_EQ(m.GetZCorrection(p[0], p[1]), 0.0) << p[0] << "," << p[1];
}

class SurfaceMapFile : public ::testing::Test {
protected:
    qvtest::TempDir dir;
    wxString Path() const { return (dir / "SpindleMapping.txt").string(); }
};

TEST_F(SurfaceMapFile, AFileWithoutSurfaceKeysDefinesNothing)
{
    qvtest::WriteFile(dir / "SpindleMapping.txt", "Axis0NumPoints=0\r\n");
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open(Path()));
    SurfaceMapping m;
    Fill(m);
    EXPECT_FALSE(m.Load(f));
    EXPECT_FALSE(m.IsDefined());
}

TEST_F(SurfaceMapFile, SaveAndLoadKeepTheGridAsStoredAndTheSwitch)
{
    SurfaceMapping m;
    Fill(m);
    m.Enable(true);
    {
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Create(Path()));
        m.Save(f);
    }
    const std::string text = qvtest::ReadFile(dir / "SpindleMapping.txt");
    EXPECT_NE(text.find("SurfaceDimX=3"), std::string::npos);
    EXPECT_NE(text.find("SurfaceValueZ_08="), std::string::npos);
    EXPECT_NE(text.find("SurfaceEnable=1"), std::string::npos);

    SurfaceMapping back;
    ParaFile g(ParaFile::FindReplace);
    ASSERT_TRUE(g.Open(Path()));
    EXPECT_TRUE(back.Load(g)); // defined and stored as on
    EXPECT_FALSE(back.IsEnabled()); // the operator decides
    EXPECT_EQ(back.GetDimX(), 3);
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix)
            EXPECT_NEAR(back.GetValue(ix, iy), m.GetValue(ix, iy), 1e-9);
    back.Enable(true);
    EXPECT_NEAR(back.GetAverageZ(), 0, 1e-9); // the stored grid is already shifted
    EXPECT_NEAR(back.GetZCorrection(30, 40), m.GetZCorrection(30, 40), 1e-9);
}

TEST_F(SurfaceMapFile, AMissingValueRepeatsThePreviousOne)
{
    qvtest::WriteFile(dir / "SpindleMapping.txt", "SurfaceMinX=0\r\nSurfaceMinY=0\r\nSurfaceMaxX=10\r\nSurfaceMaxY=10\r\n"
                                                  "SurfaceDimX=2\r\nSurfaceDimY=2\r\nSurfaceValueZ_01=0.5\r\n"
                                                  "SurfaceValueZ_03=0.7\r\n");
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open(Path()));
    SurfaceMapping m;
    EXPECT_FALSE(m.Load(f)); // no "SurfaceEnable": not on
    ASSERT_TRUE(m.IsDefined());
    EXPECT_EQ(m.GetValue(0, 0), 0.0);
    EXPECT_EQ(m.GetValue(1, 0), 0.5);
    EXPECT_EQ(m.GetValue(0, 1), 0.5);
    EXPECT_EQ(m.GetValue(1, 1), 0.7);
}

TEST_F(SurfaceMapFile, AHeightThatIsNoNumberDropsTheSavedMap)
{
    // Old code: the map was offered at the start, and once switched on every
    // Z of the program became a number that is none.
    for (const char* bad : {"nan", "inf"}) {
        SCOPED_TRACE(bad);
        qvtest::WriteFile(dir / "SpindleMapping.txt",
                          std::string("SurfaceMinX=0\r\nSurfaceMinY=0\r\nSurfaceMaxX=10\r\nSurfaceMaxY=10\r\n"
                                      "SurfaceDimX=2\r\nSurfaceDimY=2\r\nSurfaceValueZ_00=0.1\r\nSurfaceValueZ_01=") +
                              bad + "\r\nSurfaceValueZ_02=0.2\r\nSurfaceValueZ_03=0.3\r\nSurfaceEnable=1\r\n");
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open(Path()));
        SurfaceMapping m;
        EXPECT_FALSE(m.Load(f)); // not offered for re-activation
        EXPECT_FALSE(m.IsDefined());
        m.Enable(true);
        EXPECT_FALSE(m.IsEnabled());
        EXPECT_EQ(m.GetZCorrection(5, 5), 0.0);
    }
}

// The two maps share the file: each save replaces its own keys only, and a
// smaller grid leaves no stale heights behind.
TEST_F(SurfaceMapFile, TheSurfaceAndTheLeadScrewMapsKeepEachOthersKeys)
{
    rmtest::ResetMachine();
    SpindleMapping& screw = GetSpindleMapping(1);
    for (double d : {0.0, 50.0, 100.0}) {
        const double p[3] = {d, d + 0.01, d + 0.01};
        screw.AddPoint(p);
    }
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Create(Path()));
    SurfaceMapping m;
    Fill(m);
    m.Save(f);
    SaveSpindleMappings(f);
    EXPECT_GE(f.FindEntry("SurfaceValueZ_08"), 0);
    EXPECT_GE(f.FindEntry("Axis1NumPoints"), 0);
    ASSERT_TRUE(m.SetBoundaries(0, 0, 10, 10, 2, 2));
    m.Save(f);
    EXPECT_GE(f.FindEntry("Axis1NumPoints"), 0);
    EXPECT_GE(f.FindEntry("SurfaceValueZ_03"), 0);
    EXPECT_LT(f.FindEntry("SurfaceValueZ_04"), 0);
    SaveSpindleMappings(f);
    EXPECT_GE(f.FindEntry("SurfaceValueZ_03"), 0);
    wxString v;
    ASSERT_TRUE(f.GetEntry("SurfaceDimX", v));
    EXPECT_EQ(v, "2");
    screw.Clear();
}

TEST(SurfaceDisplay, TheSampleStepFollowsTheGridStep)
{
    EXPECT_DOUBLE_EQ(SurfaceDisplayStep(10, 0, 900), 10);
    EXPECT_DOUBLE_EQ(SurfaceDisplayStep(4, 0, 3), 0.2);
    EXPECT_DOUBLE_EQ(SurfaceDisplayStep(2, 0, 4), 0.8); // a fifth of the grid step; a tenth is smaller
    EXPECT_DOUBLE_EQ(SurfaceDisplayStep(1001, 0, 1000), 5); // no finer than 200 steps
}

class RecordingView : public SurfaceView {
public:
    void ClearSurface() override { ++clears; }
    void SetSurface(int nx, int ny, const std::vector<Point3>& p) override
    {
        this->nx = nx;
        this->ny = ny;
        points = p;
    }
    int clears = 0, nx = 0, ny = 0;
    std::vector<Point3> points;
};

TEST(SurfaceDisplay, TheShownSurfaceReachesOneGridStepBeyondTheGrid)
{
    RecordingView view;
    SetSurfaceView(&view);
    SurfaceMapping m;
    m.DisplaySurface(); // no grid: nothing
    EXPECT_EQ(view.clears, 0);
    ASSERT_TRUE(m.SetBoundaries(0, 0, 900, 300, 10, 4));
    m.DisplaySurface();
    SetSurfaceView(nullptr);
    EXPECT_EQ(view.clears, 1);
    // X: step 10 over 900 + 2 x 100; Y: step 10 over 300 + 2 x 100.
    EXPECT_EQ(view.nx, 110);
    EXPECT_EQ(view.ny, 50);
    ASSERT_EQ(view.points.size(), size_t(111 * 51));
    EXPECT_NEAR(view.points.front().x, -100, 1e-9);
    EXPECT_NEAR(view.points.front().y, -100, 1e-9);
    EXPECT_NEAR(view.points.back().x, 1000, 1e-9);
    EXPECT_NEAR(view.points.back().y, 400, 1e-9);
}

} // namespace
