// Program text reader: tokenizer primitives, labels and the error record.
#include <gtest/gtest.h>

#include "interp/fileparser.h"
#include "tests/common/testutil.h"

namespace {

// A reader without variables (like the import filters').
class PlainReader : public FileParser {
public:
    PlainReader() = default;
    explicit PlainReader(const wxString& text) : FileParser(text) {}
    explicit PlainReader(FileParser* parent) : FileParser(parent) {}
    // Leaves through the exception that RaiseError throws, so there is no value to return.
    double ReadVariable() override { RaiseError(ERR_NUMBER_EXPECTED); }
};

// Runs f and gives the code of the Error_t it throws, or 0 when it throws none, which is why 0
// means success in the tables below. Exceptions of other types pass through to the test framework.
int CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error_t& e) {
        return e.GetCode();
    }
    return 0;
}

TEST(FileParser, NumbersTable)
{
    struct Case {
        const char* text;
        // Whether ReadNumber may accept a decimal point and a sign.
        bool point, sign;
        double value;
        int error;
        // Zero-based column where reading stopped, checked after errors too. "1.2.3" stops at 3,
        // on the second point; "-4" with signs forbidden stops at 2, so the digit is consumed
        // before the sign is refused.
        int columnAfter;
    } cases[] = {
        {"12.5", true, true, 12.5, 0, 4},
        {".", true, true, 0.0, 0, 1},
        {"-.", true, true, 0.0, 0, 2},
        {"+7", true, true, 7.0, 0, 2},
        {"-3", true, true, -3.0, 0, 2},
        {"1.2345678", true, true, 1.2345678, 0, 9},
        {"0.0001", true, true, 0.0001, 0, 6},
        {"1.2.3", true, true, 0, ERR_NO_DECIMAL_POINT, 3},
        {"1.5", false, false, 0, ERR_NO_DECIMAL_POINT, 1},
        {"-4", false, false, 0, ERR_NO_NEGATIVE, 2},
        {"X", true, true, 0, ERR_NUMBER_EXPECTED, 0},
        {"-", true, true, 0, ERR_NUMBER_EXPECTED, 1},
        {"5X", true, true, 5.0, 0, 1},
        {"1+2", true, true, 1.0, 0, 1},
    };
    for (const auto& c : cases) {
        PlainReader r(c.text);
        // A value no row expects, so a read that leaves v unset cannot pass as a result.
        double v = -99;
        int err = CodeOf([&] { v = r.ReadNumber(c.point, c.sign); });
        EXPECT_EQ(err, c.error) << c.text;
        if (!c.error) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(r.GetColumn(), c.columnAfter) << c.text;
    }
}

// A whole number beyond the int range stands for no number: it is refused
// with the caller's error rather than taken as the int limit.
TEST(FileParser, ReadIntegerRefusesNumbersBeyondTheIntRange)
{
    // The largest int is still accepted; the first text in the loop is just one above it, the
    // second does not even fit 64 bits.
    PlainReader top("2147483647");
    EXPECT_EQ(top.ReadInteger(), INT_MAX);
    for (const char* text : {"2147483648", "99999999999999999999"}) {
        PlainReader r(text);
        EXPECT_EQ(CodeOf([&] { r.ReadInteger(); }), ERR_NUMBER_RANGE) << text;
        // A new reader, because the failed read has already moved and marked the first one. The
        // argument replaces the default ERR_NUMBER_RANGE.
        PlainReader index(text);
        EXPECT_EQ(CodeOf([&] { index.ReadInteger(ERR_INDEX_RANGE); }), ERR_INDEX_RANGE) << text;
    }
}

TEST(FileParser, AddressLetters)
{
    // Digits, signs and points report an unexpected number, other refused characters an unexpected
    // character. Lower case x is among the latter: letters are not folded to upper case.
    struct Case {
        const char* text;
        char letter;
        int error;
    } cases[] = {
        {"X1", 'X', 0}, {"#1", '#', 0}, {"1", 0, ERR_UNEXPECTED_NUMBER}, {"-", 0, ERR_UNEXPECTED_NUMBER},
        {".", 0, ERR_UNEXPECTED_NUMBER}, {"x", 0, ERR_UNEXPECTED_CHAR}, {"$", 0, ERR_UNEXPECTED_CHAR},
    };
    for (const auto& c : cases) {
        PlainReader r(c.text);
        // Stays 0 when the read throws, which matches the letter given in the error rows.
        char got = 0;
        EXPECT_EQ(CodeOf([&] { got = r.ReadAddressLetter(); }), c.error) << c.text;
        EXPECT_EQ(got, c.letter) << c.text;
    }
}

