// GERBER_Import: "Gerber Dispenser Import", the options of the Gerber import
// for a paste dispenser: board height, needle, Z heights (mm) and the
// dispenser's A-axis travels and speed.  No handlers and no validators; the
// caller writes the fields and reads them back after OK, and shows the
// dialog again while a field is no number.
//
// GerberOptions is the importer's dialog interface on top of it.
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "cam/gerber.h"

class myTextCtrl;

class GERBER_Import : public wxDialog {
public:
    GERBER_Import(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    void Fill(const GerberSettings& s);
    // The fields into `s`; false with the reason in `error` (and `s` as it
    // was) when a field is not a number of its kind.
    bool Read(GerberSettings& s, wxString& error) const;

    myTextCtrl* m_pcbHeight = nullptr;
    myTextCtrl* m_needle = nullptr;
    myTextCtrl* m_zDispense = nullptr;
    myTextCtrl* m_zTravel = nullptr;
    myTextCtrl* m_dotSize = nullptr;
    myTextCtrl* m_dotRetract = nullptr;
    myTextCtrl* m_dotSpeed = nullptr;
    myTextCtrl* m_approach = nullptr;
    myTextCtrl* m_retract = nullptr;
};

class GerberOptions : public GerberDialog {
public:
    explicit GerberOptions(wxWindow* parent) : m_parent(parent) {}
    bool Show(GerberSettings& settings) override;

private:
    wxWindow* m_parent;
};
