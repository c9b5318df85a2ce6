// StiftDialog: "Tool Settings" of one pen of an HPGL drawing: cut or not,
// tool, Z depth, spindle speed and the two feeds.  The caller fills, enables
// and reads the fields.  Units: mm, mm/min, 1/min.  GUI thread only.
#pragma once
#include <wx/dialog.h>

class myTextCtrl;
class wxButton;
class wxCheckBox;

class StiftDialog : public wxDialog {
public:
    StiftDialog(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    void OnSelectTool(wxCommandEvent& event);

    wxCheckBox* m_enabled = nullptr;
    wxButton* m_selectTool = nullptr;
    myTextCtrl* m_tool = nullptr;
    myTextCtrl* m_zDepth = nullptr;
    myTextCtrl* m_spindle = nullptr;
    myTextCtrl* m_xyFeed = nullptr;
    myTextCtrl* m_zFeed = nullptr;
};
