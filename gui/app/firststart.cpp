#include "gui/app/firststart.h"

#include "config/configfiles.h"
#include "config/constants.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/logsettings.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/config/languagechooser.h"
#include "gui/machine/parafiledialog.h"
#include "machine/generalparams.h"
#include "machine/machinetimer.h"
#include "machine/paraexport.h"
#include "machine/predefinedsets.h"
#include "motion/machinestate.h"

#include <wx/filename.h>
#include <wx/log.h>

bool FirstStartChoices::ChooseLanguage(const wxString& caption, wxString& language)
{
    return ::ChooseLanguage(nullptr, caption, language);
}

wxString FirstStartChoices::ImportPredefinedSet()
{
    ParaFileDialog importer(nullptr);
    importer.ImportDefaults();
    return importer.GetFileName();
}

namespace {

// True when the parameter export at `path` holds a section of work offsets.
bool CarriesWorkOffsets(const wxString& path)
{
    ParaFile file(1);
    if (!file.OpenPath(path))
        return false;
    bool found = false;
    for (wxString name = file.NextSection(); !name.empty() && !found; name = file.NextSection())
        found = ParaSectionMask(name) == PARA_OFFSETS;
    file.Close();
    return found;
}

} // namespace

bool LanguageQuestionNeeded(bool filesPresent)
{
    const wxString& language = GetGeneralParams().Language;
    return !filesPresent || language.empty() || !LoadLanguage(language);
}

wxString RunLanguageAndFirstStart(bool filesPresent, FirstStartChoices& choices,
                                  const std::function<void()>& closeSplash)
{
    if (!LanguageQuestionNeeded(filesPresent))
        return wxString();
    if (closeSplash)
        closeSplash();
    GeneralParams& gp = GetGeneralParams();
    if (choices.ChooseLanguage(wxString::Format(_("%s translation"), Constants::AppName()), gp.Language)) {
        gp.Write(ParameterTableFile, true);
        if (!ParameterTableFile.Write())
            LogText("ParameterTable.txt could not be written");
    }
    if (filesPresent)
        return wxString();
    const wxString chosen = choices.ImportPredefinedSet();
    LogText("predefined parameter set: " + (chosen.empty() ? wxString("none") : chosen));
    if (!chosen.empty() && CarriesWorkOffsets(chosen)) {
        // The set's first work offset is the work zero its drawings and
        // programs are made for: selected and kept, as the operator's choice
        // of G54 in the main window would.
        MachineState& real = RealState();
        real.SetCurrOffsetFromFile(1);
        real.StoreStateVars();
        LogText("work offset of the predefined set selected: G54");
    }
    InstallFirstStartMacros(Paths::GetResourceSubDir("macros"));
    // The log filter of the new settings, not the everything-goes filter of
    // the program's load: a first session logs what the later ones do.
    LogSettings log;
    ReadLogSettings(GuiSettingsFile, log);
    ApplyLogSettings(log);
    // The maintenance interval is counted from the first start.
    MachineTimer timer;
    timer.Tick(false);
    timer.ClearMaintenanceTimer();
    return chosen;
}

int InstallFirstStartMacros(const wxString& from)
{
    GeneralParams& gp = GetGeneralParams();
    // Without a folder from the set: the default one, as an empty parameter
    // file gives.
    if (gp.MacroDir.empty())
        gp.MacroDir = Paths::MakeConfigRelative("macros");
    const wxString to = Paths::GetMacroDir();
    {
        wxLogNull quiet;
        if (!to.empty() && !wxFileName::DirExists(to))
            wxFileName::Mkdir(to, 0777, wxPATH_MKDIR_FULL);
    }
    bool ok = true;
    const int copied = InstallMacroSet(from, gp.MachineType, to, &ok);
    LogText(wxString::Format("macro set of machine type %d: %d files copied to %s", gp.MachineType, copied, to));
    if (!ok)
        LogText("some macro files could not be copied to " + to);
    return copied;
}
