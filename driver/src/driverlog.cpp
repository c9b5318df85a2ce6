/*
 * Appends time-stamped lines to a byte ring in shared memory and hands out the block of counters
 * that lies behind it. print_message filters by level, formats the line on the stack and passes it
 * to Write, which copies it into the ring under a mutex and publishes the new head last. The
 * current log is a process-wide pointer; while it is null, lines are skipped and the counters land
 * in a fallback block.
 */
#include "driver/src/driverlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "status words are little-endian in the section");

namespace {
std::atomic<Log_Client*> g_driverLog{nullptr};
uint32_t g_fallbackStatus[kStatusWords];

// Acquire and release keep the order between an index and the ring bytes: whoever loads a new
// index with acquire also sees the bytes stored before it.
uint16_t LoadU16(const uint8_t* p) { return __atomic_load_n(reinterpret_cast<const uint16_t*>(p), __ATOMIC_ACQUIRE); }
void StoreU16(uint8_t* p, uint16_t v) { __atomic_store_n(reinterpret_cast<uint16_t*>(p), v, __ATOMIC_RELEASE); }
} // namespace

Log_Client::Log_Client(const char* name)
{
    m_opened = OpenSharedLog(name);
}

Log_Client::~Log_Client()
{
    if (m_opened) {
        // The counters go back to the private block before the mapping ends. A pointer taken from
        // GetShared earlier still points into the section and must not be used after this.
        m_status = m_private;
        munmap(m_view, kLogSectionSize);
        close(m_fd);
        m_view = nullptr;
        m_fd = -1;
        m_opened = false;
    }
}

bool Log_Client::OpenSharedLog(const char* name)
{
    std::string path = std::string("/") + name;
    // Open only: the viewer creates the section, the driver never does.
    int fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st;
    // A section smaller than the layout would fault on access: refuse it.
    // So would one that somebody else may shrink under the mapping (the
    // driver's threads would die on the next line): only a section of this
    // user that nobody else may write is taken.
    if (fstat(fd, &st) != 0 || st.st_size < off_t(kLogSectionSize) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        return false;
    }
    void* v = mmap(nullptr, kLogSectionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (v == MAP_FAILED) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_view = static_cast<uint8_t*>(v);
    // Continue behind what is there; an out-of-range head starts at 0.
    size_t head = LoadU16(m_view);
    // A stored head of 4091 is valid: Write leaves it when a line ends exactly at the ring's end.
    // It means the same place as 0.
    m_head = head <= kLogRingSize ? head : 0;
    if (m_head == kLogRingSize)
        m_head = 0;
    m_status = reinterpret_cast<uint32_t*>(m_view + kLogStatusOffset);
    // The counters start at 0 with each opening, while the ring keeps its earlier lines.
    for (int i = 0; i < kStatusWords; ++i)
        __atomic_store_n(&m_status[i], 0u, __ATOMIC_RELAXED);
    return true;
}

void Log_Client::Write(const char* line, size_t len)
{
    if (!m_opened)
        return;
    if (len > kLogMaxLine)
        len = kLogMaxLine;
    char buf[kLogMaxLine + 1];
    memcpy(buf, line, len);
    buf[len] = '\n';
    const size_t n = len + 1;

    std::lock_guard<std::mutex> lock(m_mutex);
    // The tail belongs to the viewer: check it before trusting it.
    size_t tail = LoadU16(m_view + 2);
    if (tail > kLogRingSize) {
        m_dropped++;
        return;
    }
    if (tail == kLogRingSize)
        tail = 0;
    size_t head = m_head == kLogRingSize ? 0 : m_head;
    // With head 10 and tail 4081 the unread bytes wrap around: 10 + 4091 - 4081 = 20.
    size_t fill = head >= tail ? head - tail : head + kLogRingSize - tail;
    // The limit stays one below the ring size because a full ring would have head equal to tail,
    // which reads as empty.
    if (fill + n > kLogMaxFill) {
        m_dropped++;
        return;
    }
    uint8_t* data = m_view + kLogDataOffset;
    // A line that crosses the end is split. With m_head at 4091 the first part is 0 bytes long and
    // the whole line goes to the front.
    if (m_head + n > kLogRingSize) {
        size_t first = kLogRingSize - m_head;
        memcpy(data + m_head, buf, first);
        memcpy(data, buf + first, n - first);
        m_head = n - first;
    } else {
        memcpy(data + m_head, buf, n);
        m_head += n;
    }
    // Published only after the copy; an earlier store would let the viewer read bytes not yet
    // written.
    StoreU16(m_view, uint16_t(m_head));
}

Log_Client* GetDriverLog() { return g_driverLog.load(std::memory_order_acquire); }
void SetDriverLog(Log_Client* log) { g_driverLog.store(log, std::memory_order_release); }

uint32_t* DriverStatusBlock()
{
    Log_Client* log = GetDriverLog();
    return log ? log->GetShared() : g_fallbackStatus;
}

bool DriverLogEnabled(int level)
{
    Log_Client* log = GetDriverLog();
    return log && log->IsOpened() && log->IsEnabled(level);
}

// The low four bits of level are the severity, the others the category. With the default mask
// 0x10, a call with 0x203 writes nothing until SetCategoryMask includes 0x200.
void print_message(int level, const char* format, ...)
{
    Log_Client* log = GetDriverLog();
    if (!log || !log->IsOpened() || !log->IsEnabled(level))
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    long secOfDay = long(ts.tv_sec % 86400);
    char line[kLogMaxLine + 1];
    // The time prefix takes 16 characters, so 239 of the 255 remain for the text; vsnprintf cuts
    // the rest.
    int n = snprintf(line, sizeof line, "%02ld:%02ld:%02ld.%06ld ", secOfDay / 3600, (secOfDay / 60) % 60,
                     secOfDay % 60, long(ts.tv_nsec / 1000));
    va_list ap;
    va_start(ap, format);
    vsnprintf(line + n, sizeof line - size_t(n), format, ap);
    va_end(ap);
    // strlen, because vsnprintf returns the uncut length, which can exceed the buffer.
    log->Write(line, strlen(line));
}
