// Cutter radius compensation: contours through the stage into a recording
// stage, checked geometrically (every tool-centre point at the tool radius
// from the programmed path), the corner kinds, the error cases and the
// order of commands behind a held move.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "interp/radiuscomp.h"
#include "motion/trajectorylimits.h"
#include "tests/common/machineenv.h"
#include "tests/interp/recording_frontend.h"

namespace {

constexpr double kTol = 1e-6;

AxisVector P(double x, double y, double z = 0) { return qvtest::Vec(x, y, z); }

// One programmed element of a contour.
struct Seg {
    bool arc = false;
    AxisVector end;
    Point3 centre;
    bool clockwise = false;
};
Seg L(double x, double y) { return Seg{false, P(x, y), {}, false}; }
Seg A(double x, double y, double cx, double cy, bool cw) { return Seg{true, P(x, y), Point3(cx, cy, 0), cw}; }

double DistToSegment(double px, double py, const AxisVector& a, const AxisVector& b)
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - a[0]) * dx + (py - a[1]) * dy) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(px - (a[0] + t * dx), py - (a[1] + t * dy));
}

// Angle of p about c in [0, 360).
double AngleOf(double px, double py, const Point3& c)
{
    double a = std::atan2(py - c.y, px - c.x) * RadToDeg;
    return a < 0 ? a + 360 : a;
}

// Is angle q within the arc from a1 running ccw (or cw) to a2?
bool AngleOnArc(double q, double a1, double a2, bool cw)
{
    auto norm = [](double x) { return std::fmod(std::fmod(x, 360) + 360, 360); };
    double span = cw ? norm(a1 - a2) : norm(a2 - a1);
    if (span == 0)
        span = 360;
    double off = cw ? norm(a1 - q) : norm(q - a1);
    return off <= span + 1e-9;
}

double DistToArc(double px, double py, const AxisVector& s, const Seg& g)
{
    double R = std::hypot(g.end[0] - g.centre.x, g.end[1] - g.centre.y);
    double a1 = AngleOf(s[0], s[1], g.centre), a2 = AngleOf(g.end[0], g.end[1], g.centre);
    double q = AngleOf(px, py, g.centre);
    double best = std::min(std::hypot(px - s[0], py - s[1]), std::hypot(px - g.end[0], py - g.end[1]));
    if (AngleOnArc(q, a1, a2, g.clockwise))
        best = std::min(best, std::fabs(std::hypot(px - g.centre.x, py - g.centre.y) - R));
    return best;
}

class RadiusCompTest : public ::testing::Test {
protected:
    MachineParams savedMp;
    GeneralParams savedGp;
    AxisConfig savedAc;
    MachineState* state = nullptr;
    RecordingFrontEnd stage{1};
    GCodeParser* parser = nullptr;
    RadiusComp comp;
    FrontEnd* slot = nullptr;

