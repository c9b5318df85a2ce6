// Program-wide constants, fixed at start and never changed.
#pragma once
#include <wx/string.h>

namespace Constants {
const wxString& VersionText();         // "V3.42 03-Jan-2026"
const wxString& AppName();             // "Quorvane2"
// Base names of the PDF manuals in the Help folder (looked up in the
// message catalogue each time a manual is opened, see ManualPath).
const wxString& UserManualName();      // "Quorvane2_UserManualEnglish"
const wxString& ReferenceManualName(); // "Quorvane2_ReferenceManualEnglish"

// Full path of a manual: the Help folder, the translated name and ".pdf".
wxString ManualPath(const wxString& baseName);
} // namespace Constants
