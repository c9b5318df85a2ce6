// The folders of the installation and of the user.
//
// Every file path of the program starts from one of these operations.  They
// keep no state: each call looks at the environment again and returns a
// fresh text, so they may be called from any thread.  Paths use '/'.
//
// Layout on Linux (QUORV_HOME moves all writable folders below one folder,
// read on every call):
//
//   parameter folder  $QUORV_HOME/config   else $XDG_CONFIG_HOME/quorvane2
//     defaults/ backup/ Help/              (sub-folders of the parameter folder)
//   user data folder  $QUORV_HOME/data     else $XDG_DATA_HOME/quorvane2
//   temporary folder  $QUORV_HOME/tmp      else the system's ($TMPDIR, /tmp)
//   desktop folder    $QUORV_HOME/Desktop  else the XDG desktop folder
//   resources folder  $QUORV_HOME/resources when it exists, else "resources"
//                     beside the program's folder (build/bin/.. -> build/resources),
//                     else <prefix>/share/quorvane2, else the source tree's
//                     resources/.
//     images/ images_pb/ lang/ tools/ stl/ update/
//
// The macro and icon folders live in the general parameters
// (Paths::GetMacroDir and friends, machine/generalparams.h).
#pragma once
#include <wx/string.h>

namespace Paths {

// Parameter (configuration) folder, no trailing separator.
wxString GetParameterDir();
// Sub-folders of the parameter folder, each ending in '/'.
wxString GetDefaultsDir();
wxString GetBackupDir();
wxString GetHelpDir();

// A folder at most two components away from the parameter folder comes back
// relative to it (a/b/macros, ../macros); any other absolute path comes back
// unchanged, a relative path as given.
wxString MakeConfigRelative(const wxString& path);
// A relative path (or one starting with '~') made absolute against the
// parameter folder, "." and ".." resolved; an absolute path unchanged.
wxString ResolveConfigPath(const wxString& path);

// User data folder: "log.txt" and other per-user files.
wxString GetLogDir();
// Temporary folder of the import filters.
wxString GetTempDir();
// The program file and its folder (up to, not including, the last '/').
wxString GetExecutablePath();
wxString GetProgramDir();

// Resources folder with `name` appended (none when empty), no trailing
// separator.
wxString GetResourceSubDir(const wxString& name);
wxString GetResourcesDir();
wxString GetImagesPbDir();
wxString GetLangDir();
wxString GetToolsDir();
wxString GetStlDir();
// These two end in '/'.
wxString GetImagesDir();
wxString GetUpdateDir();

// Folder that receives desktop shortcuts.
wxString GetDesktopDir();
// Folder of the single-instance lock: QUORV_HOME when set, else empty (the
// toolkit's default, the home folder).
wxString GetInstanceLockDir();

// Opens a PDF manual with the program the desktop associates with it.  Every
// failure is reported to the user here (message box "Error opening manual");
// true when the file was handed to the viewer.  GUI thread.
bool OpenManual(const wxString& path);

// Diagnostic: one message box per folder of the toolkit's standard paths.
void LogStandardPaths();

// Folder rights test: writes, reads back and deletes "Testfile.tst" in the
// folder.  (CheckFolderRights, which also tests the macro folder of the
// general parameters, is in machine/generalparams.h.)
bool TestWriteAccess(const wxString& folder);

} // namespace Paths

// Places a launcher for `target` on the desktop (an XDG ".desktop" file; a
// ".lnk" extension of `linkName` is replaced).  `target` and `arguments` are
// command-line texts: double quotes group, blanks separate.  True when the
// file was saved.  Shows nothing.
bool CreateDesktopShortcut(const wxString& linkName, const wxString& target, const wxString& description,
                           const wxString& workingFolder, const wxString& arguments);
