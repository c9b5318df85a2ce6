/*
 * Classifies a line in a single pass from left to right, writing one style byte for each text
 * byte. StyleLine looks at the first byte of a token, lets a helper measure or look up the rest,
 * fills that range and moves on. The lines of a program must be styled in order, or from a saved
 * state, since the returned state is the input for the next line.
 */
#include "gui/widgets/gcodelexer.h"

#include <cstring>

namespace gcodelexer {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text is not zero-terminated, so the lengths are compared first. Only the text is raised to
// upper case; the words in the tables must already be so.
bool WordIs(const char* text, size_t len, const char* word)
{
    if (std::strlen(word) != len)
        return false;
    for (size_t i = 0; i < len; ++i)
        if (Upper(text[i]) != word[i])
            return false;
    return true;
}

// The list ends at its nullptr entry, which each table needs.
bool IsWordOf(const char* text, size_t len, const char* const* words)
{
    for (; *words; ++words)
        if (WordIs(text, len, *words))
            return true;
    return false;
}

const char* const kFlowWords[] = {"IF", "THEN", "ELSE", "ENDIF", "REPEAT", "UNTIL", "CALL", "RETURN",
                                  "EXIT", "SKIP", "NEXT", "REWIND", nullptr};
const char* const kDialogueWords[] = {"PRINT", "ASKBOOL", "ASKINT", "ASKFLT", "ASKMULTI", "ASKVAL",
                                      "CLS", "LOGFILE", "QUIET", nullptr};

// The number of a G or M word (integer part); -1 when no digit follows.
int WordNumber(const char* text, size_t len, size_t pos)
{
    if (pos >= len || !IsDigit(text[pos]))
        return -1;
    int n = 0;
    // The bound keeps n from overflowing: 1234567 stops at 123456. The width of the token does not
    // depend on this, as the caller measures it with NumberLength.
    while (pos < len && IsDigit(text[pos]) && n < 100000)
        n = n * 10 + (text[pos++] - '0');
    return n;
}

// Length of a numeric value at pos: optional sign, digits and one '.'.
size_t NumberLength(const char* text, size_t len, size_t pos, bool allowSign)
{
    size_t p = pos;
    if (allowSign && p < len && (text[p] == '-' || text[p] == '+'))
        ++p;
    size_t digits = 0;
    bool dot = false;
    while (p < len && (IsDigit(text[p]) || (text[p] == '.' && !dot))) {
        if (text[p] == '.')
            dot = true;
        else
            ++digits;
        ++p;
    }
    // "-12.5" gives 5 and "1.2.3" gives 3, stopping at the second point. Without a digit the
    // result is 0, so in "X-#1" the X stands alone and the minus is left to become an operator.
    return digits ? p - pos : 0;
}

// Expects an upper-case letter; G and M are handled by the caller and do not come here.
Style LetterStyle(char upper)
{
    switch (upper) {
    case 'F': return Feed;
    case 'S': return Spindle;
    case 'T': return Tool;
    case 'N': return LineNumber;
    case 'X': case 'Y': case 'Z': case 'A': case 'B': case 'C':
    case 'U': case 'V': case 'W': case 'I': case 'J': case 'K':
        return Coord;
    default:
        return Param;
    }
}

void Fill(uint8_t* styles, size_t from, size_t to, Style s)
{
    // Works bytewise because Style is stored as uint8_t; an empty range writes nothing.
    std::memset(styles + from, s, to - from);
}

} // namespace

bool IsMovingG(int n)
{
    switch (n) {
    case 0: case 1: case 2: case 3: case 28: case 30: case 31: case 33: case 73: case 74: case 76: case 79:
        return true;
    default:
        return n >= 80 && n <= 89;
    }
}

bool IsControlM(int n)
{
    switch (n) {
    case 0: case 1: case 2: case 6: case 30: case 98: case 99:
        return true;
    default:
        return false;
    }
}

