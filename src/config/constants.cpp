#include "config/constants.h"

#include "config/paths.h"

#include <wx/intl.h>

namespace Constants {
const wxString& VersionText()
{
    static const wxString v = "V3.42 03-Jan-2026";
    return v;
}
const wxString& AppName()
{
    static const wxString n = "Quorvane2";
    return n;
}
const wxString& UserManualName()
{
    static const wxString n = "Quorvane2_UserManualEnglish";
    return n;
}
const wxString& ReferenceManualName()
{
    static const wxString n = "Quorvane2_ReferenceManualEnglish";
    return n;
}
wxString ManualPath(const wxString& baseName)
{
    return Paths::GetHelpDir() + wxGetTranslation(baseName) + ".pdf";
}
} // namespace Constants
