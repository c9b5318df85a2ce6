// The predefined parameter sets that the program ships (resources folder
// "defaults": one subfolder per machine type with parameter export files)
// and their place in the "defaults" folder of the parameter folder, where
// the chooser at a first start finds them.  Any thread; no state.
#pragma once
#include <wx/string.h>

// Copies every file below `from` that `to` does not hold yet, folders
// included; files present in `to` (edited by the user) stay as they are.
// Each file is written beside its target and renamed into place.  Returns
// the number of files copied; false in `ok` when one could not be copied.
int InstallPredefinedSets(const wxString& from, const wxString& to, bool* ok = nullptr);
