// The first start of the frame tests with a predefined parameter set: the
// shipped sets below resources/defaults, and the first start's questions
// answered with English and the set of the test (imported through the
// first start's own path).  GUI thread.
#pragma once
#include <filesystem>

#include <wx/string.h>

#include "config/language.h"
#include "gui/app/firststart.h"
#include "gui/machine/parafiledialog.h"

namespace qvtest {

inline std::filesystem::path ShippedSets()
{
    return std::filesystem::path(QV_SOURCE_DIR) / "resources" / "defaults";
}

// The nine sets the program ships, relative to ShippedSets().
inline constexpr const char* ShippedSetNames[] = {"Default.ini",
                                                  "Mill/Router 600x400.ini",
                                                  "Mill/Router 1200x800.ini",
                                                  "Laser/Diode laser 400x400.ini",
                                                  "Engraver/Voice-coil engraver 300x200.ini",
                                                  "Knife/Tangential knife 1000x600.ini",
                                                  "Foam/Hot wire 1000x500.ini",
                                                  "Plasma/Plasma table 1500x3000.ini",
                                                  "Waterjet/Waterjet 1500x1500.ini"};

class FixedFirstStartChoices : public FirstStartChoices {
public:
    explicit FixedFirstStartChoices(std::filesystem::path set) : m_set(std::move(set)) {}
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
            wxString path;
        } importer(wxString::FromUTF8(m_set.string()));
        return importer.ImportDefaults() ? importer.GetFileName() : wxString();
    }

private:
    std::filesystem::path m_set;
};

} // namespace qvtest
