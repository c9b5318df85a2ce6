// The post-processor's entity model: construction and clearing, entity
// input and joining (against a plain scan of all open segments), bulges,
// extents and origin offset, segment optimisation, scaling and the approach
// ramp.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <random>
#include <unistd.h>

#include "cam/postprocessor.h"

namespace {

// Both ends lie at z 0. The 3D test builds its DL_LineData itself, because there the heights
// decide which ends meet.
DL_LineData L(double x1, double y1, double x2, double y2) { return DL_LineData(x1, y1, 0, x2, y2, 0); }

// Flattens a segment to {start x, start y, end x, end y} per piece in stored order, so one
// comparison checks the order and the direction of the pieces together. Height, bulge and kind are
// left out; a test that cares about them looks at the elements.
std::vector<std::array<double, 4>> Chain(const PPSegment& s)
{
    std::vector<std::array<double, 4>> v;
    for (const auto& e : s.elements)
        v.push_back({e.start.x, e.start.y, e.end.x, e.end.y});
    return v;
}

TEST(CamModel, ConstructionAndClear)
{
    PostProcessor pp;
    EXPECT_TRUE(pp.HasNoLayers());
    EXPECT_EQ(pp.tolerance, 0.01);
    EXPECT_EQ(pp.scale, 1.0);
    EXPECT_TRUE(pp.lineNumbers);
    EXPECT_TRUE(pp.constantVelocity);
    EXPECT_FALSE(pp.smartWopMode || pp.smartWopMultiTool || pp.horseShoeMode || pp.tangentialKnife);
    pp.AddLine(L(0, 0, 1, 0), "a");
    pp.AddCircle(DL_CircleData(0, 0, 0, 1), "b");
    pp.tools.push_back(PPTool());
    pp.leadIn = "in";
    pp.leadOut = "out";
    pp.scale = 3;
    // The clear drops the layers and puts the scale back to 1, but the tool list and the lead-in
    // and lead-out set before it must survive.
    pp.PPClear();
    EXPECT_TRUE(pp.HasNoLayers());
    EXPECT_EQ(pp.scale, 1.0);
    EXPECT_EQ(pp.tools.size(), 1u);
    EXPECT_EQ(pp.leadIn, "in");
    EXPECT_EQ(pp.leadOut, "out");
    // Layers that differ only in case are two layers.
    pp.AddLine(L(0, 0, 1, 0), "Cut");
    pp.AddLine(L(1, 0, 2, 0), "cut");
    EXPECT_EQ(pp.layers.size(), 2u);
}

// A polyline still open when the model is cleared (a drawing that failed in
// its middle) ends with the clear: a later stray vertex and the close touch
// no layer of the old drawing.
TEST(CamModel, ClearEndsAnOpenPolyline)
{
    PostProcessor pp;
    pp.AddLine(L(0, 0, 1, 0), "a");
    pp.GCaddPolyline(DL_PolylineData(0, 0, 0, 0), "b", false, 7);
    pp.AddVertex(DL_VertexData(1, 2, 0, 0));
    pp.PPClear();
    EXPECT_FALSE(pp.polyline.started);
    pp.AddVertex(DL_VertexData(3, 4, 0, 0));
    pp.PPclose();
    EXPECT_TRUE(pp.HasNoLayers());
}

TEST(CamModel, YieldIsThrottledByTheClock)
{
    PostProcessor pp;
    int yields = 0;
    // The test owns the clock: now moves only where the test adds to it, so the counts below do
    // not depend on the speed of the machine.
    auto now = std::chrono::steady_clock::time_point();
    CamHooks hooks;
    hooks.yield = [&] { ++yields; };
    hooks.clock = [&] { return now; };
    hooks.yieldInterval = std::chrono::milliseconds(40);
    pp.SetHooks(hooks);
    PPVertex a, b;
    for (int i = 0; i < 100; ++i)
        pp.PointsEqual(a, b);
    // The first call yields at once, with no interval to wait for; the other 99 see the same time
    // and do not.
    EXPECT_EQ(yields, 1);
    // 39 ms after the last yield is still too early and 40 ms is enough, so the interval counts as
    // over when it is exactly reached.
    now += std::chrono::milliseconds(39);
    pp.PointsEqual(a, b);
    EXPECT_EQ(yields, 1);
    now += std::chrono::milliseconds(1);
    pp.PointsEqual(a, b);
    EXPECT_EQ(yields, 2);
    // The writer yields between segments too.
    for (int i = 0; i < 5; ++i)
        pp.AddLine(L(i * 10, 0, i * 10 + 5, 0), "a");
    // One step past the interval, after which the clock stands still. However often the writer
    // asks between the five segments, only one yield can fall due during the write.
    now += std::chrono::milliseconds(100);
    const int before = yields;
    // WriteGCode gets the path without its ending and the file to remove afterwards ends in .nc.
    // The process id in the name keeps test processes that run at the same time out of each
    // other's file.
    pp.WriteGCode((std::filesystem::temp_directory_path() / ("qvtest-yield-" + std::to_string(getpid()))).string(),
                  false, 0);
    std::filesystem::remove(std::filesystem::temp_directory_path() / ("qvtest-yield-" + std::to_string(getpid()) + ".nc"));
    EXPECT_EQ(yields, before + 1);
}

// One row of the joining test: the lines go in in this order, segments is the number of segments
// left over all layers, and first holds the pieces of the first one as they are stored, after any
// reversal.
struct JoinCase {
    const char* name;
    std::vector<std::array<double, 4>> lines; // on layer "a" unless x1 > 1000 (then "b")
    size_t segments;
    std::vector<std::array<double, 4>> first; // chain of segment 0
};

// The case's name in the test's name and in failure reports.
void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.name;
}

