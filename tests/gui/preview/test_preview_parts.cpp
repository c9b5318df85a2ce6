// The preview's parts that need no window: the stage's geometry and time
// estimate (against a recording sink), the palette, the trail ring, STL
// reading, the scene boxes, view control, the pixel-format rating and the
// compact vertex store of the tool paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>
#include <unistd.h>

#include "config/regularfile.h"
#include "config/transformation.h"
#include "gui/preview/gcglinepositions.h"
#include "gui/preview/gcgmaterial.h"
#include "gui/preview/gcgpathstore.h"
#include "gui/preview/gcgpixelformat.h"
#include "gui/preview/gcgscene.h"
#include "gui/preview/gcgstage.h"
#include "gui/preview/gcgtoolpath.h"
#include "gui/preview/gcgview.h"
#include "gui/preview/stlreader.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/machineenv.h"

using qvtest::Vec;

namespace {

void ResetMachine()
{
    int names[9] = {1, 2, 3, 4, 0, 0, 0, 0, 0};
    GetAxisConfig().Build(names);
    MachineParams& mp = GetMachineParams();
    for (int i = 0; i < 9; ++i) {
        mp.Axis[i].Resolution = 1000;
        mp.Axis[i].MaxVelocity = 100;
        mp.Axis[i].MinPosition = -1000;
        mp.Axis[i].MaxPosition = 1000;
    }
    mp.DrumAxis = 2;
    mp.ClampAxes();
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.DefaultFeed = 10;
    gp.MaxS = 20000;
}

const auto* const kEnv = qvtest::AddMachineEnvironment(ResetMachine);

struct Recorded {
    int kind;
    bool marked;
    std::vector<std::array<float, 3>> points;
    bool strip;
    std::vector<bool> normals;
};

// Records what the stage draws, and keeps its vertices in a vertex store as
// the canvas does, for the run trace to read back.
class RecordingSink : public PathSink, public DrawnVertices {
public:
    void ClearLists() override
    {
        lists = 0;
        open = false;
        items.clear();
        store = std::make_unique<PathStore>();
        store->SetOnShift(shifts);
    }
    bool OpenList(int tool, int, bool) override
    {
        if (failLists)
            return false;
        ++lists;
        open = true;
        listTools.push_back(tool);
        return true;
    }
    void CloseList() override { open = false; }
    bool HasValidList() const override { return open; }
    void Line(int kind, bool marked, const float* a, const float* b, const float* normal) override
    {
        items.push_back({kind, marked, {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}}, false, {normal != nullptr}});
        if (normal)
            lastNormal = {normal[0], normal[1], normal[2]};
        store->Line(StoreStyle(kind, marked), a, b, normal);
    }
    void BeginStrip(int kind, bool marked) override
    {
        items.push_back({kind, marked, {}, true, {}});
        store->BeginStrip(StoreStyle(kind, marked));
    }
    void StripVertex(const float* p, const float* normal) override
    {
        items.back().points.push_back({p[0], p[1], p[2]});
        items.back().normals.push_back(normal != nullptr);
        store->StripVertex(p, normal);
    }
    void EndStrip(int, bool) override { store->EndStrip(); }
    void SetEngraverGreen(float g) override { green = g; }
    const DrawnVertices* Drawn() const override { return this; }
    void WatchShifts(std::function<void(long)> watch) override
    {
        shifts = std::move(watch);
        store->SetOnShift(shifts);
    }
    long DrawnCount() const override { return store->VertexCount(); }
    bool ReadDrawn(long first, long end, const Visit& visit) const override
    {
        return store->ReadVertices(first, end, nullptr, [&](long i, const float* p, bool start, int kind) {
            visit(i, p, start, kind != KindFoam && kind != KindProgrammed);
        });
    }

    int lists = 0;
    bool open = false;
    bool failLists = false;
    std::vector<int> listTools;
    std::vector<Recorded> items;
    std::array<float, 3> lastNormal{};
    float green = 1;

private:
    static PathStyle StoreStyle(int kind, bool marked)
    {
        PathStyle s;
        s.kind = kind;
        s.marked = marked;
        return s;
    }
    std::unique_ptr<PathStore> store = std::make_unique<PathStore>();
    std::function<void(long)> shifts;
};

class StageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMachine();
        settings.optFlag = false;
        settings.previewMaxLines = 1000000;
        state.SetPosition(AxisVector());
        stage.SetMachineState(&state);
        stage.RefreshToolList();
        stage.SetProgramLineCount(100);
        stage.StartProgram("t");
    }
    PreviewSettings settings;
    RecordingSink sink;
    MachineState state{"PreviewTest"};
    GcgStage stage{settings, sink};
};

// Number of arc segments drawn for a sweep at a radius.
struct ArcCase {
    double radius, sweepDeg;
    size_t vertices;
};

void PrintTo(const ArcCase& c, std::ostream* os)
{
    *os << "r" << c.radius << "_sweep" << c.sweepDeg;
}

class ArcSegments : public StageTest, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(ArcSegments, SegmentCountFollowsRadius)
{
    const ArcCase c = GetParam();
    // counter-clockwise from angle 0 to sweep about the origin
    stage.AddLine(Vec(c.radius, 0, 0), 10, false, nullptr, false);
    sink.items.clear();
    const double a = c.sweepDeg * DegToRad;
    stage.AddArc(Vec(c.radius * std::cos(a), c.radius * std::sin(a), 0), Point3(0, 0, 0), 10, 2, false);
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_EQ(sink.items[0].points.size(), c.vertices);
    // the last vertex is the target in the drawing frame (X, Z, -Y)
    EXPECT_NEAR(sink.items[0].points.back()[0], c.radius * std::cos(a), 1e-3);
    EXPECT_NEAR(sink.items[0].points.back()[2], -c.radius * std::sin(a), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Radii, ArcSegments,
                         ::testing::Values(ArcCase{100, 90, 19},      // 5 degrees
                                           ArcCase{100.001, 90, 91},  // 1 degree
                                           ArcCase{0.05, 90, 37},     // 2.5 degrees
                                           ArcCase{10, 4, 2},         // no whole step: the chord
                                           ArcCase{1000, 0.5, 2}));
// An arc shorter than one step is its chord: drawn and counted in the limits,
// through the plain path and through the drum-wrapped one.
TEST_F(StageTest, ArcBelowOneStepIsItsChordInTheLimits)
{
    for (const int drumAxis : {2, 0}) {
        SCOPED_TRACE(drumAxis);
        GetMachineParams().DrumAxis = drumAxis;
        state.SetPosition(AxisVector());
        stage.StartProgram("t");
        EXPECT_EQ(stage.GetDrumWrap().on, drumAxis == 0);
        stage.AddLine(Vec(1000, 0, 0), 10, true, nullptr, false); // rapid: no limits
        sink.items.clear();
        const double a = 0.9 * DegToRad; // 16 mm of arc at r = 1000, under one 1-degree step
        stage.AddArc(Vec(1000 * std::cos(a), 1000 * std::sin(a), 0), Point3(0, 0, 0), 10, 2, false);
        ASSERT_EQ(sink.items.size(), 1u);
        ASSERT_EQ(sink.items[0].points.size(), 2u);
        EXPECT_NEAR(sink.items[0].points[0][0], 1000, 1e-3);
        EXPECT_NEAR(sink.items[0].points[1][2], -1000 * std::sin(a), 1e-3);
        Point3 lo, hi;
        stage.GetLimits(&lo, &hi);
        EXPECT_NEAR(lo.x, 1000 * std::cos(a), 1e-6);
        EXPECT_NEAR(hi.x, 1000, 1e-6);
        EXPECT_NEAR(lo.y, 0, 1e-6);
        EXPECT_NEAR(hi.y, 1000 * std::sin(a), 1e-6);
    }
    GetMachineParams().DrumAxis = 2;
}

TEST_F(StageTest, EqualAnglesGiveAFullCircleInTheGivenDirection)
{
    stage.AddLine(Vec(10, 0, 0), 10, false, nullptr, false);
    sink.items.clear();
    stage.AddArc(Vec(10, 0, 0), Point3(0, 0, 0), 10, 2, true);
    ASSERT_EQ(sink.items.size(), 1u);
    const auto& p = sink.items[0].points;
    ASSERT_EQ(p.size(), 73u);
    // clockwise: the first step goes to negative machine Y (positive GL z)
    EXPECT_GT(p[1][2], 0);
    EXPECT_NEAR(stage.GetTotalTime(), 1 + 2 * M_PI * 10 / 10, 1e-6);
}

TEST_F(StageTest, ArcsInEveryPlane)
{
    // plane 0 (YZ): the arc runs in Y and Z, X stays
    stage.AddLine(Vec(5, 10, 0), 10, false, nullptr, false);
    sink.items.clear();
    stage.AddArc(Vec(5, 0, 10), Point3(0, 0, 0), 10, 0, false);
    ASSERT_EQ(sink.items.size(), 1u);
    for (const auto& v : sink.items[0].points) {
        EXPECT_NEAR(v[0], 5, 1e-4);
        EXPECT_NEAR(std::hypot(v[2], v[1]), 10, 1e-3);
    }
    // plane 1 (ZX) with a helix rise in Y
    sink.items.clear();
    stage.AddArc(Vec(10, 4, 0), Point3(0, 0, 0), 10, 1, true);
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_NEAR(sink.items[0].points.back()[2], -4, 1e-4);
}

// Under a transformation without a surface map (turned, tilted, scaled,
// shifted) every arc vertex is its workpiece point put through the whole
// transformation, in each plane and direction and with a helix rise.
TEST_F(StageTest, ArcVerticesUnderAnAffineTransformationAreTheWholeTransformationsPoints)
{
    struct Setup {
        const char* name;
        std::function<void(Transformation&)> apply;
    };
    const Setup setups[] = {
        {"none", [](Transformation&) {}},
        {"turned about Z off the origin",
         [](Transformation& t) {
             t.SetRotation(2, 33, Point3(4, -7, 0));
             t.SetOffset(Vec(12.5, -3, 2));
         }},
        {"tilted about X and scaled",
         [](Transformation& t) {
             t.SetRotation(0, 20, Point3(0, 1, 2));
             t.SetScaling(1.5, 0.75, 2, Point3(1, 1, 0));
         }},
    };
    struct Arc {
        int plane;
        bool clockwise;
        double startDeg, sweepDeg, radius, rise;
    };
    const Arc arcs[] = {
        {2, false, 30, 122, 20, 0}, {2, true, 200, 277, 7.5, 3},  {0, false, 10, 92, 40, 0},
        {0, true, 100, 183, 12, -5}, {1, false, -45, 302, 60, 2}, {1, true, 0, 352, 3, 0},
    };
    const Point3 centre(5, -2, 1);
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        state.SetCurrOffsetFromFile(1);
        state.SetCurrTransLevel(false, true); // a program's own transformation
        Transformation* t = state.GetActiveTransformation();
        setup.apply(*t);
        state.UpdateTransformation();
        for (const Arc& arc : arcs) {
            SCOPED_TRACE(::testing::Message() << "plane " << arc.plane << (arc.clockwise ? " cw " : " ccw ")
                                              << arc.startDeg << " + " << arc.sweepDeg);
            const int u = (arc.plane + 1) % 3, v = (arc.plane + 2) % 3, n = arc.plane;
            auto workPoint = [&](double deg, double h) {
                AxisVector p;
                p[u] = centre[u] + arc.radius * std::cos(deg * DegToRad);
                p[v] = centre[v] + arc.radius * std::sin(deg * DegToRad);
                p[n] = centre[n] + h;
                return p;
            };
            const double dir = arc.clockwise ? -1 : 1;
            stage.AddLine(workPoint(arc.startDeg, 0), 10, false, nullptr, false);
            sink.items.clear();
            stage.AddArc(workPoint(arc.startDeg + dir * arc.sweepDeg, arc.rise), centre, 10, arc.plane,
                         arc.clockwise);
            ASSERT_EQ(sink.items.size(), 1u);
            const auto& got = sink.items[0].points;
            const int steps = static_cast<int>(arc.sweepDeg / (arc.radius <= 100 ? 5.0 : 1.0));
            ASSERT_EQ(got.size(), size_t(steps) + 1);
            for (int i = 0; i <= steps; ++i) {
                const AxisVector m = t->ToMachine(
                    workPoint(arc.startDeg + dir * arc.sweepDeg * i / steps, arc.rise * i / steps));
                const float want[3] = {float(m[0]), float(m[2]), float(-m[1])};
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(got[size_t(i)][size_t(k)], want[k], 1e-5 * std::max(1.0f, std::fabs(want[k])))
                        << "vertex " << i << " coordinate " << k;
            }
        }
        state.SetCurrTransLevel(false, true);
        state.UpdateTransformation();
    }
}