    void SetUp() override
    {
        savedMp = GetMachineParams();
        savedGp = GetGeneralParams();
        savedAc = GetAxisConfig();
        int names[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
        GetAxisConfig().Build(names);
        MachineParams& mp = GetMachineParams();
        for (int i = 0; i < 9; ++i) {
            mp.Axis[i].Resolution = 1000;
            mp.Axis[i].MinPosition = -1000;
            mp.Axis[i].MaxPosition = 1000;
        }
        mp.ClampAxes();
        GetGeneralParams().CenterTolerance = 0.001;
        state = new MachineState("RcTest");
        stage.SetMachineState(state);
        parser = new GCodeParser;
        parser->SetTarget(&stage, state);
        slot = &stage;
        stage.Clear();  // the tool selection of SetTarget
    }
    void TearDown() override
    {
        delete parser;
        delete state;
        GetMachineParams() = savedMp;
        GetGeneralParams() = savedGp;
        GetAxisConfig() = savedAc;
    }

    void StartAt(const AxisVector& p)
    {
        parser->GetMachineState()->SetPosition(p);
    }

    // Runs lead-in point, contour and lead-out point through the stage:
    // G41/G42 before the first move, G40 before the last.
    void Run(int mode, double r, const AxisVector& start, const std::vector<Seg>& segs)
    {
        StartAt(start);
        comp.SetMode(parser, mode, &slot, r, false);
        for (size_t i = 0; i < segs.size(); ++i) {
            if (i + 1 == segs.size())
                comp.SetMode(parser, 0, &slot, 0, false);
            Feed(segs[i]);
        }
    }
    void Feed(const Seg& g, double feed = 10)
    {
        if (g.arc)
            slot->AddArc(g.end, g.centre, feed, 2, g.clockwise);
        else
            slot->AddLine(g.end, feed, false, nullptr, false);
        parser->GetMachineState()->SetPosition(g.end);
    }
    int ErrorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Error_t& e) {
            return e.GetCode();
        }
        return 0;
    }

    // Tool-centre moves passed on, as the points they reach with their kind.
    struct Out {
        bool arc;
        AxisVector end;
        Point3 centre;
        bool cw;
    };
    std::vector<Out> Emitted() const
    {
        std::vector<Out> v;
        for (const StageCall& c : stage.calls) {
            if (c.kind == StageCall::AddLine)
                v.push_back(Out{false, c.target, {}, false});
            else if (c.kind == StageCall::AddArc)
                v.push_back(Out{true, c.target, c.centre, c.flag});
        }
        return v;
    }

    // Checks every sampled point of the emitted path between the end of the
    // lead-in and the start of the lead-out against the programmed path.
    void CheckAtRadius(double r, const AxisVector& start, const std::vector<Seg>& segs)
    {
        std::vector<Out> out = Emitted();
        ASSERT_GE(out.size(), 3u);
        // Programmed contour between lead-in and lead-out.
        auto dist = [&](double x, double y) {
            double best = 1e300;
            AxisVector from = segs[0].end;
            for (size_t i = 1; i + 1 < segs.size(); ++i) {
                const Seg& g = segs[i];
                double d = g.arc ? DistToArc(x, y, from, g) : DistToSegment(x, y, from, g.end);
                best = std::min(best, d);
                from = g.end;
            }
            return best;
        };
        (void)start;
        AxisVector from = out[0].end;
        for (size_t i = 1; i + 1 < out.size(); ++i) {
            const Out& o = out[i];
            for (int k = 0; k <= 20; ++k) {
                double t = k / 20.0, x, y;
                if (!o.arc) {
                    x = from[0] + t * (o.end[0] - from[0]);
                    y = from[1] + t * (o.end[1] - from[1]);
                } else {
                    double R = std::hypot(o.end[0] - o.centre.x, o.end[1] - o.centre.y);
                    double a1 = AngleOf(from[0], from[1], o.centre), a2 = AngleOf(o.end[0], o.end[1], o.centre);
                    double span = o.cw ? std::fmod(a1 - a2 + 720, 360) : std::fmod(a2 - a1 + 720, 360);
                    double a = (o.cw ? a1 - t * span : a1 + t * span) * DegToRad;
                    x = o.centre.x + R * std::cos(a);
                    y = o.centre.y + R * std::sin(a);
                }
                EXPECT_NEAR(dist(x, y), r, kTol) << "move " << i << " t=" << t << " (" << x << "," << y << ")";
            }
            from = o.end;
        }
    }
};

TEST_F(RadiusCompTest, SquareOutsideAndInside)
{
    // A square run counter-clockwise from the middle of an edge: G42 (right)
    // is outside, G41 inside.
    std::vector<Seg> square = {L(50, 0), L(100, 0), L(100, 100), L(0, 100), L(0, 0), L(50, 0), L(50, -20)};
    for (int mode : {RadiusComp::MODE_RIGHT, RadiusComp::MODE_LEFT}) {
        SCOPED_TRACE(mode);
        stage.Clear();
        slot = &stage;
        Run(mode, 5, P(50, -20), square);
        CheckAtRadius(5, P(50, -20), square);
        auto out = Emitted();
        int arcs = 0;
        for (const Out& o : out)
            arcs += o.arc;
        EXPECT_EQ(arcs, mode == RadiusComp::MODE_RIGHT ? 4 : 0);
        EXPECT_EQ(slot, &stage);
        EXPECT_FALSE(comp.IsActive());
        EXPECT_EQ(stage.Of(StageCall::BeginCompensation).size(), 1u);
        EXPECT_EQ(stage.Of(StageCall::EndCompensation).size(), 1u);
        EXPECT_EQ(stage.Of(StageCall::AddProgrammedLine).size(), square.size());
        // The lead-out ends at the programmed, uncompensated point.
        EXPECT_EQ(out.back().end, P(50, -20));
    }
}

