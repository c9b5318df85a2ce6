/*
 * Turns the clock_getres answer for the monotonic clock into 100 ns units; setting a resolution is
 * only another query, and the period calls just return true.
 */
#include "platform/timerresolution.h"

#include <ctime>

namespace platform {

TimerResolution QueryTimerResolution()
{
    TimerResolution r;
    struct timespec ts {};
    unsigned res = 1;
    if (clock_getres(CLOCK_MONOTONIC, &ts) == 0) {
        const long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
        // Rounds up: 1 ns gives 100 / 100 = 1, and 250 ns gives 3.
        res = static_cast<unsigned>((ns + 99) / 100);
        if (res == 0)
            res = 1;
    }
    r.finest = res;
    r.current = res;
    r.coarsest = res;
    return r;
}

unsigned SetTimerResolution(unsigned /*interval*/)
{
    return QueryTimerResolution().current;
}

TimerCaps GetTimerCaps()
{
    return TimerCaps{};
}

bool TimerBeginPeriod(unsigned /*ms*/)
{
    return true;
}

bool TimerEndPeriod(unsigned /*ms*/)
{
    return true;
}

} // namespace platform
