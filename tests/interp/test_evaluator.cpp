// Formula evaluator, variable references, texts and PRINT arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "interp/evaluator.h"
#include "interp/fileparser.h"
#include "machine/axisconfig.h"
#include "motion/condition.h"

namespace {

// A reader with its own variable table.
class VarReader : public FileParser {
public:
    // The evaluator calls back into ReadVariable when a formula names a variable, so a test sets
    // vars and needs no interpreter. Variables that were not set read as 0.
    explicit VarReader(const char* text) : FileParser(wxString::FromUTF8(text)) {}
    double ReadVariable() override
    {
        int n = ReadVariableIndex(*this);
        return n >= 0 && n < 1000 ? vars[n] : 0.0;
    }
    double vars[1000] = {};
};

// Returns the code of the Error_t that f throws, or 0 if it returns normally. An exception of
// another type passes through and fails the test.
int CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error_t& e) {
        return e.GetCode();
    }
    return 0;
}

class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four of the nine places are filled. B and W are therefore missing axes, which the error
        // cases below rely on.
        int xyza[9] = {1, 2, 3, 4, 0, 0, 0, 0, 0};  // X Y Z A
        GetAxisConfig().Build(xyza);
    }
};

TEST_F(EvaluatorTest, Formulas)
{
    // Powers group from the left, so 2^3^2 is 8^2 = 64, and bind tighter than the sign, so -2^2 is
    // -4. The operands of & are rounded: 2.6&3 is 3&3 = 3, where cutting would give 2. ROUND takes
    // halves upwards, so -2.5 gives -2.
    struct Case {
        const char* text;
        double value;
        int rest;  // column where the formula ended
    } cases[] = {
        {"2*3^2", 36, 5},
        {"2^3^2", 64, 5},
        {"-2^2", -4, 4},
        {"10-4-3", 3, 6},
        {"+5", 5, 2},
        {"7|8", 15, 3},
        {"6&3", 2, 3},
        {"2.6&3", 3, 5},
        {"1+2*3", 7, 5},
        {"2*(-3)", -6, 6},
        {"(1+2)*3", 9, 7},
        {"8/2/2", 2, 5},
        {"1 + 2", 1, 1},
        {"ROUND(2.5)", 3, 10},
        {"ROUND(-2.5)", -2, 11},
        {"ABS(-2)+SQRT(16)", 6, 16},
        {"EXP(0)+LOG(1)", 1, 13},
        {"ATAN(1)*4", M_PI, 9},
        {"#5*2", 14, 4},
        {"#[2+3]", 7, 6},
        {"P[3]", 9, 4},
        {"P3+1", 10, 4},
        {"X+Y", 30, 3},
        {"#999", 0, 4},
        {"1.5.", 0, 0},
    };
    for (const auto& c : cases) {
        VarReader r(c.text);
        // Gives "#5*2" its 14. Index 59 is P3, so "P3+1" is 9 + 1 = 10.
        r.vars[5] = 7;
        r.vars[59] = 9;
        r.vars[53] = 10;  // X
        r.vars[54] = 20;  // Y
        // This row throws, so there is no value or end column to compare.
        if (std::string(c.text) == "1.5.") {
            EXPECT_EQ(CodeOf([&] { ReadExpression(r); }), ERR_NO_DECIMAL_POINT);
            continue;
        }
        // NAN fails the comparison below if no value is assigned; a start value of 0 would let the
        // "#999" row pass by accident.
        double v = NAN;
        EXPECT_EQ(CodeOf([&] { v = ReadExpression(r); }), 0) << c.text;
        EXPECT_NEAR(v, c.value, 1e-12) << c.text;
        EXPECT_EQ(r.GetColumn(), c.rest) << c.text;
    }
    VarReader s("SIN(90)");
    EXPECT_DOUBLE_EQ(ReadExpression(s), std::sin(90.0));  // radians
}

TEST_F(EvaluatorTest, FormulaErrors)
{
    // A sign is accepted at the start of a formula or bracket, not after an operator: "2*-3" fails
    // where "2*(-3)" is fine. A divisor is judged by its value, so "4/(1-1)" fails like "4/0".
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"2*-3", ERR_NUMBER_EXPECTED},
        {"|3", ERR_NUMBER_EXPECTED},
        {"", ERR_NUMBER_EXPECTED},
        {"(1+2", ERR_MISSING_BRACKET},
        {"ABS(1", ERR_MISSING_BRACKET},
        {"4/0", ERR_DIVISION_BY_ZERO},
        {"4/(1-1)", ERR_DIVISION_BY_ZERO},
        {"P12", ERR_INDEX_RANGE},
        {"P[10]", ERR_INDEX_RANGE},
        {"#[1000]", ERR_INDEX_RANGE},
        {"#1000", ERR_INDEX_RANGE},
        {"#1500", ERR_INDEX_RANGE},
        {"#[5", ERR_MISSING_BRACKET},
        {"E", ERR_INVALID_FORMULA_VAR},
        {"N1", ERR_INVALID_FORMULA_VAR},
        {"O", ERR_INVALID_FORMULA_VAR},
        {"B", ERR_AXIS_NOT_SUPPORTED},
        {"W+1", ERR_AXIS_NOT_SUPPORTED},
        {"*", ERR_NUMBER_EXPECTED},
    };
    for (const auto& c : cases) {
        VarReader r(c.text);
        EXPECT_EQ(CodeOf([&] { ReadExpression(r); }), c.error) << c.text;
    }
}

