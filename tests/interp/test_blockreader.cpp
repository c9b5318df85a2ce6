// Block reader: words, keywords, assignments and the modal G groups.
#include "tests/interp/interp_fixture.h"

#include <cmath>

#include "motion/machinestate.h"
#include "interp/radiuscomp.h"

namespace {

using BlockReader = InterpTest;

TEST_F(BlockReader, ErrorsOfWords)
{
    // The error is the code that reading the line must give, and 0 stands for a line that reads
    // without one. Some rows come in pairs that mark where a rule begins: "L52" alone is accepted,
    // "G1 L52" is refused.
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"N10 G1 X5", 0},
        {"G1 N10 X5", ERR_N_NOT_ALLOWED},
        {"G1 G0 X5", ERR_MULTIPLE_G},
        {"G17 G18", ERR_MULTIPLE_G},
        {"G90 G91", ERR_MULTIPLE_G},
        {"G256", ERR_UNKNOWN_G},
        {"G-1", ERR_UNKNOWN_G},
        {"G99999999999999", ERR_UNKNOWN_G},
        {"M6 M3", ERR_MULTIPLE_M},
        {"M12", ERR_UNKNOWN_M},
        {"M99", 0},
        {"S100 S200", ERR_MULTIPLE_S},
        {"T1 T2", ERR_MULTIPLE_T},
        {"X5 X6", ERR_VAR_SET_TWICE},
        {"X5 X=6", ERR_VAR_SET_TWICE},
        {"O12", ERR_O_NOT_ALLOWED},
        {"E5", ERR_VAR_NOT_SUPPORTED},
        {"B5", ERR_AXIS_NOT_SUPPORTED},
        {"X#1", ERR_NUMBER_EXPECTED},
        {"x5", ERR_UNEXPECTED_CHAR},
        {"5", ERR_UNEXPECTED_NUMBER},
        {"#I3=1", ERR_ASSIGN_INPUT},
        {"#O3=2", ERR_SWITCH_STATE},
        {"#O0=1", ERR_INDEX_RANGE},
        {"#O1000=1", ERR_INDEX_RANGE},
        {"#5", ERR_INDEX_EXPECTED},
        {"#[2]5", ERR_UNEXPECTED_CHAR},
        {"#1.5=3", ERR_NO_DECIMAL_POINT},
        {"#-1=3", ERR_NO_NEGATIVE},
        {"P12=7", ERR_INDEX_RANGE},
        {"UNTIL #I3=1 G1 X10", ERR_UNTIL_G1_G4},
        {"G0 X10 UNTIL #I3=1", ERR_UNTIL_G1_G4},
        {"G1 X10 UNTIL #I3=1", 0},
        {"G4 P1 UNTIL #I3=1", 0},
        {"L52", 0},
        {"G1 L52", ERR_L_NOT_ALLOWED},
        {"L2", ERR_UNKNOWN_L},
        {"L7", ERR_UNKNOWN_L},
        {"G10 L2 P1 X0", 0},
        {"IF #1=1", ERR_MISSING_THEN},
        {"IF #1=1 THEN", 0},
        {"SKIP", ERR_MISSING_SKIP_LABEL},
        {"PRINT >2; \"x\"", ERR_PRINT_REDIRECT},
        {"PRINT >1 \"x\"", ERR_SEMICOLON_EXPECTED},
        {"ASKMULTI \"T\" \"i\"", ERR_SEMICOLON_EXPECTED},
        {"ASKMULTI \"T\";\"i\";\"a %x\";\"m\";1", ERR_FORMAT_SPEC},
        {"ASKMULTI \"T\";\"i\";\"a %\";\"m\"", ERR_FORMAT_SPEC},
        {"ASKMULTI \"T\";\"i\";\"a %d\";\"m\"", ERR_SEMICOLON_EXPECTED},
        {"G41 G41", ERR_MULTIPLE_G},
        {"(open comment", ERR_MISSING_BRACKET},
    };
    // One starts afresh for each row, so a refused line leaves nothing behind that could change
    // the result of the next.
    for (const auto& c : cases)
        EXPECT_EQ(One(c.line), c.error) << c.line;
}

