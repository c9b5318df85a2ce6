// A page of the main window's notebook.  The toolkit's idle pass (each
// window's internal idle work, the idle events of the windows that ask for
// them) visits the page's windows only while it is the notebook's selected
// page: the idle cost of the window follows the one page shown, not all of
// them.  A page that becomes the selected one is visited from the next pass
// on, which follows the page change at once.  GUI thread only.
#pragma once
#include <wx/panel.h>

class NotebookPage : public wxPanel {
public:
    using wxPanel::wxPanel;

    bool SendIdleEvents(wxIdleEvent& event) override;
    // Whether the page is its notebook's selected page (a page outside a
    // notebook counts as shown).
    bool IsSelectedPage() const;
};
