// The HPGL interpreter, its NC writer and the HPGL entry, on plot files that
// the tests write; programs run through our interpreter with both circle
// modes and the path check.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cam/hpglparser.h"
#include "machine/generalparams.h"
#include "tests/cam/cam_fixture.h"
#include "tests/common/ncprogramcheck.h"
#include "tests/common/testutil.h"
#include "tests/config/locale_helper.h"

using namespace camtest;

namespace {

class Hpgl : public CamExecTest {
protected:
    std::string Put(const std::string& name, const std::string& text)
    {
        qvtest::WriteFile(home / name, text);
        return (home / name).string();
    }
    HPGL_Parser Parse(const std::string& text)
    {
        HPGL_Parser p;
        p.Parse(Put("plot.plt", text));
        return p;
    }
};

std::string Dump(const HPGL_Parser& p)
{
    std::string s;
    char buf[200];
    for (const auto& pen : p.pens) {
        snprintf(buf, sizeof buf, "pen %d used=%d tool=%d feed=%g pw=%g\n", pen.pen, pen.used, pen.tool, pen.feed, pen.pw);
        s += buf;
    }
    auto dumpLine = [&](const HPGL_Polyline& pl) {
        snprintf(buf, sizeof buf, "%s pen %d:", pl.penUp ? "up" : "down", pl.pen);
        s += buf;
        for (const auto& e : pl.elements) {
            if (e.kind == 0)
                snprintf(buf, sizeof buf, " (%g,%g)", e.x, e.y);
            else
                snprintf(buf, sizeof buf, " arc c(%g,%g) to (%g,%g) sweep %g cw %d", e.x, e.y, std::round(e.endX * 1e6) / 1e6,
                         std::round(e.endY * 1e6) / 1e6, e.sweep, e.clockwise);
            s += buf;
        }
        s += "\n";
    };
    for (const auto& pl : p.polylines)
        dumpLine(pl);
    if (!p.current.elements.empty()) {
        s += "current ";
        dumpLine(p.current);
    }
    return s;
}

// --- interpreter ------------------------------------------------------------------------------

TEST_F(Hpgl, CommandsGivePensPolylinesAndPositions)
{
    struct Case {
        const char* input;
        const char* dump;
    } cases[] = {
        {"IN;SP1;PU0,0;PD100,0,100,100;PU;", "pen 1 used=1 tool=0 feed=0 pw=0\nup pen 1: (0,0)\ndown pen 1: (100,0) (100,100)\n"},
        {"IN;PR;PU10,10;PD10,0,0,10;", "pen 0 used=1 tool=1 feed=0 pw=0\nup pen 0: (10,10)\ndown pen 0: (20,10) (20,20)\n"},
        {"IN;PA;PU0,0;PD;AA0,10,-90;",
         "pen 0 used=1 tool=1 feed=0 pw=0\nup pen 0: (0,0)\ndown pen 0: arc c(0,10) to (-10,10) sweep 90 cw 1\n"},
        {"IN;PU;AA0,10;", "pen 0 used=1 tool=1 feed=0 pw=0\n"},
        {"IN;PD10,20,30;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (10,20)\n"},
        {"IN;SP2;SP0;", "pen 2 used=1 tool=0 feed=0 pw=0\n"},
        {"IN;PU100,100;SP1;PD200,200;", "pen 1 used=1 tool=0 feed=0 pw=0\nup pen 0: (100,100)\ndown pen 1: (200,200)\n"},
        {"IN;VS25,3;PW0.5,3;SP3;PD1,1;", "pen 3 used=1 tool=0 feed=25 pw=0.5\ndown pen 3: (1,1)\n"},
        // Decimal numbers in the C locale; a number may begin with its point.
        {"IN;PD.5,10.25;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (0.5,10.25)\n"},
        // DF sets the defaults again and keeps what was drawn, also with
        // the pen still down; lower case is no command.
        {"IN;PD5,5;PU;DF;PD7,7;pu10,10;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (5,5)\ndown pen 0: (7,7)\n"},
        {"IN;PR;PD5,5;DF;PD7,7;PU;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (5,5)\ndown pen 0: (7,7)\n"},
        // IN starts the plotter's state afresh and keeps what was drawn
        // (plot files end with it), also with the pen still down.
        {"IN;PD5,5;PU;IN;PD7,7;IN;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (5,5)\ndown pen 0: (7,7)\n"},
        {"IN;PA;PU1,1;PD5,5;IN;PR;PU1,1;", "pen 0 used=1 tool=1 feed=0 pw=0\nup pen 0: (1,1)\ndown pen 0: (5,5)\n"
                                          "current up pen 0: (1,1)\n"},
        // Label text is skipped to its terminator (ETX, or the one of DT),
        // also over a line end; the letters in it are no commands.
        {"IN;PD1,1;PU;LBINPUT PD9,9\x03PD2,2;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (1,1)\n"
                                               "down pen 0: (2,2)\n"},
        {"IN;DT@;LBIN\nDF PD9,9@PD2,2;DT;LBx@IN\x03PD3,3;",
         "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (2,2)\ndown pen 0: (3,3)\n"},
        // Without IN the parser draws in the state that IN gives.
        {"PA;PD3,4;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (3,4)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Dump(Parse(c.input)), c.dump);
    }
}

// The extents hold what is drawn: every stroke from the point where its pen
// went down; travel with the pen up does not count.
TEST_F(Hpgl, ExtentsHoldTheStrokesFromTheirStartAndNoTravel)
{
    const HPGL_Parser p = Parse("IN;SP1;PU0,0;PD100,0,100,100;PU500,500;");
    EXPECT_EQ(p.minX, 0);
    EXPECT_EQ(p.maxX, 100);
    EXPECT_EQ(p.minY, 0);
    EXPECT_EQ(p.maxY, 100);
}

TEST_F(Hpgl, ScaleStartsAtTheInStateAndEqualBoundsAreIgnored)
{
    HPGL_Parser fresh;
    EXPECT_EQ(fresh.scaleX, 0.025);
    const HPGL_Parser p = Parse("IN;IP0,0,1000,2000;SC0,100,0,100;SC0,0,0,0;PD1,1;");
    EXPECT_EQ(p.scaleMode, 0);
    EXPECT_DOUBLE_EQ(p.sc01X, 10 * 0.025);
    EXPECT_DOUBLE_EQ(p.sc01Y, 20 * 0.025);
    const HPGL_Parser two = Parse("IN;SC0,2,0,3,2;PD1,1;");
    EXPECT_EQ(two.scaleMode, 2);
    EXPECT_DOUBLE_EQ(two.sc2X, 0.05);
    EXPECT_DOUBLE_EQ(two.sc2Y, 0.075);
}

TEST_F(Hpgl, NumbersReadTheSameUnderACommaLocale)
{
    auto comma = qvtest::MakeCommaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma locale on this machine";
    const HPGL_Parser p = Parse("IN;PD10.5,2.25;");
    ASSERT_EQ(p.polylines.size(), 1u);
    ASSERT_EQ(p.polylines[0].elements.size(), 1u);
    EXPECT_EQ(p.polylines[0].elements[0].x, 10.5);
    EXPECT_EQ(p.polylines[0].elements[0].y, 2.25);
}

TEST_F(Hpgl, ProgressIsTheShareOfElements)
{
    HPGL_Parser p;
    p.fileSize = 1000;
    p.elementTotal = 30;
    EXPECT_DOUBLE_EQ(p.GetProgress(), 3.0);
    p.elementTotal = 10;
    EXPECT_DOUBLE_EQ(p.GetProgress(), 1.0);
    p.fileSize = 0;
    EXPECT_EQ(p.GetProgress(), 0);
}

// --- writer ---------------------------------------------------------------------------------

struct FakeHpglDialog : HpglImportDialog {
    bool ok = true;
    HpglImportChoice choice;
    std::function<void(HPGL_Parser&)> pens;
    int shown = 0, saved = 0;
    bool Show(HPGL_Parser& p, HpglImportChoice& c) override
    {
        ++shown;
        if (pens)
            pens(p);
        c = choice;
        return ok;
    }
    void SaveConfig() override { ++saved; }
};

void ListingPen(HPGL_Parser& p)
{
    const int i = p.FindPen(1);
    ASSERT_GE(i, 0);
    HPGL_Pen& pen = p.pens[static_cast<size_t>(i)];
    pen.tool = 1;
    pen.spindleSpeed = 10000;
    pen.zDepth = -1;
    pen.zFeed = 500;
    pen.feed = 1000;
}

// The plot file imported with the listing pen: the written program's text.
std::string ImportedWithListingPen(const std::string& plot)
{
    importhpgl imp(wxString::FromUTF8(plot));
    EXPECT_EQ(imp.Analyse(), 100);
    FakeHpglDialog dlg;
    dlg.pens = ListingPen;
    EXPECT_TRUE(imp.RunImport(dlg));
    return qvtest::ReadFile(plot + ".nc");
}

std::string ReferenceListing(HPGL_Parser p, bool lineNumbers)
{
    GetGeneralParams().CenterAbs = false;
    ListingPen(p);
    p.withln = lineNumbers;
    std::string out;
    EXPECT_TRUE(p.BuildProgram("C:\\d\\x.plt", out));
    return out;
}

TEST_F(Hpgl, ListingOfTheReferencePlot)
{
    EXPECT_GOLDEN("hpgl_listing", ReferenceListing(Parse("IN;SP1;PU0,0;PD400,0,400,400;PU;"), false));
}

TEST_F(Hpgl, ListingOfTheReferencePlotWithLineNumbers)
{
    EXPECT_GOLDEN("hpgl_listing_numbered", ReferenceListing(Parse("IN;SP1;PU0,0;PD400,0,400,400;PU;"), true));
}

TEST_F(Hpgl, WriterCases)
{
    GetGeneralParams().CenterAbs = false;
    struct Case {
        const char* name;
        const char* input;
        std::function<void(HPGL_Parser&)> setup;
        std::vector<std::string> has, hasNot;
    } cases[] = {
        {"inch plotter units", "IN;SP1;PU0,0;PD400,0;PU;", [](HPGL_Parser& p) { p.metric = false; }, {"G1 X10.16"}, {}},
        {"offset to the middle", "IN;SP1;PU100,100;PD100,100,300,100,300,500;PU;",
         [](HPGL_Parser& p) { p.OffsetSel = 2; }, {"G0 X-2.5 Y-5\n"}, {}},
        {"clockwise arc, relative centre", "IN;SP1;PU0,0;PD;AA0,400,-90;PU;", [](HPGL_Parser&) {},
         {"G2 X-10.000 Y10.000 I0.000 J10.000 F1000\n"}, {}},
        {"safe height keeps its fraction", "IN;SP1;PU0,0;PD400,0;PU;", [](HPGL_Parser& p) { p.ZG0 = 0.4; },
         {"G0 Z0.4 (move to secure Z-hight)", "G0 Z0.4\nM5"}, {"Z0 "}},
        {"only travel", "IN;SP1;PU0,0,50,50;SP1;PU10,10;", [](HPGL_Parser&) {}, {"(Tool Change)", "G0 X1.25 Y1.25"}, {"G1"}},
        {"pen without record travels", "IN;SP1;PD10,10;PU;SP0;PD100,100;PU;SP1;PD200,0;PU;", [](HPGL_Parser&) {},
         {"G0 X2.5 Y2.5\n"}, {"G1 X2.5 Y2.5"}},
        {"empty extents keep the origin", "IN;SP1;PU40,40;SP1;PU0,0;", [](HPGL_Parser& p) { p.OffsetSel = 1; },
         {"G0 X1 Y1\n"}, {"e+"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HPGL_Parser p = Parse(c.input);
        ListingPen(p);
        c.setup(p);
        std::string out;
        ASSERT_TRUE(p.BuildProgram("x.plt", out));
        for (const auto& h : c.has)
            EXPECT_TRUE(Has(out, h)) << h << "\n" << out;
        for (const auto& h : c.hasNot)
            EXPECT_FALSE(Has(out, h)) << h << "\n" << out;
    }
}

// Every stroke is reached at the safe height before the pen goes down, the
// plot's first one too: a plot that starts pen-down, and one whose earlier
// strokes belong to a pen that is not cut.  DF in the middle of a plot
// keeps what was drawn before it, and the lower left corner of the
// drawing lies at the origin.
TEST_F(Hpgl, EveryStrokeIsReachedAtTheSafeHeightAndDfKeepsTheDrawing)
{
    GetGeneralParams().CenterAbs = false;
    struct Case {
        const char* name;
        const char* input;
        int offset;
        std::vector<std::string> has; // in this order
    } cases[] = {
        {"first stroke pen-down", "IN;SP1;PD400,0,400,400;PU;", 0, {"G0 X0 Y0\nG1 Z-1 F500\nG1 X10 F1000\n"}},
        {"earlier strokes of an inactive pen", "IN;SP2;PU0,0;PD100,0;PU;SP1;PD400,0,400,400;PU;", 0,
         {"G0 X2.5 Y0\nG1 Z-1 F500\nG1 X10 F1000\n"}},
        {"DF in the middle", "IN;SP1;PU0,0;PD400,0;PU;DF;PU0,400;PD400,400;PU;", 1,
         {"G0 X0 Y0\nG1 Z-1 F500\nG1 X10 F1000\n", "G0 X0 Y10\nG1 Z-1 F500\nG1 X10 F1000\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HPGL_Parser p = Parse(c.input);
        ListingPen(p);
        if (const int two = p.FindPen(2); two >= 0)
            p.pens[static_cast<size_t>(two)].active = false;
        p.OffsetSel = c.offset;
        std::string out;
        ASSERT_TRUE(p.BuildProgram("x.plt", out));
        const std::vector<std::string> problems = qvtest::TravelProblems(out, 0);
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front() << "\n"
                                      << out;
        size_t at = 0;
        for (const std::string& h : c.has) {
            at = out.find(h, at);
            EXPECT_NE(at, std::string::npos) << h << "\n" << out;
        }
        EXPECT_FALSE(Has(out, "X-")) << out;
        EXPECT_FALSE(Has(out, "Y-")) << out;
    }
}

// Per machine type: a torch, beam or jet (laser, plasma, waterjet) cuts as
// soon as it is on, so it is off over every travel and on at every cut
// start; the other types start their spindle at the tool change.  Every
// block that moves carries its motion word, also the one after a tool change.
TEST_F(Hpgl, TheToolIsOffOverTravelOnTypesThatCutWhenOn)
{
    GetGeneralParams().CenterAbs = false;
    const int saved = GetGeneralParams().MachineType;
    const char* const plot = "IN;SP1;PU0,0;PD400,0,400,400;PU;PU800,0;PD800,400;PU;SP2;PU100,100;PD300,100;PU;SP0;";
    for (int type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        GetGeneralParams().MachineType = type;
        HPGL_Parser p = Parse(plot);
        for (HPGL_Pen& pen : p.pens) {
            pen.tool = pen.pen;
            pen.spindleSpeed = 45;
            pen.zDepth = -1;
            pen.zFeed = 500;
            pen.feed = 1000;
        }
        std::string out;
        ASSERT_TRUE(p.BuildProgram("x.plt", out));
        const bool cutsWhenOn = type == 1 || type == 5 || type == 6;
        // Walk the program: the tool's state at every move.
        bool on = false, cutWhileOff = false, travelWhileOn = false, bareBlock = false;
        size_t from = out.find("%\n");
        ASSERT_NE(from, std::string::npos);
        std::istringstream lines(out.substr(from + 2));
        auto movesXY = [](const std::string& l) {
            return l.find('X') != std::string::npos || l.find('Y') != std::string::npos;
        };
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("M3 ", 0) == 0)
                on = true;
            else if (l == "M5")
                on = false;
            else if (l.rfind("G1", 0) == 0 && movesXY(l) && !on)
                cutWhileOff = true;
            else if (l.rfind("G0", 0) == 0 && movesXY(l) && on)
                travelWhileOn = true;
            else if (!l.empty() && (l[0] == 'X' || l[0] == 'Y' || l[0] == 'Z'))
                bareBlock = true;
        }
        EXPECT_FALSE(cutWhileOff) << out;
        EXPECT_FALSE(bareBlock) << out;
        EXPECT_EQ(travelWhileOn, !cutsWhenOn) << out;
        // Three strokes: the torch is lit three times; a spindle once per tool.
        EXPECT_EQ(CountOf(out, "M3 S45"), cutsWhenOn ? 3 : 2) << out;
        EXPECT_FALSE(on) << out;
    }
    GetGeneralParams().MachineType = saved;
}

TEST_F(Hpgl, InactivePenLeavesNoTraceAndTheNextStrokeStartsAtItsStart)
{
    GetGeneralParams().CenterAbs = false;
    HPGL_Parser p = Parse("IN;SP1;PU0,0;PD400,0;PU;SP2;PD400,400;PU;SP1;PD0,400;PU;");
    ListingPen(p);
    p.pens[static_cast<size_t>(p.FindPen(2))].active = false;
    std::string out;
    ASSERT_TRUE(p.BuildProgram("x.plt", out));
    EXPECT_EQ(CountOf(out, "(Tool Change)"), 1);
    // Pen 2's stroke ended at (400, 400): pen 1 goes there at safe height
    // before it cuts back to (0, 400), never along the skipped stroke.
    EXPECT_TRUE(Has(out, "G1 X10 F1000\nG0 Z10\nG0 Y10\nG1 Z-1 F500\nG1 X0 F1000\n")) << out;
}

TEST_F(Hpgl, ProgramsRunThroughTheInterpreter)
{
    PathRules rules;
    rules.maxStep = 1.0;
    ExpectRunsClean(
        [this]() {
            importhpgl imp(wxString::FromUTF8(Put("run.plt", "IN;SP1;PU0,0;PD400,0,400,400;PU;SP2;PU800,0;PD;"
                                                             "AA800,400,-180;AR0,-400,90;PU;SP3;PD0,0;PU;SP1;"
                                                             "PD100,100;PU;SP0;PD50,50;PU;")));
            EXPECT_EQ(imp.Analyse(), 100);
            FakeHpglDialog dlg;
            dlg.pens = [](HPGL_Parser& p) {
                for (auto& pen : p.pens) {
                    pen.tool = pen.pen;
                    pen.zDepth = -1;
                    pen.zFeed = 300;
                    pen.feed = 1200;
                    pen.spindleSpeed = 12000;
                }
                p.pens[static_cast<size_t>(p.FindPen(3))].active = false;
            };
            dlg.choice.safeZ = "5";
            dlg.choice.lineNumbers = true;
            EXPECT_TRUE(imp.RunImport(dlg));
            return std::string(imp.GetFileName().utf8_str());
        },
        rules);
}

TEST_F(Hpgl, UserScalingMapsOntoTheScalingPoints)
{
    struct Case {
        const char* name;
        const char* input;
        std::vector<std::array<double, 2>> points; // plotter units
    } cases[] = {
        {"anisotropic without type", "IN;IP0,0,4000,2000;SC0,100,0,100;PA;PD100,100,50,0;", {{4000, 2000}, {2000, 0}}},
        {"anisotropic, type 0", "IN;IP1000,1000,5000,5000;SC-50,50,0,100,0;PD50,0;", {{5000, 1000}}},
        {"isotropic, centred", "IN;IP0,0,8000,4000;SC0,100,0,100,1;PD0,0,100,100;", {{2000, 0}, {6000, 4000}}},
        {"isotropic, left", "IN;IP0,0,8000,4000;SC0,100,0,100,1,0,0;PD100,100;", {{4000, 4000}}},
        {"point factor", "IN;IP1000,1000,2000,2000;SC0,40,0,20,2;PD100,100;", {{5000, 3000}}},
        {"relative steps", "IN;IP0,0,4000,4000;SC0,100,0,100;PD10,10;PR;PD10,0;", {{400, 400}, {800, 400}}},
        {"arc centre", "IN;IP0,0,4000,4000;SC0,100,0,100;PA;PU0,0;PD;AA0,10,90;", {}},
        {"SC; ends the scaling", "IN;IP0,0,4000,4000;SC0,100,0,100;PD1,1;SC;PD1,1;", {{40, 40}, {1, 1}}},
        {"IP moves the scaled drawing", "IN;IP0,0,4000,4000;SC0,100,0,100;PD1,1;IP0,0,8000,8000;PD1,1;",
         {{40, 40}, {80, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HPGL_Parser p = Parse(c.input);
        EXPECT_TRUE(p.refusal.empty()) << p.refusal;
        std::vector<std::array<double, 2>> got;
        for (const auto& pl : p.polylines)
            for (const auto& e : pl.elements)
                if (!pl.penUp && e.kind == 0)
                    got.push_back({e.x, e.y});
        EXPECT_EQ(got, c.points);
        if (std::string(c.name) == "arc centre") {
            ASSERT_FALSE(p.polylines.empty());
            const HPGL_Element& arc = p.polylines.back().elements.back();
            EXPECT_NEAR(arc.y, 400, 1e-9);
            EXPECT_NEAR(arc.endX, 400, 1e-9);
        }
    }
    // Written at the standard 0.025 mm per plotter unit: 100 user units of
    // a 4000-unit frame are 100 mm.
    HPGL_Parser p = Parse("IN;IP0,0,4000,4000;SC0,100,0,100;SP1;PU0,0;PD100,0;PU;");
    ListingPen(p);
    std::string out;
    ASSERT_TRUE(p.BuildProgram("x.plt", out));
    EXPECT_TRUE(Has(out, "G1 X100 F1000")) << out;

    // Scaling onto points that the plot never sets has no known size.
    const std::string unsized = Put("u.plt", "IN;SC0,100,0,100;SP1;PU0,0;PD100,0;PU;");
    importhpgl imp(wxString::FromUTF8(unsized));
    std::vector<wxString> shown;
    imp.hooks.message = [&](const wxString& m) { shown.push_back(m); };
    EXPECT_EQ(imp.Analyse(), 100);
    FakeHpglDialog dlg;
    std::string error;
    EXPECT_FALSE(imp.RunImport(dlg, &error));
    EXPECT_TRUE(Has(error, "(IP)")) << error;
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(unsized + ".nc"));
}

// IP with P1 only moves P2 along, their distance kept: the plot of the
// fault is a 100 mm square 25 mm from the origin.  A plot that scales onto
// points it never sets stays refused.
TEST_F(Hpgl, ScalingPointWithP1OnlyMovesP2Along)
{
    HPGL_Parser p = Parse("IN;IP0,0,4000,4000;IP1000,1000;SC0,100,0,100;SP1;PU0,0;PD100,0,100,100,0,100,0,0;PU;");
    EXPECT_TRUE(p.refusal.empty()) << p.refusal;
    EXPECT_EQ(p.p1x, 1000);
    EXPECT_EQ(p.p2x, 5000);
    EXPECT_EQ(p.p2y, 5000);
    EXPECT_EQ(Dump(p), "pen 1 used=1 tool=0 feed=0 pw=0\nup pen 1: (1000,1000)\n"
                       "down pen 1: (5000,1000) (5000,5000) (1000,5000) (1000,1000)\n");
    ListingPen(p);
    std::string out;
    ASSERT_TRUE(p.BuildProgram("x.plt", out));
    EXPECT_TRUE(Has(out, "G0 X25 Y25\nG1 Z-1 F500\nG1 X125 F1000\nG1 Y125\nG1 X25\nG1 Y25\n")) << out;

    const HPGL_Parser unsized = Parse("IN;IP1000,1000;SC0,100,0,100;SP1;PU0,0;PD100,0;PU;");
    EXPECT_TRUE(Has(unsized.refusal, "(IP)")) << unsized.refusal;
}

// AA and AR take their centre absolute and relative; the plot mode that
// PA or PR set holds for the commands after them.
TEST_F(Hpgl, ArcsLeaveThePlotModeAsItIs)
{
    struct Case {
        const char* input;
        const char* dump;
    } cases[] = {
        {"IN;SP1;PA;PU0,0;PD;AR1000,0,90;PU4000,0;PD4000,1000;PU;",
         "pen 1 used=1 tool=0 feed=0 pw=0\nup pen 1: (0,0)\ndown pen 1: arc c(1000,0) to (1000,-1000) sweep 90 cw 0\n"
         "up pen 1: (4000,0)\ndown pen 1: (4000,1000)\n"},
        {"IN;SP1;PR;PU100,100;PD;AA100,200,90;PU10,0;PD0,10;PU;",
         "pen 1 used=1 tool=0 feed=0 pw=0\nup pen 1: (100,100)\ndown pen 1: arc c(100,200) to (200,200) sweep 90 cw 0\n"
         "up pen 1: (210,200)\ndown pen 1: (210,210)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Dump(Parse(c.input)), c.dump);
    }
}

std::string Repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A point beyond the plotter's range (or one that is no number) refuses the
// plot, naming its line and command; nothing is written.
TEST_F(Hpgl, PointsBeyondThePlottersRangeRefuseThePlot)
{
    struct Case {
        const char* name;
        std::string input;
        const char* names;
    } cases[] = {
        {"huge coordinate", "IN;SP1;PU0,0;PD4000,0,4000,4000000000000;PU;", "line 1: PD"},
        {"more digits than a double holds", "IN;SP1;PU0,0;PD" + Repeated("10,10,", 80) + "4000,0;PA" + std::string(400, '7') + ",0;PU;",
         "line 1: PA"},
        {"steps that add up", "IN;SP1;PU0,0;PD4000,0;PR;PD1000000000,0,1000000000,0;PU;", "line 1: PD"},
        {"user units far out", "IN;IP0,0,4000,4000;SC0,0.001,0,0.001;SP1;PU0,0;PD1,1;PD1000,1000;PU;", "line 1: PD"},
        {"arc centre", "IN;SP1;\nPU0,0;\nPD4000,0;\nAA-2000000000,0,90;\nPU;\n", "line 4: AA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plot = Put("far.plt", c.input);
        importhpgl imp(wxString::FromUTF8(plot));
        std::vector<wxString> shown;
        imp.hooks.message = [&](const wxString& m) { shown.push_back(m); };
        ASSERT_EQ(imp.Analyse(), 100);
        EXPECT_TRUE(Has(imp.refusal, c.names)) << imp.refusal;
        EXPECT_TRUE(Has(imp.refusal, "1073741823 plotter units")) << imp.refusal;
        FakeHpglDialog dlg;
        dlg.pens = ListingPen;
        std::string error;
        EXPECT_FALSE(imp.RunImport(dlg, &error));
        EXPECT_EQ(error, imp.refusal);
        EXPECT_EQ(dlg.shown, 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].utf8_string(), imp.refusal);
        EXPECT_FALSE(std::filesystem::exists(plot + ".nc"));
    }
    // The bound itself is a point of the plot.
    EXPECT_TRUE(Parse("IN;SP1;PU0,0;PD1073741823,-1073741823;PU;").refusal.empty());
}

// A real plot whose coordinates a broken writer printed as "nan", "inf" or
// with an exponent, and one whose pen number no record holds: the plot is
// refused with its line, nothing is written.
TEST_F(Hpgl, BrokenNumbersAndPensOfARealPlotRefuseIt)
{
    const std::string real = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/tests/cam/data/kicad_laser-Edge_Cuts.plt");
    ASSERT_TRUE(Has(real, "PA 5436,4082;")) << real;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = real;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        const char* name;
        std::string input;
        const char* says;
    } cases[] = {
        {"nan", replaced("PA 5436,4082;", "PA 5436,nan;"), "line 2: PA"},
        {"NaN first", replaced("PA 5436,4082;", "PA NaN,4082;"), "line 2: PA"},
        {"-inf", replaced("PA 5436,4082;", "PA -inf,4082;"), "line 2: PA"},
        {"1e308", replaced("PA 5436,4082;", "PA 1e308,4082;"), "line 2: PA"},
        {"1E+400", replaced("PA 5436,4082;", "PA 5436,1E+400;"), "line 2: PA"},
        {"pen beyond int", replaced("IN;SP1;", "IN;SP2147483648;"), "line 1: SP selects pen 2147483648"},
        {"pen nan", replaced("IN;SP1;", "IN;SPnan;"), "line 1: SP selects pen nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plot = Put("broken.plt", c.input);
        std::filesystem::remove(plot + ".nc");
        importhpgl imp(wxString::FromUTF8(plot));
        std::vector<wxString> shown;
        imp.hooks.message = [&](const wxString& m) { shown.push_back(m); };
        ASSERT_EQ(imp.Analyse(), 100);
        EXPECT_TRUE(Has(imp.refusal, c.says)) << imp.refusal;
        FakeHpglDialog dlg;
        dlg.pens = ListingPen;
        EXPECT_FALSE(imp.RunImport(dlg));
        EXPECT_EQ(dlg.shown, 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(plot + ".nc"));
    }
    // A tiny exponent is a tiny number, and the plot as it is converts.
    EXPECT_TRUE(Parse(replaced("PA 5436,4082;", "PA 5436,4082e-400;")).refusal.empty());
    EXPECT_TRUE(Parse(real).refusal.empty());
}

// Every pen that a record holds is a pen like the others: the first stroke
// changes to its tool and starts the spindle, with pen 0 (a plot without SP)
// and with the largest pen number.
TEST_F(Hpgl, TheFirstStrokeChangesToItsToolWhateverItsPen)
{
    GetGeneralParams().CenterAbs = false;
    const std::string real = qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/tests/cam/data/kicad_laser-Edge_Cuts.plt");
    for (const std::string& pen : {std::string("SP2147483647;"), std::string("SP1;"), std::string()}) {
        SCOPED_TRACE(pen);
        std::string t = real;
        t.replace(t.find("SP1;"), 4, pen);
        const std::string plot = Put("pens.plt", t);
        importhpgl imp(wxString::FromUTF8(plot));
        ASSERT_EQ(imp.Analyse(), 100);
        ASSERT_TRUE(imp.refusal.empty()) << imp.refusal;
        ASSERT_EQ(imp.pens.size(), 1u);
        FakeHpglDialog dlg;
        dlg.pens = [](HPGL_Parser& p) {
            HPGL_Pen& rec = p.pens.front();
            rec.tool = 1;
            rec.spindleSpeed = 10000;
            rec.zDepth = -1;
            rec.zFeed = 500;
            rec.feed = 1000;
        };
        ASSERT_TRUE(imp.RunImport(dlg));
        const std::string program = qvtest::ReadFile(plot + ".nc");
        const size_t change = program.find("M6 T1\nM3 S10000\n");
        const size_t cut = program.find("G1 Z-1");
        EXPECT_NE(change, std::string::npos) << program;
        EXPECT_LT(change, cut) << program;
        EXPECT_EQ(CountOf(program, "(Tool Change)"), 1) << program;
    }
}

// "Import from Corel Draw" leaves the plot's user scaling out: the user
// units of SC are plotter units of 0.025 mm; without it they are mapped onto
// the scaling points.  The pens' records stay as the dialog set them.
TEST_F(Hpgl, CorelIgnoresTheUserScaling)
{
    GetGeneralParams().CenterAbs = false;
    // 100 user units onto 4000 plotter units (100 mm).
    const std::string plot = Put("corel.plt", "IN;IP0,0,4000,4000;SC0,100,0,100;SP1;PU0,0;PD100,0,100,100;PU;");
    for (bool corel : {false, true, false}) {
        SCOPED_TRACE(corel);
        importhpgl imp(wxString::FromUTF8(plot));
        ASSERT_EQ(imp.Analyse(), 100);
        EXPECT_TRUE(imp.UsesScaling());
        FakeHpglDialog dlg;
        dlg.pens = ListingPen;
        dlg.choice.corel = corel;
        ASSERT_TRUE(imp.RunImport(dlg));
        const std::string program = qvtest::ReadFile(plot + ".nc");
        EXPECT_TRUE(Has(program, corel ? "G1 X2.5 F1000\nG1 Y2.5\n" : "G1 X100 F1000\nG1 Y100\n")) << program;
        // The pen values set in the dialog are those written.
        EXPECT_TRUE(Has(program, "M6 T1\nM3 S10000\n")) << program;
    }
    // Toggled back and forth on one parser: the extents follow.
    HPGL_Parser p = Parse("IN;IP0,0,4000,4000;SC0,100,0,100;SP1;PU0,0;PD100,0,100,100;PU;");
    EXPECT_EQ(p.maxX, 4000);
    p.pens.front().tool = 7;
    p.SetCorel(true);
    EXPECT_EQ(p.maxX, 100);
    EXPECT_EQ(p.pens.front().tool, 7);
    p.SetCorel(false);
    EXPECT_EQ(p.maxX, 4000);
    // A plot without user scaling reads the same either way.
    HPGL_Parser plain = Parse("IN;SP1;PU0,0;PD400,0;PU;");
    plain.SetCorel(true);
    EXPECT_EQ(plain.maxX, 400);
}

// Numbers that "%g" would write with an exponent (1 km and more, or below
// 0.0001 mm) are written so that our interpreter reads them.
TEST_F(Hpgl, LargeAndTinyNumbersAreWordsTheInterpreterReads)
{
    MachineParams& mp = GetMachineParams();
    for (int i = 0; i < 3; ++i) {
        mp.Axis[i].MinPosition = -2000000;
        mp.Axis[i].MaxPosition = 2000000;
    }
    const std::string plot = Put("big.plt", "IN;SP1;PU0,0;PD48000000,0,48000000,0.0002,0,-0.0002;PU;");
    const std::string program = ImportedWithListingPen(plot);
    EXPECT_TRUE(Has(program, "G1 X1200000 F1000\nG1 Y0\nG1 X0 Y0\n")) << program;
    EXPECT_FALSE(Has(program, "e+")) << program;
    EXPECT_FALSE(Has(program, "e-")) << program;
    const RunResult r = RunNc(plot + ".nc", false);
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(Hpgl, DefaultScaleAndLeftOutCommands)
{
    // A plot that ends with IN still writes; a line of 4000 plotter units
    // is 100 mm with the settings of a fresh installation.
    const std::string plot = Put("k.plt", "IN;SP1;PU0,0;PD4000,0;PU;CI100;CI50;LBtext\x03;RO90;SP0;IN;");
    importhpgl imp(wxString::FromUTF8(plot));
    std::vector<wxString> shown;
    imp.hooks.message = [&](const wxString& m) { shown.push_back(m); };
    ASSERT_EQ(imp.Analyse(), 100);
    FakeHpglDialog dlg;
    dlg.pens = ListingPen;
    EXPECT_TRUE(HpglImportChoice().metric);
    ASSERT_TRUE(imp.RunImport(dlg));
    EXPECT_TRUE(Has(qvtest::ReadFile(plot + ".nc"), "G1 X100 F1000")) << qvtest::ReadFile(plot + ".nc");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "HPGL: left out of the plot: CI 2, LB 1, RO 1.");
}

// --- entry ------------------------------------------------------------------------------------

TEST_F(Hpgl, EntryRecognisesPlotsAndWritesBesideThem)
{
    const std::string plot = Put("d.plt", "IN;SP1;PU0,0;PD400,0,400,400;PU;");
    importhpgl imp(wxString::FromUTF8(plot));
    EXPECT_EQ(imp.Analyse(), 100);
    FakeHpglDialog dlg;
    dlg.pens = ListingPen;
    ASSERT_TRUE(imp.RunImport(dlg));
    EXPECT_EQ(dlg.saved, 1);
    EXPECT_EQ(std::string(imp.GetFileName().utf8_str()), plot + ".nc");
    EXPECT_TRUE(Has(qvtest::ReadFile(plot + ".nc"), "G1 Z-1 F500"));

    // Text without plot commands scores 0 and never shows the dialog.
    importhpgl text(wxString::FromUTF8(Put("t.txt", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nlayer\n")));
    EXPECT_EQ(text.Analyse(), 0);
    FakeHpglDialog never;
    EXPECT_FALSE(text.RunImport(never));
    EXPECT_EQ(never.shown, 0);

    // Cancel writes nothing.
    const std::string other = Put("e.plt", "IN;SP1;PU0,0;PD400,0,400,400;PU;");
    importhpgl cancelled(wxString::FromUTF8(other));
    EXPECT_EQ(cancelled.Analyse(), 100);
    FakeHpglDialog cancel;
    cancel.ok = false;
    EXPECT_FALSE(cancelled.RunImport(cancel));
    EXPECT_FALSE(std::filesystem::exists(other + ".nc"));

    // A missing file scores 0.
    importhpgl missing(wxString::FromUTF8((home / "none.plt").string()));
    EXPECT_EQ(missing.Analyse(), 0);
}

TEST_F(Hpgl, FailedWritesLeaveNoFile)
{
    // No polylines: nothing is written (no header-only file either).
    HPGL_Parser empty = Parse("IN;SP1;");
    std::string why;
    EXPECT_FALSE(empty.WriteGCode((home / "empty.plt").string(), &why));
    EXPECT_FALSE(std::filesystem::exists(home / "empty.plt.nc"));
    // A folder that does not exist.
    HPGL_Parser p = Parse("IN;SP1;PD1,1;PU;");
    EXPECT_FALSE(p.WriteGCode((home / "nowhere" / "x.plt").string(), &why));
    EXPECT_FALSE(why.empty());
}

} // namespace

namespace {

TEST_F(Hpgl, ListingIsTheSameUnderACommaLocale)
{
    const std::string plain = ReferenceListing(Parse("IN;SP1;PU0,0;PD;AA0,400,-90;PU;"), false);
    auto comma = qvtest::MakeCommaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma locale on this machine";
    HPGL_Parser p = Parse("IN;SP1;PU0,0;PD;AA0,400,-90;PU;");
    p.ZG0 = 2.5;
    EXPECT_EQ(ReferenceListing(Parse("IN;SP1;PU0,0;PD;AA0,400,-90;PU;"), false), plain);
    std::string out;
    ListingPen(p);
    ASSERT_TRUE(p.BuildProgram("x.plt", out));
    EXPECT_TRUE(Has(out, "G0 Z2.5")) << out;
    EXPECT_FALSE(Has(out, ",")) << out;
}

} // namespace
