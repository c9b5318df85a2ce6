// The program information box of the Help menu: heading, credits, the
// maker's contact rows and the software version.  Modal, created on each
// use; GUI thread.
#pragma once
#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

class AboutDialog : public wxDialog {
public:
    AboutDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~AboutDialog() override = default;

    // The version field, filled by the caller.
    wxTextCtrl* GetVersionField() const { return m_version; }
    wxStaticText* GetHeading() const { return m_heading; }

private:
    wxStaticText* m_heading = nullptr;
    wxTextCtrl* m_version = nullptr;
};
