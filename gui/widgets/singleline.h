// "Text input": one line of text under a prompt that the caller sets.  The
// caller presets the field if it wishes, runs the dialog modally and reads
// the field after wxID_OK; Enter in the field counts as OK.  No logic of its
// own; GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxPanel;
class wxStaticText;
class myTextCtrl;

class SingleLine : public wxDialog {
public:
    SingleLine(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

    void OnTextEnter(wxCommandEvent& event);

    // The controls, used directly by the callers.
    wxPanel* ID_PANEL1 = nullptr;
    wxStaticText* ID_STATICTEXT1 = nullptr;
    myTextCtrl* ID_TEXTCTRL1 = nullptr;
};
