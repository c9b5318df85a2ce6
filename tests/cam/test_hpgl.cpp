// The HPGL interpreter, its NC writer and the HPGL entry, on plot files that
// the tests write; programs run through our interpreter with both circle
// modes and the path check.
#include <cstdlib>
#include <filesystem>

#include "cam/hpglparser.h"
#include "machine/generalparams.h"
#include "tests/cam/cam_fixture.h"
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
        // IN and DF discard what came before; lower case is no command.
        {"IN;PD5,5;PU;DF;PD7,7;pu10,10;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (7,7)\n"},
        // Without IN the parser draws in the state that IN gives.
        {"PA;PD3,4;", "pen 0 used=1 tool=1 feed=0 pw=0\ndown pen 0: (3,4)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Dump(Parse(c.input)), c.dump);
    }
}

TEST_F(Hpgl, ExtentsCountOnlyPenDownEndPoints)
{
    const HPGL_Parser p = Parse("IN;SP1;PU0,0;PD100,0,100,100;PU500,500;");
    EXPECT_EQ(p.minX, 100);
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
