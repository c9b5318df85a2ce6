// System timer resolution.
//
// On Linux the kernel's high-resolution timers already wake threads with
// microsecond precision, so nothing needs to be raised: the operations report
// the resolution of the monotonic clock and change nothing.  All values are
// in units of 100 ns.
#pragma once

namespace platform {

struct TimerResolution {
    unsigned coarsest = 0;
    unsigned finest = 0;
    unsigned current = 0;
};

// Resolution of CLOCK_MONOTONIC (at least 1, i.e. 100 ns).
TimerResolution QueryTimerResolution();
// Requests `interval` (100 ns units); returns the resolution now in effect.
unsigned SetTimerResolution(unsigned interval);

// Per-thread timer periods in milliseconds (what the controller link's timer
// thread asks for).  Always succeed.
struct TimerCaps {
    unsigned periodMin = 1;
    unsigned periodMax = 1000000;
};
TimerCaps GetTimerCaps();
bool TimerBeginPeriod(unsigned ms);
bool TimerEndPeriod(unsigned ms);

} // namespace platform
