// The lexer of the program views: each byte of a line gets the class of
// the word it belongs to; an open comment runs on into the next line.
#include "gui/widgets/gcodelexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One character per byte: the style number in base 36 (0..9, a..n).
std::string Styles(const std::string& line, int state = gcodelexer::StateNormal, int* endState = nullptr)
{
    std::vector<uint8_t> s(line.size(), 255);
    int end = gcodelexer::StyleLine(line.data(), line.size(), state, s.data());
    if (endState)
        *endState = end;
    std::string out;
    for (uint8_t v : s)
        out += static_cast<char>(v < 10 ? '0' + v : 'a' + (v - 10));
    return out;
}

struct Case {
    const char* line;
    const char* styles;
};

// 0 default, 2 comment, 3 string, 4 line number, 5 label, 6 feed,
// 7 spindle, 8 tool, 9 param, a keyword1, b keyword2, c moving G,
// d other G, e control M, f other M, g coord, h number, i operator,
// j identifier, k input, l output, m variable, n special.
const Case kCases[] = {
    {"G0 X10.5 Y-3", "cc0ggggg0ggg"},
    {"g1x1f500", "ccgg6666"},
    {"N10 G54 G90", "4440ddd0ddd"},
    {"M3 S12000 M30", "ff07777770eee"},
    {"T5 M6", "880ee"},
    {"G81 Z-2 R1 P0.5", "ccc0ggg09909999"},
    {"(a comment) X1", "222222222220gg"},
    {"%", "5"},
    {"%sub1", "55555"},
    {"IF [#5 > 2] THEN", "aa0imm0i0hi0aaaa"},
    {"#100 = #OUT3 + #IN2", "mmmm0i0lllll0i0kkkk"},
    {"PRINT \"x=\" ; ?", "bbbbb033330i0n"},
    {"REPEAT=3", "aaaaaaih"},
    {"DRILL", "55555"},
    {"G1 DRILL", "cc0jjjjj"},
    {"X\xc3\xa4", "g00"},
};

} // namespace

TEST(GCodeLexer, ClassifiesEveryByteOfALine)
{
    for (const Case& c : kCases)
        EXPECT_EQ(Styles(c.line), c.styles) << "line: " << c.line;
}

TEST(GCodeLexer, AnOpenCommentRunsOnIntoTheNextLine)
{
    int state = -1;
    EXPECT_EQ(Styles("X1 (starts", gcodelexer::StateNormal, &state), "gg02222222");
    EXPECT_EQ(state, gcodelexer::StateInComment);
    EXPECT_EQ(Styles("still in", state, &state), "22222222");
    EXPECT_EQ(state, gcodelexer::StateInComment);
    EXPECT_EQ(Styles("ends) G0", state, &state), "222220cc");
    EXPECT_EQ(state, gcodelexer::StateNormal);
    // A line after the comment starts with a label as at any line start,
    // but a word right after a closed comment is not one.
    EXPECT_EQ(Styles("end) WORD", gcodelexer::StateInComment), "22220jjjj");
}

TEST(GCodeLexer, MovingAndControlCodes)
{
    for (int g : {0, 1, 2, 3, 28, 73, 74, 81, 89})
        EXPECT_TRUE(gcodelexer::IsMovingG(g)) << g;
    for (int g : {4, 17, 40, 54, 68, 69, 90, 92})
        EXPECT_FALSE(gcodelexer::IsMovingG(g)) << g;
    for (int m : {0, 1, 2, 6, 30, 99})
        EXPECT_TRUE(gcodelexer::IsControlM(m)) << m;
    for (int m : {3, 5, 7, 8, 9})
        EXPECT_FALSE(gcodelexer::IsControlM(m)) << m;
}

TEST(GCodeLexer, EmptyAndBlankLines)
{
    EXPECT_EQ(Styles(""), "");
    EXPECT_EQ(Styles("  \t\r"), "0000");
    int state = -1;
    EXPECT_EQ(Styles("", gcodelexer::StateInComment, &state), "");
    EXPECT_EQ(state, gcodelexer::StateInComment);
}