class CamJoin : public ::testing::TestWithParam<JoinCase> {};

// The chain is compared exactly, not within the tolerance, so a row also shows that joining leaves
// the coordinates as drawn: in within_tolerance the second piece still starts at y 0.005 and is
// not pulled onto the end of the first.
TEST_P(CamJoin, LinesJoinAtTheirFreeEnds)
{
    const JoinCase& c = GetParam();
    PostProcessor pp;
    for (const auto& l : c.lines)
        pp.AddLine(L(l[0], l[1], l[2], l[3]), "a");
    size_t n = 0;
    for (const auto& layer : pp.layers)
        n += layer.segments.size();
    EXPECT_EQ(n, c.segments);
    EXPECT_EQ(Chain(pp.layers[0].segments[0]), c.first);
}

// With the tolerance of 0.01 a gap of 0.005 joins and one of 0.02 does not. Where a line has to be
// turned round, it is the new one: 20,0 to 10,0 is stored as 10,0 to 20,0. In first_segment_wins
// the last line touches the end of segment 0 at 10,0 and the end of segment 1 at 20,0; it goes to
// segment 0, and the two segments are not merged through it, so two remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, CamJoin,
    ::testing::Values(
        JoinCase{"within_tolerance", {{0, 0, 10, 0}, {10, 0.005, 20, 0}}, 1, {{0, 0, 10, 0}, {10, 0.005, 20, 0}}},
        JoinCase{"reversed_at_end", {{0, 0, 10, 0}, {20, 0, 10, 0}}, 1, {{0, 0, 10, 0}, {10, 0, 20, 0}}},
        JoinCase{"inserted_at_begin", {{0, 0, 10, 0}, {-5, 0, 0, 0}}, 1, {{-5, 0, 0, 0}, {0, 0, 10, 0}}},
        JoinCase{"reversed_at_begin", {{0, 0, 10, 0}, {0, 0, -5, 0}}, 1, {{-5, 0, 0, 0}, {0, 0, 10, 0}}},
        JoinCase{"apart", {{0, 0, 10, 0}, {10.02, 0, 20, 0}}, 2, {{0, 0, 10, 0}}},
        // The first segment that matches takes the line, in segment order.
        JoinCase{"first_segment_wins", {{0, 0, 10, 0}, {30, 0, 20, 0}, {10, 0, 20, 0}}, 2,
                 {{0, 0, 10, 0}, {10, 0, 20, 0}}}),
    [](const ::testing::TestParamInfo<JoinCase>& i) { return std::string(i.param.name); });

TEST(CamModel, LayersCirclesAndPoints)
{
    PostProcessor pp;
    // The two lines meet at (10, 0) but lie on different layers, and joining does not cross
    // layers. Layers are numbered in the order of their first use, which the indices 0 to 3 below
    // rely on.
    pp.AddLine(L(0, 0, 10, 0), "a");
    pp.AddLine(L(10, 0, 20, 0), "b");
    EXPECT_EQ(pp.layers[0].segments.size(), 1u);
    EXPECT_EQ(pp.layers[1].segments.size(), 1u);
    // A closed circle is never extended.
    pp.AddCircle(DL_CircleData(0, 0, 0, 5), "c");
    pp.AddLine(L(5, 0, 10, 0), "c");
    EXPECT_EQ(pp.layers[2].segments.size(), 2u);
    EXPECT_TRUE(pp.layers[2].segments[0].closed);
    pp.AddPoint(DL_PointData(3, 4, 9), "d", 5);
    ASSERT_EQ(pp.layers[3].drillPoints.size(), 1u);
    // The z of 9 from the drawing is dropped: the drill point lies at 0, while its colour is kept.
    EXPECT_EQ(pp.layers[3].drillPoints[0].z, 0);
    EXPECT_EQ(pp.layers[3].drillPoints[0].colour, 5);
    // A vertex outside a polyline is ignored.
    pp.AddVertex(DL_VertexData(1, 1, 0, 0));
    // The extents of a layer grow while entities are added: the point at (3, 4) has set max.x
    // without a call of ComputeExtents.
    EXPECT_EQ(pp.layers[3].extents.max.x, 3);
}