TEST_F(BlockReader, ANumberBeyondADoubleIsOutOfRangeAtItsColumn)
{
    // A one and 400 zeros is 1e400 written out, past the largest double of about 1.8e308, so the
    // range check must hold without an exponent too.
    const std::string huge = "1" + std::string(400, '0');
    struct Case {
        std::string line;
        // Columns count from 0 and point at the start of the word, not at its number: in "G1
        // X1e400" the X stands at 3, in "#1=1e400" the # stands at 0.
        int column;
    } cases[] = {
        {"G1 X1e400", 3},
        {"G1 X-1e400", 3},
        {"G1 Y2.5e999 F100", 3},
        {"G1 X" + huge, 3},
        {"#1=1e400", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(One(c.line), ERR_NUMBER_RANGE);
        int line = 0, column = 0, length = 0;
        parser->GetErrorPosition(line, column, length);
        EXPECT_EQ(column, c.column);
    }
    // A power of ten inside the range is a number like any other: a feed
    // above the maximum is clamped and said as one written out is, a G code
    // beyond the table is unknown.
    EXPECT_EQ(One("G1 X1.5e1 F6e2"), 0);
    // The exponent is part of the number for axis and feed words alike: 1.5e1 gives 15 and 6e2
    // gives 600.
    EXPECT_DOUBLE_EQ(Letter('X'), 15);
    EXPECT_DOUBLE_EQ(Letter('F'), 600);
    EXPECT_EQ(One("G1 X+2e-1"), 0);
    EXPECT_DOUBLE_EQ(Letter('X'), 0.2);
    EXPECT_EQ(One("G1 X10 F1e300"), 0);
    // 1e300 still fits a double, so the block passes and the clamping shows in a message. Without
    // one, back() on the empty list below would be undefined, hence the ASSERT.
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("is above upper limit of"), std::string::npos) << Messages().back();
    EXPECT_EQ(One("G1234567890"), ERR_UNKNOWN_G);
    // Read as 1000000000, not as G1 with "e9" left over, so it fails as an unknown code and not as
    // a stray character.
    EXPECT_EQ(One("G1e9"), ERR_UNKNOWN_G);
}

TEST_F(BlockReader, BlockRecord)
{
    ASSERT_EQ(One("N10 G1 X5 Y6 F600"), 0);
    EXPECT_EQ(parser->GetGCode(), 1);
    EXPECT_TRUE(parser->IsLetterSet('N'));
    EXPECT_TRUE(parser->IsLetterSet('G'));
    EXPECT_TRUE(parser->IsLetterSet('X'));
    EXPECT_TRUE(parser->IsLetterSet('F'));
    EXPECT_FALSE(parser->IsLetterSet('Z'));
    // Index 0 of the block target is X and 1 is Y; the test of the units finds A at 3.
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[0], 5);
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[1], 6);
    EXPECT_DOUBLE_EQ(Letter('N'), 10);
    // Reading alone already sends the G and F words to the stage, while N, X and Y send nothing at
    // this point.
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"G:-1=1", "F:-1=600"}));

    ASSERT_EQ(One("G1.9"), 0);
    // The fraction is cut off, not rounded: 1.9 gives 1 and not 2.
    EXPECT_EQ(parser->GetGCode(), 1);

    ASSERT_EQ(One("G17 G90 G21"), 0);
    // Three words of different groups set three bits, and the test for equality rules out any
    // other bit. Two words of one group, such as "G90 G91", are refused with ERR_MULTIPLE_G.
    EXPECT_EQ(parser->GetModalGroups(), (1u << 3) | (1u << 12) | (1u << 11));
    ASSERT_EQ(One("G19"), 0);
    EXPECT_EQ(parser->GetPlane(), 2);
    ASSERT_EQ(One("G91"), 0);
    EXPECT_TRUE(parser->IsIncremental());
    // The mode is held by the reader and by the machine state, and G91 also reaches the stage as a
    // command with its flag set; all three have to agree.
    EXPECT_TRUE(parser->GetMachineState()->TestModeBit(MODE_INCREMENTAL));
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"G:91=0+"}));
}

