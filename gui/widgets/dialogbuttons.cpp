/*
 * Builds a button row whose order is settled by Realize, called once both buttons have been added.
 */
#include "gui/widgets/dialogbuttons.h"

#include <wx/button.h>

wxStdDialogButtonSizer* MakeOkCancelButtons(wxWindow* parent, const wxString& okLabel)
{
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(parent, wxID_OK, okLabel));
    buttons->AddButton(new wxButton(parent, wxID_CANCEL));
    buttons->Realize();
    return buttons;
}
