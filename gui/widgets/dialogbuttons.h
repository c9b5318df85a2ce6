// The standard button row of the dialogs: OK (with a caption of the
// dialog's own when given) and Cancel, in the platform's order.
#pragma once
#include <wx/sizer.h>
#include <wx/string.h>

class wxWindow;

wxStdDialogButtonSizer* MakeOkCancelButtons(wxWindow* parent, const wxString& okLabel = wxString());