TEST_F(BlockReader, AssignmentsAndParameters)
{
    // Assignments take effect from left to right within the block: #1 is 5 by the time the second
    // one reads it, so the index 1+1 gets 5*2 = 10.
    ASSERT_EQ(One("#1=5 #[1+1]=#1*2 #100=1+2"), 0);
    EXPECT_DOUBLE_EQ(Var(1), 5);
    EXPECT_DOUBLE_EQ(Var(2), 10);
    EXPECT_DOUBLE_EQ(Var(100), 3);
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"#:1=5", "#:2=10", "#:100=3"}));

    // Letter variables are not program variables: the command still goes.
    double a = Letter('A');
    // Index 30 is the variable of the letter A, which must keep its value although the command
    // with number 30 is sent.
    ASSERT_EQ(One("#30=5"), 0);
    EXPECT_DOUBLE_EQ(Letter('A'), a);
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"#:30=5"}));

    // The formula ends at the first blank; reading goes on at the plus sign.
    EXPECT_EQ(One("#3=1 +2"), ERR_UNEXPECTED_NUMBER);
    // The assignment before the error has been carried out and is not taken back when the block
    // fails.
    EXPECT_DOUBLE_EQ(Var(3), 1);

    ASSERT_EQ(One("P3=7"), 0);
    // P0 to P9 lie at the indices from 56 on, so P3 is variable 56 + 3 = 59.
    EXPECT_DOUBLE_EQ(Var(59), 7);
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"P:3=7"}));
    ASSERT_EQ(One("P7"), 0);
    EXPECT_DOUBLE_EQ(Letter('P'), 7);
    // A plain P word is sent with -1 as its number, which tells it apart from "P3=7", an
    // assignment sent with the number 3.
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"P:-1=7"}));
    ASSERT_EQ(One("P=2*3"), 0);
    EXPECT_DOUBLE_EQ(Letter('P'), 6);

    ASSERT_EQ(One("X=#1+1"), 0);
    // The result is 1 because #1 is 0 again: the 5 assigned in the first block of this test does
    // not outlive its One call.
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[0], 1);

    ASSERT_EQ(One("#O3=1"), 0);
    EXPECT_TRUE(parser->IsKeywordSet(KW_OUTPUT));
    // An output assignment has no number field of its own: the output number is handed over as the
    // M code, so KW_OUTPUT must be tested before GetMCode is taken for a real M word.
    EXPECT_EQ(parser->GetMCode(), 3);
    EXPECT_TRUE(parser->GetOutputState());
    ASSERT_EQ(One("#O[2+2]=0"), 0);
    EXPECT_EQ(parser->GetMCode(), 4);
    EXPECT_FALSE(parser->GetOutputState());

    ASSERT_EQ(One("REPEAT=3.7"), 0);
    // The count is cut to a whole number, 3.7 to 3, not rounded up to 4.
    EXPECT_EQ(parser->GetRepeatCount(), 3);
    EXPECT_TRUE(parser->IsKeywordSet(KW_REPEAT));
}

TEST_F(BlockReader, WorkOffsetVariable)
{
    GetMachineParams().WorkOffset[0][0] = 100;
    ASSERT_EQ(One("#909=1"), 0);
    EXPECT_EQ(parser->GetMachineState()->GetCurrTransNum(), 1);
    std::vector<std::string> cmds = stage.Commands();
    EXPECT_EQ(cmds.front(), "#:909=1");
    // The assignment goes out first and the switch to G54 follows as a command of its own, so the
    // stage hears of the new offset in the same way as from a G word.
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "G:54=54"), cmds.end());
    // Offset numbers outside G53..G59 are refused before anything is sent.
    for (const char* bad : {"#909=7", "#909=-1", "#909=-0.5", "#909=1000000000000"}) {
        // The value is checked before it is cut to an integer: -0.5 would otherwise become 0, a
        // valid offset, and 1000000000000 does not fit 32 bits.
        EXPECT_EQ(One(bad), ERR_INDEX_RANGE) << bad;
        EXPECT_TRUE(stage.Commands().empty()) << bad;
        EXPECT_EQ(parser->GetMachineState()->GetCurrTransNum(), 0) << bad;
    }
}

