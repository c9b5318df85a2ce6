// Programs mean what they say: a condition too long for its term list, a
// formula that gives no number and a number too big for a whole-number word
// end the run with an error at their line instead of running as something
// else.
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

} // namespace
