// The simple step calculator: corrects an axis' resolution (steps per mm)
// from a commanded and a measured test move.  The caller fills the current
// and the new resolution fields with its own text and, after "Save new
// value" (wxID_OK), takes the new field's text back.  GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class StepCalcDlg : public wxDialog {
public:
    StepCalcDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Recomputes the new resolution from the three fields.
    void OnDistanceChanged(wxCommandEvent& event);

    wxTextCtrl* currentResolution = nullptr;
    wxTextCtrl* commandedDistance = nullptr;
    wxTextCtrl* measuredDistance = nullptr;
    wxTextCtrl* newResolution = nullptr;
    wxButton* saveButton = nullptr;
};
