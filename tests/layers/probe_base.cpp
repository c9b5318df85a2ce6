// Built with the core's settings: wxBase headers must compile there.
#include <wx/string.h>
#include <wx/thread.h>

int ProbeBase() { return static_cast<int>(wxString("core").length()); }
