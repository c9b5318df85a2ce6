/*
 * Connects a right-press handler to the control itself and ends the event there, so the native
 * control's own reaction to the press never starts.
 */
#include "gui/widgets/mytextctrl.h"

myTextCtrl::myTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator, const wxString& name)
{
    Create(parent, id, value, pos, size, style, validator, name);
    Connect(GetId(), wxEVT_RIGHT_DOWN, wxMouseEventHandler(myTextCtrl::OnRightDown));
}

void myTextCtrl::OnRightDown(wxMouseEvent& event)
{
    event.Skip(false); // handled: the press goes no further
}