TEST_F(BlockReader, KeywordsAndTheirArguments)
{
    ASSERT_EQ(One("RETURN"), 0);
    // RETURN is turned into M99, so code that handles the M code covers both spellings.
    EXPECT_EQ(parser->GetMCode(), 99);
    ASSERT_EQ(One("CALL \"Drill@sub/holes.nc\""), 0);
    EXPECT_TRUE(parser->IsKeywordSet(KW_CALL));
    EXPECT_EQ(parser->GetLabel(), "Drill");
    EXPECT_EQ(parser->GetCallFile(), "sub/holes.nc");
    ASSERT_EQ(One("CALL \"holes.nc\""), 0);
    // Without an "@" the whole text is the file name, and the label becomes "$mode" instead of
    // staying empty.
    EXPECT_EQ(parser->GetLabel(), "$mode");
    EXPECT_EQ(parser->GetCallFile(), "holes.nc");
    ASSERT_EQ(One("SKIP Lab_2"), 0);
    EXPECT_EQ(parser->GetLabel(), "Lab_2");
    for (auto [text, code] : std::vector<std::pair<const char*, int>>{
             {"ELSE", KW_ELSE}, {"ENDIF", KW_ENDIF}, {"NEXT", KW_NEXT}, {"QUIET", KW_QUIET},
             {"REWIND", KW_REWIND}, {"EXIT", KW_EXIT}, {"CLS", KW_CLS}, {"IF #I1=1 THEN", KW_IF}}) {
        ASSERT_EQ(One(text), 0) << text;
        EXPECT_TRUE(parser->IsKeywordSet(code)) << text;
    }
    ASSERT_EQ(One("IF #1=0 & #I2=1 THEN"), 0);
    // Two comparisons and the AND that joins them make three terms, since the logic operators are
    // stored as terms too.
    EXPECT_EQ(parser->GetCondition().GetTermCount(), 3);
}

TEST_F(BlockReader, PrintAndAsk)
{
    ASSERT_EQ(One("PRINT >1; \"x=\";2"), 0);
    EXPECT_EQ(parser->GetPrintToLog(), 1);
    // A whole number is printed with one decimal, so 2 appears as "2.0".
    EXPECT_EQ(parser->GetMessage(), "x=2.0");
    ASSERT_EQ(One("PRINT \"plain\""), 0);
    EXPECT_EQ(parser->GetPrintToLog(), 0);
    EXPECT_EQ(parser->GetMessage(), "plain");

    // One reads the first line, which sets #100, and the Block call after it reads the ASKMULTI
    // line with that value in place.
    ASSERT_EQ(One("#100=2.5\nASKMULTI \"\";\"pic.png\";\"v=%f n=%d\";\"ok?\";#100;#100*2"), 0);
    ASSERT_EQ(Block(), 0);
    EXPECT_TRUE(parser->IsKeywordSet(KW_ASKMULTI));
    EXPECT_EQ(parser->GetAskTitle(), "Please confirm");
    EXPECT_EQ(parser->GetAskImage(), "pic.png");
    // The values fill the format in order: #100 gives 2.5 for %f, and #100*2 gives 5 for %d.
    EXPECT_EQ(parser->GetAskText(), "v=2.5 n=5");
    EXPECT_EQ(parser->GetMessage(), "ok?");
    ASSERT_EQ(One("ASKINT \"How many?\""), 0);
    EXPECT_TRUE(parser->IsKeywordSet(KW_ASKINT));
    EXPECT_EQ(parser->GetMessage(), "How many?");
}

