// The look-ahead chain and the interpolation of lines, arcs and rapids into
// one position per 5 ms of travel, checked on what the planner hands down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "config/errors.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"
#include "planner_fixture.h"
#include "motion/surfacemapping.h"

namespace {

using rmtest::kCounts;
using rmtest::Record;
using rmtest::Vec;

class Planner : public rmtest::PlannerTest {};

std::vector<double> Steps(const std::vector<AxisVector>& path, size_t from = 0)
{
    std::vector<double> s;
    for (size_t i = from + 1; i < path.size(); ++i)
        s.push_back((path[i] - path[i - 1]).Length());
    return s;
}

TEST_F(Planner, TenMillimetresAtFeedTenGive133PositionsAndCarry25Microns)
{
    Line(10, 0, 0, 10); // 10 mm/s: planned at 15 mm/s, 0.075 mm per cycle
    EXPECT_TRUE(planner->IsSegmentPending());
    EXPECT_EQ(sink.PositionCount(), 0u); // held back until its successor is known
    planner->DoLastMove(true);
    const auto path = Path();
    ASSERT_EQ(path.size(), 133u);
    for (size_t k = 0; k < path.size(); ++k)
        EXPECT_NEAR(path[k][0], 0.075 * (k + 1), 0.5 / kCounts) << k;
    EXPECT_NEAR(planner->GetRemainder(), 0.025, 1e-9);
    EXPECT_DOUBLE_EQ(planner->GetFeedFactor(), 2.0 / 3.0);

    // The stop: a shorter last step at a third of the speed, then rest.
    sink.ClearRecords();
    planner->ChangeVelocity(0);
    const auto v = sink.Of(Record::Velocity);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0].value, 15 * (0.025 / 0.075), 1e-9);
    EXPECT_EQ(v[1].value, 0);
    const auto end = Path();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_DOUBLE_EQ(end[0][0], 10);
}

TEST_F(Planner, TheSpacingStaysOneStepAcrossSegmentsOfAChain)
{
    SetContinuous(true);
    Line(10, 0, 0, 10);
    Line(20, 0.5, 0, 10); // a slight bend, passed at full speed
    Line(30, 1, 0, 10);
    Finish();
    const auto path = Path();
    const auto steps = Steps(path);
    ASSERT_GT(steps.size(), 390u);
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        EXPECT_NEAR(steps[i], 0.075, 2e-4) << i;
    EXPECT_NEAR(path.back()[0], 30, 1e-9);
    EXPECT_NEAR(path.back()[1], 1, 1e-9);
}

TEST_F(Planner, AMoveShorterThanHalfAStepIsAddedToTheNextOne)
{
    Line(0.0003, 0, 0, 10);
    EXPECT_FALSE(planner->IsSegmentPending());
    Line(0.0006, 0, 0, 10);
    EXPECT_TRUE(planner->IsSegmentPending());
    EXPECT_NEAR(planner->GetPlannedEnd()[0], 0.0006, 1e-12);
    Finish();
    EXPECT_EQ(sink.Positions().back()[0], static_cast<int32_t>(std::lround(0.0006 * kCounts)));
}

TEST_F(Planner, InConstantVelocityModeVeryShortMovesAreDroppedToo)
{
    SetContinuous(true);
    Line(0.0008, 0, 0, 10); // below a tenth of the trajectory tolerance
    EXPECT_FALSE(planner->IsSegmentPending());
}

TEST_F(Planner, ASharpCornerInExactStopModeStopsAtTheCorner)
{
    Line(10, 0, 0, 10);
    Line(10, 10, 0, 10);
    const auto path = Path();
    ASSERT_FALSE(path.empty());
    EXPECT_DOUBLE_EQ(path.back()[0], 10); // the corner itself was sent
    EXPECT_DOUBLE_EQ(path.back()[1], 0);
    const auto v = sink.Of(Record::Velocity);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().value, 0);
    EXPECT_TRUE(planner->IsSegmentPending()); // the second leg is buffered
}

TEST_F(Planner, ASlightBendInExactStopModeIsPassedAtFullSpeed)
{
    Line(10, 0, 0, 10);
    Line(20, 0.1, 0, 10); // 0.57 degrees: below the stop angle and the jump limit
    const auto v = sink.Of(Record::Velocity);
    for (const Record& r : v)
        EXPECT_NE(r.value, 0);
}

