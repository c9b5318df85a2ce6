// Formula and condition evaluator: recursive descent straight on the program
// line through a reader, evaluating as it reads.  Formulas give a double,
// conditions a postfix term list for a Condition, PRINT argument lists one
// text.  Only the variable lookup is the reader's (virtual ReadVariable).
#pragma once
#include <wx/string.h>

class FileParser;
class Condition;

// A formula's value taken as a whole number, towards zero or rounded
// (floor(x + 0.5)); -1008 when it is no number or beyond the int range.
int TruncWhole(FileParser& r, double x);
int RoundWhole(FileParser& r, double x);

// One formula at the cursor.  No blanks are skipped inside a formula.  A
// function or an operation that gives no finite number (SQRT(-1), LOG(0),
// EXP(1000), a power out of its domain, an overflow) raises -1008.
double ReadExpression(FileParser& r);
// "[" formula "]", rounded; must lie in 0..999.
int ReadIndex(FileParser& r);
// A variable reference at the cursor: its variable number.
int ReadVariableIndex(FileParser& r);
// Clears the condition and reads one condition into it; a condition of more
// terms than a Condition holds raises -1044.
void ParseCondition(FileParser& r, Condition& c);
// A double-quoted text with escapes (cursor on the opening quote), translated.
wxString ReadStringLiteral(FileParser& r);
// The rest of a PRINT line, composed into one text.
wxString ReadPrintArgs(FileParser& r);
// Skips blanks, takes one character, skips blanks: true when it was ";".
bool ReadSeparator(FileParser& r);
// Logical axis of an axis letter; -1002 when the machine lacks the axis.
int AxisIndex(FileParser& r, char letter);

// Decimals of numbers in PRINT texts (program-wide, initially 3, 0..9).
int GetPrintDecimals();
void SetPrintDecimals(int decimals);

// Deepest nesting of brackets, functions and indices in one formula or
// condition; deeper input raises -1044 instead of exhausting the stack.
constexpr int kMaxFormulaDepth = 32;
