// The main window: what a new user meets first -- a start refused with its
// reason, the run's end reported as it ended.
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/programstart.h"

#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"

#include <wx/datetime.h>

bool Quorvane2Frame::RefuseStartWithoutStartLine()
{
    if (HasStartLabel(m_parser.GetTextControl()))
        return false;
    LogMessage(0x13, "start refused: no '%%' line");
    ShowMessageBox(_("This program cannot be started: it has no line beginning with '%'.\nA program runs from "
                     "its '%' line on; nothing before it is executed.\nPlease add a line with '%' before the "
                     "program's first block."),
                   _("Start"), wxOK | wxICON_WARNING | wxCENTRE);
    return true;
}

void Quorvane2Frame::PrintRunEnd(const RunEnd& end)
{
    const wxDateTime now = wxDateTime::Now();
    switch (end.kind) {
    case RunEnd::Completed:
    case RunEnd::Rewound:
        Print(now.Format(_("Completed at: %H:%M:%S ")));
        break;
    case RunEnd::Stopped:
        // EXIT ends the program by its own word: it ran to its end.
        if (end.setStartLine && !end.reportError)
            Print(now.Format(_("Completed at: %H:%M:%S ")));
        else
            // The operator's stop (the user break) is no error.
            Print(now.Format(end.reportError && m_parser.GetErrorCode() != ERR_USER_BREAK
                                 ? _("Stopped by an error at: %H:%M:%S ")
                                 : _("Stopped at: %H:%M:%S ")));
        break;
    case RunEnd::Reset:
        Print(now.Format(_("Aborted by an error at: %H:%M:%S ")));
        break;
    default:
        break;
    }
    if (m_runTime.IsValid())
        Print((now - m_runTime).Format(_("Elapsed time: %H:%M:%S ")));
}
