// G-code words, line output and tool change blocks of the post-processor,
// and the SmartWOP layer values.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "cam/ncnumbers.h"
#include "cam/postprocessor.h"
#include "machine/tooltable.h"
#include "tests/config/locale_helper.h"

namespace {

// A word is written just when its value differs from the one remembered in pp.modal, so the
// expectations depend on the calls before them and cannot be reordered. The double space in " G0
// Y7.0000" is the gap left by the suppressed X; EmitLine closes such gaps later.
TEST(CamWords, SuppressionOffsetAndReset)
{
    PostProcessor pp;
    EXPECT_EQ(pp.FormatX(10), " X10.0000");
    EXPECT_EQ(pp.FormatX(10), "");
    pp.ResetModalState();
    EXPECT_EQ(pp.FormatX(10), " X10.0000");
    pp.ResetModalState();
    pp.originOffset.x = -5;
    EXPECT_EQ(pp.FormatX(10), " X5.0000");
    // The memory holds the coordinate before the offset: 10 is remembered although X5 was written.
    // A changed offset alone therefore brings no new word until ResetModalState.
    EXPECT_EQ(pp.modal.lastX, 10);
    EXPECT_EQ(pp.FormatX(10), "");
    EXPECT_EQ(pp.FormatZ(3, true), " Z3.0000");
    EXPECT_EQ(pp.FormatZ(3, true), "");
    // With false as the second argument the word is written even though the height is unchanged.
    EXPECT_EQ(pp.FormatZ(3, false), " Z3.0000");
    EXPECT_EQ(pp.FormatF(1500), " F1500");
    EXPECT_EQ(pp.FormatF(83.33333), " F83.3333");
    EXPECT_EQ(pp.FormatF(83.33333), "");
    EXPECT_EQ(pp.FormatS(50), " S50");
    EXPECT_EQ(pp.FormatR(2), " R2.0000");
    EXPECT_EQ(pp.FormatZ(2, true), "");  // R leaves the tool at its height
    EXPECT_EQ(pp.RapidXY(10, 7), " G0  Y7.0000");
    // With neither axis changed the whole move disappears, the G0 included.
    EXPECT_EQ(pp.RapidXY(10, 7), "");
    // FormatXYZ does not suppress: X and Y come again although both are unchanged.
    EXPECT_EQ(pp.FormatXYZ(10, 7, -4), " X5.0000 Y7.0000 Z-4.0000");
    EXPECT_EQ(pp.M15Word(4), "M15 R4.0000");
    EXPECT_EQ(pp.M15Word(4), "M15");
    EXPECT_EQ(pp.M14Word(100, -2), "M14 P100.0000 Q-2.0000");
    // P and Q are remembered separately, so the changed Q is written without P.
    EXPECT_EQ(pp.M14Word(100, -3), "M14 Q-3.0000");
    EXPECT_EQ(pp.RotationWord(10, 7, 90), "G68 R90.0000");
    // The centre is compared with the last X and Y: 10, 7 was left out above, here just X differs
    // and is written with the offset, 1 - 5 = -4.
    EXPECT_EQ(pp.RotationWord(1, 7, 45.5), "G68 X-4.0000 R45.5000");
    // NaN is unequal even to itself, so the memory can never suppress it and the word comes each
    // time.
    EXPECT_EQ(pp.FormatX(NAN), " Xnan");
    EXPECT_EQ(pp.FormatX(NAN), " Xnan");
}

TEST(CamWords, NumbersAlwaysCarryAPoint)
{
    PostProcessor pp;
    EXPECT_EQ(pp.FormatX(-0.00001), " X-0.0000");
    EXPECT_EQ(pp.FormatY(12.5), " Y12.5000");
    auto comma = qvtest::MakeCommaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma locale on this machine";
    // Without the reset the same X and Y would be suppressed and the comparison under the comma
    // locale would see empty strings.
    pp.ResetModalState();
    EXPECT_EQ(pp.FormatX(-0.00001), " X-0.0000");
    EXPECT_EQ(pp.FormatY(12.5), " Y12.5000");
    EXPECT_EQ(pp.FormatF(83.33333), " F83.3333");
    std::string s = "12,5000";
    NormaliseNumber(s);
    EXPECT_EQ(s, "12.5");
}

// The numbers of a program are the correctly rounded decimal value of the
// double, as printf "%.*f" writes it: exact halves to the even digit, values
// just beside a half on their own side, the sign of a negative zero kept.
TEST(CamWords, FixedNumbersAreCorrectlyRounded)
{
    struct Case {
        double v;
        int decimals;
        const char* text;
    };
    // 0.03125 and 0.09375 are exact in binary and so real ties, going to the even digits 2 and 8.
    // 0.00015 has no exact double; the nearest one lies just below the half and rounds down.
    // 999.99995 carries through all its digits, and 4503599627370495.5 times 10^4 is too large for
    // a 64-bit integer.
    const Case cases[] = {
        {0.03125, 4, "0.0312"},     {0.09375, 4, "0.0938"},   {-0.03125, 4, "-0.0312"}, {2.5, 0, "2"},
        {3.5, 0, "4"},              {0.5, 0, "0"},            {1.0625, 3, "1.062"},     {1.1875, 3, "1.188"},
        {0.00005, 4, "0.0001"},     {0.00015, 4, "0.0001"},   {1.00005, 4, "1.0001"},   {-0.0, 4, "-0.0000"},
        {-0.00001, 4, "-0.0000"},   {0.0, 0, "0"},            {12.5, 4, "12.5000"},     {1e-320, 4, "0.0000"},
        {999.99995, 4, "1000.0000"}, {4503599627370495.5, 4, "4503599627370495.5000"},
        {1e20, 2, "100000000000000000000.00"}, {-1e-30, 3, "-0.000"},
        {NAN, 4, "nan"},            {INFINITY, 4, "inf"},     {-INFINITY, 4, "-inf"},
    };
    for (const Case& c : cases) {
        // The X in front shows that AppendFixed adds to the string and keeps what is there.
        std::string s = "X";
        AppendFixed(s, c.v, c.decimals);
        EXPECT_EQ(s, std::string("X") + c.text) << c.v << " with " << c.decimals;
    }
    // Against the library's correctly rounded text over every magnitude a
    // drawing has, and on the doubles next to the halves of the last place.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-8, 15);
    // Room for any double: at most 309 digits before the point, plus sign, point and 5 decimals.
    char ref[400];
    int mismatches = 0;
    // Ends after five mismatches, so that a broken rounding does not fill the log with thousands
    // of failures.
    for (int i = 0; i < 400000 && mismatches < 5; ++i) {
        const int decimals = i % 6;
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        if (i % 3 == 0) // a half of the last place, or a double beside it
            v = (std::floor(v * std::pow(10.0, decimals)) + 0.5) / std::pow(10.0, decimals);
        // Multiples of 6 move one double off the half, towards zero when bit 2 of i is set and
        // away from it otherwise: i = 6 goes down, i = 18 goes up. The sign is applied afterwards,
        // so down means smaller in magnitude.
        if (i % 3 == 0 && i % 2 == 0)
            v = std::nextafter(v, (i & 4) ? 0.0 : 1e300);
        if (i & 8)
            v = -v;
        const auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::fixed, decimals);
        std::string s;
        AppendFixed(s, v, decimals);
        // to_chars writes no terminating zero; the text ends at r.ptr.
        if (s != std::string(ref, r.ptr)) {
            ++mismatches;
            ADD_FAILURE() << "value " << std::hexfloat << v << " with " << decimals << ": " << s << " against "
                          << std::string(ref, r.ptr);
        }
    }
}