// Constant-velocity mode: a segment of length L at v with a slower corner
// vc and v x filterTime < L goes out as L - v t / 2 at v, then v t / 2 at vc.
TEST_F(Planner, ACornerSlowerThanTheSegmentsCutsBothSides)
{
    SetContinuous(true);
    Line(10, 0, 0, 10);
    const double t = CornerFilterTime();
    EXPECT_NEAR(planner->GetFilterTime(), t, 1e-12);
    Line(10 + 10 * std::cos(30 * DegToRad), 10 * std::sin(30 * DegToRad), 0, 10);
    const double vc = MaxCornerVelocity(Vec(10, 0, 0), Vec(10 * std::cos(30 * DegToRad), 10 * std::sin(30 * DegToRad), 0),
                                        Point3(10, 0, 0), 15);
    ASSERT_LT(vc, 15);
    // Before the corner: 15, then vc for the last v t / 2; after it vc again.
    std::vector<double> v;
    for (const Record& r : sink.Of(Record::Velocity))
        v.push_back(r.value);
    ASSERT_GE(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v[0], 15);
    EXPECT_NEAR(v[1], vc, 1e-9);
    // The cut point lies v t / 2 before the corner.
    const auto vel = sink.Of(Record::Velocity);
    const size_t cut = vel[1].positionsBefore;
    const auto path = Path();
    ASSERT_GT(cut, 0u);
    EXPECT_NEAR(path[cut - 1][0], 10 - 15 * t / 2, 0.075);
    // The slow stretch ends v t / 2 after the corner, then full speed again.
    planner->DoLastMove(true);
    std::vector<double> all;
    for (const Record& r : sink.Of(Record::Velocity))
        all.push_back(r.value);
    ASSERT_GE(all.size(), 3u);
    EXPECT_DOUBLE_EQ(all.back(), 15);
}

TEST_F(Planner, AShortSegmentNextToASlowCornerRunsAtTheCornerVelocity)
{
    SetContinuous(true);
    Line(0.1, 0, 0, 10); // shorter than v x filterTime
    Line(0.1, 0.1, 0, 10);
    Line(0.2, 0.1, 0, 10);
    const auto v = sink.Of(Record::Velocity);
    ASSERT_FALSE(v.empty());
    EXPECT_LT(v.front().value, 15);
}

// Arcs: positions on the circle one cycle apart, the end point at the stop.
TEST_F(Planner, AnArcIsInterpolatedOnItsCircle)
{
    planner->AddArc(Vec(20, 0, 0), Point3(10, 0, 0), 10, 2, true); // half circle, r 10, clockwise
    Finish();
    const auto path = Path();
    ASSERT_GT(path.size(), 400u);
    for (const AxisVector& p : path)
        EXPECT_NEAR(std::hypot(p[0] - 10, p[1]), 10, 1.0 / kCounts);
    for (const AxisVector& p : path)
        EXPECT_GE(p[1], -1.0 / kCounts); // clockwise from (0,0) to (20,0) runs through +Y
    EXPECT_DOUBLE_EQ(path.back()[0], 20);
    EXPECT_NEAR(path.back()[1], 0, 1e-12);
    const auto steps = Steps(path);
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        EXPECT_NEAR(steps[i], 0.075, 1e-3);
    const size_t expected = static_cast<size_t>(std::floor(10 * M_PI / 0.075));
    EXPECT_NEAR(static_cast<double>(path.size()), static_cast<double>(expected + 1), 1.0);
}

TEST_F(Planner, CuttingAnArcKeepsCentreAndRadius)
{
    SetContinuous(true);
    // A quarter arc followed by a sharp-ish line: the end of the arc is cut.
    planner->AddArc(Vec(10, 10, 5), Point3(10, 0, 0), 10, 2, true);
    Line(20, 10, 5, 10);
    Finish();
    for (const AxisVector& p : Path()) {
        if (p[0] <= 10 && p[1] < 10 - 1e-6) {
            EXPECT_NEAR(std::hypot(p[0] - 10, p[1]), 10, 1.0 / kCounts);
            // The helix rises with the angle: z = 5 x angle / 90 degrees.
            const double angle = std::atan2(p[1], p[0] - 10) * RadToDeg;
            EXPECT_NEAR(p[2], 5 * (180 - angle) / 90, 2e-3);
        }
    }
}

TEST_F(Planner, AFlatArcRunsAsALine)
{
    // 60 degrees of radius 0.0008: the sagitta is below half a step.
    planner->AddArc(Vec(0.0008, 0, 0), Point3(0.0004, -0.000693, 0), 10, 2, true);
    EXPECT_TRUE(planner->IsSegmentPending());
    Finish();
    EXPECT_EQ(sink.Positions().back()[0], static_cast<int32_t>(std::lround(0.0008 * kCounts)));
}