TEST_F(RadiusCompTest, OuterCornerArcAndFeed)
{
    Run(RadiusComp::MODE_RIGHT, 5, P(-10, 0), {L(0, 0), L(50, 0), L(50, 50), L(60, 60)});
    auto calls = stage.Of(StageCall::AddArc);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].centre.x, 50, kTol);  // around the programmed corner
    EXPECT_NEAR(calls[0].centre.y, 0, kTol);
    EXPECT_FALSE(calls[0].flag);               // a left turn: counter-clockwise
    EXPECT_NEAR(calls[0].target[0], 55, kTol);
    EXPECT_NEAR(calls[0].target[1], 0, kTol);
    auto lines = stage.Of(StageCall::AddLine);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NEAR(lines[1].target[0], 50, kTol);
    EXPECT_NEAR(lines[1].target[1], -5, kTol);
}

TEST_F(RadiusCompTest, CornerFeedIsTheLowerOne)
{
    StartAt(P(-10, 0));
    comp.SetMode(parser, RadiusComp::MODE_RIGHT, &slot, 5, false);
    Feed(L(0, 0), 30);
    Feed(L(50, 0), 30);
    Feed(L(50, 50), 20);
    auto arcs = stage.Of(StageCall::AddArc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_DOUBLE_EQ(arcs[0].feed, 20);
}

TEST_F(RadiusCompTest, ArcsInsideAndOutside)
{
    // A slot: two lines joined by half circles, outside and inside.
    std::vector<Seg> slotPath = {L(50, 0), L(100, 0), A(100, 40, 100, 20, false), L(0, 40),
                                 A(0, 0, 0, 20, false), L(50, 0), L(50, -20)};
    for (int mode : {RadiusComp::MODE_RIGHT, RadiusComp::MODE_LEFT}) {
        SCOPED_TRACE(mode);
        stage.Clear();
        slot = &stage;
        Run(mode, 4, P(50, -20), slotPath);
        CheckAtRadius(4, P(50, -20), slotPath);
    }
}

TEST_F(RadiusCompTest, InnerCornersWithArcs)
{
    // Line into a concave arc and an arc into a line, both on the inner side.
    std::vector<Seg> path = {L(0, 0), L(50, 0), A(80, 30, 80, 0, true), L(80, 80), L(100, 100)};
    Run(RadiusComp::MODE_LEFT, 3, P(-10, -10), path);
    CheckAtRadius(3, P(-10, -10), path);
}

TEST_F(RadiusCompTest, ArcThenArcInnerCorner)
{
    // A counter-clockwise arc into a clockwise one with a sharp left turn
    // between: the offset circles are cut back to their crossing.
    std::vector<Seg> path = {L(10, 0), A(0, 10, 0, 0, false), A(-10, 0, -10, 10, true), L(-30, 0), L(-40, -10)};
    Run(RadiusComp::MODE_LEFT, 3, P(10, -10), path);
    CheckAtRadius(3, P(10, -10), path);
    auto arcs = stage.Of(StageCall::AddArc);
    ASSERT_EQ(arcs.size(), 2u);
    // The crossing lies on both offset circles.
    EXPECT_NEAR(std::hypot(arcs[0].target[0], arcs[0].target[1]), 7, kTol);
    EXPECT_NEAR(std::hypot(arcs[0].target[0] + 10, arcs[0].target[1] - 10), 13, kTol);
}

TEST_F(RadiusCompTest, ArcCutAwayFromBothEndsIsAnIntersection)
{
    // Inner corners at both ends of a short arc cut off more than its sweep:
    // the offset arc would run backwards.
    double e = 10 * DegToRad;
    AxisVector end = P(80 - 30 * std::cos(e), 30 * std::sin(e));
    double d = 170 * DegToRad;
    AxisVector next = P(end[0] + 20 * std::cos(d), end[1] + 20 * std::sin(d));
    std::vector<Seg> path = {L(0, 0), L(50, 0), A(end[0], end[1], 80, 0, true), L(next[0], next[1]), L(0, 50)};
    EXPECT_EQ(ErrorOf([&] { Run(RadiusComp::MODE_LEFT, 3, P(-10, 0), path); }), ERR_RC_INTERSECTION);
    // With a small radius the same contour is fine.
    comp.SetMode(parser, 0, nullptr, 0, true);
    stage.Clear();
    slot = &stage;
    Run(RadiusComp::MODE_LEFT, 0.3, P(-10, 0), path);
    CheckAtRadius(0.3, P(-10, 0), path);
}

TEST_F(RadiusCompTest, LeadInArc)
{
    // Ends tangent to the offset contour; a start on that tangent makes it
    // a straight line.
    for (bool straight : {false, true}) {
        SCOPED_TRACE(straight);
        stage.Clear();
        slot = &stage;
        StartAt(straight ? P(0, 2) : P(5, 5));
        comp.SetMode(parser, RadiusComp::MODE_LEFT, &slot, 2, false);
        Feed(A(10, 0, 10, 5, false));
        Feed(L(20, 0));
        comp.SetMode(parser, 0, &slot, 0, false);
        Feed(L(30, -10));
        ASSERT_GE(stage.calls.size(), 3u);
        std::vector<Out> out = Emitted();
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].arc, !straight);
        EXPECT_NEAR(out[0].end[0], 10, kTol);
        EXPECT_NEAR(out[0].end[1], 2, kTol);
        if (!straight) {
            EXPECT_NEAR(out[0].centre.x, 10, kTol);
            EXPECT_NEAR(out[0].centre.y, 2 + 17.0 / 3.0, 1e-9);
            EXPECT_FALSE(out[0].cw);
        }
    }
}

