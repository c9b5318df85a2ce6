// The folder rights test: can the program write where it must?
#include "machine/generalparams.h"

#include "config/paths.h"

#include <wx/intl.h>

namespace Paths {

// Tests all five folders without stopping at the first failure, so one call adds a line to
// `report` for each folder that fails and returns false if any did. Text already in `report`
// stays; the table holds untranslated texts, translated only when appended.
bool CheckFolderRights(wxString& report)
{
    const struct {
        wxString folder;
        const char* text;
    } folders[] = {
        {GetParameterDir(), "Parameter File Folder has no access rights.\n"},
        {GetMacroDir(), "Macrco File Folder has no access rights.\n"},
        {GetLogDir(), "Logfile Folder has no access rights.\n"},
        {GetBackupDir(), "Backup Folder has no access rights.\n"},
        {GetTempDir(), "Tempfile Folder has no access rights.\n"},
    };
    bool ok = true;
    for (const auto& f : folders) {
        if (!TestWriteAccess(f.folder)) {
            report += wxGetTranslation(f.text);
            ok = false;
        }
    }
    return ok;
}

} // namespace Paths