TEST(CamModel, PolylinesCloseAttachAndBecomePoints)
{
    // Feeds one whole polyline to layer p: each entry is x, y and bulge, and PPclose ends it. A
    // bulge belongs to the piece that starts at its vertex.
    auto poly = [](PostProcessor& pp, std::vector<std::array<double, 3>> v, bool closed) {
        pp.GCaddPolyline(DL_PolylineData(0, 0, 0, closed), "p", closed, 7);
        for (const auto& p : v)
            pp.AddVertex(DL_VertexData(p[0], p[1], 0, p[2]));
        pp.PPclose();
    };
    {
        PostProcessor pp;
        poly(pp, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true);
        const auto& s = pp.layers[0].segments[0];
        // Three vertices give two pieces; the closed flag adds the third, from (10, 10) back to
        // (0, 0).
        EXPECT_TRUE(s.closed);
        EXPECT_EQ(Chain(s).back(), (std::array<double, 4>{10, 10, 0, 0}));
        EXPECT_EQ(s.elements.size(), 3u);
    }
    {
        PostProcessor pp;
        poly(pp, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}, true);
        // Here the drawing repeats the first vertex at the end. The third piece already returns to
        // (0, 0), so closing must not add a fourth one of length 0.
        EXPECT_EQ(pp.layers[0].segments[0].elements.size(), 3u);
    }
    {
        PostProcessor pp;
        pp.SetSmartWOPMode(true);
        poly(pp, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true);
        // In smart WOP mode the closing piece is not added, so the same three vertices leave two
        // pieces.
        EXPECT_EQ(pp.layers[0].segments[0].elements.size(), 2u);
    }
    {
        // Open polyline ending at an existing segment's start: its pieces go
        // in front in chain order.
        PostProcessor pp;
        pp.AddLine(L(20, 0, 30, 0), "p");
        poly(pp, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, false);
        EXPECT_EQ(Chain(pp.layers[0].segments[0]),
                  (std::vector<std::array<double, 4>>{{0, 0, 10, 0}, {10, 0, 20, 0}, {20, 0, 30, 0}}));
        // Reversed at the end, with the bulge negated so the arc stays.
        poly(pp, {{50, 0, 0}, {40, 0, 1}, {30, 0, 0}}, false);
        const auto& s = pp.layers[0].segments[0];
        ASSERT_EQ(s.elements.size(), 5u);
        // The polyline ran straight from 50 to 40 and then in a half circle to 30, where the chain
        // ends. Turned round, the half circle comes first, from 30 to 40, and its bulge of 1
        // becomes -1, hence clockwise. The centre stays at 35; without the change of sign the arc
        // would bend to the other side of the chord.
        const PPElement& arc = s.elements[3];
        EXPECT_EQ(arc.kind, PPPolyArc);
        EXPECT_EQ(arc.start.x, 30);
        EXPECT_NEAR(arc.centre.x, 35, 1e-9);
        EXPECT_TRUE(arc.clockwise);
        EXPECT_EQ(s.elements[4].kind, PPPolyLine);
    }
    {
        // One vertex: one drill point, and the next entity adds no other.
        PostProcessor pp;
        poly(pp, {{4, 5, 0}}, false);
        pp.AddLine(L(0, 0, 1, 0), "p");
        EXPECT_EQ(pp.layers[0].drillPoints.size(), 1u);
    }
}

TEST(CamModel, BulgeToArc)
{
    struct Case {
        double bulge, sweep;
        bool cw;
    };
    // A bulge is the tangent of a quarter of the sweep: 1 is tan 45, so the sweep is 4 * 45 = 180
    // degrees, and -1 gives the same angle clockwise. Over the chord from (0, 0) to (10, 0) both
    // half circles have their centre in the middle and a radius of 5, so only the sign of the
    // sweep and the direction tell them apart.
    for (const Case& c : {Case{1, 180, false}, Case{-1, -180, true}}) {
        PPElement e;
        e.kind = PPPolyLine;
        e.end.x = 10;
        e.start.bulge = c.bulge;
        // Works on the element in place: the kind turns from line to arc, and centre, radius,
        // sweep and direction are filled in from the two ends and the start's bulge.
        PostProcessor::BulgeToArc(e);
        EXPECT_EQ(e.kind, PPPolyArc);
        EXPECT_NEAR(e.centre.x, 5, 1e-9);
        EXPECT_NEAR(e.centre.y, 0, 1e-9);
        EXPECT_NEAR(e.radius, 5, 1e-9);
        EXPECT_NEAR(e.sweep, c.sweep, 1e-9);
        EXPECT_EQ(e.clockwise, c.cw);
    }
}

// A bulge on a piece between two equal vertices has no chord to bend: the
// piece stays a straight one of length 0, and no coordinate of the contour
// becomes a NaN that the writer would put into the program.
TEST(CamModel, ABulgeBetweenRepeatedVerticesLeavesAStraightPiece)
{
    PostProcessor pp;
    pp.GCaddPolyline(DL_PolylineData(0, 0, 0, 0), "p", false, 7);
    // Four vertices make three pieces. The first two carry the bulges 1 and 0.5 but have no
    // length, and the third runs straight to (10, 0). Repeated vertices are not merged, so the
    // count of pieces stays at three.
    for (const auto& v : {std::array<double, 3>{0, 0, 1}, {0, 0, 0.5}, {0, 0, 0}, {10, 0, 0}})
        pp.AddVertex(DL_VertexData(v[0], v[1], 0, v[2]));
    pp.PPclose();
    ASSERT_EQ(pp.layers[0].segments.size(), 1u);
    const auto& els = pp.layers[0].segments[0].elements;
    ASSERT_EQ(els.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(els[i].kind, PPPolyLine) << i;
        EXPECT_TRUE(std::isfinite(els[i].centre.x) && std::isfinite(els[i].centre.y) && std::isfinite(els[i].radius))
            << i << ": centre " << els[i].centre.x << " " << els[i].centre.y << " radius " << els[i].radius;
    }
    EXPECT_EQ(els[2].kind, PPPolyLine);
}

