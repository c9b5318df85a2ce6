// The exchange of Modbus request batches through the main controller.
#include <algorithm>
#include <climits>
#include <wx/intl.h>

#include "config/language.h"
#include "config/logging.h"
#include "io/modbus.h"

namespace {

// The sum is formed in unsigned arithmetic, where overflow is defined, so the tick counter may run
// past INT32_MAX and go on at INT32_MIN.
int32_t AddTicks(int32_t tick, int32_t n) { return int32_t(uint32_t(tick) + uint32_t(n)); }
// Signed distance from b to a, positive when a is later, also across the wrap: INT32_MIN against
// INT32_MAX gives 1. Due ticks must be compared through it, as a plain < fails at the wrap; it
// holds while the two lie less than 2^31 ticks apart.
int32_t TickDiff(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

} // namespace

// --- batch buffer ----------------------------------------------------------------

void ModbusBuffer::Clear()
{
    m_used = 0;
    m_count = 0;
    m_cursor = 0;
    m_bytes[0] = 0;
    m_bytes[1] = 0;
}

// A frame is two length bytes and then room for the longer of request and reply, so that the reply
// can be written over the request in place. A read with L=6 and R=5 takes 2+6=8 bytes. A request
// that does not fit is dropped silently; only the unchanged count shows it.
void ModbusBuffer::Push(const uint8_t* request, int L, int R)
{
    const int room = std::max(L, R);
    if (L < 0 || R < 0 || m_count >= int(m_frameStart.size()) || m_used + 2 + room + 2 > MaxBatch)
        return;
    m_bytes[m_used] = uint8_t(L);
    m_bytes[m_used + 1] = uint8_t(R);
    std::copy(request, request + L, m_bytes.begin() + m_used + 2);
    std::fill(m_bytes.begin() + m_used + 2 + L, m_bytes.begin() + m_used + 2 + room, 0);
    m_frameStart[m_count++] = m_used;
    m_used += 2 + room;
    // Two zero length bytes end the batch. They lie beyond m_used, so the next Push overwrites
    // them.
    m_bytes[m_used] = 0;
    m_bytes[m_used + 1] = 0;
}

// After an exchange the two length bytes of a frame are read as status and reply length. The frame
// starts are those recorded by Push, so a wrong length in one reply cannot shift the frames after
// it.
const uint8_t* ModbusBuffer::Next(int& status, int& length)
{
    if (m_cursor >= m_count) {
        status = 2;
        length = 0;
        return nullptr;
    }
    const int start = m_frameStart[m_cursor];
    const int end = ++m_cursor < m_count ? m_frameStart[m_cursor] : m_used;
    status = m_bytes[start];
    length = m_bytes[start + 1];
    if (length > end - start - 2)
        status = 2; // the reply overruns the room of its frame
    return m_bytes.data() + start + 2;
}

// --- scheduler -------------------------------------------------------------------

int Modbus::IntervalToTicks(int ms)
{
    // Wide enough for every int: the longest interval must not wrap round
    // into a read at every tick.
    const int64_t ticks = (int64_t(ms) + 20) / 40;
    // Rounded to the nearest 40 ms and at least one tick: 200 ms gives 220/40 = 5, while 10 ms
    // gives 0 and is raised to 1.
    return ticks < 1 ? 1 : int(ticks);
}

void Modbus::SetLink(ModbusLink* link)
{
    m_link = link;
}

void Modbus::Enqueue(ModbusRegister* reg)
{
    // The queue stays sorted by due tick, which lets DispatchActions stop at the first entry that
    // is not due. Going in before the first strictly later entry keeps equal due ticks in order of
    // arrival.
    auto pos = std::find_if(m_queue.begin(), m_queue.end(), [&](const ModbusRegister* e) {
        return TickDiff(e->dueTick, reg->dueTick) > 0;
    });
    m_queue.insert(pos, reg);
}

void Modbus::Unqueue(ModbusRegister* reg)
{
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), reg), m_queue.end());
    reg->scheduled = false;
}

void Modbus::ScheduleRead(ModbusRegister* reg)
{
    auto l = Lock();
    // The scheduled flag keeps a register in the queue at most once. A read keeps the flag for
    // good, because DispatchActions files it again itself.
    if (!reg || reg->write || reg->scheduled)
        return;
    reg->scheduled = true;
    reg->dueTick = AddTicks(m_tick, IntervalToTicks(reg->interval));
    LogMessage(LOG_MODBUS | 3, "ScheduleRead reg=%d t=%d", reg->address, reg->dueTick);
    Enqueue(reg);
}

void Modbus::ScheduleWrite(ModbusRegister* reg, int32_t value)
{
    auto l = Lock();
    if (!reg || !reg->write)
        return;
    reg->value = value;
    if (reg->scheduled)
        return; // the waiting write carries the newest value
    reg->scheduled = true;
    reg->dueTick = AddTicks(m_tick, 1);
    LogMessage(LOG_MODBUS | 3, "ScheduleWrite reg=%d t=%d", reg->address, reg->dueTick);
    Enqueue(reg);
}

