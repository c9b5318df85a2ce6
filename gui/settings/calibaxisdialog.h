// The layout of an axis calibration dialog: an axis and an operation (pitch
// or backlash calibration, servo tuning), minus and plus buttons beside a
// large position display, velocity, acceleration and distance, "Start" and
// "Save".  A layout only: no handlers, no parameters read or written, and
// nothing in the program opens it yet.  GUI thread only.
#pragma once
#include <wx/dialog.h>
#include <wx/imaglist.h>

class CalibAxisDialog : public wxDialog {
public:
    CalibAxisDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

    // Picture 0: an arrow to the left with a minus sign; 1: to the right with
    // a plus sign (32 x 32).
    const wxImageList& GetPictures() const { return m_pictures; }

private:
    wxImageList m_pictures;
};
