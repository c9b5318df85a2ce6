// "Tool Settings": one tool's own feed rate F and speed/power S and whether
// they replace the NC program's values.  The opener (the trajectory
// settings) fills it with SetTool, runs it modally and reads the public
// controls after wxID_OK; the dialog writes nothing itself.  GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxCheckBox;
class wxPanel;
class wxStaticText;
class myTextCtrl;

class ToolOvrFSDialog : public wxDialog {
public:
    ToolOvrFSDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

    // Fills the dialog for the tool (any place); a tool that is not in the
    // tool table leaves it as built.
    void SetTool(int toolNumber, bool overrideF, bool overrideS);

    wxPanel* ID_PANEL2 = nullptr;
    wxStaticText* ID_STATICTEXT2 = nullptr; // tool line
    wxStaticText* ID_STATICTEXT1 = nullptr; // explanation
    wxCheckBox* ID_CHECKBOX2 = nullptr;     // replace F
    myTextCtrl* ID_TEXTCTRL2 = nullptr;     // F value
    wxCheckBox* ID_CHECKBOX3 = nullptr;     // replace S
    myTextCtrl* ID_TEXTCTRL3 = nullptr;     // S value
};