TEST_F(RadiusCompTest, OpenContourWithZOnlyMove)
{
    // A Z-only move keeps the direction of the move before it.
    StartAt(P(-10, 0));
    comp.SetMode(parser, RadiusComp::MODE_LEFT, &slot, 2, false);
    Feed(L(0, 0));
    Feed(L(40, 0));
    AxisVector down = P(40, 0, -5);
    slot->AddLine(down, 10, false, nullptr, false);
    parser->GetMachineState()->SetPosition(down);
    Feed(Seg{false, P(40, -30, -5), {}, false});
    comp.SetMode(parser, 0, &slot, 0, false);
    Feed(L(50, 40));
    auto lines = stage.Of(StageCall::AddLine);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NEAR(lines[1].target[0], 40, kTol);
    EXPECT_NEAR(lines[1].target[1], 2, kTol);
    EXPECT_NEAR(lines[2].target[0], 40, kTol);  // Z move: same XY, offset like the move before
    EXPECT_NEAR(lines[2].target[1], 2, kTol);
    EXPECT_NEAR(lines[2].target[2], -5, kTol);
}

TEST_F(RadiusCompTest, CornerLimit)
{
    comp.SetMode(parser, RadiusComp::MODE_LEFT, &slot, 5, false);
    double tol = PositionTolerance();
    EXPECT_NEAR(comp.GetCornerLimit(), std::acos(1 - tol / 5) * RadToDeg, 1e-12);
    comp.SetMode(parser, 0, &slot, 0, true);
    comp.SetMode(parser, RadiusComp::MODE_LEFT, &slot, tol / 2, false);
    EXPECT_DOUBLE_EQ(comp.GetCornerLimit(), 90);
    comp.SetMode(parser, 0, &slot, 0, true);
}

