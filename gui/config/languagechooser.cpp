#include "gui/config/languagechooser.h"

#include "config/language.h"
#include "config/logging.h"

#include <wx/choicdlg.h>
#include <wx/intl.h>

void ListSelectableLanguages(wxArrayString& names)
{
    ListLanguages(names);
    // The program's own texts are a choice like any catalogue, and stored as
    // one: an empty stored name would bring the chooser up at every start.
    if (names.Index(BuiltInLanguage) == wxNOT_FOUND)
        names.Add(BuiltInLanguage);
}

bool ChooseLanguage(wxWindow* parent, const wxString& caption, wxString& language)
{
    wxArrayString names;
    ListSelectableLanguages(names);

    wxSingleChoiceDialog dlg(parent, _("Please choose a language:"), caption, names, nullptr,
                             wxDEFAULT_DIALOG_STYLE | wxOK | wxCANCEL | wxCENTRE);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == language)
            dlg.SetSelection(static_cast<int>(i));
    }
    bool result = false;
    if (dlg.ShowModal() == wxID_OK) {
        const int sel = dlg.GetSelection();
        if (sel >= 0)
            language = names[static_cast<size_t>(sel)];
        LogMessage(0x13, "language chosen: %s", static_cast<const char*>(language.utf8_str()));
        result = LoadLanguage(language);
    }
    return result;
}
