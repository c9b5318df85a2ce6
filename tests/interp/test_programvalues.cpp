// Programs mean what they say: a condition too long for its term list, a
// formula that gives no number and a number too big for a whole-number word
// end the run with an error at their line instead of running as something
// else.
#include "motion/surfacemapping.h"
#include "tests/interp/exec_fixture.h"

namespace {

using Lines = std::vector<std::string>;

using ProgramValues = ExecTest;

// `n` comparisons "#1=1 & #2=1 & ..." joined by `op`.
std::string Comparisons(int n, const char* op = " & ")
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? op : "") + ("#" + std::to_string(i) + "=1");
    return s;
}

// Sets #1..#11 to 1, then the line; "then" or "else" by the condition.
std::string IfProgram(const std::string& condition)
{
    std::string p = "%\n";
    for (int i = 1; i <= 11; ++i)
        p += "#" + std::to_string(i) + "=1 ";
    return p + "\nIF " + condition + " THEN\nPRINT \"then\"\nELSE\nPRINT \"else\"\nENDIF\n";
}

TEST_F(ProgramValues, AConditionOfMoreTermsThanItHoldsIsAnErrorAtItsLine)
{
    struct Case {
        std::string condition;
        const char* printed;  // nullptr: -1044 at line 3
    } cases[] = {
        // Ten comparisons and nine ANDs: 19 terms.
        {Comparisons(10), "then"},
        // With a NOT: 20 terms, the most a condition holds.
        {"!(" + Comparisons(10) + ")", "else"},
        {Comparisons(10, " | "), "then"},
        // Eleven comparisons and ten operators: 21 terms.
        {Comparisons(11), nullptr},
        {"!(" + Comparisons(11) + ")", nullptr},
        {Comparisons(11, " | "), nullptr},
        {"!(" + Comparisons(10) + ") | #11=1", nullptr},
    };
    for (int level : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.condition + " level " + std::to_string(level));
            const int end = Run(IfProgram(c.condition), level);
            if (c.printed) {
                EXPECT_EQ(end, END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
                // The preview prints nothing.
                EXPECT_EQ(Messages(), level == 0 ? Lines{} : Lines{c.printed});
            } else {
                EXPECT_EQ(end, END_ERROR);
                EXPECT_EQ(ErrorCode(), ERR_FORMULA_COMPLEX);
                EXPECT_EQ(ErrorLine(), 3);
                EXPECT_EQ(Messages(), Lines{});
            }
        }
    }
}