TEST_F(StageTest, TimeOfLinesRapidsAndProgrammedPaths)
{
    stage.AddLine(Vec(30, 40, 0), 10, false, nullptr, false); // 50 at 10/s
    EXPECT_NEAR(stage.GetTotalTime(), 5, 1e-9);
    // rapid: 3 x the highest velocity (300), limited per axis to 100 on X
    stage.AddLine(Vec(130, 40, 0), -1, true, nullptr, false);
    EXPECT_NEAR(stage.GetTotalTime(), 6, 1e-9);
    stage.BeginCompensation();
    stage.AddProgrammedLine(Vec(200, 40, 0));
    EXPECT_NEAR(stage.GetTotalTime(), 6, 1e-9);
    EXPECT_EQ(sink.items.back().kind, KindProgrammed);
}

TEST_F(StageTest, FeedZeroOrRapidFeedNeverDividesByZero)
{
    stage.AddLine(Vec(10, 0, 0), 0, false, nullptr, false);   // default feed 10
    EXPECT_NEAR(stage.GetTotalTime(), 1, 1e-9);
    stage.AddArc(Vec(-10, 0, 0), Point3(0, 0, 0), -1, 2, false); // default feed too
    EXPECT_NEAR(stage.GetTotalTime(), 1 + M_PI, 1e-9);
    GetGeneralParams().DefaultFeed = 0;
    stage.AddLine(Vec(-20, 0, 0), 0, false, nullptr, false);
    stage.AddArc(Vec(20, 0, 0), Point3(0, 0, 0), 0, 2, false);
    EXPECT_TRUE(std::isfinite(stage.GetTotalTime()));
    EXPECT_NEAR(stage.GetTotalTime(), 1 + M_PI, 1e-9);
}

TEST_F(StageTest, PureRotaryMoveIsNotDrawnAndTakesNoTime)
{
    stage.AddLine(Vec(0, 0, 0, 90), 10, false, nullptr, false);
    EXPECT_TRUE(sink.items.empty());
    EXPECT_EQ(stage.GetTotalTime(), 0);
}

TEST_F(StageTest, ShortMovesMergeIntoTheNextOne)
{
    settings.optFlag = true;
    settings.optDist = 0.1;
    stage.AddLine(Vec(0.05, 0, 0), 10, false, nullptr, false);
    EXPECT_TRUE(sink.items.empty());
    EXPECT_EQ(stage.GetTotalTime(), 0);
    stage.AddLine(Vec(0.2, 0, 0), 10, false, nullptr, false);
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_FLOAT_EQ(sink.items[0].points[0][0], 0); // starts at the last drawn point
    EXPECT_NEAR(stage.GetTotalTime(), 0.02, 1e-12);
}

TEST_F(StageTest, CutOffModes)
{
    settings.previewMaxLines = 1000;
    // mode 0: from line 1001 on nothing is drawn, time still counts
    stage.SetProgramLineCount(3000);
    for (int l = 1; l <= 3000; ++l) {
        stage.SetLine(l);
        stage.AddLine(Vec(l, 0, 0), 10, false, nullptr, false);
    }
    EXPECT_EQ(sink.items.size(), 1000u);
    EXPECT_NEAR(stage.GetTotalTime(), 300, 1e-6);
    // mode 1: the middle hidden
    settings.previewCutMode = 1;
    int shown = 0;
    for (int l = 1; l <= 3000; ++l) {
        stage.SetLine(l);
        shown += stage.IsLineCutOff() ? 0 : 1;
    }
    EXPECT_EQ(shown, 500 + 501);
    // mode 2: about one element in three
    settings.previewCutMode = 2;
    stage.SetProgramLineCount(3000);
    shown = 0;
    for (int l = 1; l <= 3000; ++l)
        shown += stage.IsLineCutOff() ? 0 : 1;
    EXPECT_EQ(shown, 1000);
}

TEST_F(StageTest, LimitsOfRapidOnlyProgramStayInverted)
{
    stage.AddLine(Vec(10, 10, 0), -1, true, nullptr, false);
    Point3 mn, mx;
    stage.GetLimits(&mn, &mx);
    EXPECT_EQ(mn.x, 3.4028234663852886e38);
    EXPECT_EQ(mx.x, -3.4028234663852886e38);
    stage.AddLine(Vec(20, -5, 3), 10, false, nullptr, false);
    stage.GetLimits(&mn, &mx);
    EXPECT_EQ(mn.x, 10);
    EXPECT_EQ(mx.x, 20);
    EXPECT_EQ(mn.y, -5);
}

TEST_F(StageTest, NormalsAndMarkStyle)
{
    stage.AddLine(Vec(10, 0, 0), 10, false, nullptr, false);
    stage.AddLine(Vec(10, 0, -5), 10, false, nullptr, false); // vertical
    EXPECT_FLOAT_EQ(sink.lastNormal[0], 10);
    EXPECT_FLOAT_EQ(sink.lastNormal[1], 0);
    stage.SetLimitMark(true);
    stage.AddLine(Vec(20, 0, 0), -1, true, nullptr, false);
    EXPECT_EQ(sink.items.back().kind, KindRapid);
    EXPECT_TRUE(sink.items.back().marked);
}

TEST_F(StageTest, ToolChangesOpenListsAndTheIndexComesBack)
{
    ToolRecord r;
    r.number = 5;
    r.type = 3;
    r.dia1 = 12;
    r.len1 = 0;
    r.colour = 1;
    GetToolTable().AddTool(r);
    r.number = 6;
    r.type = 30;
    r.dia1 = 0;
    r.len1 = 130;
    r.colour = 60;
    GetToolTable().AddTool(r);
    stage.EndProgram();
    stage.RefreshToolList();
    stage.SetCurrentTool(0);
    const int before = stage.GetCurrentToolIndex();
    sink.lists = 0;
    stage.StartProgram("t");
    EXPECT_EQ(sink.lists, 1);
    stage.SetCurrentTool(0); // already current
    EXPECT_EQ(sink.lists, 1);
    stage.SetCurrentTool(5);
    stage.SetCurrentTool(0);
    EXPECT_EQ(sink.lists, 3);
    stage.SetCurrentTool(6);
    stage.EndProgram();
    EXPECT_EQ(stage.GetCurrentToolIndex(), before);
    const auto& e = stage.GetToolEntries();
    const ToolEntry& t5 = e[size_t(stage.FindToolIndex(5))];
    EXPECT_EQ(t5.material, 32);
    EXPECT_DOUBLE_EQ(t5.scale.x, 2);
    EXPECT_DOUBLE_EQ(t5.scale.z, 2);
    const ToolEntry& t6 = e[size_t(stage.FindToolIndex(6))];
    EXPECT_EQ(t6.material, 1);
    EXPECT_DOUBLE_EQ(t6.scale.x, 1);
    EXPECT_DOUBLE_EQ(t6.scale.z, 2);
    EXPECT_EQ(ShapeOfToolType(t6.type), DefaultShape);
    EXPECT_EQ(ShapeOfToolType(-1), DefaultShape);
    EXPECT_EQ(ShapeOfToolType(13), 13);
    // unknown tool: an end mill of diameter 1, length 15
    stage.AddToolEntry(77);
    const ToolEntry& u = stage.GetToolEntries().back();
    EXPECT_EQ(u.name, "unknown Tool");
    EXPECT_EQ(u.type, 1);
    GetToolTable().Clear();
}

TEST_F(StageTest, NoListNameMeansNothingDrawn)
{
    stage.EndProgram();
    sink.failLists = true;
    stage.StartProgram("t");
    stage.AddLine(Vec(10, 0, 0), 10, false, nullptr, false);
    EXPECT_TRUE(sink.items.empty());
    stage.EndProgram();
}

TEST_F(StageTest, LinePositionsAndToolOnCursor)
{
    stage.SetLine(3);
    stage.AddLine(Vec(10, 0, 0), 10, false, nullptr, false);
    const auto& lp = stage.GetLinePositions();
    ASSERT_EQ(lp.Size(), 4u);
    EXPECT_TRUE(stage.IsLinePositionSet(3));
    EXPECT_FALSE(stage.IsLinePositionSet(1));
    stage.SetLiveToolPosition(Vec(1, 2, 3));
    stage.SetToolOnCursor(0);
    stage.SetToolOnCursor(9);
    EXPECT_EQ(stage.GetLivePosition()[0], 1);
    stage.SetToolOnCursor(3);
    EXPECT_EQ(stage.GetLivePosition()[0], 0); // the start of line 3's move
}

TEST_F(StageTest, LinePositionsOfLinesWithoutAMoveTakeAboutOneByteALine)
{
    // a long program keeps one position for each of its lines, packed
    constexpr int kLines = 100000;
    stage.EndProgram();
    stage.SetProgramLineCount(kLines);
    stage.StartProgram("t");
    stage.SetLine(kLines);
    stage.AddLine(Vec(10, 0, 0), 10, false, nullptr, false);
    ASSERT_EQ(stage.GetLinePositions().Size(), size_t(kLines) + 1);
    EXPECT_TRUE(stage.IsLinePositionSet(kLines));
    EXPECT_FALSE(stage.IsLinePositionSet(kLines - 1));
    EXPECT_LE(stage.LinePositionBytes(), size_t(kLines) * 2);
    stage.SetToolOnCursor(kLines);
    EXPECT_EQ(stage.GetLivePosition()[0], 0);
}

