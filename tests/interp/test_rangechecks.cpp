// Word range checks, soft limits of axis words in the preview and on a
// machine, drum wrapping and the "Range Error" question.
#include "tests/interp/interp_fixture.h"

#include <cmath>

namespace {

using RangeChecks = InterpTest;

// Captures the message box of ShowRangeErrors.
wxString g_boxText, g_boxCaption;
// FakeBox returns this, so a test picks the user's answer by setting it before the call. It is a
// global and keeps its last value.
int g_boxAnswer = wxYES;
int FakeBox(const wxString& text, const wxString& caption, long)
{
    g_boxText = text;
    g_boxCaption = caption;
    return g_boxAnswer;
}

TEST_F(RangeChecks, WordRanges)
{
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"T99999999", 0},      {"T100000000", ERR_NUMBER_RANGE}, {"T-1", ERR_NUMBER_RANGE},
        {"H3600", 0},          {"H3601", ERR_NUMBER_RANGE},      {"S24000", 0},
        {"F0.5", ERR_NUMBER_RANGE}, {"I1000000000", 0},                 {"X500", 0},
        {"X500.0006", ERR_NUMBER_RANGE},                         {"Z0.1", ERR_NUMBER_RANGE},
    };
    // Pairs sit on either side of a bound: T99999999 passes and T100000000 fails, X500 passes and
    // X500.0006 already fails.
    for (const auto& c : cases)
        EXPECT_EQ(One(c.line, 1), c.error) << c.line;
}

TEST_F(RangeChecks, FeedAndSpeedAreClampedAboveTheirMaximum)
{
    // A value above the maximum is clamped and the block succeeds, with a message only the first
    // time for that letter. A value below the minimum fails the block instead.
    Load("G1 F9000\nF8000\nF0.1\nF0.1\nS30000\nS40000\n");
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(Letter('F'), 6000);
    ASSERT_EQ(Block(), 0);  // second violation: clamped without a message
    EXPECT_EQ(Messages(), (std::vector<std::string>{"F=9000.000 is above upper limit of 6000.000"}));
    EXPECT_EQ(Block(), ERR_NUMBER_RANGE);
    EXPECT_EQ(Block(), ERR_NUMBER_RANGE);  // below the minimum: each time
    // One message for F9000, none for F8000 and one for each F0.1.
    EXPECT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[1], "F=0.100 is below lower limit of 0.600");
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(Letter('S'), 24000);
    EXPECT_EQ(stage.Commands().back(), "S:-1=24000");
    ASSERT_EQ(Block(), 0);
    // S30000 brought the fourth message although F had already reported its upper limit; S40000 is
    // clamped silently.
    EXPECT_EQ(Messages().size(), 4u);
}

TEST_F(RangeChecks, SpeedLimitedByTheToolFirst)
{
    ToolRecord t;
    t.number = 4;
    t.place = -1;
    // This is below the 24000 that S is otherwise clamped to, so S18000 can only be cut by the
    // tool.
    t.maxRpm = 12000;
    GetToolTable().AddTool(t);
    Load("S18000\nS30000\n");
    ASSERT_TRUE(parser->TrySetTool(4, -1, false, false));
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(Letter('S'), 12000);
    EXPECT_EQ(Messages().back(), "S limited to max. RPM of tool = 12000.000000");
}

TEST_F(RangeChecks, PreviewReportsMarksAndGoesOn)
{
    // With this offset X450 breaks two checks: the word exceeds 500 - 100 = 400, and the position
    // 450 + 100 = 550 exceeds the axis limit of 500. Each gives its own message, but together they
    // count as one range error.
    GetMachineParams().WorkOffset[0][0] = 100;
    Load("G54\nX450\nX460 Y10\nX10\n");
    ASSERT_EQ(Block(), 0);
    // Drops what the G54 block sent, so the single mark counted below belongs to X450.
    stage.Clear();
    ASSERT_EQ(Block(), 0);
    std::vector<std::string> msgs = Messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], "X=450.000 is above upper limit of 400.000");
    EXPECT_EQ(msgs[1], "X=450.000 + offset (G54) 100.000 = 550.000 > axis limit 500.000");
    ASSERT_EQ(stage.Of(StageCall::SetLimitMark).size(), 1u);
    EXPECT_TRUE(stage.Of(StageCall::SetLimitMark)[0].flag);
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[0], 450);  // unclamped
    EXPECT_EQ(parser->GetRangeErrors(), 1);
    // X above its upper limit gives 256; ToolLengthInTheMessage expects 512 + 2 for Z below its
    // lower one.
    EXPECT_EQ(parser->GetRangeErrorKind(), 256);
    // The block returned 0, yet its error stays readable afterwards, with the place where it
    // happened.
    EXPECT_EQ(parser->GetErrorCode(), ERR_NUMBER_RANGE);
    EXPECT_EQ(parser->GetErrorText(), Error_t(ERR_NUMBER_RANGE).GetText() + " line 2 column 0");
    ASSERT_EQ(Block(), 0);  // a second violation is only counted
    EXPECT_EQ(Messages().size(), 2u);
    EXPECT_EQ(parser->GetRangeErrors(), 2);
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[1], 10);

    SetMessageBoxHandler(FakeBox);
    g_boxAnswer = wxNO;
    EXPECT_FALSE(parser->ShowRangeErrors());
    EXPECT_EQ(g_boxCaption, "Range Error");
    EXPECT_EQ(g_boxText, "During the last preview one or more errors occured.\n"
                         "The toolpath was outside the upper(1) limit of axis X.\n"
                         "It is recommended to adjust the workpiece offset\nso that the toolpath fits within the "
                         "limits.\nDo you wish to continue regardless of the error?");
    g_boxAnswer = wxYES;
    EXPECT_TRUE(parser->ShowRangeErrors());
    // The checks since the handler was set are all EXPECT, which does not leave the test on
    // failure, so this line is always reached.
    SetMessageBoxHandler(nullptr);
}