TEST(CamModel, ArcsQuantiseAndSweep)
{
    PostProcessor pp;
    // From 350 to 10 degrees the arc passes through 0: 10 - 350 = -340, plus a full turn gives 20.
    pp.AddArc(DL_ArcData(0, 0, 0, 10, 350, 10), "a", false);
    EXPECT_DOUBLE_EQ(pp.layers[0].segments[0].elements[0].sweep, 20);
    // Equal start and end angles mean a whole turn, not an arc of length 0.
    pp.AddArc(DL_ArcData(100, 0, 0, 10, 30, 30), "b", false);
    EXPECT_DOUBLE_EQ(pp.layers[1].segments[0].elements[0].sweep, 360);
    PostProcessor knife;
    knife.SetTangentialKnife(true);
    // With the tangential knife the numbers of an arc are cut to two decimals, not rounded: 5.555
    // becomes 5.55, and -1.239 becomes -1.23, towards zero. A line keeps its digits, as the 1.2345
    // on layer b shows.
    knife.AddArc(DL_ArcData(12.3456, -1.239, 0, 5.555, 0, 90), "a", false);
    knife.AddLine(L(1.2345, 0, 2, 0), "b");
    const PPElement& a = knife.layers[0].segments[0].elements[0];
    EXPECT_DOUBLE_EQ(a.centre.x, 12.34);
    EXPECT_DOUBLE_EQ(a.centre.y, -1.23);
    EXPECT_DOUBLE_EQ(a.radius, 5.55);
    EXPECT_DOUBLE_EQ(knife.layers[1].segments[0].elements[0].start.x, 1.2345);
}

TEST(CamModel, ThreeDLayerChainsOnlyExactly)
{
    PostProcessor pp;
    // The layer has to exist before the first line, so that use3D is already set when the lines
    // look for a segment to join.
    pp.AddLayer("3d");
    pp.layers[0].settings.use3D = true;
    pp.AddLine(DL_LineData(0, 0, 1, 10, 0, 2), "3d");
    pp.AddLine(DL_LineData(10, 0, 2, 10, 10, 3), "3d");
    // This line starts 0.001 beside the end of the chain. That is well within the tolerance of
    // 0.01 and would join on a flat layer; on a 3D layer it opens a second segment. The line
    // before it meets the end at (10, 0, 2) exactly and joins.
    pp.AddLine(DL_LineData(10, 10.001, 3, 0, 0, 0), "3d");
    EXPECT_EQ(pp.layers[0].segments.size(), 2u);
    EXPECT_EQ(pp.layers[0].segments[0].elements[1].end.z, 3);
}

TEST(CamModel, MultiToolLineSwitchesItsLayerOff)
{
    PostProcessor pp;
    pp.SetSmartWOPMultiTool(true);
    pp.AddLine(L(0, 0, 1, 0), "a");
    // The first line leaves its new layer enabled; the second, on the same layer but apart from
    // the first, switches it off.
    EXPECT_TRUE(pp.layers[0].settings.enabled);
    pp.AddLine(L(5, 0, 6, 0), "a");
    EXPECT_FALSE(pp.layers[0].settings.enabled);
}

// The index of free ends must pick what a scan of every open segment in
// order picks.
// A workpiece thickness or Clamex value that is no finite number never
// reaches the program: the workpiece stays unset (so the drawing is refused),
// the Clamex value reads 0.
TEST(CamModel, SmartWopValuesThatAreNoNumbersAreNotTaken)
{
    struct Case {
        const char* name;
        bool set;
        double top;
    };
    // The thickness comes in by two ways: as the name of a layer in smart WOP mode, and as the
    // content of a text in multi-tool mode. Both have to refuse the same values.
    for (bool multi : {false, true}) {
        // The underscore between digits stands for the decimal point, so 19_5 reads 19.5. NAN, INF
        // and -INFINITY are words that the C library's number parsing accepts as numbers, unlike
        // DICK, so a successful parse alone does not prove a usable thickness.
        for (const Case& c : {Case{"WERKSTK_19_5", true, 19.5}, Case{"WERKSTK_NAN", false, 0},
                              Case{"WERKSTK_INF", false, 0}, Case{"WERKSTK_-INFINITY", false, 0},
                              Case{"WERKSTK_DICK", false, 0}}) {
            SCOPED_TRACE(std::string(c.name) + (multi ? " as a text" : " as a layer"));
            PostProcessor pp;
            multi ? pp.SetSmartWOPMultiTool(true) : pp.SetSmartWOPMode(true);
            if (multi)
                pp.AddText(DL_TextData(0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, c.name, "", 0), "info");
            else
                pp.PP_SmartWOP(DL_LayerData(c.name, 0), 0, "");
            EXPECT_EQ(pp.workpieceSet, c.set);
            EXPECT_EQ(pp.materialTop, c.top);
        }
        PostProcessor pp;
        multi ? pp.SetSmartWOPMultiTool(true) : pp.SetSmartWOPMode(true);
        // The Clamex name still creates its layer, the first one of this new model, and the
        // refused value leaves 0 in that layer's settings.
        pp.PP_SmartWOP(DL_LayerData("CLAMEX_NAN", 0), 0, "");
        EXPECT_EQ(pp.layers[0].settings.clamexValue, 0);
    }
}