// Also forgets a batch that is under way. m_sent keeps its old bytes, which matter only while a
// reply is pending.
void Modbus::ClearSchedule()
{
    auto l = Lock();
    for (ModbusRegister* r : m_queue)
        r->scheduled = false;
    m_queue.clear();
    m_replyPending = false;
    m_batch.Clear();
    m_frameRegs.fill(nullptr);
    m_waitTicks = 0;
    m_attempts = 0;
}

int32_t Modbus::GetTick() const { auto l = Lock(); return m_tick; }
bool Modbus::IsReplyPending() const { auto l = Lock(); return m_replyPending; }
int Modbus::GetQueueLength() const { auto l = Lock(); return int(m_queue.size()); }
ModbusBuffer Modbus::GetBatch() const { auto l = Lock(); return m_batch; }

// --- exchange --------------------------------------------------------------------

void Modbus::Poll()
{
    // The main module comes from the I/O mapping, whose lock ranks before
    // this table's: ask for it before taking the table's lock.
    const uint32_t handle = Link().MainHandle();
    auto l = Lock();
    // Time goes on without a main module as well, so the reads that fell due meanwhile go out as
    // soon as there is a handle again.
    m_tick = AddTicks(m_tick, 1);
    if (handle == 0)
        return;
    // One batch is under way at a time. HandleResults may clear m_replyPending, and then the next
    // batch leaves in the same tick.
    if (m_replyPending)
        HandleResults(handle);
    if (!m_replyPending)
        DispatchActions(handle);
}

void Modbus::DispatchActions(uint32_t handle)
{
    m_batch.Clear();
    m_frameRegs.fill(nullptr);
    while (!m_queue.empty() && m_batch.GetFree() > 10) {
        ModbusRegister* r = m_queue.front();
        if (TickDiff(r->dueTick, m_tick) > 0)
            break;
        m_queue.erase(m_queue.begin());
        LogMessage(LOG_MODBUS | 3, "Dispatch Action reg=%d w=%d t=%d", r->address, r->write ? 1 : 0,
                   r->dueTick);
        const int n = r->size ? 2 : 1;
        // Device address, function code (set below), register number and register count, the last
        // two with the high byte first.
        uint8_t req[11] = {uint8_t(r->GetDeviceAddress()), 0, uint8_t(r->address >> 8),
                           uint8_t(r->address & 0xFF), 0, uint8_t(n)};
        if (r->write) {
            req[1] = 16;
            req[6] = uint8_t(2 * n);
            // Unsigned, so that the shifts yield the two's complement bytes of a negative value:
            // -2 in one register is sent as FF FE.
            const uint32_t v = uint32_t(r->value);
            if (n == 1) {
                req[7] = uint8_t(v >> 8);
                req[8] = uint8_t(v);
            } else {
                req[7] = uint8_t(v >> 24);
                req[8] = uint8_t(v >> 16);
                req[9] = uint8_t(v >> 8);
                req[10] = uint8_t(v);
            }
            m_batch.Push(req, 7 + 2 * n, 6);
            // Cleared at sending, so that a value set while this batch is under way queues a new
            // write.
            r->scheduled = false;
        } else {
            req[1] = 3;
            // The reply holds address, function code, byte count and 2*n data bytes, hence the
            // lengths 5 and 7 that HandleResults expects.
            m_batch.Push(req, 6, 3 + 2 * n);
            // The next read counts from now and not from the old due tick, so a late read is not
            // made up for by several in a row. The interval is at least one tick, so this loop
            // does not meet the entry again.
            r->dueTick = AddTicks(m_tick, IntervalToTicks(r->interval));
            LogMessage(LOG_MODBUS | 3, "RescheduleRead reg=%d t=%d", r->address, r->dueTick);
            Enqueue(r);
        }
        // Entry i belongs to frame i; HandleResults finds the register of a reply by this position
        // alone.
        m_frameRegs[m_batch.GetCount() - 1] = r;
    }
    if (m_batch.GetCount() == 0)
        return;
    LogBuffer("MODBUS Send", m_batch);
    // The replies overwrite m_batch, so the requests are kept here for sending again and for
    // ReplyMatches.
    m_sent = m_batch;
    Link().Request(handle, m_batch.GetData(), m_batch.GetLength());
    m_replyPending = true;
    m_waitTicks = 0;
    m_attempts = 1;
}

int Modbus::ReplyTimeoutTicks() const
{
    const int perRequest = m_timeout > 0 ? m_timeout : 0;
    // A time-out of the file beyond the dialog's range is a long wait, held
    // at the longest interval rather than wrapped round to a tick.
    const int64_t ms = int64_t(MinReplyTimeoutMs) + int64_t(m_sent.GetCount()) * perRequest;
    return IntervalToTicks(int(std::min<int64_t>(ms, INT_MAX)));
}