TEST_F(RadiusCompTest, CommandsKeepProgramOrder)
{
    // M8 between two moves reaches the machine after the first of them, and
    // the spindle stop after the last move before G40 comes after that move.
    StartAt(P(-10, 0));
    comp.SetMode(parser, RadiusComp::MODE_LEFT, &slot, 2, false);
    Feed(L(0, 0));
    slot->AddCmd(NcCommand('M', 8, 0, true));
    Feed(L(40, 0));
    Feed(L(40, 40));
    slot->AddCmd(NcCommand('M', 5));
    comp.SetMode(parser, 0, &slot, 0, false);
    Feed(L(50, 50));
    std::vector<std::string> order;
    for (const StageCall& c : stage.calls) {
        if (c.kind == StageCall::AddLine || c.kind == StageCall::AddArc)
            order.push_back(c.kind == StageCall::AddLine ? "line" : "arc");
        else if (c.kind == StageCall::AddCmd)
            order.push_back(RecordingFrontEnd::Describe(c.cmd));
    }
    std::vector<std::string> want = {"line", "M:8=0+", "line", "line", "M:5=0", "line"};
    EXPECT_EQ(order, want);
}

TEST_F(RadiusCompTest, LevelOfTheStageBehind)
{
    comp.SetMode(parser, RadiusComp::MODE_LEFT, &slot, 2, false);
    EXPECT_EQ(slot->GetLevel(), 1);
    stage.SetLevel(0);
    EXPECT_EQ(slot->GetLevel(), 0);
    comp.SetMode(parser, 0, &slot, 0, true);
}

TEST_F(RadiusCompTest, CommandBeforeAnyMovePassesAtOnce)
{
    comp.SetMode(parser, RadiusComp::MODE_LEFT, &slot, 2, false);
    slot->AddCmd(NcCommand('M', 3));
    ASSERT_EQ(stage.Of(StageCall::AddCmd).size(), 1u);
    comp.SetMode(parser, 0, &slot, 0, true);
}

TEST_F(RadiusCompTest, ErrorCases)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        int error;
    } cases[] = {
        {"G40 after one move",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             Feed(L(10, 0));
             comp.SetMode(parser, 0, &slot, 0, false);
         },
         ERR_RC_TERMINATED},
        {"switched on twice",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             comp.SetMode(parser, 2, &slot, 5, false);
         },
         ERR_RC_MUST_BE_OFF},
        {"arc not in XY",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             slot->AddArc(P(10, 0), Point3(5, 0, 0), 10, 1, false);
         },
         ERR_RC_NOT_XY},
        {"UNTIL",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             Condition c;
             slot->AddLine(P(10, 0), 10, false, &c, false);
         },
         ERR_UNTIL_IN_G41},
        {"left of a small ccw arc",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             Feed(L(10, 0));
             Feed(A(13, 3, 10, 3, false));  // radius 3 < 5 on the inside
         },
         ERR_RC_INTERSECTION},
        {"small arc after an outer corner",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             Feed(L(10, 0));
             Feed(L(20, 0));
             Feed(A(23, -3, 23, 0, false));  // right turn: outer for G41, radius 3
         },
         ERR_RC_INTERNAL},
        {"U-turn inside",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             Feed(L(10, 0));
             Feed(L(40, 0));
             Feed(L(0, 0));
         },
         ERR_RC_UTURN},
        {"tool centre beyond the travel",
         [&] {
             comp.SetMode(parser, 1, &slot, 5, false);
             Feed(L(0, 998));
             Feed(L(100, 998));
         },
         ERR_RC_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAt(P(0, 0));
        slot = &stage;
        stage.Clear();
        EXPECT_EQ(ErrorOf(c.run), c.error);
        // The error handler ends compensation at once and restores the target.
        comp.SetMode(parser, 0, nullptr, 0, true);
        EXPECT_FALSE(comp.IsActive());
        EXPECT_EQ(slot, &stage);
        EXPECT_FALSE(parser->GetMachineState()->TestModeBit(4));
        EXPECT_FALSE(parser->GetMachineState()->TestModeBit(5));
    }
}

TEST_F(RadiusCompTest, ReversalOnTheOuterSideIsAHalfCircle)
{
    Run(RadiusComp::MODE_RIGHT, 5, P(-10, 0), {L(0, 0), L(40, 0), L(0, 0), L(-10, -10)});
    auto arcs = stage.Of(StageCall::AddArc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].centre.x, 40, kTol);
    EXPECT_NEAR(arcs[0].target[0], 40, kTol);
    EXPECT_NEAR(arcs[0].target[1], 5, kTol);
    EXPECT_FALSE(arcs[0].flag);  // counter-clockwise round the far side
}

} // namespace
