// The lexer of our NC dialect for the styled program views: it classifies
// the bytes of program lines into the 24 text classes of the listing
// styles.  It works line by line; the only state carried from one line to
// the next is an open "(" comment, which the interpreter lets run on over
// line ends.  Pure code without windows or allocation per byte, so that
// the view can style just the lines the control asks for.
//
// Bytes are taken as they are (UTF-8 in the control); bytes of 0x80 and
// above belong to the surrounding class (comment, string) or are default
// text.  Any thread; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gcodelexer {

// Text classes: the lexer style numbers 0..23 of the program views.
enum Style : uint8_t {
    Default = 0,
    Active = 1, // the marked line; never produced by the lexer
    Comment = 2,
    String = 3,
    LineNumber = 4, // N123
    Label = 5,      // "%" and sub-program labels at the start of a line
    Feed = 6,       // F and its value
    Spindle = 7,    // S and its value
    Tool = 8,       // T and its value
    Param = 9,      // the other address letters with their values (P, Q, R, H, D, L, E, O)
    Keyword1 = 10,  // program flow: IF THEN ELSE ENDIF REPEAT UNTIL CALL RETURN EXIT SKIP NEXT REWIND
    Keyword2 = 11,  // operator dialogue and output: PRINT ASK... CLS LOGFILE QUIET
    MovingG = 12,   // G0..G3, the cycles G73..G89, G74 homing, G28/G30 ...
    NonMovingG = 13,
    ControlM = 14, // M0 M1 M2 M30 M99 M6 ... (program flow and tool change)
    OtherM = 15,
    Coord = 16,    // X Y Z A B C U V W I J K with their values
    Number = 17,   // numbers that stand alone (expressions, indices)
    Operator = 18, // + - * / = < > [ ] , ; ! & |
    Identifier = 19,
    Input = 20,    // #IN... and input functions
    Output = 21,   // #OUT...
    Variable = 22, // #123, #[expression]
    Special = 23   // ? and other special characters
};
constexpr int NumStyles = 24;

// Line state: 0 normal, 1 inside a "(" comment that continues.
constexpr int StateNormal = 0;
constexpr int StateInComment = 1;

// Styles `len` bytes of one line (without its line end) into `styles`
// (same length), starting in `state`; returns the state at the line end.
int StyleLine(const char* text, size_t len, int state, uint8_t* styles);

// Whether an address letter followed by this G or M number moves axes
// (style MovingG) or is a control M code (style ControlM).
bool IsMovingG(int number);
bool IsControlM(int number);

} // namespace gcodelexer