TEST(LinePositions, EveryPointComesBackBitForBitWhereverItsLineLies)
{
    // points whose floats step by little, by a lot, across zero and the
    // exponents, and the odd values a float can hold
    const float odd[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 3.4e38f, -3.4e38f, std::nanf(""), 1e-3f, -250.125f};
    std::vector<LinePosition> points;
    for (int i = 0; i < 1000; ++i) {
        LinePosition p;
        p.x = 100.0f + 1.25f * float(i);
        p.y = (i / 2) % 2 ? 2.0f : 0.0f;
        p.z = odd[static_cast<size_t>(i) % std::size(odd)];
        points.push_back(p);
    }
    auto same = [](const LinePosition& a, const LinePosition& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    LinePositionTable table;
    table.Reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        table.Record(i, points[i]);
    ASSERT_EQ(table.Size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(same(table.At(i), points[i])) << "line " << i;
        EXPECT_TRUE(table.IsOwn(i));
    }
    EXPECT_LT(table.Bytes(), points.size() * sizeof(LinePosition));
    // a line that has its point keeps it
    table.Record(5, LinePosition(Point3(9, 9, 9)));
    EXPECT_TRUE(same(table.At(5), points[5]));
    EXPECT_FALSE(table.IsOwn(points.size()));
}

TEST(LinePositions, LinesJumpedOverTakeTheLastPointUntilTheirOwnMoveComes)
{
    LinePositionTable table;
    table.Push(LinePosition(Point3(1, 2, 3)), true);
    table.Record(200, LinePosition(Point3(4, 5, 6)));
    ASSERT_EQ(table.Size(), 201u);
    struct Case {
        size_t line;
        float x;
        bool own;
    };
    // line 7 in a full (packed) group, line 150 in the last one, line 199
    // just before the one that moved
    const Case before[] = {{0, 1, true}, {7, 1, false}, {150, 1, false}, {199, 1, false}, {200, 4, true}};
    for (const Case& c : before) {
        EXPECT_EQ(table.At(c.line).x, c.x) << "line " << c.line;
        EXPECT_EQ(table.IsOwn(c.line), c.own) << "line " << c.line;
    }
    // a loop back: the lines jumped over get their own points later
    table.Record(7, LinePosition(Point3(-7, 0, 0)));
    table.Record(150, LinePosition(Point3(-150, 0, 0)));
    const Case after[] = {{0, 1, true}, {6, 1, false}, {7, -7, true}, {8, 1, false},
                          {150, -150, true}, {199, 1, false}, {200, 4, true}};
    for (const Case& c : after) {
        EXPECT_EQ(table.At(c.line).x, c.x) << "line " << c.line;
        EXPECT_EQ(table.IsOwn(c.line), c.own) << "line " << c.line;
    }
    EXPECT_EQ(table.At(7).y, 0);
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Bytes(), 0u);
}

TEST(LineStarts, EveryNumberComesBackWhereverItsLineLiesAndLinesBetweenHaveNone)
{
    LineStartTable table;
    // steps of every size, a line with none every seventh; line 1000 far on
    std::vector<uint32_t> expected;
    uint32_t v = 0;
    for (int i = 0; i < 700; ++i) {
        v += i % 3 == 0 ? 36u : (i % 3 == 1 ? 1000u : 0u);
        if (i == 600)
            v = LineStartTable::kNone - 1; // the largest number a line can have
        expected.push_back(i % 7 == 3 ? LineStartTable::kNone : v);
        if (expected.back() != LineStartTable::kNone)
            table.Set(static_cast<size_t>(i), v);
    }
    table.Set(1000, 5);
    ASSERT_EQ(table.Size(), 1001u);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.Get(i), expected[i]) << "line " << i;
        EXPECT_EQ(table.Has(i), expected[i] != LineStartTable::kNone) << "line " << i;
    }
    struct Case {
        size_t from, next;
    };
    const Case next[] = {{3, 4}, {699, 699}, {700, 1000}, {1000, 1000}, {1001, 1001}, {5000, 1001}};
    for (const Case& c : next)
        EXPECT_EQ(table.NextWith(c.from), c.next) << "from line " << c.from;
    EXPECT_EQ(table.Get(800), LineStartTable::kNone);
    EXPECT_EQ(table.Get(5000), LineStartTable::kNone);
    // lines set later (a loop back, a start moved by one) in a full group and
    // in the last one
    table.Set(3, 77);
    table.Set(10, table.Get(10) + 1);
    table.Set(900, 9);
    EXPECT_EQ(table.Get(3), 77u);
    EXPECT_EQ(table.Get(10), expected[10] + 1);
    EXPECT_EQ(table.Get(11), expected[11]);
    EXPECT_EQ(table.Get(900), 9u);
    EXPECT_EQ(table.NextWith(701), 900u);
    EXPECT_LT(table.Bytes(), table.Size() * sizeof(uint32_t));
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Bytes(), 0u);
}

TEST_F(StageTest, SamePositionTwiceAddsOneTrailPoint)
{
    stage.EndProgram();
    const int before = stage.GetTrail().Size();
    stage.SetToolPosition(Vec(5, 5, 5), true);
    stage.SetToolPosition(Vec(5, 5, 5), true);
    EXPECT_EQ(stage.GetTrail().Size(), before + 1);
}

// --- the run trace -------------------------------------------------------------------

// A back end whose program line the test sets.
class CursorBackEnd : public BackEnd {
public:
    int OnProgress(int) override { return 0; }
    int GetCursor() override { return cursor; }
    int cursor = 0;
};

class TraceTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        previous = currentBackEnd.exchange(&backEnd);
    }
    void TearDown() override { currentBackEnd = previous; }
    // Lines 1..n: a move to X = 10 * line each.
    void Lines(int first, int last)
    {
        for (int l = first; l <= last; ++l) {
            stage.SetLine(l);
            stage.AddLine(Vec(10.0 * l, 0, 0), 100, false, nullptr, false);
        }
    }
    // A report of the running machine at `line`.
    void Tick(int line)
    {
        backEnd.cursor = line;
        stage.SetToolPosition(Vec(1000 + line, 0, 0), false);
    }
    CursorBackEnd backEnd;
    BackEnd* previous = nullptr;
};

// A program that never ends (a loop back to its first line) keeps the moves
// of its first pass only, and with the tool path switched off the trace keeps
// nothing at all: its memory does not grow with the preview's bound.
TEST_F(TraceTest, ALoopKeepsItsFirstPassAndTheTrailOffKeepsNothing)
{
    for (int pass = 0; pass < 20000; ++pass)
        Lines(1, 3);
    stage.EndProgram();
    const ProgramTrace& trace = stage.GetProgramTrace();
    EXPECT_LE(trace.Size(), 4u) << "one pass of three lines";
    EXPECT_LT(trace.Bytes(), 1024u);

    settings.showToolPath = false;
    stage.StartProgram("t");
    Lines(1, 50000);
    stage.EndProgram();
    EXPECT_EQ(stage.GetProgramTrace().Size(), 0u);
    EXPECT_EQ(stage.GetProgramTrace().Bytes(), 0u);
}

// The first report of a run follows from the line the run started at: a
// run from line 900 of 1000 gives the trail none of the 899 lines before it,
// and one report never gives it more points than it holds.
TEST_F(TraceTest, TheFirstReportOfARunStartsAtItsLineAndAReportGivesAtMostATrailFull)
{
    settings.toolPathMaxLines = 10000; // the smallest trail
    stage.ClearToolPaths();
    Lines(1, 30000);
    stage.EndProgram();
    ASSERT_GE(stage.GetProgramTrace().Size(), 30000u);
    stage.BeginRun(900);
    Tick(900);
    const int atStart = stage.GetTrail().Size();
    EXPECT_LE(atStart, 2) << "nothing before the run's first line";
    Tick(905);
    EXPECT_EQ(stage.GetTrail().Size(), atStart + 5) << "lines 900..904, as drawn";
    EXPECT_FLOAT_EQ(stage.GetTrail().At(stage.GetTrail().Size() - 1).x, 9040.f);

    // without BeginRun (a run the window did not announce): its first report
    // starts at the machine's line
    stage.SetToolPosition(Vec(0, 0, 0), true);
    stage.ClearToolPaths();
    const int capacity = stage.GetTrail().Capacity();
    Tick(29000);
    EXPECT_LE(stage.GetTrail().Size(), 2);
    // a jump back, then 20000 lines in one report: the trail takes the last
    // of them, as many as it holds
    Tick(2);
    Tick(22002);
    EXPECT_EQ(stage.GetTrail().Size(), capacity - 1);
    EXPECT_FLOAT_EQ(stage.GetTrail().At(stage.GetTrail().Size() - 1).x, 220010.f);
}

// The trace keeps no vertices of its own: it reads the drawn paths back.
// 300 half circles of 181 vertices each cost it their lines' starts, and a
// run still gets every vertex of the lines it has done, on their arcs.
TEST_F(TraceTest, TheTraceReadsTheDrawnPathsBackAndKeepsNoVerticesOfItsOwn)
{
    settings.toolPathMaxLines = 100000;
    stage.ClearToolPaths();
    const int lines = 300;
    for (int l = 1; l <= lines; ++l) {
        stage.SetLine(l);
        const double x = 300.0 * (l - 1);
        stage.AddArc(Vec(x + 300, 0, 0), Point3(x + 150, 0, 0), 100, 2, l % 2 == 0);
    }
    stage.SetLine(lines + 1);
    stage.EndProgram();
    const long drawn = sink.DrawnCount();
    ASSERT_GT(drawn, 50000);
    EXPECT_LT(stage.GetProgramTrace().Bytes(), 4096u) << "bytes for " << drawn << " vertices of " << lines << " lines";

    stage.BeginRun(0);
    Tick(1);
    const GcgToolPath& t = stage.GetTrail();
    const int before = t.Size();
    Tick(101);
    EXPECT_GE(t.Size() - before, 100 * 180) << "lines 1..100, every vertex";
    int offArc = 0, gaps = 0;
    for (int k = before + 1; k < t.Size(); ++k) {
        const TrailPoint& p = t.At(k);
        const double cx = 300.0 * std::floor(p.x / 300.0) + 150; // drawing frame: x = X, z = -Y
        offArc += std::fabs(std::hypot(p.x - cx, p.z) - 150) > 0.002;
        gaps += p.gap;
    }
    EXPECT_EQ(offArc, 0) << "points off their arc";
    EXPECT_EQ(gaps, 0);
    EXPECT_FLOAT_EQ(t.At(t.Size() - 1).x, 30000.f) << "the end of line 100";
}

