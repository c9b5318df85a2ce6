/*
 * Defines the pendant event type and the copy that Clone relies on; a field left out here would
 * reach receivers with its default value.
 */
#include "QuorvRC/rcevent.h"

wxDEFINE_EVENT(EVT_RC_EVENT, RCEvent);

RCEvent::RCEvent(const RCEvent& o) : wxThreadEvent(o)
{
    SetWheelDelta(o.GetWheelDelta());
    SetAxis(o.GetAxis());
    SetJogMode(o.GetJogMode());
    SetChangeMask(o.GetChangeMask());
    SetKey(o.GetKey());
    SetKeyDown(o.IsKeyDown());
    SetFeedValue(o.GetFeedValue());
    SetSpindleValue(o.GetSpindleValue());
    SetJogSpeed(o.GetJogSpeed());
    SetStep(o.GetStep());
    SetConnectionState(o.GetConnectionState());
}