TEST_F(EvaluatorTest, DeepNestingIsRefused)
{
    // Each open bracket nests the evaluation one level deeper, so the depth needs a limit that
    // ends in an error before the stack runs out.
    std::string deep(5000, '(');
    deep += "1";
    VarReader r(deep.c_str());
    EXPECT_EQ(CodeOf([&] { ReadExpression(r); }), ERR_FORMULA_COMPLEX);
    std::string idx;
    // An index formula can contain another variable, so this nesting runs through ReadVariable and
    // back into the evaluator and has to be limited as well.
    for (int i = 0; i < 2000; ++i)
        idx += "#[";
    VarReader r2(idx.c_str());
    EXPECT_EQ(CodeOf([&] { ReadExpression(r2); }), ERR_FORMULA_COMPLEX);
    // Moderate nesting is fine and the count returns to zero after errors.
    VarReader ok("((((((((((1))))))))))");
    EXPECT_EQ(ReadExpression(ok), 1.0);
}

TEST_F(EvaluatorTest, VariableIndex)
{
    // The letters A to Z take the indices 30 to 55 and P0 to P9 follow at 56 to 65. A bare "P" is
    // the letter, 30 + 15 = 45, while "P0" is 56.
    struct Case {
        const char* text;
        int index;
    } cases[] = {
        {"#12", 12}, {"#[3*4]", 12}, {"P", 45}, {"P0", 56}, {"P9", 65}, {"P[2]", 58},
        {"A", 30}, {"D", 33}, {"X", 53}, {"Z", 55}, {"#999", 999},
    };
    for (const auto& c : cases) {
        VarReader r(c.text);
        EXPECT_EQ(ReadVariableIndex(r), c.index) << c.text;
    }
}

TEST_F(EvaluatorTest, StringLiterals)
{
    // What is not ASCII becomes one question mark for each byte, so the single character written
    // as C3 A4 gives two. A \x escape needs two hex digits.
    struct Case {
        const char* text;
        const char* value;
        int error;
    } cases[] = {
        {"\"plain\"", "plain", 0},
        {"\"q\\\"b\\\\s\"", "q\"b\\s", 0},
        {"\"\\x41\\x42\"", "AB", 0},
        {"\"\\xC4\"", "?", 0},
        {"\"\xC3\xA4\"", "??", 0},
        {"\"a\\nb\\r\\f\"", "a\nb\r\f", 0},
        {"\"\\x4G\"", "", ERR_NUMBER_FORMAT},
        {"\"\\x4\"", "", ERR_NUMBER_FORMAT},
        {"\"\\q\"", "", ERR_UNEXPECTED_CHAR},
        {"\"open", "", ERR_QUOTE_EXPECTED},
        {"noquote", "", ERR_QUOTE_EXPECTED},
    };
    for (const auto& c : cases) {
        VarReader r(c.text);
        wxString s;
        EXPECT_EQ(CodeOf([&] { s = ReadStringLiteral(r); }), c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(s, wxString::FromUTF8(c.value)) << c.text;
        }
    }
}

TEST_F(EvaluatorTest, PrintArguments)
{
    SetPrintDecimals(3);
    // The order of the rows matters: "%2" stays in force after its line, so the second "1/3"
    // prints 0.33 where the first printed 0.333.
    struct Case {
        const char* text;
        const char* value;
        int error;
    } cases[] = {
        {"\"X=\"; #1", "X=1.5", 0},
        {"\"a\" ; \"b\"", "ab", 0},
        {"1/3", "0.333", 0},
        {"%2; 1/3; \"|\"; 2/3", "0.33|0.67", 0},
        {"1/3", "0.33", 0},  // decimals kept from the line before
        {"%25; 1/3", "0.333333333", 0},  // clamped to 9
        {"%; 1", "", ERR_NUMBER_EXPECTED},
        {"\"a\" \"b\"", "", ERR_UNEXPECTED_CHAR},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        VarReader r(c.text);
        r.vars[1] = 1.5;
        wxString s;
        EXPECT_EQ(CodeOf([&] { s = ReadPrintArgs(r); }), c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(s, wxString(c.value)) << c.text;
        }
    }
    // The decimals outlive the readers, and the "%25" row has left them at 9, so they are set back
    // for other tests.
    SetPrintDecimals(3);
}

