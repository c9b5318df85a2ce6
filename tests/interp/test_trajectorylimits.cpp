// Limit geometry: directions, corners, velocities, arcs, soft limits and the
// keep-out area.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "tests/common/machineenv.h"

namespace {

AxisVector V(double x, double y, double z = 0, double a = 0, double b = 0, double c = 0)
{
    return qvtest::Vec(x, y, z, a, b, c);
}

// The functions under test read the global machine, general and axis settings. SetUp therefore
// copies all three before changing them, and TearDown puts them back, so the tests can alter a
// global without cleaning up themselves.
class LimitsTest : public ::testing::Test {
protected:
    MachineParams savedMp;
    GeneralParams savedGp;
    AxisConfig savedAc;

    void SetUp() override
    {
        savedMp = GetMachineParams();
        savedGp = GetGeneralParams();
        savedAc = GetAxisConfig();
        int names[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0};  // X Y Z A B C U V
        // The axis layout is built before the limits are filled in, so a letter such as Z belongs
        // to a known index (2) in the tests below.
        GetAxisConfig().Build(names);
        MachineParams& mp = GetMachineParams();
        for (int i = 0; i < 9; ++i) {
            // Half of 1/1000 is the position tolerance of 0.0005 that many of the checks below
            // lean on.
            mp.Axis[i].Resolution = 1000;
            mp.Axis[i].MaxVelocity = 100;
            mp.Axis[i].WorkAcceler = 1000;
            mp.Axis[i].StopAcceler = 2000;
            mp.Axis[i].MaxJumpVel = 10;
            mp.Axis[i].MinPosition = 0;
            mp.Axis[i].MaxPosition = 500;
        }
        // Z runs from -100 to 0, unlike the other axes. A Z of 1 is thus above its limit, and a
        // line at Z 0 lies exactly on it.
        mp.Axis[2].MinPosition = -100;
        mp.Axis[2].MaxPosition = 0;
        // Y is made slower than X and Z, so a result of 800 shows that the smallest value was
        // taken and not the first one.
        mp.Axis[1].WorkAcceler = 800;
        mp.ClampAxes();
        GeneralParams& gp = GetGeneralParams();
        gp.MachineType = 0;
        gp.CenterTolerance = 0.01;
        gp.AtcHasKeepout = false;
        // The box spans 100 to 200 in X and Y and -50 to 0 in Z. It is defined here but switched
        // off; the keep-out test turns it on.
        gp.AtcKeepoutMin = Point3(100, 100, -50);
        gp.AtcKeepoutMax = Point3(200, 200, 0);
    }
    void TearDown() override
    {
        GetMachineParams() = savedMp;
        GetGeneralParams() = savedGp;
        GetAxisConfig() = savedAc;
    }
};

TEST_F(LimitsTest, ToleranceAndAccelerations)
{
    EXPECT_DOUBLE_EQ(PositionTolerance(), 0.0005);
    EXPECT_DOUBLE_EQ(MinXyzWorkAccel(), 800);
    EXPECT_DOUBLE_EQ(MinXyzStopAccel(), 2000);
}

// (3, 4) has length 5 and becomes (0.6, 0.8). A move of 0.0002 is shorter than the tolerance of
// 0.0005 and gives the zero vector instead of a direction made of rounding noise.
TEST_F(LimitsTest, NormalizeMoveVector)
{
    AxisVector v = V(3, 4);
    NormalizeMoveVector(v);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[1], 0.8);
    AxisVector tiny = V(0.0002, 0);
    NormalizeMoveVector(tiny);
    EXPECT_EQ(tiny, AxisVector());
    // Foam cutter: the larger wire plane alone decides.
    GetGeneralParams().MachineType = 4;
    // The XY plane has length 1 and the UV plane length 10. All components are divided by 10, so X
    // becomes 0.1; a combined length over both planes would give different values.
    AxisVector f = V(1, 0);
    f[6] = 6;
    f[7] = 8;
    NormalizeMoveVector(f);
    EXPECT_DOUBLE_EQ(f[6], 0.6);
    EXPECT_DOUBLE_EQ(f[7], 0.8);
    EXPECT_DOUBLE_EQ(f[0], 0.1);
}

// The angle is the change of direction, not the angle enclosed by the two lines: going straight on
// gives 0 and turning back gives 180. The vectors need not have equal length, as (1, 0) and (2, 0)
// show.
TEST_F(LimitsTest, CornerAngles)
{
    Point3 p;
    EXPECT_DOUBLE_EQ(CornerAngle(V(1, 0), V(2, 0), p), 0);
    EXPECT_DOUBLE_EQ(CornerAngle(V(1, 0), V(-1, 0), p), 180);
    EXPECT_NEAR(CornerAngle(V(1, 0), V(0, 1), p), 90, 1e-12);
}

