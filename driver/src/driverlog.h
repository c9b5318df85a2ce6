// The controller link's own log: time-stamped lines in a ring of bytes in a
// named shared-memory section that an outside viewer creates, followed by a
// block of 39 counters and progress words of the driver threads.
//
// Section layout (4252 bytes):
//   0     u16 head  (next data byte to write; written by the driver only)
//   2     u16 tail  (next data byte to read; written by the viewer only)
//   4     one byte the driver never writes
//   5     4091 data bytes
//   4096  status block: 39 little-endian 32-bit words
// The driver never creates the section; without it nothing is logged and the
// counters go to a private block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

constexpr const char* kDriverLogSection = "Gpkiglwx_rbldivZxr";
constexpr size_t kLogRingSize = 4091;
constexpr size_t kLogDataOffset = 5;
constexpr size_t kLogStatusOffset = 4096;
constexpr int kStatusWords = 39;
constexpr size_t kLogSectionSize = kLogStatusOffset + kStatusWords * 4; // 4252
constexpr size_t kLogMaxFill = 4090;   // the ring never becomes completely full
constexpr size_t kLogMaxLine = 255;    // characters of one line without its line feed

// Words of the status block (index = byte offset / 4).
enum StatusWord {
    SW_FIRST_SENDS = 0,     // frames handed to an adapter for the first time
    SW_REPEATS = 1,         // frames handed to an adapter again
    SW_ONFRAME = 2,         // frames passed to a module's OnFrame
    SW_ACCEPTED = 3,        // frames accepted by the acknowledgement check
    SW_BUF_TAKEN = 4,       // free send buffers taken
    SW_BUF_RELEASED = 5,    // send buffers released
    SW_QUEUED = 6,          // frames queued for sending
    SW_EV_BUNDLE = 7,
    SW_EV_IDLE = 8,
    SW_EV_NOACK = 9,
    SW_CONN_LOST = 10,
    SW_BUNDLED = 11,        // records collected
    SW_SENDNOW = 12,        // records sent at once
    SW_FLUSHWAIT = 13,
    SW_DISPATCHED = 14,     // frames dispatched by the receive threads
    SW_SCANREPLY = 15,      // scan-reply checks
    SW_SCANS = 16,
    SW_REMOVED = 17,        // module records removed from the map
    SW_OPENED = 18,
    SW_CLOSED = 19,
    SW_SETACC = 20,
    SW_SETVEL = 21,
    SW_SENDPOS = 22,
    SW_SETPWM = 23,
    SW_SETOUT = 24,
    SW_GETPOS = 25,
    SW_GETIN = 26,
    SW_GETBUF = 27,
    SW_CLEARBUF = 28,
    SW_FEEDOVR = 29,
    SW_ERRORS = 30,
    SW_TIMER_ACTIVE = 31,   // timer events firing at this moment
    SW_REPLIES = 33,        // replies decoded
    SW_TIMER_PASSES = 34,
    SW_SEND_PROGRESS = 35,
    SW_RECV_PROGRESS = 36,
};

inline void StatusAdd(uint32_t* block, StatusWord w, uint32_t n = 1)
{
    if (block)
        __atomic_fetch_add(&block[w], n, __ATOMIC_RELAXED);
}
inline void StatusSub(uint32_t* block, StatusWord w, uint32_t n = 1)
{
    if (block)
        __atomic_fetch_sub(&block[w], n, __ATOMIC_RELAXED);
}
inline void StatusSet(uint32_t* block, StatusWord w, uint32_t v)
{
    if (block)
        __atomic_store_n(&block[w], v, __ATOMIC_RELAXED);
}
inline uint32_t StatusGet(const uint32_t* block, StatusWord w)
{
    return block ? __atomic_load_n(&block[w], __ATOMIC_RELAXED) : 0;
}

class Log_Client {
public:
    // Opens the section `name` (without the leading '/') when a viewer has
    // created it.
    explicit Log_Client(const char* name = kDriverLogSection);
    virtual ~Log_Client();
    Log_Client(const Log_Client&) = delete;
    Log_Client& operator=(const Log_Client&) = delete;

    bool IsOpened() const { return m_opened; }
    void SetCategoryMask(int mask) { m_mask = mask & ~0xF; }
    void SetMaxLevel(int level) { m_maxLevel = level & 0xF; }
    int GetCategoryMask() const { return m_mask; }
    int GetMaxLevel() const { return m_maxLevel; }
    bool IsEnabled(int level) const
    {
        return (level & 0xF) <= m_maxLevel.load(std::memory_order_relaxed) &&
               (level & m_mask.load(std::memory_order_relaxed)) != 0;
    }
    // The status block: inside the section when it is mapped, else private.
    uint32_t* GetShared() { return m_status; }

    // Appends one line (a line feed is added).  A line that does not fit into
    // the ring's free room is dropped and counted; the writer never waits.
    void Write(const char* line, size_t len);
    void Write(const std::string& line) { Write(line.data(), line.size()); }
    // Lines dropped because the ring was full or its tail word was out of range.
    uint64_t DroppedLines() const { return m_dropped.load(); }

private:
    bool OpenSharedLog(const char* name);

    bool m_opened = false;
    uint8_t* m_view = nullptr;
    int m_fd = -1;
    std::atomic<int> m_maxLevel{15};
    std::atomic<int> m_mask{0x10};
    std::mutex m_mutex;
    uint32_t m_private[kStatusWords] = {};
    uint32_t* m_status = m_private;
    size_t m_head = 0; // our own write position; never read back from the section
    std::atomic<uint64_t> m_dropped{0};
};

// The driver's log writer (set by the driver for its lifetime), or null.
Log_Client* GetDriverLog();
void SetDriverLog(Log_Client* log);

// The status block of the driver log, or a process-wide private block when
// there is no log.  Never null.
uint32_t* DriverStatusBlock();

// The driver's printf-style log call: "HH:MM:SS.uuuuuu " (time of day in UTC)
// and the text, at most 255 characters, into the ring.
void print_message(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// True when a line of this level would be written (cheap; for expensive arguments).
bool DriverLogEnabled(int level);
