// Program-wide constants, fixed at start and never changed.
#pragma once
#include <wx/string.h>

namespace Constants {
const wxString& VersionText();        // "V3.42 03-Jan-2026"
const wxString& AppName();            // "Quorvane2"
} // namespace Constants