TEST_F(LimitsTest, VelocityLimits)
{
    GetMachineParams().Axis[0].MaxVelocity = 30;
    double v = 100;
    LimitVelocityByAxes(V(1, 1), v);
    // On a diagonal each axis gets v / sqrt(2). X may do 30, so the path may do about 42.4,
    // although Y would allow more.
    EXPECT_NEAR(v, 30 * std::sqrt(2.0), 1e-9);
    EXPECT_DOUBLE_EQ(MaxAccelAlong(V(0, 1)), 800);
    // A zero vector moves no axis, so nothing limits it and the result is DBL_MAX rather than a
    // division by zero.
    EXPECT_DOUBLE_EQ(MaxAccelAlong(AxisVector()), DBL_MAX);

    GetGeneralParams().TrajectTol = 0.1;
    // Uses the smallest XYZ acceleration of 800: sqrt(0.8 / 800) is about 0.0316.
    EXPECT_NEAR(CornerFilterTime(), std::sqrt(8 * 0.1 / 800), 1e-12);

    // Arc: centripetal limit sqrt(A R) of the slower in-plane axis.
    GetMachineParams().Axis[0].MaxVelocity = 100;
    double va = 1000;
    // The second argument is the index of the normal axis, followed by the path length in the
    // plane, the travel along the normal axis and the radius. Here that gives sqrt(800 * 2) = 40.
    CheckCircularVelocity(nullptr, 2, 10, 0, 2, va);
    EXPECT_NEAR(va, std::sqrt(800 * 2.0), 1e-9);
    // Helix: the normal axis limits by its share of the path.
    GetMachineParams().Axis[2].MaxVelocity = 5;
    double vh = 1000;
    // 30 in the plane and 40 along Z make a path of 50, so Z moves at 40/50 of the path velocity
    // and its limit of 5 allows 6.25. The radius of 1000 keeps the centripetal limit, about 894,
    // out of the way.
    CheckCircularVelocity(nullptr, 2, 30, 40, 1000, vh);
    EXPECT_NEAR(vh, 5 * 50.0 / 40.0, 1e-9);
}

// Modal flag 7 switches between the two sets of rules. With it set, a corner is limited by the
// bend angle, the path tolerance and the corner acceleration; without it, by the stop angle and
// the jump velocity of the axes.
TEST_F(LimitsTest, CornerVelocityG64AndExactStop)
{
    GeneralParams& gp = GetGeneralParams();
    gp.MaxBendAngle = 60;
    gp.MaxStopAngle = 120;
    gp.TrajectTol = 0.05;
    gp.CvAcceler = 500;
    MachineState st("LimitsTest");
    MachineState* saved = GetCurrentState();
    // MaxCornerVelocity takes no state as an argument and reads the current one, so the local
    // state has to be installed first.
    SetCurrentState(&st);
    st.SetModalFlag(7, true);
    EXPECT_EQ(MaxCornerVelocity(V(1, 0), V(1, 0), Point3(), 50), DBL_MAX);
    EXPECT_EQ(MaxCornerVelocity(V(1, 0), V(0, 1), Point3(), 50), 0);  // 90 > bend limit
    double theta = 30;
    AxisVector b = V(std::cos(theta * DegToRad), std::sin(theta * DegToRad));
    double vt = 163.923048454 * std::sqrt(0.05 * 500) / theta;
    double rho = 28.64788975654116 * 2 / theta;
    double vc = std::sqrt(500 * rho);
    // For 30 degrees vt is about 27.3 and vc about 30.9, so the tolerance decides here. Taking the
    // minimum in the test keeps the check right if the parameters above are changed.
    EXPECT_NEAR(MaxCornerVelocity(V(1, 0), b, Point3(), 1000), std::min(vt, vc), 1e-6);
    st.SetModalFlag(7, false);
    EXPECT_EQ(MaxCornerVelocity(V(1, 0), V(-1, 0.01), Point3(), 50), 0);  // beyond the stop angle
    // Exact stop: the jump velocity of each axis limits the corner.
    double v = MaxCornerVelocity(V(1, 0), V(0, 1), Point3(), 1000);
    EXPECT_NEAR(v, 10.0, 1e-9);
    // st is a local object; leaving it installed would keep a pointer to it after the test has
    // ended.
    SetCurrentState(saved);
}

