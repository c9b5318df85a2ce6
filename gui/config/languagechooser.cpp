#include "gui/config/languagechooser.h"

#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"

#include <wx/choicdlg.h>
#include <wx/filename.h>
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
        const wxString before = language;
        wxString chosen = before;
        if (sel >= 0)
            chosen = names[static_cast<size_t>(sel)];
        LogMessage(0x13, "language chosen: %s", static_cast<const char*>(chosen.utf8_str()));
        result = LoadLanguage(chosen);
        if (result) {
            language = chosen;
        } else {
            // A damaged or unreadable catalogue: the operator is told, and
            // the language that was in use stays (stored and shown).
            LoadLanguage(before);
            ShowLanguageLoadFailure(chosen, caption);
        }
    }
    return result;
}

void ShowLanguageLoadFailure(const wxString& name, const wxString& caption)
{
    ShowMessageBox(wxString::Format(_("The language file %s could not be loaded."),
                                    wxFileName(Paths::GetLangDir(), name, "mo").GetFullPath()),
                   caption, wxOK | wxICON_ERROR);
}
