// Helpers for the driver tests: the manual driver clock and waits.
#pragma once

#include "driver/src/alarmclock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace drvtest {

// Switches the driver clock to a manual one for the life of the object.
struct ManualClock {
    explicit ManualClock(int64_t start = 1000000000000LL) { UseManualDriverClock(start); }
    ~ManualClock() { UseSystemDriverClock(); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
};

template <class F>
bool WaitFor(F condition, int ms = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Until no queued event is due and none is firing.
inline bool WaitTimersQuiet(AlarmClock& clock, int ms = 5000)
{
    return WaitFor([&] { return clock.EarliestDue() > GetTimeUs() && !clock.IsFiring(); }, ms);
}

// Moves the manual clock to `t`, stopping at every due time on the way so
// that each event fires at exactly its time.
inline bool RunTimersTo(AlarmClock& clock, int64_t t)
{
    for (int guard = 0; guard < 100000; ++guard) {
        int64_t due = clock.EarliestDue();
        int64_t now = GetTimeUs();
        if (due > t)
            break;
        SetManualDriverTime(std::max(now, due));
        clock.Kick();
        if (!WaitTimersQuiet(clock))
            return false;
    }
    if (GetTimeUs() < t)
        SetManualDriverTime(t);
    clock.Kick();
    return WaitTimersQuiet(clock);
}

inline bool RunTimersFor(AlarmClock& clock, int64_t us) { return RunTimersTo(clock, GetTimeUs() + us); }

} // namespace drvtest