// A strip that goes on flat after a plunge is kept again from its joint on:
// the line starts and the beam's changes kept for the vertices after the
// joint move with them.  On a laser, line 6 (beam off) leaves the only gap
// of the flat pass, and a report at line 5 ends the trail at line 4's end.
TEST_F(TraceTest, LineStartsAndBeamChangesFollowAStripThatGoesOnFlat)
{
    GetGeneralParams().MachineType = 1;
    stage.ClearToolPaths();
    stage.StartProgram("t");
    stage.SetLine(1);
    stage.AddCmd(NcCommand('M', 3, 0));
    stage.AddCmd(NcCommand('S', 0, 1000));
    stage.AddLine(Vec(0, 0, -1), 100, false, nullptr, false); // the plunge
    for (int l = 2; l <= 14; ++l) {
        stage.SetLine(l);
        stage.AddCmd(NcCommand('S', 0, l == 6 ? 0 : 1000));
        stage.AddLine(Vec(l - 1.0, 0, -1), 100, false, nullptr, false);
    }
    stage.SetLine(15);
    stage.EndProgram();
    stage.BeginRun(0);
    Tick(1);
    Tick(5);
    const GcgToolPath& t = stage.GetTrail();
    EXPECT_FLOAT_EQ(t.At(t.Size() - 1).x, 3.f) << "the end of line 4";
    Tick(15);
    std::vector<float> gaps, flat;
    for (int k = 0; k < t.Size(); ++k)
        if (t.At(k).y == -1.f) {
            flat.push_back(t.At(k).x);
            if (t.At(k).gap)
                gaps.push_back(t.At(k).x);
        }
    EXPECT_EQ(flat.size(), 14u) << "the plunge's end and lines 2..14";
    EXPECT_EQ(gaps, std::vector<float>{5.f}) << "line 6 ends at X 5";
    GetGeneralParams().MachineType = 0;
}

// On a laser the moves with the beam off (S0, M5) and the rapids are not
// marked as done: the trail leaves a gap over them; on a router every move
// is marked.
TEST_F(TraceTest, OnALaserOnlyMovesWithTheBeamOnAreMarkedAsDone)
{
    struct Case {
        int machineType;
        bool traverseMarked;
    } cases[] = {{1, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machineType);
        GetGeneralParams().MachineType = c.machineType;
        stage.ClearToolPaths();
        stage.StartProgram("t");
        stage.SetLine(1);
        stage.AddCmd(NcCommand('M', 3, 0));
        stage.AddCmd(NcCommand('S', 0, 1000));
        stage.AddLine(Vec(10, 0, 0), 100, false, nullptr, false); // burn
        stage.SetLine(2);
        stage.AddCmd(NcCommand('S', 0, 0));
        stage.AddLine(Vec(10, 5, 0), 100, false, nullptr, false); // S0 traverse
        stage.SetLine(3);
        stage.AddCmd(NcCommand('S', 0, 500));
        stage.AddLine(Vec(0, 5, 0), 100, false, nullptr, false); // burn
        stage.SetLine(4);
        stage.AddLine(Vec(0, 10, 0), 100, true, nullptr, false); // rapid
        stage.SetLine(5);
        stage.EndProgram();
        stage.BeginRun(0);
        Tick(1);
        Tick(5);
        const GcgToolPath& t = stage.GetTrail();
        ASSERT_GE(t.Size(), 4);
        const int n = t.Size();
        // the last four points: ends of the burn, the traverse, the burn, the rapid
        EXPECT_FALSE(t.At(n - 4).gap);
        EXPECT_EQ(t.At(n - 3).gap, !c.traverseMarked);
        EXPECT_FALSE(t.At(n - 2).gap);
        EXPECT_EQ(t.At(n - 1).gap, !c.traverseMarked);
    }
    GetGeneralParams().MachineType = 0;
}

TEST_F(StageTest, SpindleSpeedSetsEngraverGreen)
{
    stage.AddCmd(NcCommand('S', 0, 10000));
    EXPECT_FLOAT_EQ(sink.green, 0.55f);
}

TEST_F(StageTest, AutoLineResolutionUsesTheWholeFileSize)
{
    settings.autoOpt = true;
    qvtest::TempDir dir(false);
    struct Case {
        uint64_t size;
        double dist;
    } cases[] = {{100, 0.01}, {2999999, 0.01}, {3000000, 0.1}, {150000000, 1.0}, {(1ull << 32) + 100, 2.0}};
    for (const Case& c : cases) {
        const auto p = dir / "f.nc";
        { std::ofstream(p.string()); }
        std::filesystem::resize_file(p, c.size); // sparse
        stage.AutoLineResolution(p.string());
        EXPECT_DOUBLE_EQ(settings.optDist, c.dist) << c.size;
    }
    stage.AutoLineResolution((dir / "missing.nc").string());
    EXPECT_DOUBLE_EQ(settings.optDist, 0.03);
}

// --- palette and trail ---------------------------------------------------------------

TEST(Palette, ColoursAndFallbacks)
{
    GcgMaterial m;
    EXPECT_EQ(m.GetCount(), 60);
    const wxColour first = m.GetColour(0);
    EXPECT_EQ(first.Red(), 19);
    EXPECT_EQ(first.Green(), 156);
    EXPECT_EQ(first.Blue(), 19);
    EXPECT_EQ(m.GetColour(-1), first);
    EXPECT_EQ(m.GetColour(60), first);
    EXPECT_EQ(m.Get(0).index, 1);
    EXPECT_EQ(m.Get(61).index, 1);
    EXPECT_FLOAT_EQ(m.Get(28).diffuse[3], 0.5f);
    EXPECT_FLOAT_EQ(m.Get(29).diffuse[3], 0.25f);
    EXPECT_FLOAT_EQ(m.Get(30).diffuse[3], 0.33f);
    EXPECT_FLOAT_EQ(m.Get(31).diffuse[3], 1.f);
    EXPECT_FLOAT_EQ(m.Get(41).diffuse[1], m.Get(1).diffuse[1]);
    EXPECT_FLOAT_EQ(m.Get(60).specular[0], m.Get(20).specular[0]);
    EXPECT_EQ(ToolColourMaterial(0), 1);
    EXPECT_EQ(ToolColourMaterial(60), 1);
    EXPECT_EQ(ToolColourMaterial(1), 32);
}

TEST(Trail, RingKeepsCapacityMinusOnePoints)
{
    GcgToolPath t;
    int setting = 500;
    t.Clear(setting, Point3(0, 0, 0));
    EXPECT_EQ(setting, 10000);
    for (int i = 1; i < 9999; ++i)
        t.AddPoint(Point3(i, 0, 0), i % 2 == 0);
    EXPECT_EQ(t.Size(), 9999);
    EXPECT_FLOAT_EQ(t.At(0).x, 0);
    t.AddPoint(Point3(9999, 2, 3), true);
    EXPECT_EQ(t.Size(), 9999);
    EXPECT_FLOAT_EQ(t.At(0).x, 1); // the oldest went
    const TrailPoint& last = t.At(9998);
    EXPECT_FLOAT_EQ(last.y, 3);
    EXPECT_FLOAT_EQ(last.z, -2);
    EXPECT_FLOAT_EQ(last.b, 0); // yellow while not running
    setting = 5000000;
    t.SetCapacity(setting);
    EXPECT_EQ(setting, 1000000);
}

// The resident memory of this process, MB.
double ResidentMb()
{
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

TEST(Trail, AnEmptyRingTakesNoMemoryUntilItsPointsCome)
{
    // the largest ring (a million points, 28 MB) at the start of a preview
    // holds only the first point
    const double before = ResidentMb();
    GcgToolPath t;
    int setting = GcgToolPath::MaxCapacity;
    t.Clear(setting, Point3(1, 2, 3));
    EXPECT_LT(ResidentMb() - before, 2.0);
    ASSERT_EQ(t.Size(), 1);
    EXPECT_FLOAT_EQ(t.At(0).x, 1);
    for (int i = 0; i < 200000; ++i)
        t.AddPoint(Point3(i, 0, 0), true);
    EXPECT_EQ(t.Size(), 200001);
    EXPECT_FLOAT_EQ(t.At(200000).x, 199999);
}

// --- STL -------------------------------------------------------------------------------

std::string Facet(const char* fmt, double n, double v)
{
    char buf[512];
    snprintf(buf, sizeof buf,
             "facet normal %s %s %s\n outer loop\n  vertex %s %s %s\n  vertex %s %s %s\n  vertex %s %s %s\n"
             " endloop\nendfacet\n",
             fmt, fmt, fmt, fmt, fmt, fmt, fmt, fmt, fmt, fmt, fmt, fmt);
    char out[1024];
    snprintf(out, sizeof out, buf, 0.0, 0.0, n, 0.0, 0.0, 0.0, v, 0.0, 0.0, 0.0, v, -v);
    return out;
}

TEST(StlAscii, NumbersOfAnyWidthInTheCLocale)
{
    for (const char* fmt : {"%e", "%g", "%.0f", "%.9f"}) {
        const std::string text = "solid a\n" + Facet(fmt, 1, 2.5) + Facet(fmt, 1, 4) + "endsolid a\n";
        StlMesh m;
        ASSERT_TRUE(ParseStlAscii(text, 0, m)) << fmt;
        ASSERT_EQ(m.TriangleCount(), 2u);
        if (std::strcmp(fmt, "%.0f") != 0) {
            EXPECT_FLOAT_EQ(m.triangles[6], 2.5f) << fmt;
            EXPECT_FLOAT_EQ(m.box.min[2], -4);
            EXPECT_FLOAT_EQ(m.box.max[0], 4);
            EXPECT_EQ(m.box.largest, 0);
        }
    }
    // a German locale does not change the reading
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        StlMesh m;
        EXPECT_TRUE(ParseStlAscii("solid a\n" + Facet("%e", 1, 2.5) + "endsolid\n", 0, m));
        std::setlocale(LC_NUMERIC, "C");
        EXPECT_FLOAT_EQ(m.triangles[6], 2.5f);
    }
}

TEST(StlAscii, SecondSolidAndErrors)
{
    const std::string two = "solid a\n" + Facet("%e", 1, 1) + "endsolid a\nsolid b\n" + Facet("%e", 1, 7) +
                            Facet("%e", 1, 8) + "endsolid b\n";
    StlMesh m;
    ASSERT_TRUE(ParseStlAscii(two, 1, m));
    EXPECT_EQ(m.TriangleCount(), 2u);
    EXPECT_FLOAT_EQ(m.box.max[0], 8);
    const char* bad[] = {
        "solid a\nfacet normal 0 0 1\n vertex 1 2\nendfacet\n",            // two numbers
        "solid a\nfacet normal 0 0 x\nendfacet\n",                          // not a number
        "solid a\nfacet normal 0 0 1\n vertex 1 2 3\n vertex 1 2 3\nendfacet\n", // two vertices
        "solid a\nfacet normal 0 0 1\n vertex 1 2 3\n",                     // facet left open
        "solid a\nouter loop\n",                                            // no facet on line 2
        "",
    };
    for (const char* b : bad) {
        StlMesh e;
        EXPECT_FALSE(ParseStlAscii(b, 0, e)) << b;
        EXPECT_EQ(e.TriangleCount(), 0u);
    }
}

