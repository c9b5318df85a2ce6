// The language chooser: a list of the catalogues of the lang folder.
#pragma once
#include <wx/string.h>

class wxArrayString;
class wxWindow;

// The names a user can choose: the catalogues of the lang folder and the
// program's own texts (BuiltInLanguage) when no catalogue carries its name.
void ListSelectableLanguages(wxArrayString& names);

// Shows the chooser with `caption`, the stored name preselected.  On OK the
// chosen name is stored into `language` (unless there is no catalogue at
// all: then "English" is offered) and the result is true.  A catalogue that
// does not load is reported in a message box, the language in use is loaded
// again and `language` keeps it: false.  Cancel: false, nothing changes.
bool ChooseLanguage(wxWindow* parent, const wxString& caption, wxString& language);

// Tells the operator that the catalogue of `name` did not load.
void ShowLanguageLoadFailure(const wxString& name, const wxString& caption);
