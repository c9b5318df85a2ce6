// "Enter Coordinate": the small modal dialog in which the operator types a
// coordinate for one axis after double-clicking its position field.  It
// only collects the number and the "relative" check box; the main window
// places, pre-fills, reads and applies it.  Enter ends it with OK only when
// the field holds a number within its range: an empty or unreadable text,
// "nan", "inf" or a number beyond +-999999999.999 is refused with a message
// and the dialog stays open, so it never reaches a work offset.  GUI thread only.
#pragma once
#include <wx/dialog.h>

class myTextCtrl;
class wxCheckBox;

class CoordDialog : public wxDialog {
public:
    static const wxWindowID ID_TEXTCTRL1;
    static const wxWindowID ID_CHECKBOX1;

    CoordDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~CoordDialog() override;

    // The typed number; false when the field holds none within its range.
    bool GetValue(double* value) const;
    bool IsRelative() const;
    void OnTextEnter(wxCommandEvent& event);

    myTextCtrl* TextCtrl1 = nullptr;
    wxCheckBox* CheckBox1 = nullptr;
};
