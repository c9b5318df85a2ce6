// The text control of the dialogs' fields: a wxTextCtrl that swallows
// right-button presses (no context menu).
#pragma once
#include <wx/textctrl.h>

class myTextCtrl : public wxTextCtrl {
public:
    myTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
               const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTextCtrlNameStr);

    void OnRightDown(wxMouseEvent& event);
};