TEST_F(Planner, ANearlyFullClockwiseCircleStaysACircle)
{
    // 359 degrees clockwise of radius 3: not taken for a flat arc.
    const double a = 1 * DegToRad; // clockwise from 0 to 1 degree: 359 degrees
    planner->AddArc(Vec(3 * std::cos(a) - 3, 3 * std::sin(a), 0), Point3(-3, 0, 0), 10, 2, true);
    Finish();
    const auto path = Path();
    ASSERT_GT(path.size(), 200u);
    double minX = 1e9;
    for (const AxisVector& p : path)
        minX = std::min(minX, p[0]);
    EXPECT_NEAR(minX, -6, 1e-3);
}

TEST_F(Planner, AKnifeArcOutsideTheXyPlaneIsRefused)
{
    rmtest::ResetMachine({6}); // C on channel 3
    GetGeneralParams().MachineType = 3;
    Connect();
    SetTangentialTool(true);
    try {
        planner->AddArc(Vec(10, 0, 0), Point3(5, 0, 0), 10, 1, true);
        FAIL() << "no error";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_TANGENTIAL_NOT_XY);
    }
    SetTangentialTool(false);
}

TEST_F(Planner, AnArcOutsideTheTravelIsRefused)
{
    try {
        planner->AddArc(Vec(1800, 0, 0), Point3(900, 0, 0), 10, 2, true);
        FAIL() << "no error";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_ARC_RANGE);
    }
}

TEST_F(Planner, ARapidIsLimitedByTheAxesAndByItsLength)
{
    GetMachineParams().Axis[1].MaxVelocity = 20;
    planner->AddLine(Vec(100, 100, 0), -1, true, false);
    const auto acc = sink.Of(Record::Acceleration);
    ASSERT_EQ(acc.size(), 1u);
    const double a = MaxAccelAlong(Vec(100, 100, 0));
    EXPECT_NEAR(acc[0].value, a, 1e-9);
    const auto v = sink.Of(Record::Velocity);
    ASSERT_GE(v.size(), 2u);
    EXPECT_NEAR(v[0].value, 20 * std::sqrt(2.0), 1e-9); // Y's 20 mm/s along the diagonal
    EXPECT_EQ(v.back().value, 0);
    EXPECT_DOUBLE_EQ(planner->GetFeedFactor(), 1.0);
    EXPECT_DOUBLE_EQ(Path().back()[0], 100);

    sink.ClearRecords();
    planner->AddLine(Vec(100.5, 100, 0), -1, true, false); // short: sqrt(length x a)
    const auto v2 = sink.Of(Record::Velocity);
    ASSERT_FALSE(v2.empty());
    EXPECT_NEAR(v2[0].value, std::sqrt(0.5 * 500), 1e-9);
    GetMachineParams().Axis[1].MaxVelocity = 50;
}

TEST_F(Planner, AFeedMoveAfterARapidStartsAChainAtRest)
{
    planner->AddLine(Vec(10, 0, 0), -1, true, false);
    sink.ClearRecords();
    Line(20, 0, 0, 10);
    Finish();
    const auto acc = sink.Of(Record::Acceleration);
    ASSERT_EQ(acc.size(), 1u); // the feed factor changed: the acceleration is sent again
    EXPECT_DOUBLE_EQ(acc[0].value, MinXyzWorkAccel());
    EXPECT_DOUBLE_EQ(acc[0].value2, GetMachineParams().MaxFeed);
    const auto path = Path();
    EXPECT_NEAR(path.front()[0], 10.075, 1e-9);
}

TEST_F(Planner, ASnapToTheArcStartWithinHalfAStep)
{
    Line(10.0001, 0, 0, 10);
    planner->SetArcStart(Vec(10, 0, 0), true);
    EXPECT_DOUBLE_EQ(planner->GetPlannedEnd()[0], 10);
    planner->SetArcStart(Vec(10.01, 0, 0), true);
    EXPECT_DOUBLE_EQ(planner->GetPlannedEnd()[0], 10); // too far away: no snap
}

// --- what goes to the sink ----------------------------------------------------

