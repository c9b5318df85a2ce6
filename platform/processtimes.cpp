/*
 * Reads CPU times, a monotonic clock and the processor count, with all times in one unit so that
 * they can be compared directly.
 */
#include "platform/processtimes.h"

#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {
std::uint64_t To100ns(const struct timeval& tv)
{
    // Widened before the multiplication; 2 s and 500000 µs give 20000000 + 5000000 = 25000000.
    return static_cast<std::uint64_t>(tv.tv_sec) * 10000000ULL + static_cast<std::uint64_t>(tv.tv_usec) * 10ULL;
}
} // namespace

bool GetProcessTimes(ProcessTimes& times)
{
    struct rusage ru {};
    if (getrusage(RUSAGE_SELF, &ru) != 0)
        return false;
    times.kernel = To100ns(ru.ru_stime);
    times.user = To100ns(ru.ru_utime);
    return true;
}

std::uint64_t GetClock100ns()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<std::uint64_t>(ts.tv_nsec) / 100ULL;
}

unsigned GetProcessorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, which becomes 1 here.
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

} // namespace platform
