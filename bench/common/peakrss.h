// The peak resident memory of this process so far, in MB (the kernel's
// high-water mark, all threads).
#pragma once
#include <sys/resource.h>

namespace qvbench {

inline double PeakRssMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0; // kB on Linux
}

} // namespace qvbench