// Feeds and speeds: at most 6 significant digits, as printf "%g" writes them.
TEST(CamWords, ShortNumbers)
{
    // 999999 still fits six digits, while 1e6 needs a seventh and changes to the exponent form;
    // 1234567 also loses its last digit to rounding.
    const std::pair<double, const char*> cases[] = {{1500, "1500"},     {-250, "-250"},      {0, "0"},
                                                    {-0.0, "-0"},       {999999, "999999"},  {1e6, "1e+06"},
                                                    {83.33333, "83.3333"}, {0.5, "0.5"},     {1234567, "1.23457e+06"}};
    for (const auto& [v, text] : cases)
        EXPECT_EQ(NcShort(v), text) << v;
}

// Only a text with a decimal comma is changed: the comma becomes a point, and trailing zeros go,
// with the point too when nothing is left behind it. "12.5000" and "100" stay as they are.
TEST(CamWords, NormaliseNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12,5000", "12.5"}, {"12,0000", "12"}, {"-0,0000", "-0"}, {"12.5000", "12.5000"}, {"100", "100"}};
    for (const auto& c : cases) {
        std::string s = c.first;
        NormaliseNumber(s);
        EXPECT_EQ(s, c.second) << c.first;
    }
}

TEST(CamWords, ArcsRelativeAndAbsolute)
{
    PostProcessor pp;
    pp.circleIJAbsolute = false;
    // These two calls are needed for their effect on the memory: they set 7.5, 5 as the start of
    // the arc, from which I = 5 - 7.5 = -2.5 is taken.
    pp.FormatX(7.5);
    pp.FormatY(5);
    EXPECT_EQ(pp.ArcMove(10, 5, 5, 5, true, 800), " G2 X10.0000 Y5.0000 I-2.5000 J0.0000 F800");
    EXPECT_EQ(pp.modal.lastX, 10);
    pp.circleIJAbsolute = true;
    pp.originOffset = Point3(1, 2, 3);
    // Absolute centres carry the offset like the end point: I = 5 + 1, J = 5 + 2. Y is written
    // although it is still 5, and F is missing because 800 was already written by the arc.
    EXPECT_EQ(pp.HelixMove(0, 5, 5, 5, false, 800, -1), " G3 X1.0000 Y7.0000 I6.0000 J7.0000 Z2.0000");
}

