// The first start's questions answered by a test: English, and the
// predefined parameter set at `set` imported through the parameter file
// dialog's own import (as the first start's choice of a set does), its
// questions answered No.
//
// Threads: the GUI thread of the test program.
#pragma once
#include "cam/dxfsettings.h"
#include "config/language.h"
#include "config/paths.h"
#include "gui/app/firststart.h"
#include "gui/machine/parafiledialog.h"
#include "machine/generalparams.h"

#include <filesystem>

namespace qvtest {

class FixedChoices : public FirstStartChoices {
public:
    explicit FixedChoices(std::filesystem::path set) : m_set(std::move(set)) {}
    bool ChooseLanguage(const wxString&, wxString& language) override
    {
        language = BuiltInLanguage;
        return LoadLanguage(language);
    }
    wxString ImportPredefinedSet() override
    {
        struct Importer : ParaFileDialog {
            explicit Importer(wxString p) : ParaFileDialog(nullptr), path(std::move(p)) {}
            wxString ChooseDefaultsFile() override { return path; }
            // The import's questions (keep the connected modules): No.
            int Ask(const wxString&, const wxString&, long) override { return wxID_NO; }
            wxString path;
        } importer(wxString::FromUTF8(m_set.string()));
        return importer.ImportDefaults() ? importer.GetFileName() : wxString();
    }

private:
    std::filesystem::path m_set;
};

// The folder of the predefined sets the program ships.
inline std::filesystem::path ShippedSets()
{
    return std::filesystem::path(QV_SOURCE_DIR) / "resources" / "defaults";
}

// The predefined sets the program ships, relative to ShippedSets().
inline const char* const PredefinedSetFiles[] = {"Default.ini",
                                                 "Mill/Router 600x400.ini",
                                                 "Mill/Router 1200x800.ini",
                                                 "Laser/Diode laser 400x400.ini",
                                                 "Engraver/Voice-coil engraver 300x200.ini",
                                                 "Knife/Tangential knife 1000x600.ini",
                                                 "Foam/Hot wire 1000x500.ini",
                                                 "Plasma/Plasma table 1500x3000.ini",
                                                 "Waterjet/Waterjet 1500x1500.ini"};

// A first start with the predefined set `set` (relative to ShippedSets())
// as the program's start-up runs it: no macro folder and no language yet,
// the import filters' section registered.  The path of the set imported.
inline wxString FirstStartWithSet(const char* set)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(Paths::GetMacroDir().utf8_string()), ec);
    GetGeneralParams().Language.clear();
    GetGeneralParams().MacroDir.clear();
    RegisterImportFilterSection();
    FixedChoices choices(ShippedSets() / set);
    return RunLanguageAndFirstStart(false, choices, {});
}

inline std::string SetTestName(const char* set)
{
    std::string n = set;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

} // namespace qvtest