std::string BinaryStl(uint32_t count, int complete, const char* header = "binary")
{
    std::string s(80, ' ');
    std::memcpy(s.data(), header, std::strlen(header));
    s.append(reinterpret_cast<const char*>(&count), 4);
    for (int i = 0; i < complete; ++i) {
        float f[12] = {0, 0, 1, float(i), 0, 0, 1, float(-i - 1), 0, 0, 1, 2};
        s.append(reinterpret_cast<const char*>(f), 48);
        s.append(2, '\0');
    }
    return s;
}

TEST(StlBinary, BoxOverAllVertices)
{
    StlMesh m;
    ASSERT_TRUE(ParseStlBinary(BinaryStl(2, 2), m));
    EXPECT_EQ(m.TriangleCount(), 2u);
    EXPECT_FLOAT_EQ(m.box.min[0], 0);
    EXPECT_FLOAT_EQ(m.box.max[0], 1);
    EXPECT_FLOAT_EQ(m.box.min[1], -2);
    EXPECT_FLOAT_EQ(m.box.max[2], 2);
    ASSERT_TRUE(ParseStlBinary(BinaryStl(0, 0), m));
    EXPECT_EQ(m.TriangleCount(), 0u);
    EXPECT_FALSE(m.hasBox);
    EXPECT_FALSE(ParseStlBinary(std::string(83, 'a'), m));
    // a header starting with "solid" is not mistaken for ASCII
    StlMesh a;
    EXPECT_FALSE(ParseStlAscii(BinaryStl(1, 1, "solid x"), 0, a));
}

TEST(StlBinary, OnlyWhenTheSizeFitsTheCount)
{
    // 84 + 50 x count bytes, nothing more or less.
    StlMesh m;
    for (const std::string& bytes : {BinaryStl(3, 2), BinaryStl(2, 2) + "xyz", BinaryStl(0xFFFFFFFFu, 1),
                                     BinaryStl(1, 2)}) {
        EXPECT_FALSE(ParseStlBinary(bytes, m)) << bytes.size();
        EXPECT_EQ(m.TriangleCount(), 0u);
    }
}

TEST(StlAscii, KeywordsInAnyCaseAndEverySolid)
{
    std::string upper = "SOLID PART\n" + Facet("%g", 1, 2) + "ENDSOLID PART\n";
    for (const char* k : {"facet normal", "outer loop", "vertex", "endloop", "endfacet"})
        for (size_t at = upper.find(k); at != std::string::npos; at = upper.find(k))
            for (size_t i = 0; i < std::strlen(k); ++i)
                upper[at + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[at + i])));
    const std::string mixed = "Solid a\n" + std::string("Facet Normal 0 0 1\n Outer Loop\n  Vertex 0 0 0\n"
                                                        "  Vertex 1 0 0\n  Vertex 0 1 0\n EndLoop\nEndFacet\n") +
                              "EndSolid a\n";
    for (const std::string& text : {upper, mixed}) {
        StlMesh m;
        std::string error;
        ASSERT_TRUE(ParseStl(text, 0, m, error)) << text;
        EXPECT_EQ(m.TriangleCount(), 1u);
        EXPECT_LE(m.box.max[0], 2.0f); // never read as binary garbage
    }
    // Every solid of a file, or one of them.
    const std::string two = "solid a\n" + Facet("%e", 1, 1) + "endsolid a\nsolid b\n" + Facet("%e", 1, 7) +
                            Facet("%e", 1, 8) + "endsolid b\n";
    StlMesh all, second;
    std::string error;
    ASSERT_TRUE(ParseStl(two, StlAllSolids, all, error));
    EXPECT_EQ(all.TriangleCount(), 3u);
    EXPECT_FLOAT_EQ(all.box.min[0], 0);
    EXPECT_FLOAT_EQ(all.box.max[0], 8);
    ASSERT_TRUE(ParseStl(two, 1, second, error));
    EXPECT_EQ(second.TriangleCount(), 2u);
}

TEST(Stl, NeitherAsciiNorBinaryGivesAnErrorAndNoModel)
{
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"broken ascii of binary size", "solid a\nfacet normal 0 0 1\n vertex 1 2\nendfacet\nendsolid a\n" +
                                            std::string(84 + 50 - 54, ' ')},
        {"ascii of over 84 bytes", "solid a\nfacet normal 0 0 1\n outer loop\n  vertex 1 2 3\n  vertex x\n" +
                                       std::string(100, ' ')},
        {"text", std::string(300, 'x')},
        {"short", "solid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StlMesh m;
        std::string error;
        EXPECT_FALSE(ParseStl(c.bytes, StlAllSolids, m, error));
        EXPECT_EQ(m.TriangleCount(), 0u);
        EXPECT_FALSE(error.empty());
    }
    StlMesh b;
    std::string error;
    ASSERT_TRUE(ParseStl(BinaryStl(2, 2, "solid but binary"), StlAllSolids, b, error)) << error;
    EXPECT_EQ(b.TriangleCount(), 2u);
}

TEST(StlFiles, GeneratedModelsRead)
{
    const std::filesystem::path res = std::filesystem::path(QV_SOURCE_DIR) / "resources";
    for (const char* f : {"tools/custom.stl", "tools/endmill.stl", "tools/drill.stl", "tools/ballnose.stl",
                          "tools/vtip.stl", "tools/tslot.stl", "tools/torus.stl", "tools/lollipop.stl",
                          "tools/countersink.stl", "tools/dovetail.stl", "tools/reamer.stl", "tools/tapdrill.stl",
                          "tools/centerdrill.stl", "tools/knife.stl", "tools/roller.stl", "tools/beam.stl",
                          "tools/point.stl", "tools/default.stl", "stl/logo.stl", "stl/arrow.stl",
                          "stl/horseshoe.stl"}) {
        std::string bytes;
        ASSERT_TRUE(RegularFile::ReadWhole((res / f).string(), bytes)) << f;
        StlMesh m;
        ASSERT_TRUE(ParseStlAscii(bytes, 0, m) || ParseStlBinary(bytes, m)) << f;
        EXPECT_GT(m.TriangleCount(), 4u) << f;
    }
    // tool models: diameter 6, length 65
    std::string bytes;
    RegularFile::ReadWhole((res / "tools/default.stl").string(), bytes);
    StlMesh m;
    ASSERT_TRUE(ParseStlAscii(bytes, 0, m));
    EXPECT_NEAR(m.box.size[0], 6, 0.01);
    EXPECT_NEAR(m.box.size[2], 65, 0.01);
    RegularFile::ReadWhole((res / "tools/ballnose.stl").string(), bytes);
    ASSERT_TRUE(ParseStlAscii(bytes, 1, m)); // the holder
    EXPECT_NEAR(m.box.max[1], 65, 0.01);
}

// --- scene ---------------------------------------------------------------------------------

TEST(Scene, MachineBoxTilesAndSortedLimits)
{
    MachineBox b = ComputeMachineBox(0, 400, 0, 300, -100, 0, false, false, 0);
    EXPECT_FLOAT_EQ(MachineTileSize(b), 10);
    EXPECT_NEAR(b.diagonal, 509.90, 0.01);
    EXPECT_FLOAT_EQ(b.max[1], -300);
    EXPECT_FLOAT_EQ(b.centre[1], -150);
    const auto tiles = MachineTiles(b, 10);
    size_t floor = 0;
    for (const auto& t : tiles)
        floor += t.plane == 2;
    EXPECT_EQ(floor, 39u * 29u);
    // neighbours along a row alternate
    EXPECT_NE(tiles[0].flag, tiles[1].flag);
    // swapped limits draw the same box
    MachineBox s = ComputeMachineBox(400, 0, 300, 0, 0, -100, false, false, 0);
    EXPECT_FLOAT_EQ(s.size[0], 400);
    EXPECT_FLOAT_EQ(s.min[0], 0);
    EXPECT_EQ(MachineTiles(s, MachineTileSize(s)).size(), tiles.size());
    // foam cutter and no Z axis
    MachineBox f = ComputeMachineBox(0, 400, 0, 300, -100, 0, false, true, 250);
    EXPECT_FLOAT_EQ(f.min[2], 0);
    EXPECT_FLOAT_EQ(f.max[2], 250);
    MachineBox n = ComputeMachineBox(0, 400, 0, 300, -100, 0, true, false, 0);
    EXPECT_FLOAT_EQ(n.min[2], -10);
    EXPECT_FLOAT_EQ(MachineTileSize(n), 30);
    for (const auto& t : MachineTiles(n, 30))
        EXPECT_EQ(t.plane, 2);
}

// A machine much longer than one of its sides (a laser with a Z of 1 mm, a
// foam cutter without wire length) keeps its walls at a few hundred tiles a
// side: a tenth of the short side alone would make a hundred million tiles
// and hold the window while it compiles them.
TEST(Scene, TilesStayFewHundredASideWhateverTheShortestSide)
{
    struct Case {
        const char* what;
        MachineBox box;
        bool floor; // a whole tile fits the floor
    };
    const Case cases[] = {
        {"laser 1300 x 900, Z 1 mm", ComputeMachineBox(0, 1300, 0, 900, -1, 0, false, false, 0), true},
        {"plotter 2000 x 0.05", ComputeMachineBox(0, 2000, 0, 0.05, -50, 0, false, false, 0), false},
        {"foam cutter, wire length 0", ComputeMachineBox(0, 1000, 0, 500, -100, 0, false, true, 0), true},
    };
    for (const Case& c : cases) {
        const float largest = std::max({c.box.size[0], c.box.size[1], c.box.size[2]});
        const float tile = MachineTileSize(c.box);
        EXPECT_GE(tile, largest / 400) << c.what;
        if (!(tile >= largest / 400))
            continue; // not built on that many tiles here
        const auto tiles = MachineTiles(c.box, tile);
        EXPECT_LE(tiles.size(), 3u * 400u * 400u) << c.what;
        size_t floor = 0;
        for (const auto& t : tiles)
            floor += t.plane == 2;
        EXPECT_EQ(floor > 0, c.floor) << c.what << ": the floor";
    }
    // the usual machine keeps a tenth of its shortest side
    EXPECT_FLOAT_EQ(MachineTileSize(ComputeMachineBox(0, 1500, 0, 3000, -100, 0, false, false, 0)), 10);
}

