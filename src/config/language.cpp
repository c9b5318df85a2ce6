#include "config/language.h"

#include "config/logging.h"
#include "config/paths.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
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

// Held exclusively by LoadLanguage while it frees, makes and fills the
// active translations (the locale, its catalogues), shared by each
// TranslateAnyThread.  A leaf: nothing is taken inside it.
std::shared_mutex& TranslationLock()
{
    static std::shared_mutex lock;
    return lock;
}

// The program's texts write the degree sign as "^0" ("^0/min", "steps/^0"),
// and words that need a different translation in different messages with
// the message's number in brackets ("lower(2)").  A catalogue of our own
// turns these texts into the sign and the plain word; it lies under every
// language (a loaded catalogue's own translation wins) and serves the
// program's own English texts.
const char* const SignsDomain = "quorvane2-signs";

void Put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The signs catalogue in the gettext ".mo" layout.
wxMsgCatalog* CreateSignsCatalog()
{
    const char* const degree = "\xC2\xB0";
    std::map<std::string, std::string> all;
    for (const char* id : {"^0", "steps/^0", "^0/s", "^0/min", "^0/s^2", "^0/Step"}) {
        std::string text = id;
        text.replace(text.find("^0"), 2, degree);
        all[id] = text;
    }
    for (const char* word : {"lower", "upper"})
        for (const char* number : {"(1)", "(2)"})
            all[std::string(word) + number] = word;
    all[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const auto n = static_cast<std::uint32_t>(all.size());
    const std::uint32_t origTable = 28, transTable = origTable + 8 * n, strings = transTable + 8 * n;
    std::string head, tables, texts;
    for (std::uint32_t v : {0x950412deu, 0u, n, origTable, transTable, 0u, 0u})
        Put32(head, v);
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [id, text] : all) {
            const std::string& str = pass == 0 ? id : text;
            Put32(tables, static_cast<std::uint32_t>(str.size()));
            Put32(tables, strings + static_cast<std::uint32_t>(texts.size()));
            texts += str;
            texts += '\0';
        }
    const std::string data = head + tables + texts;
    return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(data.data(), data.size()), SignsDomain);
}

// Finds a catalogue as the file <name>.mo directly in the lang folder,
// whatever the system's language: the catalogues are named after the
// language they hold, not after a locale code.
class LangFolderLoader : public wxTranslationsLoader {
public:
    // `language`: the translation's language (the signs serve every one).
    explicit LangFolderLoader(const wxString& language) : m_language(language) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& /*lang*/) override
    {
        if (domain == SignsDomain)
            return CreateSignsCatalog();
        const wxString file = wxFileName(Paths::GetLangDir(), domain, "mo").GetFullPath();
        if (!wxFileName::FileExists(file))
            return nullptr;
        return wxMsgCatalog::CreateFromFile(file, domain);
    }
    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString langs;
        if (domain == SignsDomain)
            langs.Add(m_language);
        else if (wxFileName::FileExists(wxFileName(Paths::GetLangDir(), domain, "mo").GetFullPath()))
            langs.Add(domain);
        return langs;
    }

private:
    wxString m_language;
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
    t->SetLoader(new LangFolderLoader(name));
    t->SetLanguage(name);
    // Searched last: the signs under the language's own texts.
    t->AddCatalog(SignsDomain);
    return t->AddCatalog(name) && t->IsLoaded(name);
}

// The program's own texts: no language catalogue, only the signs.
void UseOwnTexts(LanguageState& s)
{
    if (!wxTranslations::Get()) {
        wxTranslations::Set(new wxTranslations);
        s.ownTranslations = true;
    }
    wxTranslations* t = wxTranslations::Get();
    t->SetLoader(new LangFolderLoader(SignsDomain));
    t->SetLanguage(SignsDomain);
    t->AddCatalog(SignsDomain);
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
    std::unique_lock<std::shared_mutex> exclusive(TranslationLock());
    LanguageState& s = State();
    DropTranslation(s);
    if (name.empty()) {
        UseOwnTexts(s);
        return true;
    }
    if (name == BuiltInLanguage && !wxFileName::FileExists(wxFileName(Paths::GetLangDir(), name, "mo").GetFullPath())) {
        LogMessage(0x13, "language: the program's own texts (%s)", static_cast<const char*>(name.utf8_str()));
        UseOwnTexts(s);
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
        locale.reset();
        DropTranslation(s);
        UseOwnTexts(s);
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

wxString TranslateAnyThread(const wxString& text)
{
    std::shared_lock<std::shared_mutex> shared(TranslationLock());
    // A copy: the catalogue's own string goes with the next load.
    return wxString(wxGetTranslation(text));
}
