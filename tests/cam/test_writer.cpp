// The NC program writer: sections, passes, ramps, modes, element and Clamex
// output.  The programs of every mode are compared with reviewed goldens
// (QV_BLESS=1 rewrites them), come out the same under a comma locale, and
// run through our interpreter with CenterAbs off and on and pass the path
// check.
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "cam/hpglparser.h"
#include "cam/dxfreader.h"
#include "cam/dxfsettings.h"
#include "config/language.h"
#include "machine/tooltable.h"
#include "tests/cam/cam_fixture.h"
#include "tests/common/ncprogramcheck.h"
#include "tests/common/testutil.h"
#include "tests/config/locale_helper.h"
#include "tests/config/mofile.h"

using namespace camtest;

namespace {

// Both ends get Z 0, so what is drawn with it is flat and its cutting depth comes from the layer
// settings. The test of a 3D layer builds DL_LineData itself because it needs a Z at both ends.
DL_LineData L(double x1, double y1, double x2, double y2) { return DL_LineData(x1, y1, 0, x2, y2, 0); }

// Draws the sides counterclockwise from the corner (x, y). A side starts exactly where the one
// before it ended and the last returns to (x, y), so the four lines join to one closed contour.
// Keep the order of the sides: the contour's start point and direction show in the goldens.
void AddSquare(PostProcessor& pp, const std::string& layer, double x, double y, double a)
{
    pp.AddLine(L(x, y, x + a, y), layer);
    pp.AddLine(L(x + a, y, x + a, y + a), layer);
    pp.AddLine(L(x + a, y + a, x, y + a), layer);
    pp.AddLine(L(x, y + a, x, y), layer);
}

// Returns a reference into pp.layers, so an assignment through it changes the settings the writer
// uses. The callers add their layers first and take the reference afterwards.
PPLayerSettings& Layer(PostProcessor& pp, const std::string& name)
{
    return pp.layers[pp.GetLayerIndex(name)].settings;
}

// The drawings of the modes ---------------------------------------------------------

// A DXF drawing: a closed square, an open chain, a circle, an arc, a bulged
// closed polyline, drill layers with and without cycle; 3 passes with ramps.
void PlainDrawing(PostProcessor& pp)
{
    pp.safeZ = 5;
    pp.millInfeed = 2;
    pp.rampAngle = 15;
    pp.xyFeed = 1200;
    pp.zFeed = 300;
    pp.PP_SmartWOP(DL_LayerData("cut", 0), 7, "");
    pp.PP_SmartWOP(DL_LayerData("drill", 0), 1, "");
    pp.PP_SmartWOP(DL_LayerData("holes", 0), 2, "");
    PPLayerSettings& cut = Layer(pp, "cut");
    // With the top at 0 and the infeed of 2 this makes three steps, -2, -4 and -6, which is where
    // the maxStep of 2.0 in Modes comes from.
    cut.depth = -6;
    cut.tool = 3;
    cut.spindleSpeed = 18000;
    AddSquare(pp, "cut", 0, 0, 40);
    pp.AddLine(L(60, 0, 100, 0), "cut");
    pp.AddLine(L(100, 0, 100, 30), "cut");
    pp.AddCircle(DL_CircleData(50, 80, 0, 8), "cut");
    // Centre (150, 0), radius 20, from 0 to 135 degrees: the arc runs from (170, 0) to about
    // (135.858, 14.142), so its end has coordinates that need the rounding to four decimals.
    pp.AddArc(DL_ArcData(150, 0, 0, 20, 0, 135), "cut", false);
    // The flag 1 closes the polyline, so the third vertex is joined to the first by a straight
    // side. The 3 announces the number of vertices that follow.
    pp.GCaddPolyline(DL_PolylineData(3, 0, 0, 1), "cut", true, 7);
    pp.AddVertex(DL_VertexData(0, 100, 0, 0));
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle. It goes
    // counterclockwise from (30, 100) to (30, 130) about (30, 115) with radius 15 and reaches out
    // to x = 45.
    pp.AddVertex(DL_VertexData(30, 100, 0, 1));
    pp.AddVertex(DL_VertexData(30, 130, 0, 0));
    pp.PPclose();
    PPLayerSettings& d = Layer(pp, "drill");
    // One drill layer uses a cycle and the other has cycle 0, so the golden holds both ways of
    // writing holes. Both use tool 4, while the contours use tool 3.
    d.drillCycle = 81;
    d.drillDepth = -8;
    d.drillRetract = 2;
    d.drillFeed = 200;
    d.drillTool = 4;
    d.spindleSpeed = 12000;
    for (double x : {10.0, 20.0, 30.0})
        pp.AddPoint(DL_PointData(x, 60, 0), "drill", 1);
    PPLayerSettings& h = Layer(pp, "holes");
    h.drillCycle = 0;
    h.drillDepth = -3;
    h.drillRetract = 1;
    h.drillFeed = 150;
    h.drillTool = 4;
    pp.AddPoint(DL_PointData(120, 60, 0), "holes", 2);
}

void LaserDrawing(PostProcessor& pp)
{
    // Takes over the whole drawing with its depths and drill layers on purpose: in laser mode the
    // program must come out without passes and drill data although the settings for them are
    // there.
    PlainDrawing(pp);
    pp.laserMode = true;
    pp.laserPower = 55;
}

void KnifeDrawing(PostProcessor& pp)
{
    pp.SetTangentialKnife(true);
    pp.safeZ = 10;
    pp.xyFeed = 3000;
    pp.zFeed = 500;
    pp.PP_SmartWOP(DL_LayerData("1_Rohmaterial", 0), 7, "");
    PPLayerSettings& k = Layer(pp, "1_Rohmaterial");
    k.depth = -2;
    k.tool = 5;
    k.spindleSpeed = 0;
    AddSquare(pp, "1_Rohmaterial", 0, 0, 30);
    // A half circle from (70.123, 10.456) to (50.123, 10.456). Beside the square's sharp corners
    // it gives the knife a path whose direction changes steadily.
    pp.AddArc(DL_ArcData(60.123, 10.456, 0, 10, 0, 180), "1_Rohmaterial", false);
}

void SingleToolDrawing(PostProcessor& pp)
{
    pp.SetSmartWOPMode(true);
    // In this mode the machining values stand in the layer names, with an underscore for the
    // decimal point: WERKSTK_19_5 belongs to the material top 19.5 in Modes. The names are passed
    // in before the elements that refer to them, as a DXF file lists its layers before its
    // entities.
    for (const char* n : {"WERKSTK_19_5", "W_D6_ZP5_ZF3_AB2", "W_FM12000_FZ3000_S18000_ZW5", "Z12_5F2000FZ500",
                          "Z4F1500", "CLAMEX_2", "0"})
        pp.PP_SmartWOP(DL_LayerData(n, 0), 7, "");
    AddSquare(pp, "Z12_5F2000FZ500", 0, 0, 100);
    pp.AddLine(L(150, 0, 150, 80), "Z4F1500");
    pp.AddPoint(DL_PointData(20, 20, 0), "Z4F1500", 1);
    pp.AddPoint(DL_PointData(40, 20, 0), "Z4F1500", 1);
    pp.AddLine(L(0, 200, 60, 200), "CLAMEX_2");
}

// Here the values come from tool records and from texts on the layers instead of the layer names.
// The tool table is shared by the whole process, so a test that builds this drawing twice adds the
// tools 3 and 4 a second time.
void MultiToolDrawing(PostProcessor& pp)
{
    ToolRecord t;
    t.number = 3;
    t.maxRpm = 20000;
    t.SW_ab = 5;
    t.SW_zp = 2;
    t.SW_zf = 4;
    t.SW_fm = 6000;
    t.SW_fz = 1000;
    t.SW_zw = 10;
    GetToolTable().AddTool(t);
    // The same record goes in again under another number, so both tools have equal cutting values
    // and differ by their number alone.
    t.number = 4;
    GetToolTable().AddTool(t);
    pp.SetSmartWOPMultiTool(true);
    pp.PP_SmartWOP(DL_LayerData("contour", 0), 7, "");
    pp.PP_SmartWOP(DL_LayerData("bores", 0), 7, "");
    AddSquare(pp, "contour", 0, 0, 80);
    pp.AddPoint(DL_PointData(20, 20, 0), "bores", 1);
    // The layer "conn" is not announced beforehand; adding the line creates it, as in the tests
    // below that draw straight on a layer "a".
    pp.AddLine(L(0, 150, 50, 150), "conn");
    // One text entity serves for all the texts below: just its string changes between the calls,
    // and the layer name given to AddText decides what the text applies to.
    DL_TextData text(0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, "", "STANDARD", 0);
    text.text = "WERKSTK_18";
    pp.AddText(text, "info");
    text.text = "W3AB5ZP2";
    pp.AddText(text, "info");
    text.text = "W4";
    pp.AddText(text, "info");
    text.text = "Z10W3F2000FZ400";
    pp.AddText(text, "contour");
    text.text = "Z18W4";
    pp.AddText(text, "bores");
    text.text = "CLAMEX_2";
    pp.AddText(text, "conn");
    PPLayerSettings& conn = Layer(pp, "conn");
    conn.enabled = true;
    conn.tool = 3;
    // The layer holds nothing but texts, so it is switched off and takes no part in the cutting.
    Layer(pp, "info").enabled = false;
}

// One row of the table that the three WriterModes tests run over. The drawing is a function and
// not a finished PostProcessor, because the tests need several fresh processors with the same
// content, some of them built under another locale.
struct Mode {
    const char* name;
    void (*make)(PostProcessor&);
    double top;     // material top of the path check
    double maxStep; // one pass step
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Mode.
// Without it a failing case would be printed as raw bytes, function pointer included.
void PrintTo(const Mode& m, std::ostream* os)
{
    *os << m.name;
}

// top and maxStep have to agree with what the drawing functions set: 19.5 and 18 are the values of
// their WERKSTK names, 2.0 is the infeed of the plain drawing. The laser row has a step of 0 since
// its program has no passes. A change in a drawing may need a change here and a new golden.
const Mode Modes[] = {
    {"dxf", PlainDrawing, 0, 2.0},          {"laser", LaserDrawing, 0, 0},
    {"knife", KnifeDrawing, 0, 2.0},         {"smartwop", SingleToolDrawing, 19.5, 3.0},
    {"smartwop_multi", MultiToolDrawing, 18, 4.0},
};

class Writer : public CamExecTest {
protected:
    // The path without the ending: the writer appends ".nc" itself, so the program lands in
    // part.dxf.nc in the test's home folder. The same path also shows up in the "converted from"
    // comment of the header.
    std::string base() const { return (home / "part.dxf").string(); }
    // Returns the path of the program, in the form ExpectRunsClean takes from its callback. A
    // failed write is reported here but does not stop the test; tests that expect a failure call
    // WriteGCode directly.
    std::string Write(PostProcessor& pp, bool append = false)
    {
        EXPECT_TRUE(pp.WriteGCode(base(), append, 0));
        return base() + ".nc";
    }
    // Reads the program back from the disk, so the tests compare what arrived in the file. A
    // further call replaces that file, and a RunNc on base() + ".nc" therefore runs the program
    // written last.
    std::string Program(PostProcessor& pp)
    {
        Write(pp);
        return qvtest::ReadFile(base() + ".nc");
    }
};

// --- the modes --------------------------------------------------------------------------

class WriterModes : public Writer, public ::testing::WithParamInterface<Mode> {};

TEST_P(WriterModes, ProgramMatchesItsGolden)
{
    const Mode& m = GetParam();
    // The parameter is shared and changes how arc centres are written, so the golden is pinned to
    // one value. Portable gets the home folder because the header comment contains its path, which
    // differs from run to run.
    GetGeneralParams().CenterAbs = false;
    PostProcessor pp;
    m.make(pp);
    const std::string text = Portable(Program(pp), home.path().string());
    EXPECT_GOLDEN(std::string(m.name), text);
}

TEST_P(WriterModes, SameProgramUnderACommaLocale)
{
    // Writes the drawing once under the locale the test starts with and once under a comma locale,
    // and wants the same bytes. The second processor is built after the switch, so the reading of
    // numbers from layer names and texts is covered as well as the writing.
    const Mode& m = GetParam();
    PostProcessor a;
    m.make(a);
    const std::string pointText = Program(a);
    auto comma = qvtest::MakeCommaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma locale on this machine";
    // Proves that the locale is really in force: 1.5 must print as "1,5". Otherwise the comparison
    // below would pass without having tested anything.
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5");
    PostProcessor b;
    m.make(b);
    EXPECT_EQ(Program(b), pointText);
}

TEST_P(WriterModes, RunsThroughTheInterpreterAndKeepsThePathSafe)
{
    const Mode& m = GetParam();
    PathRules rules;
    rules.materialTop = m.top;
    rules.maxStep = m.maxStep;
    // This processor writes no program. It is built to learn where the holes are, so the path
    // check can compare the drilled positions with the drawing instead of with a second list kept
    // by hand.
    PostProcessor probe;
    m.make(probe);
    for (const auto& l : probe.layers)
        for (const auto& d : l.drillPoints)
            rules.drillPoints.push_back(Point3(d.x, d.y, 0));
    if (std::string(m.name) == "smartwop_multi") {
        ASSERT_TRUE(probe.CheckSmartWOP());
    }
    // A callback and not a finished file, since the arc centres depend on the parameters in force
    // while the program is written. A fresh processor for each call keeps one write from
    // influencing the next.
    auto write = [&]() {
        PostProcessor pp;
        m.make(pp);
        pp.CheckSmartWOP();
        return Write(pp);
    };
    ExpectRunsClean(write, rules);
    auto comma = qvtest::MakeCommaLocale();
    // No skip here when the locale is missing: the first half of the test has already run and its
    // result should count.
    if (comma) {
        SCOPED_TRACE("comma locale");
        ExpectRunsClean(write, rules);
    }
}

// The mode's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, WriterModes, ::testing::ValuesIn(Modes),
                         [](const ::testing::TestParamInfo<Mode>& i) { return std::string(i.param.name); });

// --- program structure ----------------------------------------------------------------

TEST_F(Writer, AllLayersDisabledGivesTheHeaderAndEndOfData)
{
    // The expected size of four makes this exact: with nothing to cut there are no numbered lines,
    // no percent line and no program end, just the three header comments and the closing one.
    PostProcessor pp;
    pp.AddLine(L(0, 0, 10, 0), "a");
    pp.layers[0].settings.enabled = false;
    const auto lines = Lines(Program(pp));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "(Quorvane2 Import Filter)");
    EXPECT_EQ(lines[1], "(Filter Version: 1.00)");
    EXPECT_EQ(lines[2], "(converted from: " + base() + ")");
    EXPECT_EQ(lines[3], "(End of data)");
}