TEST_F(RangeChecks, MachineStopsAtTheFirstViolation)
{
    GetMachineParams().WorkOffset[0][0] = 100;
    Load("G54\nX450\n", 1);
    ASSERT_EQ(Block(), 0);
    EXPECT_EQ(Block(), ERR_NUMBER_RANGE);
    EXPECT_EQ(stage.Of(StageCall::SetLimitMark).size(), 0u);
}

TEST_F(RangeChecks, StopOnErrorAndIgnoreZ)
{
    GetGeneralParams().StopOnError = true;
    EXPECT_EQ(One("X600"), ERR_NUMBER_RANGE);
    // Switched off again so that the Z checks below depend on ignoreZPreview alone.
    GetGeneralParams().StopOnError = false;
    GetGeneralParams().ignoreZPreview = true;
    EXPECT_EQ(One("Z-200"), 0);
    EXPECT_EQ(parser->GetRangeErrors(), 0);
    // The same word fails here, as the option applies to the preview only.
    EXPECT_EQ(One("Z-200", 1), ERR_NUMBER_RANGE);
}

TEST_F(RangeChecks, ToolLengthInTheMessage)
{
    // The sum checked is -98 - 20 + 15 = -103, which is below -100.
    GetMachineParams().WorkOffset[0][2] = -20;
    Load("G54\nG43\nZ-98\n");
    parser->GetMachineState()->SetCurrTool(1, 0, 15);
    stage.GetMachineState()->SetCurrTool(1, 0, 15);
    ASSERT_EQ(Block(), 0);
    ASSERT_EQ(Block(), 0);
    ASSERT_EQ(Block(), 0);
    // The count is left open because a message about the word itself may precede the one with the
    // offset, as it does for X450 in the preview test.
    ASSERT_GE(Messages().size(), 1u);
    EXPECT_EQ(Messages().back(),
              "Z=-98.000 + offset (G54) -20.000 + tool length 15.000 = -103.000 < axis limit -100.000");
    EXPECT_EQ(parser->GetRangeErrorKind(), 512 + 2);
}

TEST_F(RangeChecks, ProbingMoveStopsAtTheLimit)
{
    // Word order decides: with UNTIL ahead of X600 the target is cut to 500 without a message,
    // with X600 first the block fails.
    Load("G1 X100\nG1 UNTIL #I3=1 X600\nG1 X600 UNTIL #I3=1\n", 1);
    ASSERT_EQ(Block(), 0);
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[0], 500);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Block(), ERR_NUMBER_RANGE);
}

TEST_F(RangeChecks, NoLimitTestUnderATransformation)
{
    Load("X5000\n");
    parser->GetMachineState()->GetActiveTransformation()->SetRotation(2, 30, Point3());
    EXPECT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[0], 5000);
    parser->GetMachineState()->GetActiveTransformation()->ClearRotation();
}

TEST_F(RangeChecks, IncrementalWordsAddUp)
{
    Load("G91\nX10\nX10\n");
    parser->GetMachineState()->SetPosition(AxisVector());
    ASSERT_EQ(Block(), 0);
    ASSERT_EQ(Block(), 0);
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[0], 20);
    // The target has summed both moves, while the increments hold the last block's 10 alone.
    EXPECT_DOUBLE_EQ(parser->GetIncrements()[0], 10);
}

TEST_F(RangeChecks, DrumWrapsTheLinearAxis)
{
    MachineParams& mp = GetMachineParams();
    mp.DrumEngraving = true;
    mp.DrumAxis = 0;
    // The circumference is 100 * pi = 314.159265, so Y31.4159265 is a tenth of a turn, 36 degrees.
    GetGeneralParams().DefaultRotDia = 100;
    Load("Y10\nY31.4159265\nY0\n");
    parser->GetMachineState()->SetPosition(AxisVector());
    ASSERT_EQ(Block(), 0);
    EXPECT_TRUE(parser->IsLetterSet('A'));
    EXPECT_TRUE(parser->IsLetterSet('Y'));  // the first wrapped word brings Y to 0
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[1], 0);
    ASSERT_EQ(Block(), 0);
    // The angle follows from the absolute Y value; the turn made for Y10 is not added.
    EXPECT_NEAR(parser->GetBlockTarget()[3], 36.0, 1e-6);
    EXPECT_FALSE(parser->IsLetterSet('Y'));
}

} // namespace
