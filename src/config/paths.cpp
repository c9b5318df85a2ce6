/*
 * Answers each folder question afresh from the environment, the toolkit and, for resources, the
 * disk. The writable folders ask HomeOverride first and fall back to XdgBase or the toolkit, while
 * the resource getters go through GetResourceSubDir to ResourcesRoot, which probes candidates in
 * order. MakeConfigRelative and ResolveConfigPath both work against GetParameterDir, so a stored
 * relative path changes its meaning when that folder moves. TestWriteAccess stands apart, since it
 * really writes to the disk.
 */
#include "config/paths.h"

#include "config/messages.h"

#include <cstdlib>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/textfile.h>
#include <wx/utils.h>

namespace Paths {

namespace {

// The folder name below the XDG base folders: the program's file name.
const char* const kAppFolder = "quorvane2";

// An unset variable, one set to nothing and one that is not valid UTF-8 all come back empty, so
// callers need to test only for that.
wxString Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? wxString::FromUTF8(v) : wxString();
}

// QUORV_HOME without a trailing '/', empty when unset.
wxString HomeOverride()
{
    wxString h = Env("QUORV_HOME");
    // The length test leaves a lone "/" standing; "/opt/q//" becomes "/opt/q".
    while (h.length() > 1 && h.EndsWith("/"))
        h.RemoveLast();
    return h;
}

wxString UserHome()
{
    wxString h = Env("HOME");
    if (h.empty())
        h = wxGetHomeDir();
    return h;
}

// An XDG base folder: the variable when it holds an absolute path, else
// the fallback below the home folder.
wxString XdgBase(const char* var, const char* fallback)
{
    const wxString v = Env(var);
    // A relative value is ignored: with HOME=/home/u, XDG_CONFIG_HOME=conf still gives
    // /home/u/.config.
    if (v.StartsWith("/"))
        return v;
    return UserHome() + "/" + fallback;
}

bool IsDir(const wxString& p)
{
    return !p.empty() && wxFileName::DirExists(p);
}

// The resources folder, see the header for the order.
wxString ResourcesRoot()
{
    const wxString home = HomeOverride();
    // The override counts here only when its resources folder exists; the writable folders are
    // taken from it without such a check.
    if (!home.empty() && IsDir(home + "/resources"))
        return home + "/resources";
    // The program lies one folder below the installation: build/bin/quorvane2
    // with build/resources.
    wxFileName exe(GetExecutablePath());
    // For /opt/q/bin/quorvane2 this drops "bin", and GetPath leaves out the file name. The
    // candidates are then /opt/q/resources and, further down, /opt/q/share/quorvane2.
    exe.RemoveLastDir();
    wxFileName beside = wxFileName::DirName(exe.GetPath());
    beside.AppendDir("resources");
    const wxString besidePath = beside.GetPath();
    if (IsDir(besidePath))
        return besidePath;
    // Installed: <prefix>/bin/quorvane2 with <prefix>/share/<app>.
    const wxString installed = exe.GetPath() + "/share/" + kAppFolder;
    if (IsDir(installed))
        return installed;
    const wxString shared = wxStandardPaths::Get().GetInstallPrefix() + "/share/" + kAppFolder;
    if (IsDir(shared))
        return shared;
#ifdef QV_SOURCE_DIR
    const wxString source = wxString::FromUTF8(QV_SOURCE_DIR) + "/resources";
    if (IsDir(source))
        return source;
#endif
    // With no candidate on the disk the folder beside the program is still returned, so callers
    // get a full path that may not exist.
    return besidePath;
}

} // namespace

wxString GetParameterDir()
{
    const wxString home = HomeOverride();
    if (!home.empty())
        return home + "/config";
    return XdgBase("XDG_CONFIG_HOME", ".config") + "/" + kAppFolder;
}

wxString GetDefaultsDir() { return GetParameterDir() + "/defaults/"; }
wxString GetBackupDir() { return GetParameterDir() + "/backup/"; }
wxString GetHelpDir() { return GetParameterDir() + "/Help/"; }

wxString MakeConfigRelative(const wxString& path)
{
    wxFileName fn(path, wxPATH_UNIX);
    if (fn.IsAbsolute(wxPATH_UNIX)) {
        // The attempt is made on a copy, so that fn stays absolute when no relative form can be
        // made.
        wxFileName rel(fn);
        if (rel.MakeRelativeTo(GetParameterDir(), wxPATH_UNIX)) {
            // Steps up count as well. With the parameter folder /u/c, /u/c/a/b/m has two folders
            // and becomes a/b/m, while /u/x/y/m would be ../x/y/m with three and is returned
            // unchanged.
            if (rel.GetDirCount() > 2)
                return path;
            fn = rel;
        }
    }
    return fn.GetFullPath(wxPATH_UNIX);
}