TEST_F(BlockReader, UnitsScaleLengthWords)
{
    ASSERT_EQ(One("G20 I0.5"), 0);
    // Under G20 a length is converted to millimetres as it is read: 0.5 * 25.4 = 12.7.
    EXPECT_NEAR(Letter('I'), 12.7, 1e-12);
    ASSERT_EQ(One("G20 G2 X1 R0.5"), 0);
    EXPECT_NEAR(Letter('R'), 12.7, 1e-12);
    EXPECT_NEAR(parser->GetBlockTarget()[0], 25.4, 1e-12);
    ASSERT_EQ(One("G20 F10"), 0);
    EXPECT_NEAR(Letter('F'), 254, 1e-12);
    ASSERT_EQ(One("G20 A1"), 0);  // rotary axes too
    EXPECT_NEAR(parser->GetBlockTarget()[3], 25.4, 1e-12);
    // R outside an arc block is a plain word.
    ASSERT_EQ(One("G20 G1 R0.5"), 0);
    EXPECT_DOUBLE_EQ(Letter('R'), 0.5);
}

TEST_F(BlockReader, IgnoredDWords)
{
    // With IgnoreD set the D word is dropped whole: it is neither marked as set nor sent, while T1
    // and M6 in the same block are still read.
    GetGeneralParams().IgnoreD = true;
    ASSERT_EQ(One("T1 D6 M6"), 0);
    EXPECT_FALSE(parser->IsLetterSet('D'));
    for (const std::string& c : stage.Commands())
        EXPECT_NE(c[0], 'D');
    GetGeneralParams().IgnoreD = false;
    ASSERT_EQ(One("T1 D6 M6"), 0);
    EXPECT_TRUE(parser->IsLetterSet('D'));
}

TEST_F(BlockReader, SyncingLCodes)
{
    ASSERT_EQ(One("L52"), 0);
    EXPECT_TRUE(parser->IsLetterSet('L'));
    EXPECT_EQ(parser->GetLCode(), 52);
    // The wait and the position query happen while the block is being read, so the reader needs a
    // stage that can answer at that moment.
    EXPECT_EQ(stage.Of(StageCall::WaitStop).size(), 1u);
    EXPECT_EQ(stage.Of(StageCall::GetPosition).size(), 1u);
}

TEST_F(BlockReader, PlasmaArcVoltage)
{
    GetGeneralParams().MachineType = 5;
    GetGeneralParams().ThcDivider = 20;
    ASSERT_EQ(One("V150"), 0);
    EXPECT_FALSE(parser->IsLetterSet('V'));
    // V goes out as a command and is not marked as a set letter, so IsLetterSet cannot be used to
    // find it.
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"V:-1=150"}));
    EXPECT_EQ(One("V201"), ERR_NUMBER_RANGE);
}

TEST_F(BlockReader, CompensationSwitching)
{
    // G41 takes the radius from D anywhere in the block.
    ASSERT_EQ(One("G41 D-6"), 0);
    RadiusComp* rc = parser->GetRadiusComp();
    // The pointer is null while no compensation is on, as the end of this test shows, so it is
    // checked before it is used.
    ASSERT_NE(rc, nullptr);
    EXPECT_TRUE(rc->IsActive());
    EXPECT_TRUE(parser->GetMachineState()->TestModeBit(MODE_RADIUS_RIGHT));  // D < 0 swaps the side
    // The compensation has put itself between the reader and the stage: what the reader sends to
    // its target now passes through it first.
    EXPECT_EQ(parser->GetTarget(), static_cast<FrontEnd*>(rc));
    EXPECT_EQ(stage.Of(StageCall::BeginCompensation).size(), 1u);
    // Switching on again is refused.
    parser->GotoLine(1);
    EXPECT_EQ(Block(), ERR_RC_MUST_BE_OFF);
    // A radius below the tolerance does nothing.
    ASSERT_EQ(One("G41 D0.0001"), 0);
    EXPECT_EQ(parser->GetRadiusComp(), nullptr);
}

TEST_F(BlockReader, ReadWordAfterToleratedRangeError)
{
    // In the preview a range error of an axis word lets the rest of the line
    // be read; any other recorded error ends the line.
    Load("X600 Y7\n");
    // The return value is 0 although X600 is beyond the axis limit. The error is kept in the
    // parser, so a caller in the preview has to ask GetErrorCode as well.
    ASSERT_EQ(Block(), 0);
    EXPECT_TRUE(parser->IsLetterSet('Y'));
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[1], 7);
    EXPECT_EQ(parser->GetErrorCode(), ERR_NUMBER_RANGE);
}

} // namespace