TEST(Scene, SurfaceGridAndSteepCells)
{
    EXPECT_FALSE(SurfaceGridValid(2, 2, 8));
    EXPECT_FALSE(SurfaceGridValid(2, 2, 10));
    EXPECT_TRUE(SurfaceGridValid(2, 2, 9));
    EXPECT_FALSE(SurfaceGridValid(1, 2, 6));
    EXPECT_TRUE(IsSteepCell(Point3(0, 0, 0), Point3(10, 0, 6), Point3(0, 10, 0)));
    EXPECT_FALSE(IsSteepCell(Point3(0, 0, 0), Point3(10, 0, 5), Point3(0, 10, 5)));
}

TEST(Scene, IdentityWorkCoordinates)
{
    Transformation t;
    float m[16], o[3];
    WorkCoordMatrix(&t, m, o);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.f : 0.f) << i;
    EXPECT_FLOAT_EQ(o[0], 0);
}

// --- view -------------------------------------------------------------------------------------

TEST(View, WheelIn3DZoomsThenNarrowsTheField)
{
    GcgView v;
    for (int i = 0; i < 30; ++i)
        v.Wheel(View3D, -120);
    EXPECT_FLOAT_EQ(v.zoom, 0.1f);
    EXPECT_FLOAT_EQ(v.fieldOfView, 45);
    for (int i = 0; i < 18; ++i)
        v.Wheel(View3D, 120);
    EXPECT_NEAR(v.zoom, 1, 1e-5);
    EXPECT_FLOAT_EQ(v.fieldOfView, 45);
    v.Wheel(View3D, 120);
    EXPECT_FLOAT_EQ(v.fieldOfView, 43);
    for (int i = 0; i < 40; ++i)
        v.Wheel(View3D, 120);
    EXPECT_FLOAT_EQ(v.fieldOfView, 1);
    GcgView f;
    f.zoom = 100;
    f.Wheel(ViewTop, 120);
    EXPECT_FLOAT_EQ(f.zoomTarget, 100);
    f.zoom = 0.05f;
    f.Wheel(ViewTop, -120);
    EXPECT_FLOAT_EQ(f.zoomTarget, 0.05f);
}

TEST(View, ThrottleFollowsTheLastFrame)
{
    GcgView v;
    v.lastRefresh = 1000;
    EXPECT_FALSE(v.PassThrottle(1059, 30, false));
    EXPECT_TRUE(v.PassThrottle(1060, 30, false));
    EXPECT_FALSE(v.PassThrottle(1060 + 2399, 600, false));
    EXPECT_TRUE(v.PassThrottle(1060 + 2400, 600, false));
    EXPECT_TRUE(v.PassThrottle(1060 + 2400, 0, false));
    EXPECT_TRUE(v.PassThrottle(0, 5000, true));
}

TEST(View, AnimationStepsByElapsedTime)
{
    GcgView v;
    v.spindleState = 3;
    v.lastAnimation = 0;
    v.Animate(5000); // clamped to one step
    EXPECT_EQ(v.spindleAngle, -15);
    v.spindleAngle = 0;
    v.Animate(5001); // 0.01 step: truncated to 0
    EXPECT_EQ(v.spindleAngle, 0);
    v.spindleAngle = 10;
    v.Animate(5002);
    EXPECT_EQ(v.spindleAngle, 9);
    v.spindleState = 4;
    v.spindleAngle = 0;
    v.Animate(5003);
    EXPECT_EQ(v.spindleAngle, 0);
    GcgView s;
    for (int64_t t = 100; t <= 3200; t += 100)
        s.Animate(t);
    EXPECT_TRUE(s.swingDirection); // passed -30 and turned
}

TEST(View, MouseCommandsAndReset)
{
    GcgView v;
    v.MouseDown(3, 10, 10);
    EXPECT_EQ(v.pendingCommand, CmdRotate);
    v.Motion(View3D, 20, 15, 1);
    EXPECT_FLOAT_EQ(v.dRotY, 10);
    EXPECT_FLOAT_EQ(v.dRotX, 5);
    v.Motion(View3D, 21, 15, 1);
    EXPECT_FLOAT_EQ(v.rotY, 10);
    EXPECT_FALSE(v.MouseUp(3, false, 21, 15));
    EXPECT_EQ(v.pendingCommand, CmdNone);
    EXPECT_TRUE(v.MouseUp(3, true, 21, 15));
    EXPECT_FALSE(v.MouseUp(1, true, 21, 15));
    EXPECT_EQ(v.pendingCommand, CmdReset);
    EXPECT_TRUE(v.fitProgram);
    const float p[3] = {10, 20, 30}, m[3] = {1, -2, 3};
    v.Reset(ViewTop, p, m);
    EXPECT_FLOAT_EQ(v.panX, -10); // the program centre in the middle
    EXPECT_FLOAT_EQ(v.panY, -20);
    v.Reset(ViewFront, p, m);
    EXPECT_FLOAT_EQ(v.panY, -30);
    v.fitProgram = false;
    v.Reset(ViewRight, p, m);
    EXPECT_FLOAT_EQ(v.panX, -2); // machine Y centre 2 (stored as -2)
    EXPECT_FLOAT_EQ(v.panY, -3);
    v.Reset(View3D, p, m);
    EXPECT_FLOAT_EQ(v.rotX, 37);
    EXPECT_FLOAT_EQ(v.centre[1], -2);
}

// --- pixel formats ------------------------------------------------------------------------------

TEST(PixelFormats, LowerNumberWinsATieAndNoneRatesZero)
{
    PixelFormatInfo good;
    good.supportOpenGL = good.drawToWindow = good.doubleBuffer = good.rgba = true;
    good.colorBits = 24;
    good.depthBits = 24;
    PixelFormatInfo poor;
    poor.colorBits = 8;
    PixelFormatWish w{-1, -1, 1, 1};
    const PixelFormatRating r = RatePixelFormats({poor, good, good}, w);
    ASSERT_EQ(r.scores.size(), 3u);
    EXPECT_EQ(r.best, 2);
    EXPECT_EQ(r.doubleBuffer, 1);
    EXPECT_EQ(r.accelerated, 1);
    EXPECT_GT(r.scores[1], r.scores[0]);
    EXPECT_EQ(RatePixelFormats({}, w).best, 0);
    // a hundred and more formats are all rated
    EXPECT_EQ(RatePixelFormats(std::vector<PixelFormatInfo>(150, good), w).scores.size(), 150u);
}

// The graphics test times only formats the preview can draw with: those the
// wishes of the test accept, with a depth buffer and RGBA colour.
TEST(PixelFormats, OnlyFormatsWithDepthDoubleBufferAndAccelerationAreAccepted)
{
    PixelFormatInfo good;
    good.supportOpenGL = good.drawToWindow = good.doubleBuffer = good.rgba = true;
    good.colorBits = 24;
    good.depthBits = 24;
    const PixelFormatWish test{-1, -1, 1, 1};
    struct Case {
        const char* what;
        void (*change)(PixelFormatInfo&);
        bool accepted;
    } cases[] = {
        {"complete", [](PixelFormatInfo&) {}, true},
        {"16 depth bits", [](PixelFormatInfo& f) { f.depthBits = 16; }, true},
        {"partly accelerated", [](PixelFormatInfo& f) { f.generic = f.genericAccelerated = true; }, true},
        {"no depth buffer", [](PixelFormatInfo& f) { f.depthBits = 0; }, false},
        {"single buffered", [](PixelFormatInfo& f) { f.doubleBuffer = false; }, false},
        {"software renderer", [](PixelFormatInfo& f) { f.generic = true; }, false},
        {"not to a window", [](PixelFormatInfo& f) { f.drawToWindow = false; }, false},
        {"colour index", [](PixelFormatInfo& f) { f.rgba = false; }, false},
    };
    for (const Case& c : cases) {
        PixelFormatInfo f = good;
        c.change(f);
        EXPECT_EQ(AcceptedPixelFormat(f, test), c.accepted) << c.what;
    }
}

} // namespace

// --- the vertex store of a tool stretch -------------------------------------------

namespace {

struct Seg {
    int kind;
    bool marked;
    float a[3], b[3];
};

PathStyle Style(int kind, bool marked = false, float green = 0)
{
    PathStyle s;
    s.kind = kind;
    s.marked = marked;
    s.colour[1] = green;
    return s;
}

// The segments a store draws, from its batches and the vertex data (kept in
// `saved` per chunk by the upload, or still in the chunk).
std::vector<Seg> Drawn(const PathStore& store, const std::vector<std::vector<uint32_t>>& saved)
{
    std::vector<Seg> out;
    for (const PathBatch& b : store.Batches()) {
        const std::vector<uint32_t>& words =
            b.chunk < int(saved.size()) && !saved[b.chunk].empty() ? saved[b.chunk] : store.Chunks()[b.chunk].words;
        EXPECT_LE(b.offset + size_t(b.count) * size_t(b.Words()), words.size());
        const int step = b.strip ? 1 : 2;
        for (int i = 0; i + 1 < b.count; i += step) {
            Seg s{b.style.kind, b.style.marked, {}, {}};
            b.Vertex(words.data(), i, s.a);
            b.Vertex(words.data(), i + 1, s.b);
            out.push_back(s);
        }
    }
    return out;
}

// Largest distance of a drawn coordinate from the one that went in, mm.
double Deviation(const std::vector<Seg>& out, const std::vector<Seg>& in)
{
    double d = 0;
    for (size_t i = 0; i < std::min(out.size(), in.size()); ++i)
        for (int k = 0; k < 3; ++k)
            d = std::max({d, std::abs(double(out[i].a[k]) - in[i].a[k]), std::abs(double(out[i].b[k]) - in[i].b[k])});
    return d;
}

// The drawn segments follow each other without a gap (every strip here is
// one connected path).
bool Joined(const std::vector<Seg>& out)
{
    for (size_t i = 1; i < out.size(); ++i)
        if (std::memcmp(out[i - 1].b, out[i].a, sizeof out[i].a) != 0)
            return false;
    return true;
}

long Segments(const PathStore& store) { return long(Drawn(store, {}).size()); }

} // namespace

TEST(PathStore, ConnectedSegmentsShareOneStripWithOneNormal)
{
    PathStore store;
    const float p[5][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, -1}, {4, 0, 0}};
    const float up[3] = {0, 2.5f, 0}, up2[3] = {0, 7, 0};
    store.Line(Style(KindCut), p[0], p[1], up);
    store.Line(Style(KindCut), p[1], p[2], up2);
    store.BeginStrip(Style(KindCut)); // an arc from the end of the last line
    store.StripVertex(p[2], up);
    store.StripVertex(p[3], up);
    store.StripVertex(p[4], up2);
    store.EndStrip();
    ASSERT_EQ(store.Batches().size(), 1u);
    const PathBatch& b = store.Batches()[0];
    EXPECT_TRUE(b.strip);
    EXPECT_EQ(b.count, 5); // one vertex a segment
    EXPECT_FALSE(b.vertexNormals);
    EXPECT_FLOAT_EQ(b.normal[1], 1.0f);
    EXPECT_FALSE(store.Chunks()[0].hasNormals);
    EXPECT_EQ(store.VertexCount(), 5);
    EXPECT_EQ(Segments(store), 4);
}