// Undoes MakeConfigRelative: with the parameter folder /u/c, "../macros" becomes /u/macros.
wxString ResolveConfigPath(const wxString& path)
{
    wxFileName fn(path, wxPATH_UNIX);
    if (path.StartsWith("~")) {
        // wx counts "~/x" as absolute; expand the home folder instead.
        fn.Normalize(wxPATH_NORM_TILDE | wxPATH_NORM_DOTS, wxString(), wxPATH_UNIX);
    } else if (!fn.IsAbsolute(wxPATH_UNIX)) {
        fn.MakeAbsolute(GetParameterDir(), wxPATH_UNIX);
    }
    return fn.GetFullPath(wxPATH_UNIX);
}

wxString GetLogDir()
{
    const wxString home = HomeOverride();
    if (!home.empty())
        return home + "/data";
    return XdgBase("XDG_DATA_HOME", ".local/share") + "/" + kAppFolder;
}

wxString GetTempDir()
{
    const wxString home = HomeOverride();
    if (!home.empty())
        return home + "/tmp";
    return wxStandardPaths::Get().GetTempDir();
}

wxString GetExecutablePath()
{
    return wxStandardPaths::Get().GetExecutablePath();
}

wxString GetProgramDir()
{
    const wxString exe = GetExecutablePath();
    // The search runs from the end, so /opt/q/bin/quorvane2 gives /opt/q/bin; a text without any
    // '/' gives an empty folder.
    const int slash = exe.Find('/', true);
    return slash == wxNOT_FOUND ? wxString() : exe.Left(static_cast<size_t>(slash));
}

wxString GetResourceSubDir(const wxString& name)
{
    // DirName takes the whole text as folders; otherwise the last component would count as a file
    // name and be lost in GetPath.
    wxFileName dir = wxFileName::DirName(ResourcesRoot(), wxPATH_UNIX);
    if (!name.empty())
        dir.AppendDir(name);
    return dir.GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX);
}

wxString GetResourcesDir() { return GetResourceSubDir(wxString()); }
wxString GetImagesPbDir() { return GetResourceSubDir("images_pb"); }
wxString GetLangDir() { return GetResourceSubDir("lang"); }
wxString GetToolsDir() { return GetResourceSubDir("tools"); }
wxString GetStlDir() { return GetResourceSubDir("stl"); }
wxString GetImagesDir() { return GetResourceSubDir("images") + "/"; }
wxString GetUpdateDir() { return GetResourceSubDir("update") + "/"; }

wxString GetDesktopDir()
{
    const wxString home = HomeOverride();
    if (!home.empty())
        return home + "/Desktop";
    return wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop);
}

wxString GetInstanceLockDir()
{
    return HomeOverride();
}

void LogStandardPaths()
{
    const wxStandardPathsBase& sp = wxStandardPaths::Get();
    // Each label is itself the format string of its value, so it must hold exactly one %s.
    const struct {
        const char* label;
        wxString value;
    } items[] = {
        {"ResourcesDir: %s", sp.GetResourcesDir()},   {"DataDir: %s", sp.GetDataDir()},
        {"DocumentsDir: %s", sp.GetDocumentsDir()},   {"LocalDataDir: %s", sp.GetLocalDataDir()},
        {"AppDocumentsDir: %s", sp.GetAppDocumentsDir()}, {"ConfigDir: %s", sp.GetConfigDir()},
        {"UserConfigDir: %s", sp.GetUserConfigDir()}, {"UserDataDir: %s", sp.GetUserDataDir()},
        {"UserLocalDataDir: %s", sp.GetUserLocalDataDir()},
    };
    for (const auto& it : items)
        ShowMessageBox(wxString::Format(it.label, it.value), wxString(), wxOK | wxCENTRE);
}

// ------------------------------------------------------------ folder rights

namespace {
const char* const kTestLine = "Testmessage to check file system rights.";
}

// True needs the whole round to succeed: create or open, write, close, read back and delete. A
// folder that lets files be written but not removed therefore fails.
bool TestWriteAccess(const wxString& folder)
{
    // Failures are the expected outcome for a bad folder; the toolkit's own
    // complaints about them would only add noise.
    wxLogNull quiet;
    const wxString path = wxFileName(folder, "Testfile.tst").GetFullPath();
    {
        wxTextFile file;
        // A test file left by an earlier run is opened and reused, because Create refuses a name
        // that already exists.
        bool open = wxFileName::FileExists(path) && file.Open(path);
        if (!open)
            open = file.Create(path);
        if (!open)
            return false;
        // Drops lines loaded from a leftover file, so that the test line is the first one when
        // read back.
        file.Clear();
        file.AddLine(kTestLine, wxTextFile::typeDefault);
        const bool written = file.Write(wxTextFileType_None);
        // Close stands first in the condition so that it also runs after a failed write.
        if (!file.Close() || !written)
            return false;
    }
    {
        // A second object reads the file again from the disk; the first would only show its own
        // lines in memory.
        wxTextFile file;
        if (!file.Open(path))
            return false;
        const bool same = file.GetLineCount() > 0 && file.GetFirstLine() == kTestLine;
        if (!file.Close() || !same)
            return false;
    }
    return wxRemoveFile(path);
}

} // namespace Paths
