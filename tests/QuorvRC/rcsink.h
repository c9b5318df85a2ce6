// A receiver of the pendant events for the tests.
#pragma once
#include <wx/event.h>

#include <memory>
#include <vector>

#include "QuorvRC/rcevent.h"

namespace qvtest {

struct RCSink : wxEvtHandler {
    std::vector<RCEvent> events;
    RCSink()
    {
        Bind(EVT_RC_EVENT, [this](RCEvent& e) { events.push_back(e); });
    }
    void Deliver()
    {
        for (int i = 0; i < 1000 && HasQueuedEvents(); ++i)
            ProcessPendingEvents();
    }
    // The queue is filled by the reader threads: looked at under its lock.
    bool HasQueuedEvents()
    {
        wxCriticalSectionLocker lock(m_pendingEventsLock);
        return m_pendingEvents && !m_pendingEvents->IsEmpty();
    }
    // Delivers what was queued and hands it over.
    std::vector<RCEvent> Take()
    {
        Deliver();
        std::vector<RCEvent> v;
        v.swap(events);
        return v;
    }
    // The key events (mask bit 1 or 0x20) as +key for a press, -key for a
    // release.
    static std::vector<int> Keys(const std::vector<RCEvent>& evs)
    {
        std::vector<int> k;
        for (const RCEvent& e : evs)
            if (e.GetId() == RC_DATA_EVENT && (e.GetChangeMask() & (RC_KEY | RC_DIRKEY)))
                k.push_back(e.IsKeyDown() ? e.GetKey() : -e.GetKey());
        return k;
    }
};

// Builds driver D for an owner (for tables of drivers).
template <class D, class Base>
std::unique_ptr<Base> MakeDriver(wxEvtHandler* owner)
{
    return std::make_unique<D>(owner);
}

} // namespace qvtest