// An empty line uses up no number. Pairs of spaces are replaced in a single pass, so three or four
// spaces leave two, and a line's leading space merges with the one after its number. Without line
// numbers the text passes unchanged and the counter stands still.
TEST(CamWords, EmitLine)
{
    PostProcessor pp;
    pp.lineCounter = 0;
    EXPECT_EQ(pp.EmitLine(""), "");
    EXPECT_EQ(pp.lineCounter, 0);
    EXPECT_EQ(pp.EmitLine(" G0  X10 Y5"), "N10 G0 X10 Y5\n");
    EXPECT_EQ(pp.EmitLine("A   B    C"), "N20 A  B  C\n");
    pp.lineNumbers = false;
    EXPECT_EQ(pp.EmitLine(" G0  X10 Y5"), " G0  X10 Y5\n");
    EXPECT_EQ(pp.lineCounter, 20);
}

// --- tool change ---------------------------------------------------------------------------

struct ToolChangeFixture {
    PostProcessor pp;
    std::string text;
    ToolChangeFixture()
    {
        pp.comments = true;
        pp.safeZ = 5;
        // The line creates layer 0 with its segment 0, which the settings below and the tests
        // index directly.
        pp.AddLine(DL_LineData(0, 0, 0, 1, 0, 0), "a");
        PPLayerSettings& s = pp.layers[0].settings;
        s.tool = 3;
        s.drillTool = 4;
        s.spindleSpeed = 18000;
    }
    // Returns the block of this one call. The tool, the speed and the line counter live on in pp,
    // so each result depends on the earlier calls; seg -1 names no segment.
    std::string Change(bool drill = false, int seg = -1)
    {
        text.clear();
        pp.WriteToolChange(text, 0, drill, seg);
        return text;
    }
};

