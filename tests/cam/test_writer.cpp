// The NC program writer: sections, passes, ramps, modes; every program runs
// through our interpreter and passes the path check.
#include "tests/cam/cam_fixture.h"

#include "tests/common/testutil.h"

using namespace camtest;

namespace {

DL_LineData L(double x1, double y1, double x2, double y2) { return DL_LineData(x1, y1, 0, x2, y2, 0); }

class Writer : public CamExecTest {
protected:
    std::string Write(PostProcessor& pp, const std::string& name = "part.dxf")
    {
        const std::string base = (home / name).string();
        EXPECT_TRUE(pp.WriteGCode(base, false, 0));
        return base + ".nc";
    }
};

TEST_F(Writer, Explore)
{
    auto make = [&]() {
        PostProcessor pp;
        pp.safeZ = 5;
        pp.millInfeed = 3;
        pp.rampAngle = 10;
        pp.xyFeed = 1000;
        pp.zFeed = 300;
        pp.PP_SmartWOP(DL_LayerData("cut", 0), 7, "");
        pp.layers[0].settings.depth = -10;
        pp.layers[0].settings.tool = 3;
        pp.layers[0].settings.spindleSpeed = 18000;
        pp.AddLine(L(0, 0, 100, 0), "cut");
        pp.AddLine(L(100, 0, 100, 50), "cut");
        pp.AddLine(L(200, 0, 250, 0), "cut");
        pp.AddCircle(DL_CircleData(50, 100, 0, 10), "cut");
        pp.AddArc(DL_ArcData(300, 0, 0, 20, 0, 90), "cut", false);
        pp.AddPoint(DL_PointData(10, 10, 0), "drill", 1);
        pp.AddPoint(DL_PointData(20, 10, 0), "drill", 1);
        pp.layers[1].settings.drillCycle = 81;
        pp.layers[1].settings.drillDepth = -5;
        pp.layers[1].settings.drillRetract = 2;
        pp.layers[1].settings.drillFeed = 200;
        pp.layers[1].settings.drillTool = 4;
        return Write(pp);
    };
    PathRules rules;
    rules.materialTop = 0;
    rules.maxStep = 2.5;
    rules.drillPoints = {Point3(10, 10, 0), Point3(20, 10, 0)};
    ExpectRunsClean(make, rules);
    std::cout << qvtest::ReadFile(home / "part.dxf.nc");
}

} // namespace
