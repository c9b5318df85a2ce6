// Built with the core's settings: a window header must not compile there
// (the core is on wxBase only).
#include <wx/frame.h>

int ProbeWindow() { return sizeof(wxFrame) > 0 ? 1 : 0; }
