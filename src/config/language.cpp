#include "config/language.h"

#include "config/logging.h"
#include "config/paths.h"

#include <memory>
#include <set>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

namespace {

struct LanguageState {
    std::unique_ptr<wxLocale> locale;
    bool ownTranslations = false; // a wxTranslations of ours without a locale
    wxString loaded;
    std::set<wxString> searchPaths; // lang folders already added
};

LanguageState& State()
{
    static LanguageState s;
    return s;
}

// Finds a catalogue as the file <name>.mo directly in the lang folder,
// whatever the system's language: the catalogues are named after the
// language they hold, not after a locale code.
class LangFolderLoader : public wxTranslationsLoader {
public:
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& /*lang*/) override
    {
        const wxString file = wxFileName(Paths::GetLangDir(), domain, "mo").GetFullPath();
        if (!wxFileName::FileExists(file))
            return nullptr;
        return wxMsgCatalog::CreateFromFile(file, domain);
    }
    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString langs;
        if (wxFileName::FileExists(wxFileName(Paths::GetLangDir(), domain, "mo").GetFullPath()))
            langs.Add(domain);
        return langs;
    }
};

} // namespace

void AddCatalogSearchPath()
{
    const wxString dir = Paths::GetLangDir();
    auto& paths = State().searchPaths;
    if (paths.count(dir))
        return;
    LogMessage(0x13, "locale catalog search path: %s", static_cast<const char*>(dir.utf8_str()));
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(dir);
    paths.insert(dir);
}

void ListLanguages(wxArrayString& names)
{
    AddCatalogSearchPath();
    names.Clear();
    wxDir dir;
    {
        wxLogNull quiet;
        if (!wxDir::Exists(Paths::GetLangDir()) || !dir.Open(Paths::GetLangDir()))
            return;
    }
    wxString file;
    for (bool more = dir.GetFirst(&file, "*.mo", wxDIR_FILES); more; more = dir.GetNext(&file)) {
        LogMessage(0x13, "language found: %s", static_cast<const char*>(file.utf8_str()));
        names.Add(file.BeforeLast('.'));
    }
}

namespace {

// Points the active translations at the catalogue `name`; true when it
// loaded.
bool AddLanguageCatalogue(wxTranslations* t, const wxString& name)
{
    if (!t)
        return false;
    AddCatalogSearchPath();
    // The translation's "language" is the catalogue's own name, so that an
    // English system locale does not count as the program's own texts.
    t->SetLoader(new LangFolderLoader);
    t->SetLanguage(name);
    return t->AddCatalog(name) && t->IsLoaded(name);
}

void DropTranslation(LanguageState& s)
{
    if (s.locale) {
        s.locale.reset();
    } else if (s.ownTranslations) {
        wxTranslations::Set(nullptr);
    }
    s.ownTranslations = false;
    s.loaded.clear();
}

} // namespace

bool LoadLanguage(const wxString& name)
{
    LanguageState& s = State();
    DropTranslation(s);
    if (name.empty())
        return true;
    if (name == BuiltInLanguage && !wxFileName::FileExists(wxFileName(Paths::GetLangDir(), name, "mo").GetFullPath())) {
        LogMessage(0x13, "language: the program's own texts (%s)", static_cast<const char*>(name.utf8_str()));
        return true;
    }

    bool ok = false;
    auto locale = std::make_unique<wxLocale>();
    if (locale->Init(wxLANGUAGE_DEFAULT, 0)) {
        ok = AddLanguageCatalogue(wxTranslations::Get(), name);
        if (ok)
            s.locale = std::move(locale);
    } else {
        // The system's locale (LANG) names one that is not installed.  The
        // texts can be translated all the same; only the C library keeps
        // its locale.
        locale.reset();
        LogMessage(0x12, "system locale not available, translating without it");
        wxTranslations::Set(new wxTranslations);
        s.ownTranslations = true;
        ok = AddLanguageCatalogue(wxTranslations::Get(), name);
    }
    if (!ok) {
        DropTranslation(s);
        return false;
    }
    LogMessage(0x13, "language catalog loaded: %s.mo", static_cast<const char*>(name.utf8_str()));
    s.loaded = name;
    return true;
}

wxString GetLoadedLanguage()
{
    return State().loaded;
}
