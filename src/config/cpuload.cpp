#include "config/cpuload.h"

#include "platform/processtimes.h"

#include <cstdint>
#include <mutex>

namespace {

struct Probe {
    std::mutex lock;
    unsigned processors = 1;
    std::uint64_t wall = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

Probe& TheProbe()
{
    static Probe p;
    return p;
}

void Record(Probe& p)
{
    platform::ProcessTimes t;
    platform::GetProcessTimes(t);
    p.wall = platform::GetClock100ns();
    p.kernel = t.kernel;
    p.user = t.user;
}

} // namespace

void StartCpuLoadProbe()
{
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> g(p.lock);
    p.processors = platform::GetProcessorCount();
    Record(p);
}

double GetCpuLoadPercent()
{
    Probe& p = TheProbe();
    std::lock_guard<std::mutex> g(p.lock);
    const std::uint64_t wall0 = p.wall, kernel0 = p.kernel, user0 = p.user;
    Record(p);
    const std::uint64_t dWall = p.wall - wall0;
    if (dWall == 0 || p.processors == 0)
        return 0.0;
    const double used = static_cast<double>(p.kernel - kernel0) + static_cast<double>(p.user - user0);
    return 100.0 * used / static_cast<double>(dWall) / static_cast<double>(p.processors);
}
