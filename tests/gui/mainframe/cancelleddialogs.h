// Every modal dialog opened while an object of this class lives is named
// and answered with Cancel without being shown (a command that is refused
// before it acts opens none).  The toolkit's file chooser and message
// dialogs are dialogs too; the program's own message boxes go through its
// handler (tests/common/messageboxes.h).
//
// Threads: the GUI thread of the test program.
#pragma once
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/string.h>

namespace qvtest {

class CancelledDialogs : public wxModalDialogHook {
public:
    // Registered last, it is asked first: the window's own dialog counter
    // never sees the dialogs it cancels.
    CancelledDialogs() { Register(); }
    CancelledDialogs(const CancelledDialogs&) = delete;
    CancelledDialogs& operator=(const CancelledDialogs&) = delete;
    // The dialogs cancelled, by title (else class name), in order.
    std::vector<wxString> names;

protected:
    int Enter(wxDialog* dialog) override
    {
        names.push_back(dialog->GetTitle().empty() ? wxString(dialog->GetClassInfo()->GetClassName())
                                                   : dialog->GetTitle());
        return wxID_CANCEL;
    }
};

} // namespace qvtest