// Condition terms as a postfix text: I3=1 input, O2=0 output, N5=1 net,
// #100<op>value comparison, & | ! logic.
std::string Postfix(const Condition& c)
{
    std::string out;
    // Indexed by the op of a comparison term, so the order here must follow the numbering of the
    // operators in Condition.
    static const char* cmp[] = {"<", "<=", "=", ">=", ">", "<>", "&"};
    for (int i = 0; i < c.GetTermCount(); ++i) {
        const ConditionTerm& t = c.GetTerm(i);
        char buf[64];
        // Types 0 to 2 pick their letter from "ION", type 3 is a comparison, and the rest are
        // logic terms, where op means AND, OR or NOT instead.
        if (t.type <= 2)
            snprintf(buf, sizeof buf, "%c%d=%d", "ION"[t.type], t.number, t.expected ? 1 : 0);
        else if (t.type == 3)
            snprintf(buf, sizeof buf, "#%d%s%g", t.number, cmp[t.op], t.compareValue);
        else
            snprintf(buf, sizeof buf, "%s", t.op == 0 ? "AND" : t.op == 1 ? "OR" : "NOT");
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

TEST_F(EvaluatorTest, Conditions)
{
    // An "&" directly after a variable is a bit test ("#100&4"), between two complete terms it is
    // AND. Input terms allow no blank before "=", comparisons do. NOT follows the group it
    // negates, as the terms are in postfix order.
    struct Case {
        const char* text;
        const char* postfix;
        int error;
    } cases[] = {
        {"#I3=1", "I3=1", 0},
        {"#O[1+1]=0 & #N5=1", "O2=0 N5=1 AND", 0},
        {"#100=1 | #101=2", "#100=1 #101=2 OR", 0},
        {"#100 & 4", "#100&4", 0},
        {"#1 <= 2 & #2 <> 3 | #3 >= 4", "#1<=2 #2<>3 AND #3>=4 OR", 0},
        {"!(#1<2 | #2>3) & X=5", "#1<2 #2>3 OR NOT #53=5 AND", 0},
        {"! #I1=0", "I1=0 NOT", 0},
        {"#I3=2", "", ERR_INPUT_CONDITION},
        {"#I3 =1", "", ERR_INPUT_CONDITION},
        {"#Ix=1", "", ERR_INPUT_CONDITION},
        {"#100 5", "", ERR_COMPARISON_EXPECTED},
        {"(#1=1", "", ERR_MISSING_BRACKET},
        {"E=1", "", ERR_INVALID_FORMULA_VAR},
    };
    for (const auto& c : cases) {
        VarReader r(c.text);
        Condition cond;
        EXPECT_EQ(CodeOf([&] { ParseCondition(r, cond); }), c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(Postfix(cond), c.postfix) << c.text;
        }
    }
    // Without blanks the "|" belongs to the formula of the first comparison
    // and the condition ends before "=2".
    VarReader r("#100=1|#101=2");
    Condition cond;
    ParseCondition(r, cond);
    // The formula is 1|#101, and #101 is 0 here, so the value compared with stays 1.
    EXPECT_EQ(Postfix(cond), "#100=1");
    EXPECT_EQ(r.CurrentChar(), '=');
}

TEST_F(EvaluatorTest, AConditionOfMoreThanTwentyTermsIsRefused)
{
    // Ten comparisons and nine ANDs fit; the eleventh comparison does not.
    std::string text = "#1=1";
    for (int i = 0; i < 9; ++i)
        text += " & #1=1";
    VarReader fits(text.c_str());
    Condition cond;
    EXPECT_EQ(CodeOf([&] { ParseCondition(fits, cond); }), 0);
    // 10 + 9 = 19 terms, one below the limit of 20. A further comparison brings its own AND, which
    // would make 21.
    EXPECT_EQ(cond.GetTermCount(), Condition::MaxTerms - 1);
    text += " & #1=1";
    VarReader r(text.c_str());
    EXPECT_EQ(CodeOf([&] { ParseCondition(r, cond); }), ERR_FORMULA_COMPLEX);
}

TEST_F(EvaluatorTest, Separator)
{
    // Blanks on both sides of the semicolon are skipped with it, so the next argument can be read
    // at once. At the end of the text the answer is false, not an error.
    VarReader r("  ;  X");
    EXPECT_TRUE(ReadSeparator(r));
    EXPECT_EQ(r.CurrentChar(), 'X');
    VarReader e("");
    EXPECT_FALSE(ReadSeparator(e));
}

} // namespace