TEST(CamToolChange, PlainForm)
{
    ToolChangeFixture f;
    // The machine stands where the change left it: the next rapid names its height.
    EXPECT_EQ(f.Change(), "\n(Tool Change)\nN10 M5 G0 Z5.0000\nN20 M6 T3\nN30 M3 S18000\nN40 G0 Z5.0000\n");
    // Same tool: nothing, but the coordinate memory is reset.
    f.pp.FormatX(1);
    EXPECT_EQ(f.Change(), "");
    EXPECT_EQ(f.pp.FormatX(1), " X1.0000");
    EXPECT_TRUE(f.Change(true).find("M6 T4") != std::string::npos);
    // A segment's own tool, with the layer's speed.
    f.pp.layers[0].segments[0].ownValues = true;
    f.pp.layers[0].segments[0].tool = 7;
    f.pp.layers[0].settings.spindleSpeed = 12000;
    const std::string t = f.Change(false, 0);
    EXPECT_TRUE(t.find("M6 T7\n") != std::string::npos && t.find("M3 S12000\n") != std::string::npos) << t;
    // Without comments.
    f.pp.comments = false;
    // The three changes before, to tools 3, 4 and 7, took four numbers each, N10 to N120.
    EXPECT_EQ(f.Change(), "N130 M5 G0 Z5.0000\nN140 M6 T3\nN150 M3 S12000\nN160 G0 Z5.0000\n");
    // Tool 0 in the first call of a run writes no tool change, only the spindle's start.
    ToolChangeFixture g;
    g.pp.layers[0].settings.tool = 0;
    EXPECT_EQ(g.Change(), "N10 M3 S18000\n");
}

// Each block starts with a fresh fixture, so its numbers begin at N10 and no mode carries over.
TEST(CamToolChange, ModeForms)
{
    {
        ToolChangeFixture f;
        f.pp.SetSmartWOPMode(true);
        EXPECT_EQ(f.Change(), "\n(Tool Change)\nN10 M66 T3\nN20 M3 S18000\n");
        f.pp.layers[0].settings.spindleSpeed = 9000;
        // A new speed with the same tool raises Z in machine coordinates and restarts the spindle,
        // without M66 or the comment.
        EXPECT_EQ(f.Change(), "N30 G53 G0 Z0.0000\nN40 M3 S9000\n");
        EXPECT_EQ(f.Change(), "");
    }
    {
        ToolChangeFixture f;
        f.pp.SetSmartWOPMultiTool(true);
        f.pp.layers[0].segments[0].ownValues = true;
        f.pp.layers[0].segments[0].tool = 9;
        // In this mode the segment's own tool 9 is not used; the layer's tool 3 is.
        EXPECT_EQ(f.Change(false, 0), "\n(Tool Change)\nN10 M6 T3\nN20 M3 S18000\nN30 G43\n");
    }
    {
        ToolChangeFixture f;
        f.pp.SetHorseShoeMode(true);
        EXPECT_EQ(f.Change(), "\n(Tool Change)\nN10 M6 T3\nN20 M4 S18000\nN30 G55\nN40 G0 Z5.0000\n");
    }
    {
        ToolChangeFixture f;
        f.pp.SetTangentialKnife(true);
        f.pp.layers[0].settings.tool = 5;
        const std::string block = "\n(Tool Change)\nN10 M5\nN20 G53 G0 Z5.0000\nN30 M6 T5\nN40 M3 S18000\n";
        EXPECT_EQ(f.Change(), block);
        // The tangential knife repeats the full block even for an unchanged tool.
        EXPECT_EQ(f.Change(), "\n(Tool Change)\nN50 M5\nN60 G53 G0 Z5.0000\nN70 M6 T5\nN80 M3 S18000\n");
    }
}