// Before each entity goes in, FindAttachSegment is asked where a line between its two points would
// join, and the answer is compared with a scan written out here. The entity is then added, so the
// next question meets an index that has just changed. The fixed seed makes a failing round come
// back on the next run.
TEST(CamModel, JoiningAgreesWithAPlainScan)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grid(0, 12);
    // Two ends on the same grid point lie up to 0.024 apart on an axis, against a tolerance of
    // 0.01. So some pairs join and others just miss, which is where an index by blocks and a scan
    // could differ.
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    // Rounds from 20 on crowd the ends into a square of 0.16 mm, so that
    // the index holds long runs of ends of one block that are added and
    // taken out again.
    for (int round = 0; round < 30; ++round) {
        PostProcessor pp;
        const double step = round < 20 ? 1.0 : 0.0125;
        for (int i = 0; i < 300; ++i) {
            const double x1 = step * grid(rng) + jitter(rng), y1 = step * grid(rng) + jitter(rng);
            const double x2 = step * grid(rng) + jitter(rng), y2 = step * grid(rng) + jitter(rng);
            PPVertex s, e;
            s.x = x1;
            s.y = y1;
            e.x = x2;
            e.y = y2;
            // The plain scan over the current segments.
            bool want = false, wantBegin = false, wantReverse = false;
            int wantSeg = -1;
            if (!pp.layers.empty()) {
                const auto& segs = pp.layers[0].segments;
                // The tolerance holds for each axis by itself and includes its limit, so ends
                // match within a box and not within a circle: a difference of 0.009 in both x and
                // y still joins.
                auto eq = [&](const PPVertex& a, const PPVertex& b) {
                    return std::fabs(a.x - b.x) <= 0.01 && std::fabs(a.y - b.y) <= 0.01 && std::fabs(a.z - b.z) <= 0.01;
                };
                // The loop stops at the first open segment that fits. A later one that lies closer
                // does not count.
                for (int k = 0; k < static_cast<int>(segs.size()) && !want; ++k) {
                    if (segs[k].closed)
                        continue;
                    const PPVertex& F = segs[k].elements.front().start;
                    const PPVertex& Lv = segs[k].elements.back().end;
                    want = true;
                    wantSeg = k;
                    // The order of these four tests is part of the result, because a line can fit
                    // at both ends. One that runs from the end of the chain back to its start
                    // would also go on at the end, but it is put in front, unreversed, as its end
                    // meets the start.
                    if (eq(e, F)) {
                        wantBegin = true;
                        wantReverse = false;
                    } else if (eq(s, F)) {
                        wantBegin = true;
                        wantReverse = true;
                    } else if (eq(s, Lv)) {
                        wantBegin = false;
                        wantReverse = false;
                    } else if (eq(e, Lv)) {
                        wantBegin = false;
                        wantReverse = true;
                    } else {
                        want = false;
                    }
                }
                bool atBegin = false, reverse = false;
                int seg = -1;
                const bool got = pp.FindAttachSegment(0, atBegin, reverse, seg, s, e);
                ASSERT_EQ(got, want) << "round " << round << " line " << i;
                if (want) {
                    ASSERT_EQ(seg, wantSeg);
                    ASSERT_EQ(atBegin, wantBegin);
                    ASSERT_EQ(reverse, wantReverse);
                }
            }
            // Circles mix closed segments in between the open ones: they take up a number in the
            // layer but must not be offered for joining.
            if (i % 17 == 0)
                pp.AddCircle(DL_CircleData(x1, y1, 0, 1), "a");
            else
                pp.AddLine(L(x1, y1, x2, y2), "a");
        }
    }
}

// --- extents, offset, optimisation, scale --------------------------------------------

TEST(CamModel, ExtentsAndOriginOffset)
{
    PostProcessor pp;
    pp.AddLine(L(10, 20, 110, 70), "a");
    struct Case {
        int selection;
        Point3 offset;
    };
    // The box runs from (10, 20) to (110, 70). Selection 1 moves its lower left corner to the
    // origin, selection 2 its middle at (60, 45), and 0 moves nothing. With 0 last, the row also
    // shows that an earlier offset is cleared and not kept.
    for (const Case& c : {Case{1, Point3(-10, -20, 0)}, Case{2, Point3(-60, -45, 0)}, Case{0, Point3()}}) {
        pp.offsetSelection = c.selection;
        pp.ComputeExtents();
        EXPECT_EQ(pp.originOffset.x, c.offset.x);
        EXPECT_EQ(pp.originOffset.y, c.offset.y);
        EXPECT_EQ(pp.originOffset.z, c.offset.z);
        EXPECT_FALSE(pp.hasDepth);
    }
    pp.scale = 2;
    pp.ComputeExtents();
    EXPECT_EQ(pp.extents.scaledMin.x, 20);
    EXPECT_EQ(pp.extents.scaledMax.y, 140);
    EXPECT_EQ(pp.originOffset.x, 0);
    // No enabled layer: the box stays empty and no offset is made of it.
    pp.layers[0].settings.enabled = false;
    for (int sel : {1, 2}) {
        pp.offsetSelection = sel;
        pp.ComputeExtents();
        // DBL_MAX is what the minimum holds before any point has lowered it; taken as a corner it
        // would give an offset of about -1.8e308.
        EXPECT_EQ(pp.extents.min.x, DBL_MAX);
        EXPECT_EQ(pp.originOffset.x, 0);
        EXPECT_EQ(pp.originOffset.y, 0);
        EXPECT_FALSE(pp.hasDepth);
    }
}