TEST_F(LimitsTest, ArcAngles)
{
    // Equal start and end points mean a full circle, so the sweep is 360 and not 0.
    ArcAngles full = CalcArcAngles(Point3(10, 0, 0), Point3(0, 0, 0), Point3(10, 0, 0), false);
    EXPECT_DOUBLE_EQ(full.sweep, 360);
    ArcAngles q = CalcArcAngles(Point3(10, 0, 0), Point3(0, 0, 0), Point3(0, 10, 0), false);
    EXPECT_DOUBLE_EQ(q.sweep, 90);
    EXPECT_DOUBLE_EQ(q.radius, 10);
    EXPECT_NEAR(q.startTangent.x, 0, 1e-12);
    EXPECT_NEAR(q.startTangent.y, 1, 1e-12);
    EXPECT_NEAR(q.endTangent.x, -1, 1e-12);
    // The same points clockwise take the other way round, 360 - 90 = 270, and the start tangent
    // points to -Y instead of +Y.
    ArcAngles cw = CalcArcAngles(Point3(10, 0, 0), Point3(0, 0, 0), Point3(0, 10, 0), true);
    EXPECT_DOUBLE_EQ(cw.sweep, 270);
    EXPECT_NEAR(cw.startTangent.y, -1, 1e-12);
}

// The chord is 10 long, so with radius 10 the centre lies sqrt(100 - 25), about 8.66, from its
// middle. A negative radius asks for the long arc and puts the centre on the other side.
TEST_F(LimitsTest, ArcCentreFromRadius)
{
    Point3 c;
    ASSERT_TRUE(CalcArcCentre(Point3(0, 0, 0), Point3(10, 0, 0), 10, false, c));
    EXPECT_NEAR(c.x, 5, 1e-12);
    EXPECT_NEAR(c.y, std::sqrt(75.0), 1e-12);  // short arc counter-clockwise: centre to the left
    ASSERT_TRUE(CalcArcCentre(Point3(0, 0, 0), Point3(10, 0, 0), -10, false, c));
    EXPECT_NEAR(c.y, -std::sqrt(75.0), 1e-12);
    // Taken exactly, this radius would put the centre about 0.045 off the chord. A radius so close
    // to half the chord is treated as a half circle, and the centre lands on the chord's middle.
    ASSERT_TRUE(CalcArcCentre(Point3(0, 0, 0), Point3(10, 0, 0), 5.0002, false, c));  // within tol
    EXPECT_NEAR(c.x, 5, 1e-12);
    EXPECT_NEAR(c.y, 0, 1e-12);
    // A radius below half the chord of 10 cannot reach both points. Equal points have no chord to
    // build a centre on, so the next call is refused as well.
    EXPECT_FALSE(CalcArcCentre(Point3(0, 0, 0), Point3(10, 0, 0), 4.9, false, c));
    EXPECT_FALSE(CalcArcCentre(Point3(0, 0, 0), Point3(0, 0, 0), 4.9, false, c));
}

TEST_F(LimitsTest, RadiusCheckMovesCentreOntoBisector)
{
    Point3 c(5, 5.001, 0);
    EXPECT_TRUE(CheckRadiusOk(Point3(0, 0, 0), c, Point3(10, 0, 0)));
    EXPECT_NEAR(c.x, 5, 1e-12);
    // The distances to the start and end points are about 5.83 and 8.60, far more apart than the
    // centre tolerance of 0.01.
    Point3 bad(3, 5, 0);
    EXPECT_FALSE(CheckRadiusOk(Point3(0, 0, 0), bad, Point3(10, 0, 0)));
}

// A tolerance of 0 still takes the rounding of an exact arc moved by a work
// offset (radii a few 1e-12 apart), never a difference a machine could show.
TEST_F(LimitsTest, RadiusCheckWithToleranceZeroTakesRoundingOnly)
{
    GeneralParams& gp = GetGeneralParams();
    const double saved = gp.CenterTolerance;
    gp.CenterTolerance = 0;
    // Coordinates this large lose their last digits when the radius is formed by subtraction,
    // which produces the small differences the test needs.
    const double ox = 1234.567, oy = -765.4321; // a work offset
    const struct {
        double endRadius;
        bool ok;
    } cases[] = {{10, true}, {10 + 1e-12, true}, {10 + 1e-9, true}, {10 + 1e-5, false}, {10.001, false}};
    for (const auto& k : cases) {
        // A fresh centre for each case, because CheckRadiusOk takes it by reference and may move
        // it.
        Point3 c(ox + 0.0, oy + 0.0, 0);
        EXPECT_EQ(CheckRadiusOk(Point3(ox + 10, oy, 0), c, Point3(ox, oy + k.endRadius, 0)), k.ok) << k.endRadius;
    }
    gp.CenterTolerance = 0.01;
    Point3 c(ox, oy, 0);
    EXPECT_TRUE(CheckRadiusOk(Point3(ox + 10, oy, 0), c, Point3(ox, oy + 10.005, 0)));
    gp.CenterTolerance = saved;
}