// --- SmartWOP layer values ------------------------------------------------------------------

TEST(CamSmartWop, ParseLayerValue)
{
    struct Case {
        const char* text;
        const char* key;
        bool found;
        double value;
    };
    // The underscore is the decimal point, so 12_5 reads 12.5. A second one makes the number
    // unreadable: the key still counts as found, with the value 0.
    const Case cases[] = {
        {"Z12_5F2000FZ500", "Z", true, 12.5},
        {"Z12_5F2000FZ500", "F", true, 2000},
        {"Z12_5F2000FZ500", "FZ", true, 500},
        // A key followed by a letter is part of a longer key.
        {"Z10FZ500F2000", "F", true, 2000},
        {"Z10FZ500", "F", false, 0},
        {"Z1_5_5F100", "Z", true, 0},
        {"Z-3F1000", "Z", true, -3},
        {"ZF", "Z", false, 0},
        {"W_D6", "W_D", true, 6},
    };
    for (const Case& c : cases) {
        // Starting from -1 proves that the value is set to 0 when the key is not found.
        double v = -1;
        EXPECT_EQ(PostProcessor::ParseLayerValue(c.text, c.key, v), c.found) << c.text << " " << c.key;
        EXPECT_EQ(v, c.value) << c.text << " " << c.key;
    }
}

TEST(CamSmartWop, SingleToolLayerNames)
{
    PostProcessor pp;
    pp.SetSmartWOPMode(true);
    // Returns a copy of the newest layer's settings. What a later name changes in an earlier layer
    // is visible only through pp.layers.
    auto add = [&](const char* name) {
        pp.PP_SmartWOP(DL_LayerData(name, 0), 3, "");
        return pp.layers.back().settings;
    };
    add("W_FM12000_FZ3000_S18000_ZW95");
    EXPECT_EQ(pp.xyFeed, 12000);
    EXPECT_EQ(pp.zFeed, 3000);
    EXPECT_EQ(pp.spindleSpeed, 18000);
    // ZW95 is not taken over as it stands; the ramp angle ends at 30.
    EXPECT_EQ(pp.rampAngle, 30);
    EXPECT_TRUE(pp.smartWopFeedsValid);
    EXPECT_FALSE(pp.layers.back().settings.enabled);
    add("W_D6_ZP5_ZF30_AB2");
    EXPECT_EQ(pp.toolDiameter, 6);
    EXPECT_EQ(pp.drillInfeed, 5);
    EXPECT_EQ(pp.millInfeed, 5);
    EXPECT_EQ(pp.safeZ, 2);
    EXPECT_TRUE(pp.smartWopToolValid);
    add("Z12_5F2000FZ500"); // before the workpiece: no globals yet
    EXPECT_EQ(pp.layers.back().settings.tool, 0);
    PPLayerSettings s = add("WERKSTK_19_5");
    EXPECT_EQ(pp.materialTop, 19.5);
    EXPECT_FALSE(s.enabled);
    // The workpiece also reaches layers read before it: 19.5 + the clearance 2 from AB2 = 21.5.
    EXPECT_EQ(pp.layers[2].settings.drillRetract, 21.5);
    s = add("Z-3F1000");
    EXPECT_TRUE(s.enabled);
    // The negative depth of Z-3 ends as 0, and the layer stays enabled.
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.tool, 1);
    EXPECT_EQ(s.safeZ, 21.5);
    EXPECT_EQ(s.drillCycle, 83);
    EXPECT_EQ(pp.layers[2].settings.tool, 1); // got the globals too
    EXPECT_EQ(pp.layers[2].settings.xyFeed, 2000);
    EXPECT_EQ(pp.layers[2].settings.zFeed, 500);
    // A depth without a feed does not enable the layer.
    EXPECT_FALSE(add("Z10").enabled);
    s = add("Z10FZ500F2000");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.xyFeed, 2000);
    EXPECT_EQ(s.zFeed, 500);
    s = add("Z1_5_5F100");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.depth, 0);
    s = add("CLAMEX_2");
    EXPECT_TRUE(s.clamex && s.enabled);
    EXPECT_EQ(s.clamexValue, 2);
    EXPECT_EQ(s.tool, 2);
    EXPECT_EQ(s.spindleSpeed, 5000);
    EXPECT_EQ(s.xyFeed, 1000);
    EXPECT_FALSE(add("0").enabled);
    PostProcessor q;
    q.SetSmartWOPMode(true);
    q.PP_SmartWOP(DL_LayerData("W_D6_ZP5_ZF3", 0), 0, "");
    EXPECT_EQ(q.safeZ, 40);
}