TEST_F(ProgramValues, AnUntilOfMoreTermsThanItHoldsMovesNot)
{
    std::string inputs;
    for (int i = 1; i <= 11; ++i)
        inputs += (i > 1 ? " | #I" : "#I") + std::to_string(i) + "=1";
    EXPECT_EQ(Run("%\nG1 UNTIL " + inputs + " X10 F600\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_FORMULA_COMPLEX);
    EXPECT_EQ(ErrorLine(), 2);
    EXPECT_EQ(MovesOnly(), Lines{});
}

// A formula that gives no number, or a whole-number word, index, count or
// operand beyond its range, ends the run at its line and column; nothing of
// the line is done.
TEST_F(ProgramValues, NoNumberAndNumbersBeyondTheirRangeAreErrorsAtTheirLineAndColumn)
{
    struct Case {
        const char* line;
        int error;
        int column;
    } cases[] = {
        // Words that take a whole number; a code beyond the int range is no
        // code of the table.
        {"G=SQRT(-1) X10 Y10 Z-5 F100", ERR_NUMBER_RANGE, 0},
        {"X10 G=SQRT(-1)", ERR_NUMBER_RANGE, 4},
        {"G=3e9 X10", ERR_UNKNOWN_G, 0},
        {"M=SQRT(-1)", ERR_NUMBER_RANGE, 0},
        {"M=-3e9", ERR_UNKNOWN_M, 0},
        {"G=1 L=SQRT(-1) X1 F100", ERR_NUMBER_RANGE, 4},
        // Indices.
        {"#[SQRT(-1)]=5", ERR_NUMBER_RANGE, 0},
        {"#[1e22]=5", ERR_INDEX_RANGE, 0},
        {"#1500=5", ERR_INDEX_RANGE, 0},
        {"#1e22=5", ERR_INDEX_RANGE, 0},
        {"P[SQRT(-1)]=5", ERR_NUMBER_RANGE, 0},
        {"#1=#[LOG(-1)]", ERR_NUMBER_RANGE, 0},
        {"#1=#99999999999", ERR_INDEX_RANGE, 0},
        {"#1=#1000", ERR_INDEX_RANGE, 0},
        {"#1=#1500", ERR_INDEX_RANGE, 0},
        {"#1=#[1500]", ERR_INDEX_RANGE, 0},
        {"G1 X=#1500 F100", ERR_INDEX_RANGE, 3},
        {"PRINT #1500", ERR_INDEX_RANGE, 6},
        {"IF #1500=0 THEN", ERR_INDEX_RANGE, 3},
        {"IF #1=0 | #1500>0 THEN", ERR_INDEX_RANGE, 10},
        {"#1=P99999999999", ERR_INDEX_RANGE, 0},
        // Signal numbers, written as an index or in digits.
        {"IF #I[1e22]=1 THEN", ERR_INDEX_RANGE, 3},
        {"IF #I99999999999=1 THEN", ERR_INDEX_RANGE, 3},
        {"IF #O4294967296=0 THEN", ERR_INDEX_RANGE, 3},
        {"IF #N2147483648=1 THEN", ERR_INDEX_RANGE, 3},
        {"IF #I1=0 | #I99999999999=1 THEN", ERR_INDEX_RANGE, 11},
        {"G1 X10 F100 UNTIL #I99999999999=1", ERR_INDEX_RANGE, 18},
        // Other whole numbers in digits.
        {"PRINT %99999999999;1", ERR_NUMBER_RANGE, 6},
        {"#O3=99999999999", ERR_SWITCH_STATE, 0},
        // Counts.
        {"REPEAT=SQRT(-1)", ERR_NUMBER_RANGE, 0},
        {"REPEAT=1e10", ERR_NUMBER_RANGE, 0},
        // Operands of the bit operators and ROUND.
        {"#1=SQRT(-1)&7", ERR_NUMBER_RANGE, 0},
        {"#1=7|SQRT(-1)", ERR_NUMBER_RANGE, 0},
        {"#1=1e22&7", ERR_NUMBER_RANGE, 0},
        {"#1=7|(-3e9)", ERR_NUMBER_RANGE, 0},
        {"#1=ROUND(1e22)", ERR_NUMBER_RANGE, 0},
        {"#1=ROUND(2147483647.5)", ERR_NUMBER_RANGE, 0},
        // Functions and operations out of their domain or beyond a double.
        {"#1=SQRT(-1)", ERR_NUMBER_RANGE, 0},
        {"#1=ACOS(2)", ERR_NUMBER_RANGE, 0},
        {"#1=ASIN(-1.5)", ERR_NUMBER_RANGE, 0},
        {"#1=LOG(0)", ERR_NUMBER_RANGE, 0},
        {"#1=LOG(-2)", ERR_NUMBER_RANGE, 0},
        {"#1=(-8)^0.5", ERR_NUMBER_RANGE, 0},
        {"#1=EXP(1000)", ERR_NUMBER_RANGE, 0},
        {"#1=1e300*1e300", ERR_NUMBER_RANGE, 0},
        {"#1=1e308+1e308", ERR_NUMBER_RANGE, 0},
        {"#1=-1e308-1e308", ERR_NUMBER_RANGE, 0},
        {"#1=1e300/1e-300", ERR_NUMBER_RANGE, 0},
        {"#1=10^400", ERR_NUMBER_RANGE, 0},
        // Axis and feed words as before.
        {"G1 X=SQRT(-1) F100", ERR_NUMBER_RANGE, 3},
        {"G1 X10 F=SQRT(-1)", ERR_NUMBER_RANGE, 7},
        // Dwells.
        {"G4 P=SQRT(-1)", ERR_NUMBER_RANGE, 3},
        {"G4 P=EXP(1000)", ERR_NUMBER_RANGE, 3},
        // Checked once the block is read: the column is the line's end.
        {"G4 P=2e9", ERR_NUMBER_RANGE, 8},
    };
    for (int level : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.line) + " level " + std::to_string(level));
            EXPECT_EQ(Run(std::string("%\n") + c.line + "\nPRINT \"after\"\n", level), END_ERROR);
            EXPECT_EQ(ErrorCode(), c.error);
            EXPECT_EQ(ErrorLine(), 2);
            EXPECT_EQ(ErrorColumn(), c.column);
            EXPECT_EQ(MovesOnly(), Lines{});
            for (const std::string& t : Trace())
                EXPECT_NE(t.rfind("G4", 0), 0u) << t;
            EXPECT_EQ(Messages(), Lines{});
        }
    }
}