TEST(FileParser, BlanksCommentsAndHighBytes)
{
    PlainReader r(wxString::FromUTF8("  \t(note) \xC3\xA4 X"));
    r.SkipBlanksAndComments();
    EXPECT_EQ(r.CurrentChar(), 'X');
    // Columns count UTF-8 bytes: three blanks, six characters of comment, a blank, two bytes for
    // the umlaut and another blank put X at 13.
    EXPECT_EQ(r.GetColumn(), 13);
}

TEST(FileParser, CommentOverLines)
{
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "p.nc", "G1 (open\nstill\n)X5\n(never closed\nmore");
    PlainReader r;
    r.NewMainFile(wxString::FromUTF8((dir / "p.nc").string()));
    r.ReadAddressLetter();
    r.ReadReal();
    r.SkipBlanksAndComments();
    EXPECT_EQ(r.GetLineNumber(), 3);
    EXPECT_EQ(r.CurrentChar(), 'X');
    ASSERT_TRUE(r.NextLine());
    EXPECT_EQ(CodeOf([&] { r.SkipBlanksAndComments(); }), ERR_MISSING_BRACKET);
}

TEST(FileParser, NextCharAtEndOfLine)
{
    PlainReader r("A");
    EXPECT_EQ(r.NextChar(), 0);
    EXPECT_EQ(r.GetColumn(), 1);
    // Repeated calls at the end keep returning 0 and do not push the column beyond the text
    // length.
    EXPECT_EQ(r.NextChar(), 0);
    EXPECT_EQ(r.GetColumn(), 1);
    EXPECT_TRUE(r.IsEndOfLine());
}

TEST(FileParser, QuotedStringsAndIdentifiers)
{
    {
        // The reader sees a backslash followed by n and turns the pair into one newline.
        PlainReader r("\"a\\nb\" rest");
        EXPECT_EQ(r.ReadQuotedString(), wxString("a\nb"));
        EXPECT_EQ(r.CurrentChar(), ' ');
    }
    {
        PlainReader r("\"a\\qb\"");
        EXPECT_EQ(CodeOf([&] { r.ReadQuotedString(); }), ERR_UNEXPECTED_CHAR);
        int line, col, len;
        r.GetErrorPosition(line, col, len);
        // The error marks the character after the backslash: quote 0, a 1, backslash 2, q 3.
        EXPECT_EQ(col, 3);
        EXPECT_EQ(len, 1);
    }
    {
        // A missing closing quote and a missing opening quote give the same code.
        PlainReader r("\"open");
        EXPECT_EQ(CodeOf([&] { r.ReadQuotedString(); }), ERR_QUOTE_EXPECTED);
        PlainReader r2("none");
        EXPECT_EQ(CodeOf([&] { r2.ReadQuotedString(); }), ERR_QUOTE_EXPECTED);
    }
    {
        PlainReader r("Lab_1.x-2 rest");
        wxString id;
        EXPECT_TRUE(r.ReadIdentifier(id));
        EXPECT_EQ(id, "Lab_1.x-2");
        // A leading digit throws, whereas a character that cannot start an identifier, such as the
        // bracket below, only returns false.
        PlainReader r2("1abc");
        EXPECT_EQ(CodeOf([&] { r2.ReadIdentifier(id); }), ERR_UNEXPECTED_NUMBER);
        PlainReader r3("(");
        EXPECT_FALSE(r3.ReadIdentifier(id));
    }
}

TEST(FileParser, MatchKeywordRestoresOnFailure)
{
    // Both words start with RE, so the mismatch comes after characters have matched; the column
    // must return to 0 for the next keyword to be tried.
    PlainReader r("REPEAT=3");
    EXPECT_FALSE(r.MatchKeyword("REWIND"));
    EXPECT_EQ(r.GetColumn(), 0);
    EXPECT_TRUE(r.MatchKeyword("REPEAT="));
    EXPECT_EQ(r.CurrentChar(), '3');
    // Here the text ends before the keyword does, which must also fail without moving.
    PlainReader e("RE");
    EXPECT_FALSE(e.MatchKeyword("REPEAT"));
    EXPECT_TRUE(e.MatchKeyword("RE"));
    EXPECT_TRUE(e.IsEndOfLine());
}

class LabelTest : public ::testing::Test {
protected:
    qvtest::TempDir dir;
    PlainReader r;
    // Can be called again within a test: it overwrites l.nc and starts the same reader on the new
    // text.
    void Load(const std::string& text)
    {
        qvtest::WriteFile(dir / "l.nc", text);
        r.NewMainFile(wxString::FromUTF8((dir / "l.nc").string()));
    }
};