TEST_F(Writer, AppendAddsAfterTheFileWithoutPercentLine)
{
    qvtest::WriteFile(base() + ".nc", "(before)\n");
    PostProcessor pp;
    pp.AddLine(L(0, 0, 10, 0), "a");
    Write(pp, true);
    const std::string text = qvtest::ReadFile(base() + ".nc");
    // rfind with position 0 tries the start of the string and nothing else, so a result of 0 means
    // "begins with". The same idiom is used throughout the file.
    EXPECT_EQ(text.rfind("(before)\n(Quorvane2 Import Filter)\n", 0), 0u);
    // A program in a file of its own has this line, as the next test expects. In an appended one
    // it would stand in the middle of the file, where a percent sign marks the bounds of a
    // program.
    EXPECT_FALSE(Has(text, "\n%\n"));
}

TEST_F(Writer, NumberedAndPlainLines)
{
    PostProcessor pp;
    // The brackets in the name matter: NC comments stand in parentheses and do not nest, so the
    // ")" of "Part (1)" would end the comment early. The writer turns them into square brackets.
    pp.AddLine(L(0, 0, 10, 0), "Part (1)");
    const std::string text = Program(pp);
    const auto lines = Lines(text);
    int firstNumbered = -1;
    for (size_t i = 0; i < lines.size() && firstNumbered < 0; ++i)
        if (lines[i].rfind("N", 0) == 0)
            firstNumbered = static_cast<int>(i);
    ASSERT_GE(firstNumbered, 0);
    EXPECT_EQ(lines[firstNumbered], "N10 G64 (constant velocity mode)");
    EXPECT_TRUE(Has(text, "(New layer Part [1])"));
    EXPECT_TRUE(Has(text, "\n%\n"));
    // The same processor writes again with a single setting changed. Without a number the line
    // starts with a blank in its place, hence the " G64" after the line break.
    pp.lineNumbers = false;
    EXPECT_TRUE(Has(Program(pp), "\n G64 (constant velocity mode)\n"));
}

