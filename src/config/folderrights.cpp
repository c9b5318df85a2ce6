// The folder rights test: can the program write where it must?
#include "config/paths.h"

#include "machine/generalparams.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/textfile.h>

namespace Paths {

namespace {
const char* const kTestLine = "Testmessage to check file system rights.";
}

// Runs the whole cycle a data file needs: create or open, write, reread, delete. The folder passes
// only if each step succeeds.
bool TestWriteAccess(const wxString& folder)
{
    // Failures are the expected outcome for a bad folder; the toolkit's own
    // complaints about them would only add noise.
    wxLogNull quiet;
    const wxString path = wxFileName(folder, "Testfile.tst").GetFullPath();
    {
        wxTextFile file;
        bool open = wxFileName::FileExists(path) && file.Open(path);
        if (!open)
            open = file.Create(path);
        if (!open)
            return false;
        // A test file left from an earlier run may hold lines; without this the check of the first
        // line would see the old one.
        file.Clear();
        file.AddLine(kTestLine, wxTextFile::typeDefault);
        const bool written = file.Write(wxTextFileType_None);
        if (!file.Close() || !written)
            return false;
    }
    {
        // A fresh object reads the file from disk instead of reusing the lines held in memory.
        wxTextFile file;
        if (!file.Open(path))
            return false;
        const bool same = file.GetLineCount() > 0 && file.GetFirstLine() == kTestLine;
        if (!file.Close() || !same)
            return false;
    }
    return wxRemoveFile(path);
}

// Tests all five folders even after a failure, so the report names each bad one. Messages are
// appended to report, which the caller must supply empty if it wants only this result.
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