TEST_F(LabelTest, LabelNeedsWordBoundary)
{
    Load("G1\nO123 X\nO12(c)\nO12 Y\n");
    ASSERT_TRUE(r.SeekLabel("O12", false));
    EXPECT_EQ(r.GetLineNumber(), 3);
    EXPECT_EQ(r.CurrentChar(), '(');
}

TEST_F(LabelTest, PercentAndFailures)
{
    Load("(head)\n  %G1\nX\n");
    ASSERT_TRUE(r.SeekLabel("%", false));
    EXPECT_EQ(r.GetLineNumber(), 2);
    // An empty label counts as found and leaves the reader where it is.
    EXPECT_TRUE(r.SeekLabel("", false));
    EXPECT_EQ(r.GetLineNumber(), 2);
    // With true as second argument a missing label returns false; with false it throws.
    EXPECT_FALSE(r.SeekLabel("Nope", true));
    // Back to the top, so that the throwing search covers the whole file too.
    r.GotoLine(1);
    EXPECT_EQ(CodeOf([&] { r.SeekLabel("Nope", false); }), ERR_LABEL_NOT_FOUND);
    Load("G1\n");
    EXPECT_EQ(CodeOf([&] { r.SeekLabel("%", false); }), ERR_PERCENT_MISSING);
}

TEST_F(LabelTest, ErrorRecordKeepsFirstAgainstRangeErrors)
{
    Load("G1\nG2\nX1.2.3\n");
    r.GotoLine(3);
    r.ReadAddressLetter();
    EXPECT_EQ(CodeOf([&] { r.ReadReal(); }), ERR_NO_DECIMAL_POINT);
    int line, col, len;
    r.GetErrorPosition(line, col, len);
    EXPECT_EQ(line, 3);
    // The marked range runs from the address letter to where reading stopped: X1.2 is columns 0 to
    // 3, length 4.
    EXPECT_EQ(col, 0);
    EXPECT_EQ(len, 4);
    EXPECT_FALSE(r.IsOk());
    EXPECT_FALSE(r.IsLineOk());
    // A range error is still thrown, but does not replace the error already recorded;
    // ERR_UNKNOWN_G below does replace it.
    EXPECT_EQ(CodeOf([&] { r.RaiseError(ERR_NUMBER_RANGE); }), ERR_NUMBER_RANGE);
    EXPECT_EQ(r.GetErrorCode(), ERR_NO_DECIMAL_POINT);
    EXPECT_EQ(CodeOf([&] { r.RaiseError(ERR_UNKNOWN_G); }), ERR_UNKNOWN_G);
    EXPECT_EQ(r.GetErrorCode(), ERR_UNKNOWN_G);
    // Rewinding clears the record, so the range error raised next is stored as the first one.
    r.Rewind();
    EXPECT_TRUE(r.IsOk());
    EXPECT_EQ(CodeOf([&] { r.RaiseError(ERR_NUMBER_RANGE); }), ERR_NUMBER_RANGE);
    EXPECT_EQ(r.GetErrorCode(), ERR_NUMBER_RANGE);
}

TEST_F(LabelTest, ErrorLineCountsWithinItsFile)
{
    Load("A\nB\nC\n");
    qvtest::WriteFile(dir / "s.nc", "S1\nS2 X1..\n");
    // The second file joins the text control of the first, and its first line there is 6.
    int first = r.GetTextControl()->LoadFile(wxString::FromUTF8((dir / "s.nc").string()));
    ASSERT_EQ(first, 6);
    // The child reads from its parent's text control instead of a copy, hence the use count of 2.
    PlainReader child(&r);
    EXPECT_EQ(r.GetTextControl()->GetUseCount(), 2);
    child.GotoLine(first + 1);
    child.ReadAddressLetter();
    child.ReadReal();
    child.SkipBlanks();
    child.ReadAddressLetter();
    EXPECT_EQ(CodeOf([&] { child.ReadReal(); }), ERR_NO_DECIMAL_POINT);
    int line, col, len;
    child.GetErrorPosition(line, col, len);
    EXPECT_EQ(line, 2);
    // Reading stops at the end of the sub-program file.
    EXPECT_FALSE(child.NextLine());
}

TEST(FileParser, MdiFileNames)
{
    // For text without a file, the name is the quoted target of a CALL, or else the line itself.
    PlainReader call("CALL \"Lab@/x/sub.nc\"");
    EXPECT_EQ(call.GetFileName(), "Lab@/x/sub.nc");
    PlainReader plain("G1 X5");
    EXPECT_EQ(plain.GetFileName(), "G1 X5");
    EXPECT_EQ(plain.GetLineNumber(), 1);
    EXPECT_EQ(plain.CurrentChar(), 'G');
}

} // namespace
