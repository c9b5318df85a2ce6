// A periodic timer of the GUI thread (period in milliseconds) whose ticks do
// not wake the toolkit's idle processing by themselves.  A wxTimer on GTK
// wakes it after every tick: the main window's 40 ms timer then ran a whole
// idle pass (every window of the frame) 25 times a second even while
// nothing changed.  The owner wakes idle processing when it needs it
// (wxWakeUpIdle).  Created, started, stopped and called on the GUI thread
// only; a tick that ran a nested event loop (a modal box) is not entered
// again until it returns, as with a wxTimer.
#pragma once
#include <functional>

#ifndef __WXGTK__
#include <wx/timer.h>
#endif

class TickTimer {
public:
    explicit TickTimer(std::function<void()> onTick);
    ~TickTimer();
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    // Starts the timer, or starts a running one anew with this period.
    void Start(int periodMs);
    // Stops it; a stop inside a tick ends it after that tick.
    void Stop();
    bool IsRunning() const;

private:
    std::function<void()> m_onTick;
#ifdef __WXGTK__
    static int OnSource(void* self);
    unsigned m_source = 0; // the main loop's source id, 0 while stopped
#else
    wxTimer m_timer;
#endif
};
