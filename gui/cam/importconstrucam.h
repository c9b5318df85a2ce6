// ImportConstruCam: the modal options dialog "ConstruCam Import Filter" of
// the ConstruCAM program conversion.  The operator chooses how the feed
// words (kept, mm/s to mm/min, or a constant feed in mm/min) and the
// spindle-speed words (kept or a constant speed in 1/min) are treated while
// the program is copied.  It opens with "Replace F in mm/s by mm/min" and
// "Leave S unchanged"; the fields show DefaultFeed and DefaultRPM and keep
// the feed within 1 mm/min .. the fastest axis and the speed within the
// spindle's range (the values are taken as the ranges admit them).  The
// dialog has no handlers of its own: the caller reads the choices after OK.
//
// ConstruCamOptions is the conversion's dialog interface on top of it: it
// creates the dialog, runs it modally and hands back the choices.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "cam/importfilter.h"

class wxRadioButton;
class wxTextCtrl;

class ImportConstruCam : public wxDialog {
public:
    ImportConstruCam(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    // The operator's choices as the conversion takes them.
    ConstruCamChoice GetChoice() const;

    wxRadioButton* m_feedKeep = nullptr;
    wxRadioButton* m_feedPerSecond = nullptr;
    wxRadioButton* m_feedConstant = nullptr;
    wxTextCtrl* m_feed = nullptr;
    wxRadioButton* m_speedKeep = nullptr;
    wxRadioButton* m_speedConstant = nullptr;
    wxTextCtrl* m_speed = nullptr;
};

class ConstruCamOptions : public ConstruCamDialog {
public:
    // True on OK, with the choices in `choice`.
    bool Show(wxWindow* parent, ConstruCamChoice& choice) override;
};
