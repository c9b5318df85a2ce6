/*
 * Ties what was written for a reference number to the moment the controller reports it. Write and
 * WriteList append to a ring through InternalWrite, which chooses the entry; Read advances to the
 * reported reference and executes the changes it passes on the target state. Init has to come
 * first: until then writes discard their changes and Read returns 0. Ring indices wrap with mask,
 * references at 16 bits.
 */
#include "motion/tracebuffer.h"

#include <cstdint>

#include "config/logging.h"
#include "motion/motionassert.h"

namespace {
constexpr int LogLevel = LOG_TRACE | 6;
}

TraceBuffer::TraceBuffer(MachineState* target_) : target(target_) {}

TraceBuffer::~TraceBuffer() = default;

int TraceBuffer::CmpRefNum(int a, int b)
{
    // The 16-bit cast keeps the order across the wrap: a = $0002 and b = $FFFE give 4, so a comes
    // after b. This holds while the two are less than 32768 apart.
    return static_cast<int16_t>(static_cast<uint16_t>((a - b) & 0xFFFF));
}

void TraceBuffer::Init(int n, int startRef)
{
    std::lock_guard<std::mutex> l(lock);
    int m = 511;
    // m keeps the form 2^k - 1 so that it can serve as the index mask: n = 1000 runs through 511
    // and 1023 to 2047, which is 2048 entries.
    while (m < 2 * n)
        m = m * 2 + 1;
    entries = std::make_unique<Entry[]>(static_cast<size_t>(m) + 1);
    mask = m;
    ri = 0;
    wi = 0;
    lastRef = startRef & 0xFFFF;
    entries[0].ref = lastRef;
    entries[0].line = 0;
}

void TraceBuffer::Clear(int ref, int line)
{
    std::lock_guard<std::mutex> l(lock);
    LogMessage(LogLevel, "TraceBuffer::Clear ref=$%04X line=%d", ref & 0xFFFF, line);
    if (!entries)
        return;
    ri = 0;
    wi = 0;
    for (int i = 0; i <= mask; i++)
        entries[i].changes.Clear();
    entries[0].ref = ref & 0xFFFF;
    entries[0].line = line;
    entries[0].value = 0.0;
    lastRef = ref & 0xFFFF;
}

void TraceBuffer::InternalWrite(int ref, int line, double value)
{
    ref &= 0xFFFF;
    if (!QV_CHECK_MSG(CmpRefNum(lastRef, ref) <= 0, "TraceBuffer write refNum decreased"))
        LogMessage(LOG_ALWAYS | 2, "TraceBuffer::Write ### ref=$%04X last=$%04X", ref, lastRef);
    int w = wi.load();
    // Writes with an unchanged ref share one entry, and their changes collect there.
    if (ref != lastRef) {
        const int next = (w + 1) & mask;
        // Catching up with the reader would hand its entry to the writer and
        // lose unread changes: the write goes into the last entry instead.
        if (QV_CHECK_MSG(next != ri.load(), "TraceBuffer write overflow"))
            w = next;
    }
    LogMessage(LogLevel, "TraceBuffer::Write ref=$%04X line=%d wi=$%04X ri=$%04X", ref, line, w,
               ri.load());
    entries[w].ref = ref;
    entries[w].line = line;
    entries[w].value = value;
    lastRef = ref;
    wi = w;
}

void TraceBuffer::Write(int ref, int line, double value, StateChange* change)
{
    std::lock_guard<std::mutex> l(lock);
    if (!QV_CHECK_MSG(entries != nullptr, "TraceBuffer not initialised")) {
        if (change)
            change->Dispose();
        return;
    }
    InternalWrite(ref, line, value);
    if (change)
        entries[wi.load()].changes.Add(change);
}

void TraceBuffer::WriteList(int ref, int line, double value, StateChangeList& list)
{
    std::lock_guard<std::mutex> l(lock);
    if (!QV_CHECK_MSG(entries != nullptr, "TraceBuffer not initialised")) {
        list.Clear();
        return;
    }
    InternalWrite(ref, line, value);
    entries[wi.load()].changes.Transfer(list);
}

double TraceBuffer::Read(int ref)
{
    std::lock_guard<std::mutex> l(lock);
    if (!entries)
        return 0.0;
    MachineState& state = Target();
    int r = ri.load();
    const int w = wi.load();
    while (w != r) {
        const int next = (r + 1) & mask;
        if (CmpRefNum(entries[next].ref, ref) > 0)
            break;
        entries[r].changes.ExecuteAll(state);
        r = next;
        ri = r;
    }
    LogMessage(LogLevel, "TraceBuffer::Read ref=$%04X line=%d wi=$%04X ri=$%04X", ref & 0xFFFF,
               entries[r].line, w, r);
    state.SetCurrentLine(entries[r].line);
    // A later Write with the same ref can still add changes to this entry, so it is executed on
    // each call and not only when passed.
    entries[r].changes.ExecuteAll(state);
    return entries[r].value;
}