TEST(PathStore, PairsStipplesAndStyles)
{
    const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 0, -1}, z[3] = {0, 1, 0};
    struct Case {
        const char* name;
        std::function<void(PathStore&)> feed;
        int batches, vertices, segments;
        bool firstIsStrip;
    } cases[] = {
        {"separate cuts are one batch of pairs",
         [&](PathStore& s) {
             s.Line(Style(KindCut), o, x, nullptr);
             s.Line(Style(KindCut), y, z, nullptr);
             s.Line(Style(KindCut), o, y, nullptr);
         },
         1, 6, 3, false},
        {"connected rapids stay pairs (each keeps its stipple)",
         [&](PathStore& s) {
             s.Line(Style(KindRapid), o, x, nullptr);
             s.Line(Style(KindRapid), x, y, nullptr);
         },
         1, 4, 2, false},
        {"a pair that goes on becomes a strip",
         [&](PathStore& s) {
             s.Line(Style(KindCut), y, z, nullptr);
             s.Line(Style(KindCut), o, x, nullptr);
             s.Line(Style(KindCut), x, y, nullptr);
         },
         2, 5, 3, false},
        {"stippled arcs never join",
         [&](PathStore& s) {
             for (int i = 0; i < 2; ++i) {
                 s.BeginStrip(Style(KindProgrammed));
                 s.StripVertex(i ? x : o, nullptr);
                 s.StripVertex(i ? y : x, nullptr);
                 s.EndStrip();
             }
         },
         2, 4, 2, true},
        {"a mark or a new engraver colour starts a batch",
         [&](PathStore& s) {
             s.Line(Style(KindCut), o, x, nullptr);
             s.Line(Style(KindCut, true), x, y, nullptr);
             s.Line(Style(KindEngraver, false, 0.5f), y, z, nullptr);
             s.Line(Style(KindEngraver, false, 0.7f), z, o, nullptr);
         },
         4, 8, 4, true},
    };
    for (const Case& c : cases) {
        PathStore store;
        c.feed(store);
        EXPECT_EQ(int(store.Batches().size()), c.batches) << c.name;
        EXPECT_EQ(store.VertexCount(), c.vertices) << c.name;
        EXPECT_EQ(Segments(store), c.segments) << c.name;
        ASSERT_FALSE(store.Batches().empty());
        EXPECT_EQ(store.Batches()[0].strip, c.firstIsStrip) << c.name;
    }
}

TEST(PathStore, ChangingNormalGivesTheChunkANormalArray)
{
    PathStore store;
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const float n1[3] = {0, 2, 0}, n2[3] = {0, 5, 0}, n3[3] = {3, 3, 0};
    store.Line(Style(KindCut), p[0], p[1], n1);
    store.Line(Style(KindCut), p[1], p[2], n2); // same direction: still one normal
    EXPECT_FALSE(store.Batches()[0].vertexNormals);
    store.Line(Style(KindCut), p[2], p[3], n3);
    const PathBatch& b = store.Batches()[0];
    ASSERT_TRUE(b.vertexNormals);
    const PathChunk& c = store.Chunks()[0];
    ASSERT_TRUE(c.hasNormals);
    ASSERT_EQ(c.normals.size(), 16u);
    EXPECT_EQ(c.normals[1], 127); // the earlier vertices keep (0, 1, 0)
    EXPECT_EQ(c.normals[9], 127);
    EXPECT_EQ(c.normals[12], 90); // (0.707, 0.707, 0)
    EXPECT_EQ(c.normals[13], 90);
    // unlit styles carry no normal of their own
    store.Line(Style(KindRapid), p[0], p[3], nullptr);
    EXPECT_FALSE(store.Batches().back().vertexNormals);
}

TEST(PathStore, ChunksFillUploadAndDrawEverySegmentOnce)
{
    // a mixed sequence through chunks of 16 vertices: what the batches
    // draw is exactly the segments that went in, in order
    std::vector<std::vector<uint32_t>> saved;
    PathStore store(16);
    store.SetUpload([&saved](PathChunk& c) {
        saved.push_back(c.words);
        EXPECT_LE(c.vertices, 16);
        std::vector<uint32_t>().swap(c.words);
        c.buffer = unsigned(saved.size());
    });
    std::vector<Seg> in;
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    float cur[3] = {0, 0, 0};
    const float up[3] = {0, 1, 0};
    for (int i = 0; i < 300; ++i) {
        const int kind = int(next(5)) == 0 ? KindRapid : KindCut;
        const bool jump = next(4) == 0;
        float a[3] = {cur[0], cur[1], cur[2]};
        if (jump)
            a[2] -= 10;
        if (next(3) == 0 && kind == KindCut) {
            const int n = 1 + int(next(7));
            store.BeginStrip(Style(kind));
            store.StripVertex(a, nullptr);
            float prev[3] = {a[0], a[1], a[2]};
            for (int k = 0; k < n; ++k) {
                float q[3] = {prev[0] + 1, next(6) == 0 ? float(next(3)) : prev[1], prev[2]};
                store.StripVertex(q, up);
                in.push_back({kind, false, {prev[0], prev[1], prev[2]}, {q[0], q[1], q[2]}});
                std::memcpy(prev, q, sizeof q);
            }
            store.EndStrip();
            std::memcpy(cur, prev, sizeof prev);
        } else {
            float b[3] = {a[0] + 1, next(6) == 0 ? float(next(3)) : a[1], a[2]};
            store.Line(Style(kind), a, b, up);
            in.push_back({kind, false, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}});
            std::memcpy(cur, b, sizeof b);
        }
    }
    store.Finish();
    EXPECT_EQ(saved.size(), store.Chunks().size()); // every chunk handed over
    for (const PathChunk& c : store.Chunks())
        EXPECT_TRUE(c.words.empty());
    const std::vector<Seg> out = Drawn(store, saved);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[i].kind, in[i].kind) << i;
        EXPECT_EQ(0, std::memcmp(out[i].a, in[i].a, sizeof in[i].a)) << i;
        EXPECT_EQ(0, std::memcmp(out[i].b, in[i].b, sizeof in[i].b)) << i;
    }
    // far fewer vertices than two a segment, and flat strips among them
    EXPECT_LT(store.VertexCount(), long(in.size()) * 2 * 3 / 4);
    int flat = 0;
    for (const PathBatch& b : store.Batches())
        flat += b.dims == 2;
    EXPECT_GT(flat, 0);
}

TEST(PathStore, AStripAtOneHeightKeepsOneWordAVertex)
{
    // a plunge, twenty flat segments, a rise: the flat part moves into a
    // strip of (x, z) steps at its height
    PathStore store;
    std::vector<Seg> in;
    float prev[3] = {0, 5, 0};
    const float up[3] = {0, 1, 0};
    auto line = [&](float x, float y) {
        const float p[3] = {x, y, -x};
        store.Line(Style(KindCut), prev, p, up);
        in.push_back({KindCut, false, {prev[0], prev[1], prev[2]}, {p[0], p[1], p[2]}});
        std::memcpy(prev, p, sizeof p);
    };
    line(0.5f, -1);
    for (int i = 1; i <= 20; ++i)
        line(0.5f + float(i), -1);
    line(30, 5);
    ASSERT_EQ(store.Batches().size(), 3u);
    EXPECT_EQ(store.Batches()[0].dims, 3);
    const PathBatch& f = store.Batches()[1];
    EXPECT_EQ(f.dims, 2);
    EXPECT_FLOAT_EQ(f.height, -1);
    EXPECT_EQ(f.count, 21);
    EXPECT_EQ(store.Batches()[2].dims, 3);
    EXPECT_EQ(store.Chunks()[0].words.size(), size_t(2 * 3 + 21 + 2 * 3)); // one word a flat vertex
    const std::vector<Seg> out = Drawn(store, {});
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(0, std::memcmp(out[i].a, in[i].a, sizeof in[i].a)) << i;
        EXPECT_EQ(0, std::memcmp(out[i].b, in[i].b, sizeof in[i].b)) << i;
    }
}

TEST(PathStore, FlatStripsAcrossManyWindowsStayWithinHalfAStepAndJoined)
{
    // long level paths at coordinates off the step grid: each flat strip
    // spans several windows, changes batch where it leaves one, and every
    // vertex drawn lies within 1/2048 mm of the one that went in; the path
    // is drawn without a gap, also where a flat strip meets a 3-D one (a
    // change of level) or goes on in the next chunk
    struct Case {
        const char* name;
        double x0, z0, dx, dz; // start and drift a vertex, mm
        double wobble;         // amplitude of the side-to-side swing, mm
        bool lines;            // as connected lines, else as one arc strip
        int levelEvery;        // vertices between steps down, 0 for none
        int chunkVertices;
        int minBatches;
    } cases[] = {
        {"meander along +x", 0.0137, -3.3, 0.0371, 0, 3, false, 0, 1 << 14, 12},
        {"meander along -x and -z as lines", 17.77, 41.3, -0.0291, -0.0173, 2.5, true, 0, 1 << 14, 8},
        {"circles of radius 45 (wider than a window)", -120.31, 70.07, 0, 0, 0, false, 0, 1 << 14, 6},
        {"drift along +z near 9000 mm", 9000.123, -1.001, 0.0007, 0.0413, 1.3, false, 0, 1 << 14, 10},
        {"meander along +x near 600 m (floats coarser than a step)", 600000, 250.5, 0.0625, 0, 4, true, 0, 1 << 14, 10},
        {"levels and small chunks", 3.1415, 2.718, 0.0371, 0.0011, 3, false, 37, 50, 100},
        {"levels and small chunks as lines", -3.1415, 2.718, -0.0371, 0.0173, 2, true, 45, 64, 100},
    };
    for (const Case& c : cases) {
        PathStore store(c.chunkVertices);
        std::vector<uint32_t> dummy;
        std::vector<Seg> in;
        const float up[3] = {0, 1, 0};
        float height = -2.375f;
        float prev[3] = {float(c.x0), 8, float(c.z0)};
        const int n = 20000;
        if (!c.lines) {
            store.BeginStrip(Style(KindCut));
            store.StripVertex(prev, up);
        }
        for (int i = 0; i <= n; ++i) {
            float p[3];
            if (c.wobble == 0) {
                const double a = i * 0.0123;
                p[0] = float(c.x0 + 45.0123 * std::cos(a)), p[2] = float(c.z0 + 45.0123 * std::sin(a));
            } else {
                p[0] = float(c.x0 + c.dx * i + c.wobble * std::sin(i * 0.05) * (c.dx == 0 ? 1 : 0.2));
                p[2] = float(c.z0 + c.dz * i + c.wobble * std::cos(i * 0.031));
            }
            if (c.levelEvery && i % c.levelEvery == c.levelEvery - 1)
                height -= 0.1f;
            p[1] = height;
            if (c.lines)
                store.Line(Style(KindCut), prev, p, up);
            else
                store.StripVertex(p, up);
            in.push_back({KindCut, false, {prev[0], prev[1], prev[2]}, {p[0], p[1], p[2]}});
            std::memcpy(prev, p, sizeof p);
        }
        if (!c.lines)
            store.EndStrip();
        store.Finish();
        int flat = 0;
        for (const PathBatch& b : store.Batches())
            flat += b.dims == 2;
        EXPECT_GE(flat, c.minBatches) << c.name;
        const std::vector<Seg> out = Drawn(store, {});
        ASSERT_EQ(out.size(), in.size()) << c.name;
        EXPECT_LT(Deviation(out, in), 0.0005) << c.name;
        EXPECT_LE(Deviation(out, in), 0.5 / kFlatSteps) << c.name;
        EXPECT_TRUE(Joined(out)) << c.name;
        // about one word a vertex (three for the first few of each level)
        size_t words = 0;
        for (const PathChunk& ch : store.Chunks())
            words += ch.words.size();
        EXPECT_LT(words, size_t(n) * (c.levelEvery ? 15 : 11) / 10) << c.name;
    }
}