TEST(CamModel, OptimizeSegmentsJoinsTouchingChains)
{
    PostProcessor pp;
    pp.AddLine(L(0, 0, 20, 0), "a");
    pp.AddLine(L(40, 0, 50, 0), "a");
    pp.AddLine(L(20, 0.5, 30, 0), "a"); // apart from both
    // Make the gap close: move the start of the third segment.
    pp.layers[0].segments[2].elements[0].start.y = 0;
    // The arc is moved after it was added, like the third line, since AddArc and AddLine would
    // join touching ends themselves. Its new start at (0, 0) meets the start of segment 0, so the
    // pass must turn it round and put it in front.
    pp.AddArc(DL_ArcData(-10, 0, 0, 10, 90, 180), "a", false); // from (-10,10) to (-20,0)
    pp.layers[0].segments[3].elements[0].start = PPVertex{0, 0, 0, 0};
    pp.layers[0].segments[3].elements[0].end = PPVertex{-20, 0, 0, 0};
    pp.AddCircle(DL_CircleData(50, 5, 0, 5), "a"); // closed, never joined
    pp.AddLine(L(100, 0, 101, 0), "empty");
    pp.layers[1].segments.clear();
    pp.OptimizeSegments();
    const auto& segs = pp.layers[0].segments;
    EXPECT_EQ(Chain(segs[0]),
              (std::vector<std::array<double, 4>>{{-20, 0, 0, 0}, {0, 0, 20, 0}, {20, 0, 30, 0}}));
    // The arc was drawn counterclockwise; run backwards it has to be clockwise to stay the same
    // curve.
    EXPECT_TRUE(segs[0].elements[0].clockwise);
    // Joined segments are switched off but stay in the list, so the numbers of the others do not
    // shift.
    EXPECT_FALSE(segs[2].enabled);
    EXPECT_FALSE(segs[3].enabled);
    EXPECT_TRUE(segs[1].enabled);
    EXPECT_TRUE(segs[4].enabled);
    EXPECT_FALSE(pp.layers[1].settings.enabled);
    // The result tells whether the pass joined something, so false here means that the layer is
    // finished.
    EXPECT_FALSE(pp.OptimizeSegment(0));
}

// The joining pass as a plain scan of every later segment (the reference
// for the indexed one).
bool PlainOptimizeSegment(PostProcessor& pp, int layer)
{
    bool joined = false;
    auto& segs = pp.layers[layer].segments;
    int i = 0;
    // The last segment has no later partner. The size is cast before the subtraction, so an empty
    // layer gives -1 and no huge unsigned number.
    while (i < static_cast<int>(segs.size()) - 1) {
        PPVertex startA, endA;
        if (!pp.FindOpenSegment(layer, i, startA, endA))
            return joined;
        int j = i + 1;
        PPVertex startB, endB;
        while (pp.FindOpenSegment(layer, j, startB, endB)) {
            bool before;
            // The two fits that need no reversal are tried first, and the start of A before its
            // end. A pass with another order could build a different chain from the same segments.
            if (pp.PointsEqual(startA, endB)) {
                before = true;
            } else if (pp.PointsEqual(endA, startB)) {
                before = false;
            } else if (pp.PointsEqual(startA, startB)) {
                // After the turn startB and endB have to be the ends of the reversed segment, as
                // one of them becomes the new end of A below.
                pp.ReverseSegment(layer, j, startB, endB);
                before = true;
            } else if (pp.PointsEqual(endA, endB)) {
                pp.ReverseSegment(layer, j, startB, endB);
                before = false;
            } else {
                ++j;
                continue;
            }
            joined = true;
            // j begins at i + 1, so A and B are two different vectors; inserting a vector's own
            // range into itself would be undefined.
            auto& A = segs[i].elements;
            const auto& B = segs[j].elements;
            if (before) {
                A.insert(A.begin(), B.begin(), B.end());
                startA = startB;
            } else {
                A.insert(A.end(), B.begin(), B.end());
                endA = endB;
            }
            segs[j].enabled = false;
            ++j;
        }
        ++i;
    }
    return joined;
}