// Each turn of the main loop must style the bytes it consumes and advance i by at least one,
// otherwise the loop would hang or leave gaps in the styles.
int StyleLine(const char* text, size_t len, int state, uint8_t* styles)
{
    size_t i = 0;
    if (state == StateInComment) {
        while (i < len && text[i] != ')')
            ++i;
        if (i == len) {
            Fill(styles, 0, len, Comment);
            return StateInComment;
        }
        ++i; // the ')'
        Fill(styles, 0, i, Comment);
    }
    // A line that starts inside a comment has no first token, so a "%" or an unknown word after
    // the ")" is not taken for a label. A comment opened on this line leaves the flag as it is.
    bool firstToken = (state != StateInComment);
    while (i < len) {
        const char c = text[i];
        const size_t start = i;
        if (c == ' ' || c == '\t' || c == '\r') {
            styles[i++] = Default;
            continue;
        }
        if (c == '(') {
            while (i < len && text[i] != ')')
                ++i;
            if (i == len) {
                Fill(styles, start, len, Comment);
                return StateInComment;
            }
            ++i;
            Fill(styles, start, i, Comment);
            continue;
        }
        const bool atStart = firstToken;
        firstToken = false;
        if (c == '"') {
            ++i;
            while (i < len && text[i] != '"') {
                // A backslash takes the next byte with it, so \" does not end the string.
                if (text[i] == '\\' && i + 1 < len)
                    ++i;
                ++i;
            }
            if (i < len)
                ++i;
            Fill(styles, start, i, String);
            continue;
        }
        if (c == '%' && atStart) {
            ++i;
            while (i < len && IsNameChar(text[i]))
                ++i;
            Fill(styles, start, i, Label);
            continue;
        }
        if (c == '#') {
            ++i;
            Style s = Variable;
            // "#IN12" becomes one Input token and "#7" one Variable token. In "#[" only the "#"
            // gets the Variable style; the bracket follows as an operator.
            if (i + 1 < len && Upper(text[i]) == 'I' && Upper(text[i + 1]) == 'N') {
                s = Input;
                i += 2;
            } else if (i + 2 < len && Upper(text[i]) == 'O' && Upper(text[i + 1]) == 'U' && Upper(text[i + 2]) == 'T') {
                s = Output;
                i += 3;
            }
            while (i < len && IsDigit(text[i]))
                ++i;
            Fill(styles, start, i, s);
            continue;
        }
        if (IsLetter(c)) {
            size_t end = i;
            while (end < len && IsLetter(text[end]))
                ++end;
            // Counts the letters only, and the keyword tables are compared with just these. A run
            // of one letter is an address, so "G1X10" splits into G1 and X10.
            const size_t word = end - i;
            if (word >= 2) {
                // Names may go on with digits and underscores: "part_2" has 4 letters but is
                // styled over 6 bytes. For "CALL12" the end is set back to the 4 letters, and 12
                // becomes a number in the next turn.
                while (end < len && IsNameChar(text[end]))
                    ++end;
                Style s = Identifier;
                if (IsWordOf(text + i, word, kFlowWords))
                    s = Keyword1;
                else if (IsWordOf(text + i, word, kDialogueWords))
                    s = Keyword2;
                else if (atStart)
                    s = Label;
                if (s == Keyword1 || s == Keyword2)
                    end = i + word; // "REPEAT=5": the word alone
                Fill(styles, i, end, s);
                i = end;
                continue;
            }
            // One address letter with its value.
            const char u = Upper(c);
            ++i;
            if (u == 'G' || u == 'M') {
                // The number and the width are found separately: "G54.1" is judged by 54, while
                // all five bytes get the style.
                const int n = WordNumber(text, len, i);
                const size_t value = NumberLength(text, len, i, false);
                Style s;
                if (u == 'G')
                    s = (n >= 0 && IsMovingG(n)) ? MovingG : NonMovingG;
                else
                    s = (n >= 0 && IsControlM(n)) ? ControlM : OtherM;
                i += value;
                Fill(styles, start, i, s);
                continue;
            }
            i += NumberLength(text, len, i, true);
            Fill(styles, start, i, LetterStyle(u));
            continue;
        }
        // The digit required after a point ensures that NumberLength is not 0 here, so i advances.
        if (IsDigit(c) || (c == '.' && i + 1 < len && IsDigit(text[i + 1]))) {
            i += NumberLength(text, len, i, false);
            Fill(styles, start, i, Number);
            continue;
        }
        ++i;
        switch (c) {
        case '+': case '-': case '*': case '/': case '=': case '<': case '>': case '[': case ']':
        case ',': case ';': case '!': case '&': case '|': case '^': case '%':
            // A "%" arrives here only when it is not the first token.
            styles[start] = Operator;
            break;
        case '?': case '$': case '@': case ':':
            styles[start] = Special;
            break;
        default:
            styles[start] = Default;
            break;
        }
    }
    // An unclosed string ends with its line; only an open comment is carried over.
    return StateNormal;
}

} // namespace gcodelexer
