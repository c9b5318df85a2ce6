// The desktop side of the folder group: opening manuals with their viewer
// and desktop launchers (kept apart from paths.cpp, which needs no
// platform layer).
#include "config/paths.h"

#include "config/messages.h"
#include "platform/desktopentry.h"
#include "platform/shellopen.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace Paths {

bool OpenManual(const wxString& path)
{
    const platform::OpenResult r = platform::OpenWithAssociatedProgram(std::string(path.utf8_str()));
    if (r == platform::OpenResult::Ok)
        return true;
    wxString msg;
    switch (r) {
    case platform::OpenResult::NotFound:
        msg = _("The manual could not be found or is damaged.\nPlease try to reinstall.") +
              wxString::Format(" (%s)", path);
        break;
    case platform::OpenResult::OutOfMemory:
        msg = _("Your system is running out of memory.\nCannot open the manual.");
        break;
    case platform::OpenResult::NoAssociation:
        msg = _("There is no PDF-Reader installed on this computer.");
        break;
    default:
        msg = _("Unknown Error occured. Cannot open the manual.") + wxString::Format("\n(%s)", path);
        break;
    }
    ShowMessageBox(msg, _("Error opening manual"), wxOK | wxCENTRE);
    return false;
}

} // namespace Paths

bool CreateDesktopShortcut(const wxString& linkName, const wxString& target, const wxString& description,
                           const wxString& workingFolder, const wxString& arguments)
{
    const wxString desktop = Paths::GetDesktopDir();
    if (desktop.empty() || linkName.empty())
        return false;
    if (!wxFileName::DirExists(desktop) && !wxFileName::Mkdir(desktop, 0755, wxPATH_MKDIR_FULL))
        return false;

    wxString file = linkName;
    if (file.Lower().EndsWith(".lnk"))
        file = file.Left(file.length() - 4);
    const wxString base = file;
    file += ".desktop";

    // Target and arguments come as command-line texts ("\"/path/prog\"").
    platform::DesktopEntry entry;
    const wxArrayString prog = wxCmdLineParser::ConvertStringToArgs(target, wxCMD_LINE_SPLIT_DOS);
    if (prog.empty())
        return false;
    for (const wxString& a : prog)
        entry.exec.emplace_back(a.utf8_str());
    for (const wxString& a : wxCmdLineParser::ConvertStringToArgs(arguments, wxCMD_LINE_SPLIT_DOS))
        entry.exec.emplace_back(a.utf8_str());
    entry.name = std::string(base.utf8_str());
    entry.comment = std::string(description.utf8_str());
    entry.workingDir = std::string(workingFolder.utf8_str());
    return platform::WriteDesktopEntry(std::string((desktop + "/" + file).utf8_str()), entry);
}