TEST_F(LimitsTest, ArcExtents)
{
    Point3 lo, hi;
    // Quarter arc from (-10, -20) about (-20, -20) to (-20, -10): all negative.
    ArcAngles a = CalcArcAngles(Point3(-10, -20, 0), Point3(-20, -20, 0), Point3(-20, -10, 0), false);
    GetArcExtents(nullptr, Point3(-10, -20, 0), Point3(-20, -20, 0), Point3(-20, -10, 0), false, 2, a.radius,
                  a.startAngle, a.endAngle, a.sweep, lo, hi);
    EXPECT_NEAR(hi.x, -10, 1e-9);
    EXPECT_NEAR(hi.y, -10, 1e-9);
    EXPECT_LT(hi.x, 0);
    // Half circle from (10,0) over the top to (-10,0) reaches y = 10.
    a = CalcArcAngles(Point3(10, 0, 0), Point3(0, 0, 0), Point3(-10, 0, 0), false);
    GetArcExtents(nullptr, Point3(10, 0, 0), Point3(), Point3(-10, 0, 0), false, 2, a.radius, a.startAngle,
                  a.endAngle, a.sweep, lo, hi);
    EXPECT_NEAR(hi.y, 10, 1e-9);
    EXPECT_NEAR(lo.y, 0, 1e-9);
    // The same points clockwise pass below.
    a = CalcArcAngles(Point3(10, 0, 0), Point3(0, 0, 0), Point3(-10, 0, 0), true);
    GetArcExtents(nullptr, Point3(10, 0, 0), Point3(), Point3(-10, 0, 0), true, 2, a.radius, a.startAngle,
                  a.endAngle, a.sweep, lo, hi);
    EXPECT_NEAR(lo.y, -10, 1e-9);
    EXPECT_NEAR(hi.y, 0, 1e-9);
}

// 0 means the move is allowed. Otherwise the result is 256 plus the axis index for an upper limit
// or 512 plus the index for a lower one, so 257 is Y too high. With several axes outside, the
// lowest index is reported.
TEST_F(LimitsTest, LineAndArcSoftLimits)
{
    MachineState st("LimitsTest");
    EXPECT_EQ(CheckLineSoftLimits(st, false, V(10, 10, -10), V(20, 20, -10), false), 0);
    EXPECT_EQ(CheckLineSoftLimits(st, false, V(10, 10), V(-1, 600, -10), false), 512);  // X first
    EXPECT_EQ(CheckLineSoftLimits(st, false, V(10, 10), V(10, 600, -10), false), 256 + 1);
    EXPECT_EQ(CheckLineSoftLimits(st, false, V(10, 10), V(10, 10, 1), false), 256 + 2);
    EXPECT_EQ(CheckLineSoftLimits(st, false, V(10, 10), V(500.0004, 10, -1), false), 0);  // within tol
    // An arc bulging over the upper Y limit.
    ArcAngles a = CalcArcAngles(Point3(490, 250, -1), Point3(250, 250, -1), Point3(10, 250, -1), false);
    EXPECT_EQ(CheckArcSoftLimits(st, Point3(490, 250, -1), Point3(250, 250, -1), Point3(10, 250, -1), false, 2,
                                 a.radius, a.startAngle, a.endAngle, a.sweep),
              0);
    // Radius 150 about y 400 reaches 550. Both ends are at y 400 and allowed, so checking the end
    // points alone would miss this.
    a = CalcArcAngles(Point3(400, 400, -1), Point3(250, 400, -1), Point3(100, 400, -1), false);
    EXPECT_EQ(CheckArcSoftLimits(st, Point3(400, 400, -1), Point3(250, 400, -1), Point3(100, 400, -1), false, 2,
                                 a.radius, a.startAngle, a.endAngle, a.sweep),
              256 + 1);
}

