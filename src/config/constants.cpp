#include "config/constants.h"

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
} // namespace Constants