// Behind a running backlash filter the velocity travels through the filter:
// only the start from rest and the stop are set directly.
TEST_F(Planner, BehindTheBacklashFilterOnlyTheStartAndTheStopSetTheVelocity)
{
    PlannerLimits limits = planner->GetLimits();
    limits.backlashFilter = true;
    planner->SetLimits(limits);
    SetContinuous(true);
    Line(10, 0, 0, 10);
    Line(10 + 10 * std::cos(30 * DegToRad), 10 * std::sin(30 * DegToRad), 0, 10); // a slower corner
    Finish();
    const auto v = sink.Of(Record::Velocity);
    ASSERT_GE(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v.front().value, 15);
    EXPECT_EQ(v.back().value, 0);
    for (size_t i = 1; i + 1 < v.size(); ++i)
        EXPECT_LT(v[i].value, 15) << "only the shortened last step lies between";
    EXPECT_LE(v.size(), 3u);
}

// A modal change is handed down at once; the queue behind the buffered
// segment is due when the segment goes out with its changes.
TEST_F(Planner, ChangesAreHandedDownAndTheQueueIsDueWithItsSegment)
{
    Line(10, 0, 0, 10);
    planner->SetArcStart(Vec(10, 0, 0), true);
    EXPECT_EQ(sink.changes, 1);
    EXPECT_EQ(sink.pushes, 0);
    planner->DoLastMove(false);
    EXPECT_EQ(sink.pushes, 0);
    Line(20, 0, 0, 10);
    planner->DoLastMove(true);
    EXPECT_EQ(sink.pushes, 1);
}

// --- subdivided moves --------------------------------------------------------

// A surface-mapped line is cut into pieces of one cycle.  It used to size
// its pieces from the velocity of the previous move (0 at the start of a
// run) and never advanced; and it stopped short of the target.
TEST_F(Planner, ASurfaceMappedLineAdvancesFromRestAndEndsAtItsTarget)
{
    SurfaceMapping& surface = GetSurfaceMapping();
    ASSERT_TRUE(surface.SetBoundaries(-10, -10, 50, 50, 4, 4));
    for (int ix = 0; ix < 4; ++ix)
        for (int iy = 0; iy < 4; ++iy)
            surface.SetValue(ix, iy, 0.02 * ix); // rising with X
    MachineState& la = planner->Lookahead();
    la.SetCurrOffsetFromFile(1); // G54: a transformation that may be mapped
    Transformation* t = la.GetActiveTransformation();
    t->SetMapping(true);
    ASSERT_TRUE(t->IsMappingActive());
    const AxisVector endM = t->ToMachine(Vec(3.03, 0, 0));
    Line(3.03, 0, 0, 10); // the first move of a run: no previous velocity
    Finish();
    t->SetMapping(false);
    surface.Clear();
    const auto path = Path();
    ASSERT_GT(path.size(), 30u);
    EXPECT_NEAR(path.back()[0], 3.03, 0.5 / kCounts);
    EXPECT_NEAR(path.back()[2], endM[2], 0.5 / kCounts);
    // (The first piece also takes up the height correction at the start.)
    for (size_t i = 3; i + 1 < path.size(); ++i)
        EXPECT_NEAR(path[i][0] - path[i - 1][0], 0.075, 0.02) << i;
}

TEST_F(Planner, ADistortedArcEndsExactlyAtItsTarget)
{
    MachineState& la = planner->Lookahead();
    la.SetCurrOffsetFromFile(1);
    Transformation* t = la.GetActiveTransformation();
    t->SetScaling(2, 1, 1, Point3()); // non-uniform: arcs become ellipses
    ASSERT_TRUE(t->DistortsArcs());
    const AxisVector start = la.GetPosition();
    planner->AddArc(Vec(start[0] + 10, start[1], 0), Point3(start[0] + 5, start[1], 0), 10, 2, true);
    Finish();
    const AxisVector endM = t->ToMachine(Vec(start[0] + 10, start[1], 0));
    t->ClearScaling();
    const auto path = Path();
    ASSERT_GT(path.size(), 50u);
    EXPECT_NEAR(path.back()[0], endM[0], 0.5 / kCounts);
    EXPECT_NEAR(path.back()[1], endM[1], 0.5 / kCounts);
}

TEST_F(Planner, AMirroredArcRunsItsWholeLength)
{
    // G51 P-1 mirrors every axis: lengths stay as they are.  Old code: the
    // length factor was the mean of the signed factors, -1, the arc had a
    // negative length and was left out without a word.
    MachineState& la = planner->Lookahead();
    la.SetCurrOffsetFromFile(1);
    Transformation* t = la.GetActiveTransformation();
    t->SetScaling(-1, -1, -1, Point3());
    EXPECT_DOUBLE_EQ(t->GetScale(), 1.0);
    const AxisVector start = la.GetPosition();
    planner->AddArc(Vec(start[0] + 20, start[1], 0), Point3(start[0] + 10, start[1], 0), 10, 2, true);
    Finish();
    const AxisVector endM = t->ToMachine(Vec(start[0] + 20, start[1], 0));
    t->ClearScaling();
    const auto path = Path();
    // Half a circle of radius 10 at 0.075 mm a cycle.
    EXPECT_NEAR(static_cast<double>(path.size()), 10 * M_PI / 0.075, 3);
    ASSERT_FALSE(path.empty());
    EXPECT_NEAR(path.back()[0], endM[0], 0.5 / kCounts);
    EXPECT_NEAR(path.back()[1], endM[1], 0.5 / kCounts);
}

} // namespace

