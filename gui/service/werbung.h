// The advertising holder that may be asked before some commands of the
// main window (tool list, user management, log-in, log-out, macros).  It
// shows nothing and is never busy, so the main window does not ask it:
// its commands go on at once, as they would after its answer.  GUI thread
// only.
#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

class Werbung {
public:
    // The arguments are not used.
    Werbung(wxWindow* parent, const wxString& folder, int kind);
    virtual ~Werbung();

    // Always false: the commands go on at once.
    bool IsBusy() const { return false; }

private:
    bool m_shown = false;
    bool m_loaded = false;
    wxArrayString m_pictures;
    wxArrayString m_links;
    wxString m_folder;
};
