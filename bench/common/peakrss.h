// The resident memory of this process: its peak so far (the kernel's
// high-water mark, all threads), and what is resident now split into
// anonymous memory (heap, stacks, copied pages) and pages of mapped files
// (the program and its shared libraries), in MB.
#pragma once
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace qvbench {

inline double PeakRssMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0; // kB on Linux
}

struct ResidentMemory {
    double anonMb = 0; // RssAnon
    double fileMb = 0; // RssFile
};

inline ResidentMemory ResidentNow()
{
    ResidentMemory m;
    std::ifstream f("/proc/self/status");
    std::string key;
    double kb = 0;
    while (f >> key) {
        if (key == "RssAnon:" && f >> kb)
            m.anonMb = kb / 1024.0;
        else if (key == "RssFile:" && f >> kb)
            m.fileMb = kb / 1024.0;
    }
    return m;
}

// The resident pages of the mapped files whose path holds `part` that are
// the files' own (not copied on a write into anonymous memory), MB.
inline double MappedFileRssMb(const std::string& part)
{
    std::ifstream f("/proc/self/smaps");
    std::string line;
    bool match = false;
    double kb = 0;
    while (std::getline(f, line)) {
        // a mapping's first line starts with its address range ("7f..-7f..")
        const size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find(' ') > dash &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            match = line.find(part) != std::string::npos;
            continue;
        }
        if (match && line.rfind("Rss:", 0) == 0)
            kb += std::stod(line.substr(4));
        else if (match && line.rfind("Anonymous:", 0) == 0)
            kb -= std::stod(line.substr(10));
    }
    return kb / 1024.0;
}

} // namespace qvbench