void Modbus::CheckReplyTimeout(uint32_t handle)
{
    // Runs once per Poll without a reply, so m_waitTicks counts the ticks since the last sending.
    if (++m_waitTicks < ReplyTimeoutTicks())
        return;
    m_waitTicks = 0;
    if (m_attempts < MaxSendAttempts) {
        ++m_attempts;
        LogMessage(LOG_MODBUS | 1, "MODBUS no reply, batch sent again (attempt %d)", m_attempts);
        // Reply was given the bytes of m_batch to write into, so the requests are taken afresh
        // from m_sent.
        m_batch = m_sent;
        Link().Request(handle, m_batch.GetData(), m_batch.GetLength());
        return;
    }
    // Give the batch up, so that the exchange goes on with the next one.
    LogMessage(LOG_MODBUS | 1, "MODBUS no reply after %d attempts, %d requests dropped", m_attempts,
               m_sent.GetCount());
    // The operator sees one message per outage; the flag falls again with the first reply in
    // HandleResults.
    if (!m_failureShown)
        ReportFailure(wxString::Format(TranslateAnyThread("Modbus: no reply from the controller after %d attempts, "
                                                          "%d requests dropped"),
                                       m_attempts, m_sent.GetCount()));
    m_failureShown = true;
    // The reads of the batch are in the queue already and come round again. Its writes are not, so
    // their values stay unsent until the next ScheduleWrite.
    m_replyPending = false;
    m_attempts = 0;
    m_batch.Clear();
    m_frameRegs.fill(nullptr);
}

bool Modbus::ReplyMatches(int frame, const uint8_t* reply, int length) const
{
    if (length < 2)
        return false;
    const uint8_t* request = m_sent.GetData() + m_sent.GetFrameStart(frame) + 2;
    // An exception reply carries the function code with the top bit set, so 0x83 still matches a
    // request with code 3.
    return reply[0] == request[0] && (reply[1] & 0x7F) == request[1];
}

void Modbus::HandleResults(uint32_t handle)
{
    if (!Link().Reply(handle, m_batch.GetData(), ModbusBuffer::MaxBatch)) {
        CheckReplyTimeout(handle);
        return;
    }
    LogBuffer("MODBUS Recv", m_batch);
    // Cleared before the frames are looked at: a batch with faulty replies is finished too, and
    // its requests are not sent again.
    m_replyPending = false;
    m_waitTicks = 0;
    m_attempts = 0;
    if (m_failureShown) {
        LogMessage(LOG_MODBUS | 1, "MODBUS replies again");
        m_failureShown = false;
    }
    for (int i = 0; i < m_sent.GetCount(); ++i) {
        ModbusRegister* r = m_frameRegs[i];
        int status = 0, length = 0;
        // Called for each frame before anything is skipped, so that the cursor of the batch stays
        // in step with i.
        const uint8_t* reply = m_batch.Next(status, length);
        if (!reply || status != 0 || length < 1) {
            LogMessage(LOG_MODBUS | 1, "Handle Results Error=%d r=%d", status, r ? r->address : -1);
            continue;
        }
        if (!r)
            continue; // removed from the table meanwhile
        if (!ReplyMatches(i, reply, length)) {
            LogMessage(LOG_MODBUS | 1, "Handle Results mismatch r=%d", r->address);
            continue;
        }
        switch (reply[1]) {
        case 3:
            if (!r->size && length == 5) {
                // One register is taken as unsigned: bytes FF FE give 65534, while the four bytes
                // of a 32-bit value can give a negative number.
                r->value = int32_t(reply[3] << 8 | reply[4]);
                LogMessage(LOG_MODBUS | 3, "Handle Results reg=%d v=%d", r->address, r->value);
            } else if (r->size && length == 7) {
                r->value = int32_t(uint32_t(reply[3]) << 24 | uint32_t(reply[4]) << 16
                                   | uint32_t(reply[5]) << 8 | reply[6]);
                LogMessage(LOG_MODBUS | 3, "Handle Results reg=%d v=%d", r->address, r->value);
            } else {
                LogMessage(LOG_MODBUS | 1, "Handle Results read size error");
            }
            break;
        case 16:
            if (length == 6)
                LogMessage(LOG_MODBUS | 6, "Handle Results WriteOk reg=%d", r->address);
            break;
        // 131 and 144 are the codes 3 and 16 with the exception bit 128 added. The register keeps
        // its last value.
        case 131:
            LogMessage(LOG_MODBUS | 1, "Handle Results ReadFault reg=%d", r->address);
            break;
        case 144:
            LogMessage(LOG_MODBUS | 1, "Handle Results WriteFault reg=%d", r->address);
            break;
        default:
            break;
        }
    }
}

void Modbus::LogBuffer(const char* title, const ModbusBuffer& batch)
{
    if (!IsLogEnabled(LOG_MODBUS | 4))
        return;
    std::string line = title;
    char hex[4];
    for (int i = 0; i < batch.GetLength(); ++i) {
        snprintf(hex, sizeof hex, " %02X", batch.GetData()[i]);
        line += hex;
    }
    LogMessage(LOG_MODBUS | 4, "%s", line.c_str());
}