TEST_F(LimitsTest, KeepOutArea)
{
    GetGeneralParams().AtcHasKeepout = true;
    MachineState st("LimitsTest");
    // Through the box with both ends outside.
    EXPECT_TRUE(LineCrossesProtectedZone(Point3(50, 150, -10), Point3(250, 150, -10)));
    EXPECT_EQ(CheckLineSoftLimits(st, false, V(50, 150, -10), V(250, 150, -10), true), 1024);
    // Entirely beside it on one axis.
    EXPECT_FALSE(LineCrossesProtectedZone(Point3(50, 250, -10), Point3(250, 250, -10)));
    // Over the top.
    EXPECT_FALSE(LineCrossesProtectedZone(Point3(50, 150, 0.5), Point3(250, 150, 0.5)));
    EXPECT_TRUE(InProtectedZone(Point3(150, 150, -10), false));
    // The point is 0.0001 inside the wall, less than the position tolerance. It counts as inside
    // with false and as outside with true, so the flag decides whether contact with the wall is
    // forgiven.
    EXPECT_TRUE(InProtectedZone(Point3(100.0001, 150, -10), false));
    EXPECT_FALSE(InProtectedZone(Point3(100.0001, 150, -10), true));
    // Clipping: down onto the top face, sideways onto a wall, from inside cancelled.
    AxisVector t = V(150, 150, -30);
    EXPECT_TRUE(ClipToProtectedZone(Point3(150, 150, 10), t));
    EXPECT_NEAR(t[2], 0, 1e-12);
    t = V(150, 150, -10);
    EXPECT_TRUE(ClipToProtectedZone(Point3(50, 150, -10), t));
    EXPECT_NEAR(t[0], 100, 1e-12);
    t = V(300, 150, -10);
    EXPECT_TRUE(ClipToProtectedZone(Point3(150, 150, -10), t));
    EXPECT_EQ(t[0], 150);
    t = V(50, 20, -10);
    EXPECT_FALSE(ClipToProtectedZone(Point3(50, 50, -10), t));
    // Arc boxes that overlap the area on all three axes.
    ArcAngles a = CalcArcAngles(Point3(180, 150, -10), Point3(150, 150, -10), Point3(120, 150, -10), false);
    EXPECT_EQ(CheckArcSoftLimits(st, Point3(180, 150, -10), Point3(150, 150, -10), Point3(120, 150, -10), false, 2,
                                 a.radius, a.startAngle, a.endAngle, a.sweep),
              1024);
}

// The range is measured in multiples of the direction vector and not in length, and the backward
// value is negative.
TEST_F(LimitsTest, TravelRangeAndEquality)
{
    MachineState st("LimitsTest");
    double back = 0, fwd = 0;
    GetTravelRange(st, V(100, 100, -50), V(1, 0), back, fwd);
    EXPECT_DOUBLE_EQ(fwd, 400);
    EXPECT_DOUBLE_EQ(back, -100);
    // Forward, Y falls by 2 per step from 100 and reaches 0 after 50, long before X reaches 500.
    // Backward, X is at 0 after 100 steps, while Y would have room for 200.
    GetTravelRange(st, V(100, 100, -50), V(1, -2), back, fwd);
    EXPECT_DOUBLE_EQ(fwd, 50);
    EXPECT_DOUBLE_EQ(back, -100);
    // The limits themselves belong to the allowed range.
    EXPECT_TRUE(IsWithinSoftLimits(st, V(0, 500, -100)));
    EXPECT_FALSE(IsWithinSoftLimits(st, V(0, 500.01, -100)));
    EXPECT_TRUE(PositionsEqual(V(1, 2), V(1.0004, 2)));
    EXPECT_FALSE(PositionsEqual(V(1, 2), V(1.001, 2)));
    double u, v;
    // The third argument is a Z height: halfway up the line, at Z 5, X is 5 and Y is 10.
    EXPECT_TRUE(IntersectAtCoordinate(Point3(0, 0, 0), Point3(10, 20, 10), 5, u, v));
    EXPECT_DOUBLE_EQ(u, 5);
    EXPECT_DOUBLE_EQ(v, 10);
    // Z 15 lies beyond the end of the segment. The next line is level, so it has no single
    // crossing point even though the height matches.
    EXPECT_FALSE(IntersectAtCoordinate(Point3(0, 0, 0), Point3(10, 20, 10), 15, u, v));
    EXPECT_FALSE(IntersectAtCoordinate(Point3(0, 0, 0), Point3(10, 20, 0), 0, u, v));
}

} // namespace
