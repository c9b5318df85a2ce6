/*
 * Filters, stamps and appends log lines to one file descriptor. LogMessage tests the filter,
 * formats the text and hands it to WriteLine; LogText and the toolkit's target reach WriteLine
 * without the filter. Writing, opening and closing share the sink's mutex, so the descriptor
 * cannot be closed or swapped in the middle of a line, while level and mask are atomics read
 * without it. ShrinkLogFile works on paths alone, so it belongs before OpenLogFile: a descriptor
 * already open would go on writing to the replaced file.
 */
#include "config/logging.h"

#include "config/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> g_logLevel{7};
std::atomic<int> g_logMask{0x10};

// The open log file.  Built on first use and never destroyed, so that
// threads still logging while the program ends find it intact.
struct LogSink {
    std::mutex lock;
    int fd = -1;
};

LogSink& Sink()
{
    static LogSink* sink = new LogSink;
    return *sink;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    // write may take fewer bytes than asked, so the loop goes on behind those taken; an
    // interrupted call is repeated.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Appends one line (the text and CR LF) in a single write.
void WriteLine(std::string line)
{
    line += "\r\n";
    LogSink& s = Sink();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.fd >= 0)
        WriteAll(s.fd, line.data(), line.size());
}

long long LocalMillisNow()
{
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt {};
    localtime_r(&ts.tv_sec, &lt);
    // Adding the zone's offset lets FormatLogTime split the time by plain division: with an offset
    // of 3600 s, 00:00 UTC shows as 01:00.
    return (static_cast<long long>(ts.tv_sec) + lt.tm_gmtoff) * 1000LL + ts.tv_nsec / 1000000L;
}

} // namespace

bool IsLogEnabled(int level)
{
    if (level & 0x8000)
        return true;
    if ((level & 0xF) > g_logLevel.load(std::memory_order_relaxed))
        return false;
    // The stored mask has its low 4 bits clear, so the verbosity bits cannot pass as a category.
    // With the initial values 0x13 passes: 3 is at most 7, and 0x13 & 0x10 is not zero.
    return (level & g_logMask.load(std::memory_order_relaxed)) != 0;
}

void SetLogCategoryMask(int mask) { g_logMask = mask & ~0xF; }
void SetLogLevel(int level) { g_logLevel = level & 0xF; }
int GetLogLevel() { return g_logLevel; }
int GetLogCategoryMask() { return g_logMask; }

std::string FormatLogTime(long long localMillis)
{
    long long secs = localMillis / 1000;
    long ms = static_cast<long>(localMillis % 1000);
    // Division truncates toward zero, so times before 1970 leave negative remainders: -1 ms gives
    // secs 0 and ms -1, corrected to -1 and 999; s then becomes 86399 and the stamp 23:59:59.999.
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    long s = static_cast<long>(secs % 86400);
    if (s < 0)
        s += 86400;
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%02ld:%02ld:%02ld.%03ld", s / 3600, (s / 60) % 60, s % 60, ms);
    return stamp;
}

void LogMessage(int level, const char* format, ...)
{
    if (!IsLogEnabled(level))
        return;
    std::string text = FormatLogTime(LocalMillisNow());
    text += ' ';
    va_list ap;
    va_start(ap, format);
    // The measuring pass uses up ap, so the writing pass needs its own copy.
    va_list ap2;
    va_copy(ap2, ap);
    const int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (n > 0) {
        const size_t start = text.size();
        // One byte more for the terminator vsnprintf writes, cut off again below.
        text.resize(start + static_cast<size_t>(n) + 1);
        vsnprintf(&text[start], static_cast<size_t>(n) + 1, format, ap2);
        text.resize(start + static_cast<size_t>(n));
    }
    va_end(ap2);
    WriteLine(std::move(text));
}

void LogText(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    WriteLine(std::string(utf8.data(), utf8.length()));
}

bool OpenLogFile(const wxString& path)
{
    const int fd = ::open(path.utf8_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // Kept at once, since closing the old file below may change errno.
    const int err = errno;
    LogSink& s = Sink();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = fd;
    errno = fd >= 0 ? 0 : err;  // the caller may say why
    return fd >= 0;
}

void CloseLogFile()
{
    LogSink& s = Sink();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

bool IsLogFileOpen()
{
    LogSink& s = Sink();
    std::lock_guard<std::mutex> g(s.lock);
    return s.fd >= 0;
}

wxFileName& ShrinkLogFile(wxFileName& file, const wxString& name)
{
    constexpr off_t kKeep = 100000;
    file = wxFileName(Paths::GetLogDir(), name);
    const wxString logPath = file.GetFullPath();
    const wxString tmpPath = wxFileName(Paths::GetLogDir(), "log.tmp").GetFullPath();

    const int in = ::open(logPath.utf8_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return file;
    struct stat st {};
    if (::fstat(in, &st) != 0 || st.st_size <= kKeep) {
        ::close(in);
        return file;
    }
    const int out = ::open(tmpPath.utf8_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return file;
    }
    // Copy the tail; the log is replaced only when all of it reached the
    // temporary file, so a full disk never costs the old log.
    bool ok = true;
    // A file of 250000 bytes is copied from position 150000, in six full buffers and a last one of
    // 1696 bytes when no read falls short.
    off_t pos = st.st_size - kKeep;
    off_t copied = 0;
    char buf[16384];
    while (ok && copied < kKeep) {
        const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(sizeof buf), kKeep - copied));
        const ssize_t n = ::pread(in, buf, want, pos);
        if (n < 0 && errno == EINTR)
            continue;
        // Reaching the end early counts as a failure too, so an incomplete tail does not replace
        // the log.
        if (n <= 0) {
            ok = false;
            break;
        }
        ok = WriteAll(out, buf, static_cast<size_t>(n));
        pos += n;
        copied += n;
    }
    ::close(in);
    // close can report a write error that came late, so it is checked before the rename.
    if (::close(out) != 0)
        ok = false;
    if (ok)
        ok = ::rename(tmpPath.utf8_str(), logPath.utf8_str()) == 0;
    if (!ok)
        ::unlink(tmpPath.utf8_str());
    return file;
}

wxString LogTimeFormat::FormatTimeMS(wxLongLong_t) const
{
    return wxString();
}

LogFileTarget::LogFileTarget()
{
    // SetFormatter hands the previous formatter back to the caller, who must delete it; the target
    // owns the new one.
    delete SetFormatter(new LogTimeFormat);
}

void LogFileTarget::DoLogText(const wxString& msg)
{
    ::LogText(msg);
}
