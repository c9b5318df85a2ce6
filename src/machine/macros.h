// Macro slots and macro files: slots 0..35 are the fixed M-code, G-code and
// program-event macros, slots 36..55 the user macros 1..20.  Each slot's
// file is <base name>.txt in the macro folder; its first line carries the
// description behind "#LABEL".
#pragma once
#include <wx/string.h>

constexpr int NumFixedMacroSlots = 36;
constexpr int NumUserMacros = 20;
constexpr int NumMacroSlots = NumFixedMacroSlots + NumUserMacros;

// Base name of a slot's file, without folder and extension.
wxString MacroFileName(int slot);
// The slot's translated description (label line of its file, else the
// default description).
wxString MacroLabel(int slot);
// Description of user macro index (0-based).
wxString UserMacroLabel(int index);
// True when the macro folder holds an entry named like the user macro's file.
bool UserMacroExists(int index);
// The default description of a slot (untranslated).
wxString MacroDefaultLabel(int slot);
// Description behind "#LABEL" in a first line; empty when there is none.
wxString ParseMacroLabelLine(const wxString& line);

// The texts that macro files use in messages and prompts, kept translatable.
extern const char* const MacroMessageTexts[];
extern const int NumMacroMessageTexts;

// Writes a macro file through a temporary file that replaces it: the text
// as UTF-8 with every line end CR LF.  False, and the old file untouched,
// when that fails.
bool WriteMacroFile(const wxString& path, const wxString& text);
