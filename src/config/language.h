// The language of the user interface: GNU gettext catalogues (".mo") in the
// lang folder of the resources, one per language, named after it
// ("Deutsch.mo").  The name without ".mo" is what the configuration stores
// (key "Language"); an empty name means the program's own English texts.
// Threads: LoadLanguage and the listing on the GUI thread only;
// TranslateAnyThread on any thread (the machine workers translate through
// it: a load replaces the catalogues they would read).  The chooser dialog
// is ChooseLanguage (gui/config/languagechooser.h).
#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

// The name the chooser offers for the program's own texts; stored like any
// other choice, it loads no catalogue (unless the lang folder holds one of
// that name).
inline const char* const BuiltInLanguage = "English";

// Makes the catalogue `name` the active translation.  True on success, for
// an empty name and for BuiltInLanguage without its catalogue (no
// translation).  On failure no translation is active.
bool LoadLanguage(const wxString& name);

// The base names of the catalogues in the lang folder, in listing order.
void ListLanguages(wxArrayString& names);

// Adds the lang folder to the toolkit's catalogue lookup path, once for
// each folder.
void AddCatalogSearchPath();

// The active translation's name, empty when none is loaded.
wxString GetLoadedLanguage();

// The translation of `text` (the text itself without one), copied while no
// LoadLanguage changes the catalogues.  For code that may run on another
// thread than the GUI thread; wxGetTranslation and _() there would read the
// catalogues while the GUI thread frees them.
wxString TranslateAnyThread(const wxString& text);