TEST_F(Writer, DrillCyclesOfTheDrillSection)
{
    struct Case {
        int cycle;
        std::vector<std::string> want;
    };
    // Each list is a run of consecutive lines that starts at the cycle's comment. P appears for
    // G82 and Q for G83 only. The later holes carry just X, since Y, depth, R and feed are
    // unchanged and stay in force; without a cycle the second G1 lacks its F for the same reason.
    const Case cases[] = {
        {81, {"(Drill cycle G81, normal drill)", "N? G81 X1.0000 Y2.0000 Z-5.0000 R1.0000 F100", "N? G81 X3.0000",
              "N? G81 X5.0000", "N? G80"}},
        {82, {"(Drill cycle G82, face drill)", "N? G82 X1.0000 Y2.0000 Z-5.0000 R1.0000 P0.5000 F100", "N? G82 X3.0000",
              "N? G82 X5.0000", "N? G80"}},
        {83, {"(Drill cycle G83, peck drill)", "N? G83 X1.0000 Y2.0000 Z-5.0000 R1.0000 Q2.0000 F100", "N? G83 X3.0000",
              "N? G83 X5.0000", "N? G80"}},
        {0, {"(Drill without cycle)", "N? G0 Z1.0000", "N? G1 Z-5.0000 F100", "N? G0 Z1.0000", "N? G0 X3.0000",
             "N? G1 Z-5.0000", "N? G0 Z1.0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycle);
        PostProcessor pp;
        for (double x : {1.0, 3.0, 5.0})
            pp.AddPoint(DL_PointData(x, 2, 0), "d", 1);
        PPLayerSettings& s = pp.layers[0].settings;
        s.drillCycle = c.cycle;
        s.drillDepth = -5;
        s.drillRetract = 1;
        s.drillDwell = 0.5;
        s.drillPeck = 2;
        s.drillFeed = 100;
        std::vector<std::string> got;
        for (std::string l : Lines(Program(pp))) {
            // Replaces the line number, so that the lists don't depend on how many lines come
            // before: "N120 G80" becomes "N? G80". The blank stays because substr starts at it.
            if (l.rfind("N", 0) == 0)
                l = "N?" + l.substr(l.find(' '));
            got.push_back(l);
        }
        auto at = std::find(got.begin(), got.end(), c.want.front());
        ASSERT_NE(at, got.end());
        // The end is cut to the lines that are left, so a program that stops too early shows up as
        // a difference instead of being read past its end.
        EXPECT_EQ(std::vector<std::string>(at, at + std::min<long>(c.want.size(), got.end() - at)), c.want);
    }
}

// A machine whose macro folder has no macro for a drilling cycle (none of
// the shipped sets has one) gets the holes as single moves: down to the
// depth at the drilling feed, the dwell of G82, the pecks of G83, and the
// program runs to its end; with the macro the cycle word stays.
TEST_F(Writer, DrillCyclesWithoutTheirMacroAreSingleMoves)
{
    // Guards the premise of this test. As soon as one of the sets gets a G81 macro, its machine is
    // given the cycle word again and the expectations about single moves no longer describe it.
    for (const char* set : {"Mill", "Engraver", "Knife", "Laser", "Plasma", "Waterjet", "Foam"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(QV_SOURCE_DIR) / "resources/macros" / set / "G81.txt"))
            << set << " has a G81 macro: drill cycles are written for it";
    // Builds the same two holes anew for each call. What differs between two calls with one cycle
    // number is whether the macro file exists when the program is written.
    auto program = [&](int cycle) {
        PostProcessor pp;
        for (double x : {1.0, 3.0})
            pp.AddPoint(DL_PointData(x, 2, 0), "d", 1);
        PPLayerSettings& s = pp.layers[0].settings;
        s.drillCycle = cycle;
        s.drillDepth = -5;
        s.drillRetract = 1;
        s.drillDwell = 0.5;
        s.drillPeck = 2;
        s.drillFeed = 100;
        pp.lineNumbers = false;
        // Words as they read, without the blanks in place of line numbers.
        std::string text;
        for (std::string l : Lines(Program(pp))) {
            l.erase(0, l.find_first_not_of(' '));
            // Shrinks runs of blanks to one, so "G0  X3.0000" reads "G0 X3.0000" and the expected
            // pieces below can be written plainly. It repeats until no pair is left.
            for (size_t at; (at = l.find("  ")) != std::string::npos;)
                l.erase(at, 1);
            text += l + "\n";
        }
        return text;
    };
    // The pecks are counted from the R plane at 1: with a peck of 2 the tool goes to -1, -3 and
    // -5, where the depth is reached, and returns to 1 after each. The feed stands in the first
    // plunge alone because it does not change.
    struct Case {
        int cycle;
        std::vector<std::string> has;
    } cases[] = {
        {81, {"G0 Z1.0000\nG1 Z-5.0000 F100\nG0 Z1.0000\nG0 X3.0000\nG1 Z-5.0000\nG0 Z1.0000\n"}},
        {82, {"G1 Z-5.0000 F100\nG4 P0.5000\nG0 Z1.0000\n"}},
        {83, {"G0 Z1.0000\nG1 Z-1.0000 F100\nG0 Z1.0000\nG1 Z-3.0000\nG0 Z1.0000\nG1 Z-5.0000\nG0 Z1.0000\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycle);
        const std::string macro = "G" + std::to_string(c.cycle) + ".txt";
        EXPECT_TRUE(Has(program(c.cycle), "G" + std::to_string(c.cycle) + " X1.0000"));
        // The removal has to come between the two calls: the program before it must have the cycle
        // word, the one after it must not.
        std::filesystem::remove(home / "macros" / macro);
        const std::string text = program(c.cycle);
        // The blank after the number is needed. The comment checked below names the file, as in
        // "G81.txt", and a search for "G81" alone would find that.
        EXPECT_FALSE(Has(text, "G" + std::to_string(c.cycle) + " ")) << text;
        EXPECT_FALSE(Has(text, "G80")) << text;
        EXPECT_TRUE(Has(text, "the machine has no macro " + macro)) << text;
        for (const std::string& h : c.has)
            EXPECT_TRUE(Has(text, h)) << text;
        const RunResult r = RunNc(base() + ".nc", false);
        EXPECT_TRUE(r.ok) << r.error;
    }
}

// Holes of a drawing, as the shipped sets import them (R plane 0 on the top
// of the material 0, safe height 5, drill depth -1): the tool goes from
// hole to hole above the material, never on its surface, with and without
// the cycle's macro; an R plane above the top joins them at R.
TEST_F(Writer, DrilledHolesAreJoinedAboveTheMaterial)
{
    // The order of the cases counts. A macro that is removed stays away for the rest of the test,
    // so the case that needs G81 stands before the first one that deletes it. For cycle 0 there is
    // no such file, and removing a missing file is no error.
    struct Case {
        int cycle;
        bool macro;
        double retract;
        // With the top at 0, an R plane of 0 or -0.5 is not above the material, so the tool must
        // leave the hole to the safe height 5. An R plane of 2 is above it and is used as it is:
        // "Z2.0000". With the macro the height appears as the R word of the cycle.
        const char* join; // the rapid that leaves each hole
    } cases[] = {
        {81, true, 0, "R5.0000"},  {81, false, 0, "G0  Z5.0000"}, {0, false, 0, "G0  Z5.0000"},
        {83, false, -0.5, "G0  Z5.0000"}, {81, false, 2, "G0  Z2.0000"}, {0, false, 2, "G0  Z2.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "G" << c.cycle << (c.macro ? " with its macro" : "") << " R" << c.retract);
        const std::string macro = "G" + std::to_string(c.cycle) + ".txt";
        if (!c.macro)
            std::filesystem::remove(home / "macros" / macro);
        PostProcessor pp;
        pp.AddPoint(DL_PointData(10, 10, 0), "0", 7);
        pp.AddPoint(DL_PointData(30, 10, 0), "0", 7);
        pp.AddLine(L(0, 0, 40, 0), "0");
        pp.safeZ = 5;
        PPLayerSettings& s = pp.layers[0].settings;
        s.materialTop = 0;
        s.depth = -1;
        s.xyFeed = 1200;
        s.zFeed = 300;
        s.drillCycle = c.cycle;
        s.drillDepth = -1;
        s.drillRetract = c.retract;
        s.drillPeck = 0.4;
        s.drillFeed = 300;
        s.safeZ = 5;
        pp.lineNumbers = false;
        const std::string text = Program(pp);
        const std::vector<std::string> problems = qvtest::TravelProblems(text, 0);
        // front() is reached just when the expectation fails, because GoogleTest evaluates the
        // streamed message only then. On an empty list the call would be undefined.
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front() << "\n"
                                      << text;
        EXPECT_TRUE(Has(text, c.join)) << text;
        EXPECT_TRUE(Has(text, "X30.0000")) << text;
        const RunResult r = RunNc(base() + ".nc", false);
        EXPECT_TRUE(r.ok) << r.error;
        PathRules rules;
        rules.drillPoints = {Point3(10, 10, 0), Point3(30, 10, 0)};
        const auto path = CheckPath(r.calls, rules);
        EXPECT_TRUE(path.empty()) << path.front();
    }
}

// A contour cut in passes without a ramp (ramp angle 0) plunges into every
// pass at the Z feed, in the drawing import and in the SmartWOP modes; the
// first pass reaches its start at the safe height.
TEST_F(Writer, EveryPlungeRunsAtTheZFeed)
{
    // The depth is an absolute Z: from the top at 18 down to 12 with an infeed of 2 the steps are
    // 16, 14 and 12. The two feeds, 1200 and 300, differ so that a plunge at the contour feed is
    // noticed.
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "drawing import" : "SmartWOP");
        PostProcessor pp;
        if (mode == 1)
            pp.SetSmartWOPMode(true);
        pp.PP_SmartWOP(DL_LayerData("cut", 0), 7, "");
        AddSquare(pp, "cut", 0, 0, 40);
        PPLayerSettings& s = Layer(pp, "cut");
        s.enabled = true;
        s.materialTop = 18;
        s.depth = 12;
        s.xyFeed = 1200;
        s.zFeed = 300;
        s.tool = 3;
        s.spindleSpeed = 18000;
        pp.safeZ = 25;
        pp.millInfeed = 2;
        pp.rampAngle = 0;
        pp.lineNumbers = false;
        const std::string text = Program(pp);
        // The loop follows the program line by line and carries the last feed and height along,
        // since a word that is not repeated stays in force. The huge start value lets the first Z
        // word count as a downward move.
        double feed = 0, z = 1e9;
        int plunges = 0;
        bool changed = false, safe = false, firstXY = true;
        for (const std::string& l : Lines(text)) {
            const qvtest::NcWords w = qvtest::ReadNcWords(l);
            if (w.Has('F'))
                feed = w.axis.at('F');
            // A tool change starts the search for the safe height again, so a height reached
            // before it does not count for the first XY move after it.
            for (int m : w.m)
                if (m == 6 || m == 66) {
                    changed = true;
                    safe = false;
                }
            // Taken from the G words of the line itself; a G0 from an earlier line is not carried
            // over.
            const bool rapid = std::find(w.g.begin(), w.g.end(), 0) != w.g.end();
            if (w.Has('Z')) {
                // A plunge is a line with Z but without X and Y that goes down, is no rapid and
                // ends below the top at 18. Rapids and the feed move down to the top itself are
                // left out.
                if (!w.Has('X') && !w.Has('Y') && w.axis.at('Z') < z && !rapid && w.axis.at('Z') < 18) {
                    ++plunges;
                    EXPECT_EQ(feed, 300) << l << "\n" << text;
                }
                z = w.axis.at('Z');
                safe = safe || (rapid && z >= 25);
            }
            if (changed && firstXY && (w.Has('X') || w.Has('Y'))) {
                firstXY = false;
                EXPECT_TRUE(safe) << "the first move in XY after the tool change, not at the safe height: " << l
                                  << "\n" << text;
            }
        }
        EXPECT_GE(plunges, 3) << text; // two passes and the final contour at least
        // Without a tool change in the program the check of the first XY move would never have
        // run.
        EXPECT_TRUE(changed) << text;
    }
}

// --- pass plans -------------------------------------------------------------------------

struct PassCase {
    double top, depth, infeed, angle;
    bool closed;
    int passes;      // passes in the plan comment
    int rampPasses;  // "(Pass n at" comments
    const char* firstPass;
};

// "D10_I3_closed": depth, infeed, contour.
std::string PassName(const PassCase& c)
{
    // GoogleTest takes just letters, digits and underscores in test names, so the minus becomes
    // "m" and the point "p": top 0, depth -10, infeed 3, angle 10, closed gives
    // "T0_Dm10_I3_A10_closed". Two cases that differ in nothing but the expected counts would get
    // the same name.
    std::ostringstream s;
    s << "T" << c.top << "_D" << c.depth << "_I" << c.infeed << "_A" << c.angle << (c.closed ? "_closed" : "_open");
    std::string n = s.str();
    std::replace(n.begin(), n.end(), '-', 'm');
    std::replace(n.begin(), n.end(), '.', 'p');
    return n;
}

void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << PassName(c);
}

class WriterPasses : public Writer, public ::testing::WithParamInterface<PassCase> {};

TEST_P(WriterPasses, PassPlanAndRamps)
{
    const PassCase& c = GetParam();
    PostProcessor pp;
    pp.millInfeed = c.infeed;
    pp.rampAngle = c.angle;
    pp.safeZ = 5;
    pp.xyFeed = 1000;
    pp.zFeed = 200;
    pp.PP_SmartWOP(DL_LayerData("a", 0), 7, "");
    if (c.closed)
        AddSquare(pp, "a", 0, 0, 100);
    else
        pp.AddLine(L(0, 0, 300, 0), "a");
    pp.layers[0].settings.materialTop = c.top;
    pp.layers[0].settings.depth = c.depth;
    const std::string text = Program(pp);
    char plan[64];
    // The closing parenthesis belongs to the pattern, so that "passes: 1)" does not match a plan
    // with 10 or more passes.
    snprintf(plan, sizeof plan, "passes: %d)", c.passes);
    EXPECT_TRUE(Has(text, plan)) << text;
    EXPECT_EQ(CountOf(text, "(Pass "), c.rampPasses);
    if (c.firstPass) {
        EXPECT_TRUE(Has(text, c.firstPass));
    }
    EXPECT_TRUE(Has(text, "(Contour at the final Z depth:)"));
    PathRules rules;
    rules.materialTop = c.top;
    // The limit is the equal share and not the infeed: 10 mm in 4 passes allows 2.5 although the
    // infeed is 3. A plan of 3, 3, 3 and 1 would fail here.
    rules.maxStep = (c.top - c.depth) / c.passes;
    // Writes the processor that already wrote its program above, so a write must leave the drawing
    // and the plan settings as they were.
    ExpectRunsClean([&] { return Write(pp); }, rules);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, WriterPasses,
    ::testing::Values(
        // D 10, infeed 3: 4 passes of 2.5; a closed contour: ramps from top,
        // -2.5 and -5, the final contour at -10.
        PassCase{0, -10, 3, 10, true, 4, 3, "(Pass 1 at: -2.500)"},
        // The same open: its start is cut by a ramp at every step.
        PassCase{0, -10, 3, 10, false, 4, 4, "(Pass 4 at: -10.000)"},
        // D 9, infeed 3: no extra pass.
        PassCase{0, -9, 3, 10, true, 3, 2, "(Pass 2 at: -6.000)"},
        // Infeed 0, and D not above the infeed: one pass.
        PassCase{0, -9, 0, 10, true, 1, 0, nullptr}, PassCase{5, 2, 3, 10, true, 1, 0, nullptr},
        // Ramp angle 0: ramp length 0.
        PassCase{0, -4, 2, 0, true, 2, 1, "(Approach ramp: 0.000mm"}),
    [](const ::testing::TestParamInfo<PassCase>& i) { return PassName(i.param); });

// The ramp for 2 mm at 5 degrees is 2 / tan(5) = 22.86 mm, but out and back the contour is just 20
// mm long. With three steps of 1.333 mm the ramp is 15.24 mm and fits. Two "(Pass " comments mean
// three steps, since the final contour of a closed one has none.
TEST_F(Writer, ContourShorterThanItsRampGetsMorePasses)
{
    PostProcessor pp;
    pp.millInfeed = 2;
    pp.rampAngle = 5;  // ramp 22.9 mm for a 2 mm pass
    pp.safeZ = 5;
    pp.AddLine(L(0, 0, 10, 0), "a");
    pp.AddLine(L(10, 0, 0, 0.0), "a");  // closed: out and back
    pp.layers[0].settings.depth = -4;
    const std::string text = Program(pp);
    // The plan comment shows the first plan; the passes follow the new one.
    EXPECT_TRUE(Has(text, "(Total Z depth: 4.000mm, infeed: 2.000mm)\n(Approach ramp: 22.860mm, passes: 2)"));
    EXPECT_EQ(CountOf(text, "(Pass "), 2);
}

// No number of passes would make a ramp fit a contour of length 0, so the writer has to give up
// the ramps and go straight down to the depth.
TEST_F(Writer, ZeroLengthContourIsCutOnceAtDepth)
{
    PostProcessor pp;
    pp.millInfeed = 2;
    pp.rampAngle = 10;
    pp.AddLine(L(5, 5, 5, 5), "a");
    pp.layers[0].settings.depth = -6;
    const std::string text = Program(pp);
    EXPECT_EQ(CountOf(text, "(Pass "), 0);
    EXPECT_TRUE(Has(text, "G1 Z-6.0000"));
}

// Tool 0 (no tool change): the spindle still starts at the layer's speed
// before the first cut, once; a later layer with a tool changes it as usual.
TEST_F(Writer, ToolZeroStartsTheSpindleBeforeTheFirstCut)
{
    PostProcessor pp;
    pp.safeZ = 5;
    AddSquare(pp, "a", 0, 0, 10);
    AddSquare(pp, "b", 20, 0, 10);
    PPLayerSettings& a = Layer(pp, "a");
    a.tool = 0;
    a.spindleSpeed = 18000;
    a.depth = -1;
    PPLayerSettings& b = Layer(pp, "b");
    b.tool = 0;
    b.spindleSpeed = 18000;
    b.depth = -1;
    // Both layers use tool 0 and the same speed, so the second one has no reason to start the
    // spindle again and one M3 is enough for the program.
    std::string text = Program(pp);
    ASSERT_TRUE(Has(text, "M3 S18000")) << text;
    EXPECT_LT(text.find("M3 S18000"), text.find("G1")) << text;
    EXPECT_EQ(CountOf(text, "M3 "), 1) << text;
    EXPECT_EQ(CountOf(text, "M6"), 0) << text;
    // Now the second layer brings its own tool and the spindle has to start again after the
    // change. The first layer's M3 is written once more too, so what the writer remembers about
    // the spindle must not survive from the write before.
    Layer(pp, "b").tool = 2;
    text = Program(pp);
    EXPECT_EQ(CountOf(text, "M3 S18000"), 2) << text;
    EXPECT_EQ(CountOf(text, "M6 T2"), 1) << text;
}

// The elements go from Z 2 over 1 to -1 and these values are written as they are. The infeed of 1
// would ask for passes on a normal layer; here the plan comment must be missing. A coordinate that
// does not change is left out, so the first cut has no Y and the second no X.
TEST_F(Writer, ThreeDLayerWritesTheElementsOwnZOnce)
{
    PostProcessor pp;
    pp.AddLayer("3d");
    pp.layers[0].settings.use3D = true;
    pp.millInfeed = 1;
    pp.AddLine(DL_LineData(0, 0, 2, 10, 0, 1), "3d");
    pp.AddLine(DL_LineData(10, 0, 1, 10, 10, -1), "3d");
    const std::string text = Program(pp);
    EXPECT_FALSE(Has(text, "Total Z depth"));
    EXPECT_TRUE(Has(text, "G1 Z2.0000"));
    EXPECT_TRUE(Has(text, "G1 X10.0000 Z1.0000"));
    EXPECT_TRUE(Has(text, "G1 Y10.0000 Z-1.0000"));
}

TEST_F(Writer, LaserModeAndCustomLeadOut)
{
    PostProcessor pp;
    LaserDrawing(pp);
    pp.leadOut = "M9";
    const std::string text = Program(pp);
    EXPECT_FALSE(Has(text, "Processing drill data"));
    EXPECT_FALSE(Has(text, "(Tool Change)"));
    EXPECT_FALSE(Has(text, "(Pass "));
    EXPECT_TRUE(Has(text, "M7 (exhaust on, cooling on, cutting air on)"));
    EXPECT_TRUE(Has(text, " M3 S55\n"));
    // The beam goes off after each contour, and the drawing has five: the square, the open chain,
    // the circle, the arc and the closed polyline.
    EXPECT_GE(CountOf(text, " M5\n"), 5);
    // The lead-out text is taken over unchanged between its two comments, without a line number,
    // and replaces the standard end with G28 and M30.
    EXPECT_TRUE(Has(text, "(Start custom leadout)\nM9\n(End custom leadout)\n"));
    EXPECT_FALSE(Has(text, "G28"));
    EXPECT_FALSE(Has(text, "M30"));
}

// The exhaust, cooling and cutting air that the laser program's start block
// switches on with M7 go off at its end: M9 behind the last M5, before M30,
// also behind a custom lead-out.
TEST_F(Writer, TheLaserProgramSwitchesItsAirOffAtItsEnd)
{
    // The empty string stands for the standard end with M30. The other lead-out contains no M9 of
    // its own, so the M9 found below is the one the writer adds.
    for (const char* leadOut : {"", "G0 X0 Y0"}) {
        SCOPED_TRACE(leadOut);
        PostProcessor pp;
        LaserDrawing(pp);
        pp.leadOut = leadOut;
        const std::string text = Program(pp);
        const size_t m7 = text.find(" M7 ");
        // Searches from the end, since M5 comes after each contour and the M9 has to follow the
        // last one.
        const size_t m5 = text.rfind(" M5\n");
        const size_t m9 = text.rfind(" M9\n");
        ASSERT_NE(m7, std::string::npos) << text;
        ASSERT_NE(m9, std::string::npos) << text;
        EXPECT_GT(m9, m5) << text;
        if (leadOut[0])
            EXPECT_GT(m9, text.find("(End custom leadout)")) << text;
        else
            EXPECT_LT(m9, text.find(" M30")) << text;
    }
    // The other modes switch nothing of it on and write no M9.
    PostProcessor plain;
    PlainDrawing(plain);
    const std::string text = Program(plain);
    EXPECT_EQ(text.find(" M7 "), std::string::npos);
    EXPECT_EQ(text.find(" M9"), std::string::npos);
}

TEST_F(Writer, ScaleAppliesToEverythingAtWriteTimeOnly)
{
    PostProcessor pp;
    // Selection 1 moves the drawing's lower left corner, (10, 10), to the origin before scaling.
    // The point (15, 12) becomes (5 * 2, 2 * 2) = (10, 4), and the line's end at x = 20 becomes
    // (20 - 10) * 2 = 20.
    pp.scale = 2;
    pp.offsetSelection = 1;
    pp.AddLine(L(10, 10, 20, 10), "a");
    pp.AddPoint(DL_PointData(15, 12, 0), "a", 1);
    pp.layers[0].settings.drillCycle = 81;
    const std::string first = Program(pp);
    // Offset -10 -10 scaled with the drawing: the line runs 0..20, the
    // drill point sits at 10, 4.
    EXPECT_TRUE(Has(first, "G81 X10.0000 Y4.0000"));
    EXPECT_TRUE(Has(first, "G1 X20.0000"));
    // The stored elements keep the drawing's own coordinates. If the scale were applied to them in
    // place, a second write would scale them again and the last comparison would fail.
    EXPECT_EQ(pp.layers[0].segments[0].elements[0].end.x, 20);
    EXPECT_EQ(pp.layers[0].drillPoints[0].x, 15);
    EXPECT_EQ(Program(pp), first);
}

TEST_F(Writer, FailedWriteKeepsTheOldFileAndReturnsFalse)
{
    qvtest::WriteFile(base() + ".nc", "old program\n");
    PostProcessor pp;
    pp.AddLine(L(0, 0, 10, 0), "a");
    // Takes away the right to create files in the folder, so the writer cannot place its new file
    // there. The right is given back straight after the call, before anything else needs the
    // folder.
    chmod(home.path().c_str(), 0500);
    // Root is not bound by folder permissions and may succeed, so the result is left open for it.
    // For other users the write must return false and leave the old text.
    const bool root = geteuid() == 0;
    const bool ok = pp.WriteGCode(base(), false, 0);
    chmod(home.path().c_str(), 0700);
    if (!root) {
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(qvtest::ReadFile(base() + ".nc"), root && ok ? qvtest::ReadFile(base() + ".nc") : "old program\n");
    // A missing folder cannot take the file at all.
    EXPECT_FALSE(pp.WriteGCode((home / "missing" / "x").string(), false, 0));
    EXPECT_FALSE(std::filesystem::exists(home / "missing"));
    // Looks for remains of a write: neither failure may leave a temporary file beside the program.
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos);
}

// A program of many megabytes reaches the file whole, every line once and in
// order; when the disk takes only part of it the old program stays and no
// part of the new one is left.
TEST_F(Writer, LargeProgramIsWrittenWholeOrNotAtAll)
{
    PostProcessor pp;
    pp.safeZ = 5;
    pp.millInfeed = 2;
    pp.rampAngle = 10;
    const int squares = 20000;
    // A grid of 100 squares per row at a distance of 20 with sides of 10, so neighbours never
    // touch and each square stays a segment of its own. The last one, i = 19999, sits at (1980,
    // 3980).
    for (int i = 0; i < squares; ++i)
        AddSquare(pp, "a", (i % 100) * 20.0, (i / 100) * 20.0, 10);
    pp.AddPoint(DL_PointData(-5, -5, 0), "a", 1);
    Layer(pp, "a").depth = -6;
    const std::string text = Program(pp);
    ASSERT_GT(text.size(), 8u << 20);
    EXPECT_EQ(text.substr(text.size() - 4), "M30\n");
    // Line numbers run 10, 20, ... without a gap or a repeat, and the
    // segments come in order.
    std::istringstream lines(text);
    std::string line;
    long numbered = 0, segment = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("N", 0) == 0) {
            ++numbered;
            ASSERT_EQ(line.substr(0, line.find(' ')), "N" + std::to_string(numbered * 10)) << line;
        } else if (line.rfind("(Segment: ", 0) == 0) {
            // The blank after the number keeps segment 1 from matching 10 or 100. An ASSERT stops
            // at the first gap, since after it the comparison would fail for the thousands of
            // lines that follow.
            ASSERT_EQ(line.rfind("(Segment: " + std::to_string(segment++) + " ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(segment, squares);

    qvtest::WriteFile(base() + ".nc", "old program\n");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write call fail with an error, and that is what the writer has to handle.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit alone. The hard limit stays, so the process may raise it back without
    // special rights. 3 MB is less than the program's 8 MB or more, so the write breaks off in the
    // middle.
    small.rlim_cur = 3 << 20; // the disk takes 3 MB of this process's files
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = pp.WriteGCode(base(), false, 0);
    // The limit and the signal are put back before the first expectation, as the limit holds for
    // the whole process and would also hit files written later.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Has(pp.writeError, "part.dxf.nc")) << pp.writeError;
    EXPECT_EQ(qvtest::ReadFile(base() + ".nc"), "old program\n");
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        EXPECT_NE(e.path().filename().string().rfind(".qvtmp-", 0), 0u) << e.path();
}

// Whatever sits under a temporary-looking name beside the program (a link
// to another file, a folder) is neither written through nor in the way.
TEST_F(Writer, WriteGoesThroughAFreshTemporaryFile)
{
    const std::string victim = (home / "victim.txt").string();
    qvtest::WriteFile(victim, "keep me\n");
    // A writer that opened this fixed name would follow the link and overwrite the victim.
    // Afterwards the victim must be unchanged and the program a regular file, not a link that was
    // moved into place.
    std::filesystem::create_symlink(victim, base() + ".nc.tmp~");
    PostProcessor pp;
    pp.AddLine(L(0, 0, 10, 0), "a");
    ASSERT_TRUE(pp.WriteGCode(base(), false, 0));
    EXPECT_EQ(qvtest::ReadFile(victim), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink(base() + ".nc"));
    EXPECT_TRUE(Has(qvtest::ReadFile(base() + ".nc"), "G1 X10.0000"));
    std::filesystem::remove(base() + ".nc.tmp~");
    // A folder under that name could not be opened for writing at all. The drawing grows by a line
    // first, so that X20 proves the second write really replaced the file.
    std::filesystem::create_directory(base() + ".nc.tmp~");
    pp.AddLine(L(10, 0, 20, 0), "a");
    ASSERT_TRUE(pp.WriteGCode(base(), false, 0));
    EXPECT_TRUE(Has(qvtest::ReadFile(base() + ".nc"), "G1 X20.0000"));
}

// --- ramps in the program ------------------------------------------------------------------

TEST_F(Writer, CircleGetsAHelixApproach)
{
    // The ramp is 2 / tan(10) = 11.34 mm long and the circle's turn about 125.66 mm, so it ends
    // after some 32 degrees of the circle of radius 20. The writer starts a circle at its top,
    // here (0, 20).
    PostProcessor pp;
    pp.millInfeed = 2;
    pp.rampAngle = 10;
    pp.safeZ = 5;
    pp.xyFeed = 800;
    pp.zFeed = 200;
    pp.PP_SmartWOP(DL_LayerData("a", 0), 7, "");
    pp.AddCircle(DL_CircleData(0, 0, 0, 20), "a");
    pp.layers[0].settings.depth = -4;
    const std::string text = Program(pp);
    // The ramp ends inside the circle: a descending arc piece, then the rest
    // of the turn at the pass depth.
    const size_t pass = text.find("(Pass 1 at: -2.000)");
    ASSERT_NE(pass, std::string::npos);
    const auto lines = Lines(text.substr(pass));
    // The first pass goes up to the safe height before it moves in XY.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(Has(lines[1], "G0 Z5.0000")) << lines[1];
    EXPECT_TRUE(Has(lines[2], "G0 X0.0000 Y20.0000"));
    EXPECT_TRUE(Has(lines[3], "G1 Z0.0000"));
    EXPECT_TRUE(Has(lines[4], "G2 X") && Has(lines[4], "Z-2.0000")) << lines[4];
    EXPECT_TRUE(Has(lines[5], "G2 X0.0000 Y20.0000")) << lines[5];
    PathRules rules;
    rules.maxStep = 2;
    ExpectRunsClean([&] { return Write(pp); }, rules);
}

TEST_F(Writer, OpenContourGoesBackAtSafeHeight)
{
    PostProcessor pp;
    pp.millInfeed = 2;
    pp.rampAngle = 30;
    pp.safeZ = 5;
    pp.AddLine(L(0, 0, 50, 0), "a");
    pp.layers[0].settings.depth = -4;
    const std::string text = Program(pp);
    // After a pass the tool stands at the far end, x = 50, and has to return to x = 0. Z-1.5 would
    // be half a millimetre above the first pass at -2 and still below the material's top at 0.
    EXPECT_FALSE(Has(text, "G0 Z-1.5000"));
    EXPECT_EQ(CountOf(text, "(Pass "), 2);
}

// --- elements and Clamex ----------------------------------------------------------------------

TEST_F(Writer, FirstElementEntryByMode)
{
    // Calls WriteElement without WriteGCode around it, so the current depth, feeds and top that a
    // full write would work out are set by hand below.
    PPElement line;
    line.kind = PPLine;
    line.start.x = 1;
    line.start.y = 2;
    line.end.x = 5;
    line.end.y = 2;
    struct Case {
        const char* name;
        std::function<void(PostProcessor&)> set;
        bool inPass;
        std::string want;
    };
    // The mill goes to the safe height, over the start and down at the Z feed. The laser switches
    // the beam on instead of plunging, with 50.9 cut to S50 and not rounded. The knife goes to 12,
    // which is 2 above the top of 10, and hands feed 100 and depth -3 to M14. The ramp pass goes
    // down to the height passed in, 7, without a move to the safe height.
    const Case cases[] = {
        {"mill", [](PostProcessor&) {}, false, " G0  Z5.0000\n G0  X1.0000 Y2.0000\n G1 Z-3.0000 F100\n G1 X5.0000 F900\n"},
        {"laser", [](PostProcessor& p) { p.laserMode = true; p.currentPower = 50.9; }, false,
         " G0  Z5.0000\n G0  X1.0000 Y2.0000\n M3 S50\n G1 X5.0000 F900\n"},
        {"knife", [](PostProcessor& p) { p.SetTangentialKnife(true); }, false,
         " G0  X1.0000 Y2.0000\n G0  Z12.0000\nM14 P100.0000 Q-3.0000\n G1 X5.0000 F900\n"},
        {"ramp pass", [](PostProcessor&) {}, true, " G0  X1.0000 Y2.0000\n G1 Z7.0000 F100\n G1 X5.0000 F900\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcessor pp;
        pp.lineNumbers = false;
        pp.safeZ = 5;
        pp.currentDepth = -3;
        pp.currentZFeed = 100;
        pp.currentXyFeed = 900;
        pp.currentMaterialTop = 10;
        // Runs after the common values, so a case can override them.
        c.set(pp);
        std::string text;
        bool first = true;
        pp.WriteElement(line, first, text, c.inPass, 7, c.inPass);
        // The flag is passed by reference and cleared by the call; the next element then continues
        // from here without another entry.
        EXPECT_FALSE(first);
        EXPECT_EQ(text, c.want);
    }
}

TEST_F(Writer, CircleAndRepeatedLineEnd)
{
    PostProcessor pp;
    pp.lineNumbers = false;
    pp.circleIJAbsolute = false;
    pp.safeZ = 5;
    PPElement c;
    c.kind = PPCircle;
    c.centre = Point3(10, 20, 0);
    c.radius = 5;
    std::string text;
    bool first = true;
    // The circle starts at its top, (10, 20 + 5), and the centre is given relative to that point:
    // I 0, J 20 - 25 = -5.
    pp.WriteElement(c, first, text, false, 0, false);
    EXPECT_TRUE(Has(text, " G0  X10.0000 Y25.0000\n"));
    EXPECT_TRUE(Has(text, " G2 X10.0000 Y25.0000 I0.0000 J-5.0000"));
    PPElement l;
    l.kind = PPLine;
    l.start.x = l.end.x = 10;
    l.start.y = l.end.y = 25;
    text.clear();
    // Uses the same processor because it has to remember the circle's end at (10, 25). The line
    // begins and ends there, so no coordinate has changed and the bare G1 remains.
    pp.WriteElement(l, first, text, false, 0, false);
    EXPECT_EQ(text, " G1\n");
}

TEST_F(Writer, ClamexGroove)
{
    PostProcessor pp;
    pp.lineNumbers = false;
    pp.circleIJAbsolute = false;
    pp.maxMaterialTop = 0;
    pp.safeZ = 20;
    PPElement e;
    e.start.x = 0;
    e.end.x = 100;
    std::string text;
    // The groove is placed at the middle of the element, here x = (0 + 100) / 2 = 50. The rotation
    // that G68 switches on has to be ended by the G69 behind the last move, or it would act on
    // what follows. The second call shows which words are remembered between two grooves.
    pp.WriteCentrePoint(e, text, 14);
    pp.WriteCentrePoint(e, text, 14);
    EXPECT_TRUE(Has(text, "(Centre point)\n G0  X50.0000 Y0.0000\nG68 R180.0000\n(Clamex start)\n"));
    EXPECT_TRUE(Has(text, " G0 X102.4600 Z34.0610\n G3 X101.0850 Z24.4690 I-47.7210 K1.9500 F1000\n"));
    EXPECT_TRUE(Has(text, " X61.1140 Z-12.8660 I-24.2580 K48.4100\n"));
    EXPECT_TRUE(Has(text, " G1 X-2.5000 Z36.0000\nG69\n"));
    // The second groove's G3 line has no feed: it equals the last one.
    EXPECT_EQ(CountOf(text, "F1000"), 1);
}

TEST_F(Writer, ClamexRunsWithAbsoluteCentres)
{
    // The write runs again with absolute centres further down, so it is a callback that makes a
    // new processor each time.
    auto write = [&]() {
        PostProcessor pp;
        pp.safeZ = 40;
        pp.AddLine(L(0, 0, 100, 0), "CLAMEX_2");
        PPLayerSettings& s = pp.layers[0].settings;
        s.clamex = true;
        s.clamexValue = 2;
        s.tool = 2;
        s.materialTop = 19;
        return Write(pp);
    };
    PathRules rules;
    rules.materialTop = 19;
    ExpectRunsClean(write, rules);
    GetGeneralParams().CenterAbs = true;
    const std::string text = qvtest::ReadFile(write());
    // Compare with the relative centre in the test above: the arc starts at X102.46, and 102.46 -
    // 47.721 = 54.739 is the absolute I. The heights lie 31 higher here (55.469 against 24.469),
    // so K is 34.061 + 31 + 1.95 = 67.011.
    EXPECT_TRUE(Has(text, "G3 X101.0850 Z55.4690 I54.7390 K67.0110")) << text;
}

} // namespace

// The comments of the programs that the DXF and HP-GL imports write are in
// the language in use: the program's own English texts in an English
// session, the catalogue's in a session of another language.
TEST_F(Writer, CommentsAreInTheLanguageInUse)
{
    struct Programs {
        std::string dxf, laser, hpgl;
    };
    // Builds the drawings and the plot again on each call, so the texts are looked up in the
    // language loaded at that moment. The contour goes out and back to be closed, which gives it a
    // plan and a pass comment.
    auto write = [&] {
        Programs p;
        PostProcessor pp;
        pp.millInfeed = 2;
        pp.rampAngle = 5;
        pp.AddLine(L(0, 0, 40, 0), "a");
        pp.AddLine(L(40, 0, 0, 0.0), "a");
        pp.layers[0].settings.depth = -4;
        p.dxf = Program(pp);
        PostProcessor laser;
        LaserDrawing(laser);
        p.laser = Program(laser);
        HPGL_Parser plot;
        const std::string file = (home / "plot.plt").string();
        qvtest::WriteFile(file, "IN;SP1;PU0,0;PD400,0;PU;");
        plot.Parse(file);
        plot.pens.front().tool = 1;
        plot.pens.front().feed = plot.pens.front().zFeed = 500;
        EXPECT_TRUE(plot.BuildProgram("x.plt", p.hpgl));
        return p;
    };
    // The language is shared by the whole process. The destructor also restores it when an ASSERT
    // leaves the test early.
    struct LanguageGuard {
        ~LanguageGuard() { LoadLanguage(""); }
    } guard;
    ASSERT_TRUE(LoadLanguage(""));
    const Programs english = write();
    for (const std::string* text : {&english.dxf, &english.laser, &english.hpgl}) {
        // Nothing but the program's own texts: plain ASCII, no German.
        EXPECT_TRUE(std::all_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << *text;
        for (const char* german : {"Metrisch", "Tiefe", "Abluft", "Pass auf", "Kontour"})
            EXPECT_FALSE(Has(*text, german)) << *text;
    }
    EXPECT_TRUE(Has(english.dxf, "(Total Z depth: 4.000mm, infeed: 2.000mm)\n(Approach ramp: ")) << english.dxf;
    EXPECT_TRUE(Has(english.dxf, "(Pass 1 at: -2.000)")) << english.dxf;
    EXPECT_TRUE(Has(english.laser, "M7 (exhaust on, cooling on, cutting air on)")) << english.laser;
    EXPECT_TRUE(Has(english.hpgl, "G21 (metric)\n")) << english.hpgl;

    const std::filesystem::path lang = home / "resources" / "lang";
    std::filesystem::create_directories(lang);
    // The keys are the program's English texts letter for letter, format specifiers included, or
    // the lookup would not find them. The translations must keep the same specifiers in the same
    // order, because they are used as format strings with the same arguments. Umlauts are UTF-8
    // bytes and must reach the program unchanged.
    qvtest::WriteMoFile(lang / "Deutsch.mo",
                        {{"(metric)", "(Metrisch)"},
                         {"(Total Z depth: %.3fmm, infeed: %.3fmm)\n(Approach ramp: %.3fmm, passes: %d)\n",
                          "(Z-Tiefe gesamt: %.3fmm, Zustellung: %.3fmm)\n(Anfahrtsrampe: %.3fmm, Durchg\xc3\xa4nge: %d)\n"},
                         {"(Pass %d at: %.3f)\n", "(%d. Pass auf: %.3f)\n"},
                         {"(exhaust on, cooling on, cutting air on)", "(Abluft an, K\xc3\xbchlung an, Schneidluft an)"}});
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    const Programs german = write();
    EXPECT_TRUE(Has(german.dxf, "(Z-Tiefe gesamt: 4.000mm, Zustellung: 2.000mm)\n(Anfahrtsrampe: ")) << german.dxf;
    EXPECT_TRUE(Has(german.dxf, "(1. Pass auf: -2.000)")) << german.dxf;
    EXPECT_TRUE(Has(german.dxf, " G21 (Metrisch)\n")) << german.dxf;
    EXPECT_TRUE(Has(german.laser, "M7 (Abluft an, K\xc3\xbchlung an, Schneidluft an)")) << german.laser;
    EXPECT_TRUE(Has(german.hpgl, "G21 (Metrisch)\n")) << german.hpgl;
}

// The knife cutter as shipped (its machine values, its knife tool, its pen
// macros and the first values of its DXF import) cuts an imported drawing
// and plot as a knife cuts: every cut along X or Y at the import's depth,
// the knife turned along it (C the direction of the cut), so that it turns
// at every corner.
TEST_F(Writer, KnifeSetCutsImportsTurnedAndAtDepth)
{
    const std::filesystem::path set = std::filesystem::path(QV_SOURCE_DIR) / "resources";
    const std::string ini = qvtest::ReadFile(set / "defaults/Knife/Tangential knife 1000x600.ini");
    // Searching for the line break, the key and "=" together finds the key at the start of a line,
    // not as the end of a longer one. The + 2 steps over the line break and the equals sign. A
    // missing key gives the fallback.
    auto value = [&ini](const std::string& key, double otherwise) {
        const size_t at = ini.find("\n" + key + "=");
        return at == std::string::npos ? otherwise : std::atof(ini.c_str() + at + key.size() + 2);
    };
    GeneralParams& gp = GetGeneralParams();
    // The parameters are shared, so the old ones are kept here and put back at the end of the
    // test.
    const GeneralParams saved = gp;
    gp.MachineType = static_cast<int>(value("MachineType", 0));
    // Stops at once if the settings file was not found or read: the fallback for the type is 0,
    // and the rest would then test another kind of machine.
    ASSERT_EQ(gp.MachineType, 3);
    gp.TangentialMode = value("TangentialMode", 0) != 0;
    gp.TanStopAngle = value("TanStopAngle", 10);
    gp.TanSkipAngle = value("TanSkipAngle", 45);
    gp.ModalG53 = static_cast<int>(value("ModalG53", 0));
    gp.ToolChangeMode = static_cast<int>(value("ToolChangeMode", 0));
    // The fourth axis is number 6, so its position is found in target[5] below, while X, Y and Z
    // are target[0] to target[2].
    int names[9] = {1, 2, 3, 6, 0, 0, 0, 0, 0}; // X Y Z C
    GetAxisConfig().Build(names);
    ToolRecord knife;
    knife.number = static_cast<int>(value("numT_00", 0));
    knife.place = static_cast<int>(value("numP_00", 0));
    knife.type = static_cast<int>(value("type_00", 0));
    knife.dia1 = value("dia1_00", 0);
    // Leaves the shipped knife as the single tool, so both programs can cut with nothing else.
    GetToolTable().Clear();
    GetToolTable().AddTool(knife);
    // The writer leaves the turning and lowering of the knife to these macros, so the shipped ones
    // must replace what the fixture has put in the folder.
    for (const char* m : {"M14.txt", "M15.txt", "M6.txt", "M66.txt"})
        std::filesystem::copy_file(set / "macros/Knife" / m, home / "macros" / m,
                                   std::filesystem::copy_options::overwrite_existing);
    const double depth = value("DXF_ZTiefe", 0);

    // The DXF import with its first values; the plot with the HP-GL
    // dialog's first tool (1) and the same depth.
    DxfText square;
    square.Section("ENTITIES")
        .Line("0", 0, 0, 40, 0)
        .Line("0", 40, 0, 40, 40)
        .Line("0", 40, 40, 0, 40)
        .Line("0", 0, 40, 0, 0)
        .EndSection()
        .End();
    std::string dxfProgram;
    {
        PostProcessor pp;
        DxfDrawingReader r(pp, false);
        ASSERT_TRUE(r.ReadBytes(square.text));
        pp.PPclose();
        DxfImportSettings s;
        // The defaults come first and the shipped values overwrite them, so a setting that has no
        // value in the file keeps what the import dialog would start with.
        s.SetDefaults();
        s.tool = static_cast<int>(value("DXF_Tool", 0));
        s.zDepth = depth;
        s.zFeed = value("DXF_ZFeed", 300);
        s.xyFeed = value("DXF_Feedrate", 1000);
        s.safeZ = value("DXF_ZG0", 0);
        s.materialTop = value("DXF_TopMat", 0);
        s.spindleSpeed = value("DXF_SpindelSpeed", 0);
        s.tangentialKnife = static_cast<int>(value("DXF_TangKnife", 0));
        ApplyDxfSettings(s, pp);
        dxfProgram = Program(pp);
    }
    std::string plotProgram;
    {
        HPGL_Parser plot;
        const std::string file = (home / "square.plt").string();
        // HP-GL counts 40 units to the millimetre, so 1600 units are 40 mm. The plot is the same
        // square in the same direction as the drawing, and one set of checks serves both programs.
        qvtest::WriteFile(file, "IN;SP1;PU0,0;PD1600,0,1600,1600,0,1600,0,0;PU;SP0;");
        plot.Parse(file);
        HPGL_Pen& pen = plot.pens.front();
        pen.tool = 1;
        pen.zDepth = depth;
        pen.feed = 1000;
        pen.zFeed = 300;
        pen.spindleSpeed = 0;
        plot.ZG0 = 0;
        ASSERT_TRUE(plot.BuildProgram(file, plotProgram));
    }
    for (const std::string* program : {&dxfProgram, &plotProgram}) {
        const std::string path = (home / "knife.nc").string();
        qvtest::WriteFile(path, *program);
        const RunResult r = RunNc(path, false);
        ASSERT_TRUE(r.ok) << r.error << "\n" << *program;
        // The cuts: feed moves in XY.
        AxisVector at;
        int cuts = 0;
        std::vector<double> directions;
        // The start values are impossible ones: without a rapid before the first cut, or without a
        // cut, the checks at the end fail instead of passing on a harmless 0.
        double travelZ = -1e9, cutZ = 1e9;
        for (const StageCall& call : r.calls) {
            if (call.kind != StageCall::AddLine)
                continue;
            const double dx = call.target[0] - at[0], dy = call.target[1] - at[1];
            if (call.rapid && cuts == 0)
                travelZ = call.target[2]; // where the knife is before it goes down
            // Moves that change just Z or C have no length in XY and are no cuts.
            if (std::hypot(dx, dy) > 0.01) {
                if (!call.rapid) {
                    ++cuts;
                    // atan2 gives -180 to 180 degrees; this brings it to 0 up to 360. The four
                    // sides of the square give 0, 90, 180 and 270.
                    const double direction = std::fmod(std::atan2(dy, dx) * 180 / M_PI + 360, 360);
                    // The inner fmod keeps the sign of a negative angle, so 360 is added and the
                    // remainder taken again: -90 becomes 270, and so does -450.
                    const double c = std::fmod(std::fmod(call.target[5], 360) + 360, 360);
                    // Takes the difference the short way round, from -180 to 180. For C 359.995
                    // and direction 0 it is fmod(899.995, 360) - 180 = -0.005, which is within the
                    // tolerance, where a plain subtraction would give almost 360.
                    EXPECT_NEAR(std::fmod(c - direction + 540, 360) - 180, 0, 0.01)
                        << "cut to " << call.target[0] << " " << call.target[1] << ": C " << call.target[5] << "\n"
                        << *program;
                    EXPECT_NEAR(call.target[2] - at[2], 0, 1e-9) << *program;
                    cutZ = call.target[2];
                    // Counts a new direction when it differs by more than a degree from the last
                    // one, so a side cut in several pieces would still count once.
                    if (directions.empty() || std::fabs(directions.back() - direction) > 1)
                        directions.push_back(direction);
                }
            }
            // Follows rapids and pure Z or C moves too, since the next difference has to start
            // from where the tool really stands.
            at = call.target;
        }
        EXPECT_EQ(cuts, 4) << *program;
        EXPECT_EQ(directions.size(), 4u) << *program;
        // Above the material (its top at 0) between the cuts, at the depth
        // below it in the cuts.
        EXPECT_GE(travelZ, 0) << *program;
        EXPECT_NEAR(cutZ, depth, 1e-6) << *program;
    }
    gp = saved;
}
