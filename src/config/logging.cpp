#include "config/logging.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <wx/log.h>
#include <wx/string.h>
#include <sys/time.h>
#include <ctime>

namespace {
std::atomic<int> g_logLevel{7};
std::atomic<int> g_logMask{0x10};
} // namespace

bool IsLogEnabled(int level)
{
    if (level & 0x8000)
        return true;
    if ((level & 0xF) > g_logLevel.load(std::memory_order_relaxed))
        return false;
    return (level & g_logMask.load(std::memory_order_relaxed)) != 0;
}

void SetLogCategoryMask(int mask) { g_logMask = mask & ~0xF; }
void SetLogLevel(int level) { g_logLevel = level & 0xF; }
int GetLogLevel() { return g_logLevel; }
int GetLogCategoryMask() { return g_logMask; }

void LogMessage(int level, const char* format, ...)
{
    if (!IsLogEnabled(level))
        return;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    localtime_r(&tv.tv_sec, &lt);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld ", lt.tm_hour, lt.tm_min, lt.tm_sec,
             static_cast<long>(tv.tv_usec / 1000));
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(stamp);
    if (n > 0) {
        std::string body(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(body.data(), body.size(), format, ap2);
        body.resize(static_cast<size_t>(n));
        text += body;
    }
    va_end(ap2);
    wxLogMessage("%s", wxString::FromUTF8(text));
}
