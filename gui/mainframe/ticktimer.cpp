/*
 * Calls one function periodically, through a GLib timeout source on GTK and a wxTimer elsewhere.
 */
#include "gui/mainframe/ticktimer.h"

#ifdef __WXGTK__
#include <glib.h>
#endif

#include <utility>

#ifdef __WXGTK__

TickTimer::TickTimer(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}

// The source holds a bare pointer to this object, so it must be gone before the object is.
TickTimer::~TickTimer() { Stop(); }

void TickTimer::Start(int periodMs)
{
    // Without this the old source would go on ticking with its id lost.
    Stop();
    m_source = g_timeout_add(static_cast<guint>(periodMs > 0 ? periodMs : 1), &TickTimer::OnSource, this);
}

void TickTimer::Stop()
{
    if (m_source)
        g_source_remove(m_source);
    // With the id cleared, a second Stop does not remove the same source twice.
    m_source = 0;
}

bool TickTimer::IsRunning() const { return m_source != 0; }

int TickTimer::OnSource(void* self)
{
    // A source removed during its tick (Stop, or Start anew) is not
    // called again, whatever this returns.
    static_cast<TickTimer*>(self)->m_onTick();
    return G_SOURCE_CONTINUE;
}

#else

TickTimer::TickTimer(std::function<void()> onTick) : m_onTick(std::move(onTick))
{
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_onTick(); });
}

TickTimer::~TickTimer() { Stop(); }

void TickTimer::Start(int periodMs) { m_timer.Start(periodMs); }

void TickTimer::Stop() { m_timer.Stop(); }

bool TickTimer::IsRunning() const { return m_timer.IsRunning(); }

#endif
