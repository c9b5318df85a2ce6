#include "gui/app/firststart.h"

#include "config/configfiles.h"
#include "config/constants.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "gui/config/languagechooser.h"
#include "gui/machine/parafiledialog.h"
#include "machine/generalparams.h"
#include "machine/machinetimer.h"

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
    // The maintenance interval is counted from the first start.
    MachineTimer timer;
    timer.Tick(false);
    timer.ClearMaintenanceTimer();
    return chosen;
}