namespace {

// The knife's C on every start angle: the interpreter turns the knife to
// the start direction nearest to where it stands above the material and
// plunges; through the full circle that follows C runs on from there
// without a jump (no turn of whole turns in the material), on a plain and
// on a distorting transformation, either way round, and the line after it
// keeps C.
struct KnifeStart {
    double c0;
    bool clockwise;
    bool distorted;
};
void PrintTo(const KnifeStart& k, std::ostream* os)
{
    *os << "C" << k.c0 << (k.clockwise ? " clockwise" : " counter-clockwise") << (k.distorted ? " distorted" : "");
}

class KnifeOnEveryStartAngle : public rmtest::PlannerTest, public ::testing::WithParamInterface<KnifeStart> {};

TEST_P(KnifeOnEveryStartAngle, CRunsOnFromTheTurnAboveTheMaterial)
{
    const KnifeStart k = GetParam();
    rmtest::ResetMachine({6}); // C
    GetGeneralParams().MachineType = 3;
    Connect();
    SetTangentialTool(true);
    Transformation* t = planner->Lookahead().GetActiveTransformation();
    if (k.distorted) {
        t->SetScaling(1.5, 1, 1, Point3());
        ASSERT_TRUE(t->DistortsArcs());
    }
    // A circle about (-10, 0) from the origin: the start direction is +90
    // counter-clockwise, -90 clockwise.
    const double c1 = NearestTurn(t->MapAngle(k.clockwise ? -90 : 90), k.c0);
    planner->AddLine(Vec(0, 0, 10, k.c0), 0, true, true);
    planner->AddLine(Vec(0, 0, 10, c1), 0, true, true);
    planner->AddLine(Vec(0, 0, -1, c1), 10, false, false);
    planner->SetArcStart(Vec(0, 0, -1), k.clockwise);
    planner->AddArc(Vec(0, 0, -1), Point3(-10, 0, -1), 10, 2, k.clockwise);
    const double c2 = c1 + (k.clockwise ? -360 : 360);
    planner->AddLine(Vec(0, k.clockwise ? -10 : 10, -1, c2), 10, false, false);
    Finish();
    t->ClearScaling();
    SetTangentialTool(false);

    const auto counts = sink.Positions();
    ASSERT_GT(counts.size(), 100u);
    double travelled = 0;
    bool cutting = false;
    for (size_t i = 1; i < counts.size(); ++i) {
        const double c = counts[i][5] / kCounts, before = counts[i - 1][5] / kCounts;
        if (counts[i][2] >= 0 || counts[i - 1][2] >= 0)
            continue;
        if (!cutting) {
            EXPECT_NEAR(before, c1, 0.01) << "the knife enters the material turned";
        }
        cutting = true;
        EXPECT_LT(std::fabs(c - before), 10.0) << "C jumps in the material at " << i << " from " << before;
        travelled += std::fabs(c - before);
    }
    EXPECT_TRUE(cutting);
    EXPECT_NEAR(travelled, 360, 0.5);
    EXPECT_NEAR(counts.back()[5] / kCounts, c2, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, KnifeOnEveryStartAngle, ::testing::ValuesIn([] {
                             std::vector<KnifeStart> v;
                             for (double c0 : {-390.0, -270.0, -180.0, 0.0, 170.0, 190.0, 370.0, 725.0})
                                 for (bool cw : {false, true})
                                     for (bool distorted : {false, true})
                                         v.push_back({c0, cw, distorted});
                             return v;
                         }()),
                         [](const ::testing::TestParamInfo<KnifeStart>& i) {
                             const int c = static_cast<int>(i.param.c0);
                             return (c < 0 ? "CMinus" + std::to_string(-c) : "C" + std::to_string(c)) +
                                    (i.param.clockwise ? "Clockwise" : "CounterClockwise") +
                                    (i.param.distorted ? "Distorted" : "");
                         });

} // namespace
