// What a program needs to be started: the line that begins with "%".
// GUI thread (the text is the main window's program text).
#pragma once

class TextControl;

// A program runs from its first line that begins with "%" (blanks before it
// allowed); without one the interpreter runs nothing.
bool HasStartLabel(TextControl* text);
