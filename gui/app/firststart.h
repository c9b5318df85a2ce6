// The language question of the start-up and, at a first start (no parameter
// files yet), the choice of a predefined parameter set.  The questions are
// virtual so that the start-up can be run without windows.
//
// GUI thread only; runs before the main window exists.
#pragma once
#include <functional>
#include <wx/string.h>

class FirstStartChoices {
public:
    virtual ~FirstStartChoices() = default;
    // The language chooser with `caption`; true when a language was chosen
    // and loaded (`language` then holds its name).
    virtual bool ChooseLanguage(const wxString& caption, wxString& language);
    // Lets the operator pick a predefined parameter set and imports it; the
    // chosen file (empty when none was chosen).
    virtual wxString ImportPredefinedSet();
};

// True when the start-up has to ask for the language: a first start, no
// language stored, or the stored one does not load.
bool LanguageQuestionNeeded(bool filesPresent);

// The macro set of the current machine type from `from` (the "macros"
// resources folder) into the macro folder (the default "macros" folder when
// the parameters name none; created when missing); files the folder holds
// already stay.  Returns the number of files copied.
int InstallFirstStartMacros(const wxString& from);

// Asks for the language when needed (closing the banner first with
// `closeSplash`) and stores a chosen one in "ParameterTable.txt"; at a first
// start it then imports a predefined set (selecting and storing its first
// work offset G54 when the set carries work offsets), installs the macro set
// of its machine type, applies the log filter of the new settings and starts
// the maintenance interval.
// Returns the predefined set's path (empty when none was imported).
wxString RunLanguageAndFirstStart(bool filesPresent, FirstStartChoices& choices,
                                  const std::function<void()>& closeSplash);
