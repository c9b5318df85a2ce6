/*
 * Computes formulas and builds conditions by recursive descent, straight from the reader's cursor
 * and without a syntax tree. Expression calls Term, Term calls Factor, and Factor returns to
 * Expression for brackets and function arguments, so each value is ready as soon as its text is
 * consumed. Conditions go through OrLevel, AndLevel, CondFactor and Comparison, which append
 * postfix terms to a Condition instead of giving a result. Errors leave through RaiseError, and
 * the code after such a call relies on it not returning. The number of PRINT decimals outlasts a
 * call and is shared by all threads.
 */
#include "interp/evaluator.h"

#include <atomic>
#include <cmath>
#include <string>
#include <wx/intl.h>

#include "config/errors.h"
#include "config/formatting.h"
#include "interp/evaluatordepth.h"
#include "interp/fileparser.h"
#include "interp/numconv.h"
#include "machine/axisconfig.h"
#include "motion/condition.h"

using interp::RoundInt;
using interp::TruncInt;

namespace {

// Relaxed loads and stores are enough: no other data is published through this value, it only has
// to be read and written whole.
std::atomic<int> g_printDecimals{3};

// The value of a function or an operation: no number, or one beyond a
// double, is an error where it is computed.
double Finite(FileParser& r, double v)
{
    if (!std::isfinite(v))
        r.RaiseError(ERR_NUMBER_RANGE);
    return v;
}

double Expression(FileParser& r);

// Reads one operand: a number, a bracket, a function call or a variable. A sign is not accepted
// here, so "2*-3" raises ERR_NUMBER_EXPECTED while "2*(-3)" gives -6.
double Factor(FileParser& r)
{
    char c = r.CurrentChar();
    if ((c >= '0' && c <= '9') || c == '.')
        return r.ReadReal();
    if (c == '(') {
        // Held until the closing bracket is consumed, so the count equals the number of brackets
        // open at this moment.
        interp::DepthGuard guard(r);
        r.NextChar();
        double v = Expression(r);
        if (r.CurrentChar() != ')')
            r.RaiseError(ERR_MISSING_BRACKET);
        r.NextChar();
        return v;
    }
    if ((c >= 'A' && c <= 'Z') || c == '#') {
        // Each name includes its "(", so a letter not followed by the full name and bracket stays
        // free for ReadVariable. The functions are those of the C library: angles are in radians
        // and LOG is the natural logarithm.
        static const struct {
            const char* name;
            double (*fn)(double);
        } functions[] = {
            {"ABS(", [](double x) { return std::fabs(x); }},
            {"SIN(", [](double x) { return std::sin(x); }},
            {"COS(", [](double x) { return std::cos(x); }},
            {"TAN(", [](double x) { return std::tan(x); }},
            {"SQRT(", [](double x) { return std::sqrt(x); }},
            {"ASIN(", [](double x) { return std::asin(x); }},
            {"ACOS(", [](double x) { return std::acos(x); }},
            {"ATAN(", [](double x) { return std::atan(x); }},
            {"EXP(", [](double x) { return std::exp(x); }},
            {"LOG(", [](double x) { return std::log(x); }},
        };
        if (c != '#') {
            // ROUND stands outside the table because it needs the reader to report a value beyond
            // the int range; a table function gets only the number.
            if (c == 'R' && r.MatchKeyword("ROUND(")) {
                interp::DepthGuard guard(r);
                double v = Expression(r);
                if (r.CurrentChar() != ')')
                    r.RaiseError(ERR_MISSING_BRACKET);
                r.NextChar();
                return static_cast<double>(RoundWhole(r, v));
            }
            for (const auto& f : functions) {
                if (f.name[0] == c && r.MatchKeyword(f.name)) {
                    interp::DepthGuard guard(r);
                    double v = Expression(r);
                    if (r.CurrentChar() != ')')
                        r.RaiseError(ERR_MISSING_BRACKET);
                    r.NextChar();
                    // The table functions do no domain check of their own: SQRT(-1) yields NaN and
                    // LOG(0) minus infinity, and both are caught here.
                    return Finite(r, f.fn(v));
                }
            }
        }
        return r.ReadVariable();
    }
    r.RaiseError(ERR_NUMBER_EXPECTED);
}

// "*", "/", "^" and "&" share one precedence and group from the left: "2*3^2" is (2*3)^2 = 36, not
// 18. Brackets are needed for any other order.
double Term(FileParser& r)
{
    double v = Factor(r);
    for (;;) {
        char op = r.CurrentChar();
        if (op != '*' && op != '/' && op != '^' && op != '&')
            return v;
        r.NextChar();
        double f = Factor(r);
        switch (op) {
        case '*': v = Finite(r, v * f); break;
        case '/':
            // Tested before dividing so that the operator sees the specific error; the infinite
            // quotient would otherwise be reported as a number out of range.
            if (f == 0.0)
                r.RaiseError(ERR_DIVISION_BY_ZERO);
            v = Finite(r, v / f);
            break;
        case '^': v = Finite(r, std::pow(v, f)); break;
        // The bit operation works on rounded operands: "6.4&3" becomes 6 & 3 = 2.
        default: v = static_cast<double>(RoundWhole(r, v) & RoundWhole(r, f)); break;
        }
    }
}

// "+", "-" and "|" share the lowest precedence, again from the left: "1|2+4" is (1|2)+4 = 7.
// Reading stops at the first character that is no such operator, and the caller decides whether
// that character is allowed.
double Expression(FileParser& r)
{
    char c = r.CurrentChar();
    double v;
    if (c == '+' || c == '-') {
        r.NextChar();
        // A leading sign covers the whole first term, not just its first factor: "-2^2" is -(2^2)
        // = -4.
        v = Term(r);
        if (c == '-')
            v = 0.0 - v;
    } else if (c == '|' || c == 0) {
        r.RaiseError(ERR_NUMBER_EXPECTED);
    } else {
        v = Term(r);
    }
    for (;;) {
        char op = r.CurrentChar();
        if (op != '+' && op != '-' && op != '|')
            return v;
        r.NextChar();
        double t = Term(r);
        if (op == '+')
            v = Finite(r, v + t);
        else if (op == '-')
            v = Finite(r, v - t);
        else
            v = static_cast<double>(RoundWhole(r, v) | RoundWhole(r, t));
    }
}

// Value 0..15 of a hexadecimal digit in either case, or -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The range test comes before the conversion because turning a double beyond the int range into an
// int is undefined in C++. -2.7 gives -2.
int TruncWhole(FileParser& r, double x)
{
    if (!interp::FitsTruncInt(x))
        r.RaiseError(ERR_NUMBER_RANGE);
    return TruncInt(x);
}

// Halves go upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
int RoundWhole(FileParser& r, double x)
{
    if (!interp::FitsRoundInt(x))
        r.RaiseError(ERR_NUMBER_RANGE);
    return RoundInt(x);
}

double ReadExpression(FileParser& r)
{
    // The formula itself counts as one level. Called from outside any other nesting, it leaves
    // room for 31 open brackets; the 32nd makes the count 33 and raises the error.
    interp::DepthGuard guard(r);
    return Expression(r);
}

int ReadIndex(FileParser& r)
{
    r.NextChar();  // "["
    const double x = ReadExpression(r);
    if (r.CurrentChar() != ']')
        r.RaiseError(ERR_MISSING_BRACKET);
    const int v = RoundInt(x);
    // The limits apply to the rounded value: "[-0.4]" is index 0, while "[999.5]" rounds to 1000
    // and is refused.
    if (!interp::FitsRoundInt(x) || v < 0 || v > 999)
        r.RaiseError(ERR_INDEX_RANGE);
    r.NextChar();
    return v;
}

int ReadVariableIndex(FileParser& r)
{
    char c = r.CurrentChar();
    r.NextChar();
    switch (c) {
    case '#': {
        if (r.CurrentChar() == '[')
            return ReadIndex(r);
        // As for "[" index "]": no variable lies beyond #999, and a read
        // there would give 0 without a word.
        const int n = r.ReadInteger(ERR_INDEX_RANGE);
        if (n > 999)
            r.RaiseError(ERR_INDEX_RANGE);
        return n;
    }
    case 'P': {
        char d = r.CurrentChar();
        if (d >= '0' && d <= '9') {
            int n = r.ReadInteger(ERR_INDEX_RANGE);
            if (n > 9)
                r.RaiseError(ERR_INDEX_RANGE);
            return 56 + n;
        }
        if (d == '[') {
            int n = ReadIndex(r);
            if (n > 9)
                r.RaiseError(ERR_INDEX_RANGE);
            return 56 + n;
        }
        // P without a digit or bracket is the plain letter, number 45.
        return 30 + ('P' - 'A');
    }
    case 'A': case 'B': case 'C': case 'U': case 'V': case 'W': case 'Z':
        // Called just for its error: these letters are refused when the machine has no such axis.
        // X and Y below are accepted without that test.
        AxisIndex(r, c);
        return 30 + (c - 'A');
    case 'D': case 'F': case 'G': case 'H': case 'I': case 'J': case 'K': case 'L':
    case 'M': case 'Q': case 'R': case 'S': case 'T': case 'X': case 'Y':
        return 30 + (c - 'A');
    default:
        r.RaiseError(ERR_INVALID_FORMULA_VAR);
    }
}

namespace {

void OrLevel(FileParser& r, Condition& c);

// A condition holds a fixed number of terms; one that does not fit is an
// error rather than a shorter condition that tests something else.
void CheckRoom(FileParser& r, const Condition& c)
{
    if (c.IsFull())
        r.RaiseError(ERR_FORMULA_COMPLEX);
}

void AddTerm(FileParser& r, Condition& c, int type, int number, bool expected)
{
    CheckRoom(r, c);
    c.AddSignalTerm(type, number, expected);
}

void AddLogic(FileParser& r, Condition& c, int op)
{
    CheckRoom(r, c);
    c.AddLogicTerm(op);
}

// Appends one term. The left side is stored as a variable number, but the formula on the right is
// evaluated now, so the term keeps the value it had at parsing.
void Comparison(FileParser& r, Condition& c)
{
    if (r.CurrentChar() == '#') {
        // Peeks without moving the cursor, because "#" also begins an ordinary variable such as
        // "#12", which ReadVariableIndex must read from its "#".
        char k = r.PeekChar(1);
        int kind = k == 'I' ? 0 : k == 'O' ? 1 : k == 'N' ? 2 : -1;
        if (kind >= 0) {
            // Signal test: "#I4=1", "#O[2+1]=0", "#N7=1", no blanks inside.
            r.NextChar();
            r.NextChar();
            int number;
            char d = r.CurrentChar();
            if (d == '[')
                number = ReadIndex(r);
            else if (d >= '0' && d <= '9')
                number = r.ReadInteger(ERR_INDEX_RANGE);
            else
                r.RaiseError(ERR_INPUT_CONDITION);
            if (r.CurrentChar() != '=')
                r.RaiseError(ERR_INPUT_CONDITION);
            r.NextChar();
            char v = r.CurrentChar();
            if (v != '0' && v != '1')
                r.RaiseError(ERR_INPUT_CONDITION);
            r.NextChar();
            AddTerm(r, c, kind, number, v == '1');
            return;
        }
    }
    int var = ReadVariableIndex(r);
    r.SkipBlanks();
    // The first match wins, so "<=" and "<>" must stand before "<", and ">=" before ">". Otherwise
    // "<=5" would match "<" and leave "=5" to the formula, which fails.
    static const struct {
        const char* text;
        int op;
    } ops[] = {{"<=", Condition::CmpLessEqual}, {"<>", Condition::CmpNotEqual}, {"<", Condition::CmpLess},
               {"=", Condition::CmpEqual},      {">=", Condition::CmpGreaterEqual}, {">", Condition::CmpGreater},
               {"&", Condition::CmpBitAnd}};
    int op = -1;
    for (const auto& o : ops) {
        if (r.MatchKeyword(o.text)) {
            op = o.op;
            break;
        }
    }
    if (op < 0)
        r.RaiseError(ERR_COMPARISON_EXPECTED);
    r.SkipBlanks();
    // The formula also takes a "&" or "|" that touches it: in "#1=6&3" the comparison value is 2.
    // A blank ends the formula, so in "#1=6 & #2=3" the "&" joins two comparisons.
    double value = ReadExpression(r);
    CheckRoom(r, c);
    c.AddCompareTerm(var, value, op);
}

void CondFactor(FileParser& r, Condition& c)
{
    // Conditions and formulas use the same thread-wide count, so brackets around a comparison
    // reduce the depth left for the formula in it.
    interp::DepthGuard guard(r);
    bool negate = false;
    if (r.CurrentChar() == '!') {
        negate = true;
        r.NextChar();
        r.SkipBlanks();
    }
    if (r.CurrentChar() == '(') {
        r.NextChar();
        r.SkipBlanks();
        OrLevel(r, c);
        r.SkipBlanks();
        if (r.CurrentChar() != ')')
            r.RaiseError(ERR_MISSING_BRACKET);
        r.NextChar();
    } else {
        Comparison(r, c);
    }
    // NOT follows its operand in postfix order. It binds to this factor alone: "!a & b" becomes a
    // NOT b AND.
    if (negate)
        AddLogic(r, c, Condition::OpNot);
}

// Emits each AND right after its second operand. Since operators need room like comparisons do, "a
// & b" occupies three terms.
void AndLevel(FileParser& r, Condition& c)
{
    CondFactor(r, c);
    for (;;) {
        r.SkipBlanks();
        if (r.CurrentChar() != '&')
            return;
        r.NextChar();
        r.SkipBlanks();
        CondFactor(r, c);
        AddLogic(r, c, Condition::OpAnd);
    }
}

// The loosest level, so "a | b & c" becomes a b c AND OR.
void OrLevel(FileParser& r, Condition& c)
{
    AndLevel(r, c);
    for (;;) {
        r.SkipBlanks();
        if (r.CurrentChar() != '|')
            return;
        r.NextChar();
        r.SkipBlanks();
        AndLevel(r, c);
        AddLogic(r, c, Condition::OpOr);
    }
}

} // namespace

// The cursor must be on the condition's first character, as leading blanks are not skipped. Text
// after the condition is left unread for the caller to judge, and an error can leave some terms
// already stored.
void ParseCondition(FileParser& r, Condition& c)
{
    c.Clear();
    OrLevel(r, c);
}

int AxisIndex(FileParser& r, char letter)
{
    int axis = GetAxisConfig().ChannelOfAxisLetter(letter);
    if (axis < 0)
        r.RaiseError(ERR_AXIS_NOT_SUPPORTED);
    return axis;
}

wxString ReadStringLiteral(FileParser& r)
{
    if (r.CurrentChar() != '"')
        r.RaiseError(ERR_QUOTE_EXPECTED);
    r.NextChar();
    std::string text;
    for (;;) {
        // Tested before each character, so a text without its closing quote ends in an error
        // instead of reading past the line.
        if (r.IsEndOfLine())
            r.RaiseError(ERR_QUOTE_EXPECTED);
        char c = r.CurrentChar();
        r.NextChar();
        // Runs before the escapes are decoded, so a quote written as \" becomes part of the text
        // and does not end it.
        if (c == '"')
            break;
        if (c == '\\') {
            char e = r.CurrentChar();
            switch (e) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 'x': {
                r.NextChar();
                int h = HexDigit(r.CurrentChar());
                // The second digit is looked at only if the first is valid. "\x41" gives 4 * 16 +
                // 1 = 65, the letter A.
                int l = h < 0 ? -1 : HexDigit(r.PeekChar(1));
                if (h < 0 || l < 0)
                    r.RaiseError(ERR_NUMBER_FORMAT);
                r.NextChar();
                c = static_cast<char>(h * 16 + l);
                break;
            }
            default:
                // Moves the token start to the unknown escape character, so the error refers to
                // that character and not to the start of the text.
                r.SetTokenStart(r.GetColumn());
                r.NextChar();
                r.RaiseError(ERR_UNEXPECTED_CHAR);
            }
            // Steps over the last character of the escape; the \x case has left the cursor on its
            // second digit for this.
            r.NextChar();
        }
        // Texts shown to the operator are plain ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
        text += c;
    }
    // The length is passed along so that a "\x00" does not cut the text short.
    wxString s = wxString::FromAscii(text.data(), text.size());
    return wxGetTranslation(s);
}

