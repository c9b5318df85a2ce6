// "Warning": the notice for a release whose trajectory planner is largely
// new and untested.  It lists the precautions to take; OK accepts them,
// Cancel or the close box declines.  Nothing in the program shows it yet: it
// stands ready for a release that is to.  GUI thread only.
#pragma once
#include <wx/dialog.h>

class TestWarning : public wxDialog {
public:
    TestWarning(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
};
