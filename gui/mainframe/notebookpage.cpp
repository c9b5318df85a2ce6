/*
 * Cuts the idle pass short at an unselected page; the false returned there asks for no further
 * idle events.
 */
#include "gui/mainframe/notebookpage.h"

#include <wx/bookctrl.h>

bool NotebookPage::IsSelectedPage() const
{
    const auto* book = dynamic_cast<const wxBookCtrlBase*>(GetParent());
    return !book || book->GetCurrentPage() == this;
}

bool NotebookPage::SendIdleEvents(wxIdleEvent& event)
{
    if (!IsSelectedPage())
        return false;
    return wxPanel::SendIdleEvents(event);
}
