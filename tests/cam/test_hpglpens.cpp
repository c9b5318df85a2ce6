// The pen check of the HPGL import: the values each listed pen gets from the
// operator's choices, the replacements of zero values with their reasons,
// and inactive pens left alone without ending the check.
#include <gtest/gtest.h>

#include "cam/hpglparser.h"
#include "cam/hpglpens.h"

namespace {

// Builds a parser that holds just the given pens, with no file read. It is returned by value, so
// each case can let CheckHpglPens change its pens without touching another case.
HPGL_Parser Pens(std::initializer_list<HPGL_Pen> list)
{
    HPGL_Parser p;
    p.pens = list;
    return p;
}

// The defaults differ from the global values the first test sets (feed 800 against 500, zFeed 200
// against 400, tool 3 against 9), so a value left alone cannot pass for one that was replaced.
HPGL_Pen Pen(int n, bool active, double vs = 0, double feed = 800, double zFeed = 200, int tool = 3)
{
    HPGL_Pen p;
    p.pen = n;
    p.active = active;
    p.used = true;
    p.vs = vs;
    p.pw = 0.35;
    p.feed = feed;
    p.zFeed = zFeed;
    p.tool = tool;
    p.spindleSpeed = 12000;
    p.zDepth = -0.5;
    return p;
}

TEST(HpglPens, ChoicesGiveEachPenItsValues)
{
    struct Case {
        int z, feed, tool;
        double wantZ, wantFeed, wantZFeed;
        int wantTool;
        bool clean;
    } cases[] = {
        {1, 1, 1, -1, 500, 400, 9, true},        // all global
        {0, 2, 0, 0.35, 800, 200, 3, true},      // pen width, own feeds and tool
        {2, 0, 0, -0.5, 500, 500, 3, false},     // velocity 0: the global XY feed for both
    };
    // In the third row the velocity is chosen but Pen() leaves vs at 0, so both feeds become
    // g.xyFeed, 500. Expecting 500 and not 400 for zFeed shows that g.zFeed plays no part there.
    for (const Case& c : cases) {
        HPGL_Parser p = Pens({Pen(1, true)});
        HpglGlobals g;
        g.zSelection = c.z;
        g.feedSelection = c.feed;
        g.toolSelection = c.tool;
        g.zDepth = -1;
        g.xyFeed = 500;
        g.zFeed = 400;
        g.tool = 9;
        wxString messages;
        EXPECT_EQ(CheckHpglPens(p, {1}, g, messages), c.clean) << c.z << c.feed << c.tool;
        EXPECT_DOUBLE_EQ(p.pens[0].zDepth, c.wantZ);
        EXPECT_DOUBLE_EQ(p.pens[0].feed, c.wantFeed);
        EXPECT_DOUBLE_EQ(p.pens[0].zFeed, c.wantZFeed);
        EXPECT_EQ(p.pens[0].tool, c.wantTool);
        if (!c.clean) {
            EXPECT_EQ(messages, "Pen velocity is 0, changed to global value. Pen= 1\n");
        }
    }
}

TEST(HpglPens, AnInactivePenIsSkippedAndTheRowsBelowAreChecked)
{
    // Pen 1 lacks just its XY feed, while pens 2 and 3 have no feeds and no tool. The inactive pen
    // stands in the middle, so an early end of the check would leave pen 3 at 0.
    HPGL_Parser p = Pens({Pen(1, true, 0, 0), Pen(2, false, 0, 0, 0, 0), Pen(3, true, 0, 0, 0, 0)});
    HpglGlobals g;
    g.zSelection = 2;
    g.feedSelection = 2;
    g.toolSelection = 0;
    wxString messages;
    EXPECT_FALSE(CheckHpglPens(p, {1, 2, 3}, g, messages));
    EXPECT_EQ(p.pens[0].feed, 500);
    EXPECT_EQ(p.pens[1].feed, 0); // untouched
    EXPECT_EQ(p.pens[1].tool, 0);
    EXPECT_EQ(p.pens[2].feed, 500);
    EXPECT_EQ(p.pens[2].zFeed, 500);
    EXPECT_EQ(p.pens[2].tool, 1);
    // The text also fixes the order: pen by pen, and within a pen the Z feed before the XY feed
    // before the tool.
    EXPECT_EQ(messages, "Feedrate is 0, changed to global value. Pen= 1\n"
                        "ZFeedrate is 0, changed to global value. Pen= 3\n"
                        "Feedrate is 0, changed to global value. Pen= 3\n"
                        "Tool is not assigned, changed to global value. Pen= 3\n");
}

TEST(HpglPens, OnlyAllGlobalChoicesNeedNoCheck)
{
    HpglGlobals g;
    EXPECT_FALSE(HpglNeedsPenCheck(g));
    g.toolSelection = 0;
    EXPECT_TRUE(HpglNeedsPenCheck(g));
}

} // namespace
