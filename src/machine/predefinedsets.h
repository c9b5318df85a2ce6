// The predefined parameter sets that the program ships (resources folder
// "defaults": one subfolder per machine type with parameter export files)
// and their place in the "defaults" folder of the parameter folder, where
// the chooser at a first start finds them.  Any thread; no state.
#pragma once
#include <wx/string.h>

class MachineParams;

// Copies every file below `from` that `to` does not hold yet, folders
// included; files present in `to` (edited by the user) stay as they are.
// Each file is written beside its target and renamed into place.  Returns
// the number of files copied; false in `ok` when one could not be copied.
int InstallPredefinedSets(const wxString& from, const wxString& to, bool* ok = nullptr);

// The macro sets that come with the program: resources folder "macros", one
// subfolder per machine type named as the type's predefined sets' folder
// ("Mill", "Laser", "Engraver", "Knife", "Foam", "Plasma", "Waterjet").
// The subfolder of machine type `type` (0..6); empty for any other type.
wxString MacroSetFolder(int type);
// Copies the macro files of machine type `type` from `from` (the "macros"
// resources folder) into the macro folder `to` with InstallPredefinedSets:
// a file the user's folder holds already stays as it is.
int InstallMacroSet(const wxString& from, int type, const wxString& to, bool* ok = nullptr);

// The shipped set a machine of type `type` described as `descr` comes
// from: of the type's predefined sets below `from` (the "defaults"
// resources folder) the one whose MachineDescr is `descr`, else the first
// in name order.  Its axis values into `out` (MachineParams::ReadAxes; the
// read's notes are replaced), its file name without the extension into
// `name`.  False when the type has no set there.  GUI thread (start-up).
bool ReadShippedSet(const wxString& from, int type, const wxString& descr, MachineParams& out, wxString& name);

// The manuals that come with the program (the PDF files directly in `from`,
// the "help" resources folder) into the help folder `to`: a missing one, or
// one older than the program's, is copied (written beside it and renamed).
// Returns the number of files copied.
int InstallManuals(const wxString& from, const wxString& to, bool* ok = nullptr);