TEST(CamModel, OptimizeSegmentsAgreesWithAPlainScan)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grid(0, 8);
    std::uniform_real_distribution<double> jitter(-0.012, 0.012);
    int joinedSegments = 0;
    for (int round = 0; round < 30; ++round) {
        PostProcessor a;
        // Segments made directly, so that touching ones stay apart.
        a.AddLayer("a");
        for (int k = 0; k < 120; ++k) {
            PPSegment seg;
            // One to three pieces per segment, each starting where the one before ends. The 120
            // segments have their ends on only 81 grid points, so many of them touch.
            const int pieces = 1 + static_cast<int>(rng() % 3);
            double x = grid(rng) + jitter(rng), y = grid(rng) + jitter(rng);
            for (int p = 0; p < pieces; ++p) {
                PPElement e;
                e.kind = rng() % 4 == 0 ? PPArc : PPLine;
                e.start.x = x;
                e.start.y = y;
                x = grid(rng) + jitter(rng);
                y = grid(rng) + jitter(rng);
                e.end.x = x;
                e.end.y = y;
                e.startAngle = p;
                e.clockwise = rng() % 2;
                seg.elements.push_back(e);
            }
            seg.closed = rng() % 10 == 0;
            seg.enabled = rng() % 10 != 0;
            a.layers[0].segments.push_back(seg);
        }
        // A copy made before the first pass, so both ways of joining start from the same segments.
        PostProcessor b = a;
        while (a.OptimizeSegment(0)) {
        }
        while (PlainOptimizeSegment(b, 0)) {
        }
        ASSERT_EQ(a.layers[0].segments.size(), b.layers[0].segments.size());
        for (size_t k = 0; k < a.layers[0].segments.size(); ++k) {
            const auto& sa = a.layers[0].segments[k];
            const auto& sb = b.layers[0].segments[k];
            ASSERT_EQ(sa.enabled, sb.enabled) << "round " << round << " segment " << k;
            // No segment is made with more than three pieces, so a longer one must have been
            // joined. The count guards the test itself: if nothing ever joined, two idle passes
            // would agree as well.
            joinedSegments += sa.elements.size() > 3;
            ASSERT_EQ(Chain(sa), Chain(sb)) << "round " << round << " segment " << k;
            // Chain holds only coordinates, so an arc that was reversed without changing its
            // direction would show up only here.
            for (size_t e = 0; e < sa.elements.size(); ++e)
                ASSERT_EQ(sa.elements[e].clockwise, sb.elements[e].clockwise);
        }
    }
    EXPECT_GT(joinedSegments, 30);
}

TEST(CamModel, ApplyScaleScalesElementsDrillPointsAndOffset)
{
    PostProcessor pp;
    pp.AddArc(DL_ArcData(1, 2, 0, 3, 0, 90), "a", false);
    pp.AddPoint(DL_PointData(4, 5, 0), "a", 0);
    pp.originOffset = Point3(1, 1, 1);
    pp.scale = 2;
    pp.ApplyScale();
    const PPElement& e = pp.layers[0].segments[0].elements[0];
    EXPECT_DOUBLE_EQ(e.radius, 6);
    EXPECT_DOUBLE_EQ(e.centre.x, 2);
    // The arc starts at angle 0, at x 1 + 3 = 4, which the scale of 2 makes 8.
    EXPECT_DOUBLE_EQ(e.start.x, 8);
    EXPECT_DOUBLE_EQ(pp.layers[0].drillPoints[0].x, 8);
    EXPECT_DOUBLE_EQ(pp.originOffset.z, 2);
    // A second call multiplies again, 6 to 12: ApplyScale does not remember that it has run, so it
    // may be called only once per model.
    pp.ApplyScale();
    EXPECT_DOUBLE_EQ(e.radius, 12);
}

// --- approach ramp ------------------------------------------------------------------------

struct RampSetup {
    PostProcessor pp;
    // The tests point pp.currentSegment at this member. The setup therefore has to outlive the
    // ramp calls, and a copy of it would still point at the segment of the original.
    PPSegment seg;
    void Line(double x1, double y1, double x2, double y2)
    {
        PPElement e;
        e.kind = PPLine;
        e.start.x = x1;
        e.start.y = y1;
        e.end.x = x2;
        e.end.y = y2;
        seg.elements.push_back(e);
    }
};

TEST(CamRamp, LineSplitWhereTheRampEnds)
{
    RampSetup r;
    r.Line(0, 0, 100, 0);
    r.pp.currentSegment = &r.seg;
    r.pp.stepPerPass = 2;
    r.pp.rampLength = 50;
    double depth = 0, walked = 0;
    // The ramp sinks evenly from 0 to the step of 2 over 50 mm, so the line is cut at x 50 and its
    // rest runs level at -2. True means that the full step was reached. The depth comes back
    // positive although z goes down, and walked is the whole contour of 100, not only the ramp.
    EXPECT_TRUE(r.pp.MakeAnfahrt(depth, walked));
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(walked, 100);
    ASSERT_EQ(r.pp.approach.size(), 2u);
    EXPECT_EQ(r.pp.approach[0].start.z, 0);
    EXPECT_EQ(r.pp.approach[0].end.x, 50);
    EXPECT_EQ(r.pp.approach[0].end.z, -2);
    EXPECT_EQ(r.pp.approach[1].end.x, 100);
    EXPECT_EQ(r.pp.approach[1].end.z, -2);
}

TEST(CamRamp, ExactEndAndShortContour)
{
    RampSetup r;
    r.Line(0, 0, 30, 0);
    r.Line(30, 0, 60, 0);
    r.pp.currentSegment = &r.seg;
    r.pp.stepPerPass = 2;
    r.pp.rampLength = 30;
    double depth = 0, walked = 0;
    EXPECT_TRUE(r.pp.MakeAnfahrt(depth, walked));
    // The ramp ends exactly where the first line does, so nothing is split and no piece of length
    // 0 appears between the two.
    ASSERT_EQ(r.pp.approach.size(), 2u);
    EXPECT_EQ(r.pp.approach[0].end.z, -2);
    EXPECT_EQ(r.pp.approach[1].start.z, -2);

    RampSetup s;
    s.Line(0, 0, 20, 0);
    s.pp.currentSegment = &s.seg;
    s.pp.stepPerPass = 2;
    s.pp.rampLength = 50;
    // A contour of 20 is too short for a ramp of 50: it gets down only 2 * 20 / 50 = 0.8, and the
    // result is false. depth and walked still hold the values of the first ramp, which must not be
    // added to the new ones.
    EXPECT_FALSE(s.pp.MakeAnfahrt(depth, walked));
    EXPECT_NEAR(depth, 0.8, 1e-12);
    EXPECT_EQ(walked, 20);
    EXPECT_NEAR(s.pp.approach.back().end.z, -0.8, 1e-12);
}