// The same forms within their range and domain mean what they say.
TEST_F(ProgramValues, WholeNumbersWithinTheirRangeAreTakenAsTheyAre)
{
    struct Case {
        const char* line;
        const char* printed;
    } cases[] = {
        {"#1=ROUND(2.5)", "3.0"},
        {"#1=ROUND(-2.5)", "-2.0"},
        {"#1=ROUND(2147483647.4)", "2147483647.0"},
        {"#1=ROUND(-2147483648.5)", "-2147483648.0"},
        {"#1=6&3", "2.0"},
        {"#1=6|3", "7.0"},
        {"#1=SQRT(0)+ACOS(1)+ASIN(0)+LOG(1)", "0.0"},
        {"#1=(-2)^3", "-8.0"},
        {"#1=1e300*1e8/1e305", "1000.0"},
        {"#1=2\n#[#1+1]=4\n#1=#3", "4.0"},
        {"#1=0\nREPEAT=2.9\n#1=#1+1\nNEXT", "2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(std::string("%\n") + c.line + "\nPRINT #1\n"), END_OF_TEXT)
            << parser->GetErrorText().utf8_str().data();
        EXPECT_EQ(Messages(), Lines{c.printed});
    }
    // G4 P1.5: a dwell of 1.5 seconds; G=1.9 is G1.
    EXPECT_EQ(Run("%\nG4 P=3/2\nG=1.9 X10 F600\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(MovesOnly(), (Lines{"L 10.000 0.000 0.000 F10.000"}));
    EXPECT_TRUE(HasCommand("G:4=1.5+")) << ::testing::PrintToString(stage.Commands());
}

// A surface map grid the map cannot hold, and a height for a point outside
// the grid, end the run at their line instead of being dropped.
TEST_F(ProgramValues, ASurfaceMapGridOrPointThatCannotBeIsAnErrorAtItsLine)
{
    auto grid = [](const char* maxX, const char* pointsX) {
        return std::string("P0=0\nP1=0\nP2=") + maxX + "\nP3=100\nP4=" + pointsX + "\nP5=3\nL47\n";
    };
    struct Case {
        std::string program;
        int error;
        int line;
    } cases[] = {
        {grid("-100", "3"), ERR_NUMBER_RANGE, 8},
        {grid("100", "1"), ERR_NUMBER_RANGE, 8},
        {grid("100", "1001"), ERR_NUMBER_RANGE, 8},
        {grid("100", "3e9"), ERR_NUMBER_RANGE, 8},
        {grid("100", "3") + "L48 I3 J0 Z-1\n", ERR_INDEX_RANGE, 9},
        {grid("100", "3") + "L48 I0 J-1 Z-1\n", ERR_INDEX_RANGE, 9},
        {"L48 I0 J0 Z-1\n", ERR_INDEX_RANGE, 2},
        {grid("100", "3") + "L48 I2 J2 Z-1\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        GetSurfaceMapping().Clear();
        const int end = Run("%\n" + c.program);
        if (c.error == 0) {
            EXPECT_EQ(end, END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
            EXPECT_DOUBLE_EQ(GetSurfaceMapping().GetValue(2, 2), -1);
            continue;
        }
        EXPECT_EQ(end, END_ERROR);
        EXPECT_EQ(ErrorCode(), c.error);
        EXPECT_EQ(ErrorLine(), c.line);
    }
    GetSurfaceMapping().Clear();
}

// A tool number no int holds, left in #920 by a program or a tool change
// macro, is an error instead of the largest tool number.
TEST_F(ProgramValues, AToolNumberNoIntHoldsIsAnErrorNotATool)
{
    // L52 stores the tool that #920..#928 describe.
    EXPECT_EQ(Run("%\n#920=3e9\n#921=1\nL52\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);
    EXPECT_EQ(ErrorLine(), 4);
    ToolRecord rec;
    EXPECT_FALSE(GetToolTable().GetTool(rec, 2147483647, 1));
    // The tool a tool change macro leaves is the machine's tool.
    Macro("M6.txt", "Simulation\n#920=-3e9\nM99\n");
    EXPECT_EQ(Run("%\nM6 T2\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);
    EXPECT_EQ(ErrorLine(), 2);
}

} // namespace
