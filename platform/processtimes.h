// CPU times of this process and the wall clock, for load measurements.
#pragma once
#include <cstdint>

namespace platform {

// Kernel and user time used by the process so far, in units of 100 ns.
struct ProcessTimes {
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};
bool GetProcessTimes(ProcessTimes& times);

// A steadily increasing clock in units of 100 ns (monotonic, unaffected by
// changes of the wall-clock time).
std::uint64_t GetClock100ns();

// Processors available to the process (at least 1).
unsigned GetProcessorCount();

} // namespace platform