TEST(CamSmartWop, MultiToolTextsCheckAndSelect)
{
    // The tool table is shared by the whole process, so it is emptied before the test and again at
    // its end.
    GetToolTable().Clear();
    ToolRecord t;
    t.number = 3;
    t.maxRpm = 20000;
    t.SW_zf = 4;
    t.SW_fm = 5000;
    t.SW_fz = 800;
    GetToolTable().AddTool(t);
    PostProcessor pp;
    pp.SetSmartWOPMultiTool(true);
    DL_TextData text(0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, "", "STANDARD", 0);
    auto say = [&](const char* layer, const char* s) {
        text.text = s;
        pp.AddText(text, layer);
    };
    pp.AddLine(DL_LineData(0, 0, 0, 10, 0, 0), "cut");
    EXPECT_FALSE(pp.CheckSmartWOP());
    EXPECT_FALSE(pp.smartWopProblem.empty());
    say("info", "WERKSTK_18");
    say("info", "W3AB5ZP2");
    say("info", "W7");
    ASSERT_EQ(pp.tools.size(), 2u);
    // Values missing in the text W3AB5ZP2 come from the table record: infeed 4 and speed 20000.
    // Tool 7 has no record and is still listed, with feed 0.
    EXPECT_EQ(pp.tools[0].millInfeed, 4);
    EXPECT_EQ(pp.tools[0].clearance, 5);
    EXPECT_EQ(pp.tools[0].drillInfeed, 2);
    EXPECT_EQ(pp.tools[0].spindleSpeed, 20000);
    EXPECT_EQ(pp.tools[1].number, 7);
    EXPECT_EQ(pp.tools[1].xyFeed, 0);
    say("cut", "Z10W3F2000BOHR");
    // A reference, so that it shows what CheckSmartWOP writes into the layer below.
    PPLayerSettings& cut = pp.layers[0].settings;
    EXPECT_TRUE(cut.enabled);
    EXPECT_TRUE(cut.drillingLayer);
    EXPECT_EQ(cut.tool, 3);
    pp.layers[1].settings.enabled = false; // the info layer
    EXPECT_TRUE(pp.CheckSmartWOP()) << pp.smartWopProblem;
    // Workpiece 18 + the tool's clearance 5.
    EXPECT_EQ(cut.safeZ, 23);
    // The peck depth is the tool's drilling step.
    EXPECT_EQ(cut.drillPeck, 2);
    // The feed of the tool's record stands here, not the F2000 of the layer's text.
    EXPECT_EQ(cut.xyFeed, 5000);
    EXPECT_FALSE(pp.SelectTool(9));
    EXPECT_TRUE(pp.SelectTool(3));
    EXPECT_EQ(pp.safeZ, 23);
    EXPECT_EQ(pp.millInfeed, 4);
    // No info text has announced tool 8, so the check fails and its message names the number.
    say("cut", "Z10W8");
    EXPECT_FALSE(pp.CheckSmartWOP());
    EXPECT_TRUE(pp.smartWopProblem.Contains("8"));
    GetToolTable().Clear();
}

} // namespace