TEST(PathStore, AFlatStripMeetsItsWindowEdgeInEveryDirection)
{
    // a flat strip around a known origin goes to the edge of its window
    // along +x, -x, +z or -z: a vertex that rounds to the last step of the
    // window stays in the batch, one that rounds beyond it starts a new
    // batch from the last vertex.  The vertex before it lies halfway between
    // two steps, which must round to the same point from both origins.
    struct Case {
        int axis, sign;
        double steps; // of the last vertex from the origin
        bool newBatch;
    } cases[] = {
        {0, 1, 32767, false},  {0, 1, 32767.25, false},  {0, 1, 32767.75, true},  {0, 1, 40000, true},
        {0, -1, 32767, false}, {0, -1, 32767.25, false}, {0, -1, 32767.75, true}, {0, -1, 32768, true},
        {2, 1, 32767, false},  {2, 1, 32767.75, true},   {2, -1, 32767.25, false}, {2, -1, 32768, true},
    };
    for (const Case& c : cases) {
        const std::string name = "axis " + std::to_string(c.axis) + " sign " + std::to_string(c.sign) + " steps " +
                                 std::to_string(c.steps);
        PathStore store;
        std::vector<Seg> in;
        const float up[3] = {0, 1, 0};
        float prev[3] = {10.3f, 5, -7.1f};
        auto line = [&](const float* p) {
            store.Line(Style(KindCut), prev, p, up);
            in.push_back({KindCut, false, {prev[0], prev[1], prev[2]}, {p[0], p[1], p[2]}});
            std::memcpy(prev, p, sizeof prev);
        };
        const float plunge[3] = {10.3f, -1, -7.1f};
        line(plunge);
        for (int i = 1; i <= 10; ++i) {
            const float p[3] = {10.3f + 0.01f * float(i), -1, -7.1f + 0.003f * float(i)};
            line(p);
        }
        ASSERT_EQ(store.Batches().back().dims, 2) << name;
        const float origin[2] = {store.Batches().back().origin[0], store.Batches().back().origin[1]};
        const size_t before = store.Batches().size();
        const int k = c.axis == 0 ? 0 : 1;
        float tie[3] = {origin[0], -1, origin[1]}, edge[3] = {origin[0], -1, origin[1]};
        tie[c.axis] = origin[k] + float(c.sign * 32766.5 / kFlatSteps);
        edge[c.axis] = origin[k] + float(c.sign * c.steps / kFlatSteps);
        line(tie);
        ASSERT_EQ(store.Batches().size(), before) << name;
        line(edge);
        EXPECT_EQ(store.Batches().size(), before + (c.newBatch ? 1 : 0)) << name;
        const PathBatch& b = store.Batches().back();
        EXPECT_EQ(b.dims, 2) << name;
        if (c.newBatch) {
            EXPECT_EQ(b.count, 2) << name; // the tie vertex again, then the edge
        }
        const std::vector<Seg> out = Drawn(store, {});
        ASSERT_EQ(out.size(), in.size()) << name;
        EXPECT_LE(Deviation(out, in), 0.5 / kFlatSteps) << name;
        EXPECT_TRUE(Joined(out)) << name;
    }
}

TEST(PathStore, FlatWordKeepsItsWindow)
{
    // steps of a flat vertex from an origin of an even number of steps:
    // the nearest step, half a step to the even one, the window ends at
    // +-32767 steps, anything not a number is outside
    const float origin[2] = {100, -50};
    struct Case {
        double x, z; // steps from the origin
        bool inside;
        int u, v;
    } cases[] = {
        {0, 0, true, 0, 0},
        {0.5, -0.5, true, 0, 0},
        {1.5, 2.5, true, 2, 2},
        {-1.5, -2.5, true, -2, -2},
        {0.2509, -0.7, true, 0, -1},
        {32767, -32767, true, 32767, -32767},
        {32767.25, -32767.25, true, 32767, -32767},
        {32767.5, 0, false, 0, 0},
        {0, -32767.5, false, 0, 0},
        {0, -32768, false, 0, 0},
        {-40000, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t w = 0;
        const bool inside =
            FlatWord(origin[0] + float(c.x / kFlatSteps), origin[1] + float(c.z / kFlatSteps), origin, w);
        EXPECT_EQ(inside, c.inside) << c.x << " " << c.z;
        if (inside) {
            EXPECT_EQ(int16_t(w & 0xFFFF), c.u) << c.x;
            EXPECT_EQ(int16_t(w >> 16), c.v) << c.z;
        }
    }
    uint32_t w = 0;
    EXPECT_FALSE(FlatWord(std::nanf(""), 0, origin, w));
    EXPECT_FALSE(FlatWord(0, INFINITY, origin, w));
}

// The stage's output through a store: every segment the stage hands over is
// drawn once, in order, of its kind, within half a step of where it went in
// (mixed moves: rapids, lines, arcs in every plane, helices, full circles,
// long level passes crossing windows).
class TeeSink : public RecordingSink {
public:
    PathStore store{4096};
    void Line(int kind, bool marked, const float* a, const float* b, const float* normal) override
    {
        RecordingSink::Line(kind, marked, a, b, normal);
        store.Line(Style(kind, marked), a, b, normal);
    }
    void BeginStrip(int kind, bool marked) override
    {
        RecordingSink::BeginStrip(kind, marked);
        store.BeginStrip(Style(kind, marked));
    }
    void StripVertex(const float* p, const float* normal) override
    {
        RecordingSink::StripVertex(p, normal);
        store.StripVertex(p, normal);
    }
    void EndStrip(int kind, bool marked) override
    {
        RecordingSink::EndStrip(kind, marked);
        store.EndStrip();
    }
};

TEST(PathStore, MixedMovesFromTheStageAreDrawnWhereTheyWentIn)
{
    ResetMachine();
    PreviewSettings settings;
    settings.optFlag = false;
    settings.previewMaxLines = 1000000;
    MachineState state{"PreviewTest"};
    state.SetPosition(AxisVector());
    TeeSink sink;
    GcgStage stage{settings, sink};
    stage.SetMachineState(&state);
    stage.RefreshToolList();
    stage.SetProgramLineCount(100);
    stage.StartProgram("t");
    double x = 0.0003, y = -0.0007, z = -1.25;
    stage.AddLine(Vec(x, y, 5), 10, true, nullptr, false);
    stage.AddLine(Vec(x, y, z), 10, false, nullptr, false);
    for (int k = 0; k < 300; ++k) {
        switch (k % 8) {
        case 0: // half circle in XY
            stage.AddArc(Vec(x + 3, y, z), Point3(x + 1.5, y, z), 10, 2, true), x += 3;
            break;
        case 1: // arc in ZX and YZ
            stage.AddArc(Vec(x + 2, y, z), Point3(x + 1, y, z), 10, 1, false), x += 2;
            stage.AddArc(Vec(x, y + 2, z), Point3(x, y + 1, z), 10, 0, true), y += 2;
            break;
        case 2: // a helix turn down
            stage.AddArc(Vec(x, y, z - 0.25), Point3(x + 2, y, z), 10, 2, false), z -= 0.25;
            break;
        case 3: // a full level circle wider than a window
            stage.AddArc(Vec(x, y, z), Point3(x + 40.0001, y, z), 10, 2, true);
            break;
        case 4: // a long level pass of short lines
            for (int i = 0; i < 200; ++i)
                stage.AddLine(Vec(x += 0.3001, y += 0.0103, z), 10, false, nullptr, false);
            break;
        case 5: // a rapid jump up, across and down
            stage.AddLine(Vec(x, y, z + 3), 10, true, nullptr, false);
            stage.AddLine(Vec(x += 7.3, y -= 4.1, z + 3), 10, true, nullptr, false);
            stage.AddLine(Vec(x, y, z), 10, false, nullptr, false);
            break;
        case 6: // a line longer than a window
            stage.AddLine(Vec(x += 70.5, y += 0.5, z), 10, false, nullptr, false);
            break;
        default: // back towards the start now and then
            if (k % 40 == 7)
                stage.AddLine(Vec(x = -x * 0.5, y = -y * 0.5 - 40, z), 10, false, nullptr, false);
        }
    }
    sink.store.Finish();
    std::vector<Seg> in;
    for (const Recorded& r : sink.items)
        for (size_t i = 0; i + 1 < r.points.size(); i += r.strip ? 1 : 2) {
            Seg s{r.kind, r.marked, {}, {}};
            std::memcpy(s.a, r.points[i].data(), sizeof s.a);
            std::memcpy(s.b, r.points[i + 1].data(), sizeof s.b);
            in.push_back(s);
        }
    const std::vector<Seg> out = Drawn(sink.store, {});
    ASSERT_GT(in.size(), 15000u);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i].kind, in[i].kind) << i;
    EXPECT_LE(Deviation(out, in), 0.5 / kFlatSteps);
    int flat = 0;
    for (const PathBatch& b : sink.store.Batches())
        flat += b.dims == 2;
    EXPECT_GT(flat, 100);
    // where the segments that went in join, the drawn ones do too
    for (size_t i = 1; i < in.size(); ++i) {
        if (std::memcmp(in[i - 1].b, in[i].a, sizeof in[i].a) == 0) {
            ASSERT_EQ(0, std::memcmp(out[i - 1].b, out[i].a, sizeof out[i].a))
                << i << " kinds " << in[i - 1].kind << " " << in[i].kind << " at " << in[i].a[0] << " " << in[i].a[1]
                << " " << in[i].a[2] << " drawn " << out[i - 1].b[0] << " " << out[i].a[0];
        }
    }
}