TEST(CamRamp, ArcsCountTheirLengthAndSplitOnTheCircle)
{
    for (bool cw : {false, true}) {
        RampSetup r;
        PPElement a;
        a.kind = PPPolyArc;
        a.radius = 10;
        a.sweep = cw ? -90 : 90;
        a.clockwise = cw;
        a.start.x = 10;
        a.end.y = cw ? -10 : 10;
        r.seg.elements.push_back(a);
        r.pp.currentSegment = &r.seg;
        r.pp.stepPerPass = 1;
        r.pp.rampLength = 100;
        double depth = 0, walked = 0;
        // A quarter of a circle of radius 10 is 15.708 long in both directions: the negative sweep
        // of the clockwise arc must not make its length negative.
        EXPECT_FALSE(r.pp.MakeAnfahrt(depth, walked));
        EXPECT_NEAR(walked, 15.708, 1e-3);
    }
    RampSetup r;
    PPElement a;
    a.kind = PPArc;
    a.radius = 10;
    a.sweep = 90;
    a.start.x = 10;
    a.end.y = 10;
    r.seg.elements.push_back(a);
    r.pp.currentSegment = &r.seg;
    r.pp.stepPerPass = 1;
    r.pp.rampLength = 5;
    double depth = 0, walked = 0;
    EXPECT_TRUE(r.pp.MakeAnfahrt(depth, walked));
    ASSERT_EQ(r.pp.approach.size(), 2u);
    // 5 mm on a radius of 10 are 0.5 rad, so the cut lies at 28.648 degrees on the arc, not on the
    // chord between its ends.
    const double angle = std::atan2(r.pp.approach[0].end.y, r.pp.approach[0].end.x) * 57.29577951308232;
    EXPECT_NEAR(angle, 28.648, 1e-3);
}

// A drawing may give a circle or an arc a negative radius (the same curve):
// its length is still positive, so the ramp reaches its step and the
// passes are planned as for the positive radius, not one plunge to the
// full depth.
TEST(CamRamp, ANegativeRadiusRampsAsItsCurve)
{
    for (double r : {10.0, -10.0}) {
        SCOPED_TRACE(r);
        PostProcessor pp;
        pp.AddCircle(DL_CircleData(0, 0, 0, r), "c");
        pp.AddArc(DL_ArcData(100, 0, 0, r, 0, 180), "a", false);
        for (int layer = 0; layer < 2; ++layer) {
            pp.currentSegment = &pp.layers[layer].segments[0];
            pp.stepPerPass = 2;
            // Shorter than both curves, the circle with 62.8 and the half circle with 31.4, so the
            // step of 2 is reached inside the first piece of either.
            pp.rampLength = 10;
            double depth = 0, walked = 0;
            EXPECT_TRUE(pp.MakeAnfahrt(depth, walked)) << layer;
            EXPECT_EQ(depth, 2) << layer;
            ASSERT_FALSE(pp.approach.empty());
            const PPVertex& p = pp.approach.front().end;
            const Point3& c = pp.layers[layer].segments[0].elements[0].centre;
            EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), 10, 1e-9) << layer; // on the curve
        }
    }
}

TEST(CamRamp, CircleWhereTheRampEndsInsideIsSplit)
{
    RampSetup r;
    PPElement c;
    c.kind = PPCircle;
    c.radius = 10;
    // Only kind and radius are set. The centre is the origin, and the ramp itself chooses where to
    // enter the circle: at its top, as the start at y 10 shows.
    r.seg.elements.push_back(c);
    r.pp.currentSegment = &r.seg;
    r.pp.stepPerPass = 2;
    r.pp.rampLength = 10;
    double depth = 0, walked = 0;
    EXPECT_TRUE(r.pp.MakeAnfahrt(depth, walked));
    EXPECT_EQ(depth, 2);
    ASSERT_EQ(r.pp.approach.size(), 2u);
    const PPElement& down = r.pp.approach[0];
    EXPECT_EQ(down.kind, PPArc);
    EXPECT_TRUE(down.clockwise);
    EXPECT_DOUBLE_EQ(down.start.y, 10);
    EXPECT_EQ(down.end.z, -2);
    // 10 mm along the circle clockwise from the top: 57.3 degrees.
    const double a = std::atan2(down.end.y, down.end.x) * 57.29577951308232;
    EXPECT_NEAR(a, 90 - 57.2958, 1e-3);
    // The second arc goes on level at -2 from the cut back to the top, so the two together are one
    // full turn.
    EXPECT_DOUBLE_EQ(r.pp.approach[1].end.y, 10);
    EXPECT_EQ(r.pp.approach[1].end.z, -2);
}

} // namespace