// The character is consumed even when it is not ";", so a caller that gets false cannot read it
// again.
bool ReadSeparator(FileParser& r)
{
    r.SkipBlanks();
    char c = r.CurrentChar();
    r.NextChar();
    r.SkipBlanks();
    return c == ';';
}

wxString ReadPrintArgs(FileParser& r)
{
    wxString out;
    r.SkipBlanks();
    while (!r.IsEndOfLine()) {
        char c = r.CurrentChar();
        if (c == '"') {
            out += ReadStringLiteral(r);
        } else if (c == '%') {
            r.NextChar();
            // Adds nothing to the text. The setting applies to the numbers that follow and stays
            // in force for later PRINT lines, until it is set again.
            SetPrintDecimals(r.ReadInteger());
        } else {
            double v = ReadExpression(r);
            out += FormatFixed(v, GetPrintDecimals(), true);
        }
        r.SkipBlanks();
        if (r.IsEndOfLine())
            break;
        // A ";" at the very end is accepted: the loop test then finds the end of the line. The
        // items are joined without anything between them.
        if (!ReadSeparator(r))
            r.RaiseError(ERR_UNEXPECTED_CHAR);
    }
    return out;
}

int GetPrintDecimals() { return g_printDecimals.load(std::memory_order_relaxed); }

// Out-of-range values are clamped, not reported: 12 is stored as 9 and -1 as 0.
void SetPrintDecimals(int decimals)
{
    // The number formatter shows at most 9 decimals.
    if (decimals > 9)
        decimals = 9;
    if (decimals < 0)
        decimals = 0;
    g_printDecimals.store(decimals, std::memory_order_relaxed);
}
