/*
 * Carries controller records to a module in numbered Ethernet frames, keeping unanswered frames in
 * a sliding window for repetition. SendBundled gathers records in the open frame,
 * FlushBufferLocked and SendNewBufferLocked number it and put it in m_window, and the JobList
 * thread takes it from the queue and calls back into SendPacket. Answers enter through OnFrame,
 * which frees acknowledged buffers, stores the reply data and so wakes senders waiting for room.
 * Three timers flush a half-filled frame, send a NOP on an idle link and repeat unanswered frames
 * until the link counts as broken. m_lock guards window, free list and status; the queue's m_sig
 * may be taken while m_lock is held, but not the reverse.
 */
#include "driver/src/networkbuffer.h"

#include "config/logging.h"
#include "driver/src/driverlog.h"
#include "driver/src/netinterface.h"

#include <algorithm>
#include <cstring>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

const char* ModStatName(int state)
{
    switch (state) {
    case STAT_FREE: return "STAT_FREE";
    case STAT_CONNECTED: return "STAT_CONNECTED";
    case STAT_UPDATE: return "STAT_UPDATE";
    case STAT_RESCOM: return "STAT_RESCOM";
    case STAT_BROKEN: return "STAT_BROKEN";
    case STAT_DOWN: return "STAT_DOWN";
    default: return "STAT_?";
    }
}

// For log lines only: on a 64-bit machine the upper half of the address is cut off, so two buffers
// could print alike.
static unsigned Addr(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p)); }

// --- JobList ------------------------------------------------------------------------
JobList::JobList() : m_status(DriverStatusBlock()) {}

// The thread is joined before the queue is emptied, so nobody else takes jobs from it. Buffers
// left over belong to their NetworkBuffer and are only unmarked, not deleted.
JobList::~JobList()
{
    if (m_running) {
        print_message(0x204, "cancel SendThread...");
        m_sig.Enter();
        m_stop = true;
        m_sig.Signal();
        m_sig.Leave();
        print_message(0x204, "join SendThread...");
        m_thread.join();
        m_running = false;
    }
    m_sig.Enter();
    while (LinkedNode* n = RemoveFirst())
        static_cast<SendBuffer*>(n)->queued = false;
    m_sig.Leave();
    print_message(0x204, "JobList destructor ok");
}

// Calling it again while the thread runs changes nothing and returns true. m_stop must be cleared
// before the thread is created, or a restart after Stop would end as soon as the queue is empty.
bool JobList::Start()
{
    if (m_running)
        return true;
    m_stop = false;
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        return false;
    }
    m_running = true;
    print_message(0x204, "SendThread started");
    return true;
}

// Returns after the thread has ended. ThreadMain looks at m_stop only when it finds no job, so
// buffers queued before the stop are still handed to SendPacket.
void JobList::Stop()
{
    if (!m_running)
        return;
    m_sig.Enter();
    m_stop = true;
    m_sig.Signal();
    m_sig.Leave();
    m_thread.join();
    m_running = false;
}

// A buffer stands in the queue at most once: a repeat asked for while it still waits is merged
// with the waiting job. A buffer that is just being sent has its flag cleared already and can be
// queued again.
void JobList::AddNewJob(SendBuffer* b)
{
    SectionLock lock(m_sig);
    if (b->queued) {
        print_message(0x206, "AddNewJob already added buf=%08X", Addr(b));
    } else {
        print_message(0x206, "AddNewJob AddTail buf=%08X", Addr(b));
        b->queued = true;
        AddLast(b);
        StatusAdd(m_status, SW_QUEUED);
    }
    m_sig.Signal();
}

// Takes back a waiting job only. If the send thread already holds the buffer, this does not wait
// for it; SendPacket then finds out by the sequence number that the buffer is obsolete.
void JobList::RemoveJob(SendBuffer* b)
{
    SectionLock lock(m_sig);
    if (b->queued) {
        b->Remove();
        b->queued = false;
    }
}

// Drops the owner's waiting jobs, then waits until the send thread is done with the one in its
// hands, so that the owner can be destroyed afterwards. Do not call it with the owner's m_lock
// held: SendPacket needs that lock to finish, and the wait would not end.
void JobList::Forget(NetworkBuffer* owner)
{
    SectionLock lock(m_sig);
    for (LinkedNode* n = GetFirst(); n;) {
        // Remove unlinks the node, so the successor is fetched first.
        LinkedNode* next = n->GetNext();
        auto* b = static_cast<SendBuffer*>(n);
        if (b->owner == owner) {
            b->Remove();
            b->queued = false;
        }
        n = next;
    }
    while (m_current && m_current->owner == owner) {
        m_sig.Leave();
        usleep(50);
        m_sig.Enter();
    }
}

// Also true while the send thread is busy with the buffer, so false means that a SendPacket call
// for it has returned, not merely begun.
bool JobList::IsQueued(SendBuffer* b)
{
    SectionLock lock(m_sig);
    return b->queued || m_current == b;
}

bool JobList::IsIdle()
{
    SectionLock lock(m_sig);
    return IsEmpty() && m_current == nullptr;
}

// Takes one job per pass and sends it with m_sig released. SW_SEND_PROGRESS shows where the thread
// stands: 2 is waiting for work, 4 is inside SendPacket, 7 is ended.
void JobList::ThreadMain()
{
    print_message(0x204, "SendThread self=%04X thread=%d", unsigned(pthread_self() & 0xFFFF),
                  int(syscall(SYS_gettid)));
    bool found = true;
    for (;;) {
        StatusSet(m_status, SW_SEND_PROGRESS, 1);
        m_sig.Enter();
        // The thread waits only after a pass that found nothing, and only if the queue is still
        // empty under the lock, so a job added in between is not slept through. A wakeup without a
        // job just leads to another pass.
        if (!found && IsEmpty() && !m_stop) {
            StatusSet(m_status, SW_SEND_PROGRESS, 2);
            m_sig.Wait();
        }
        StatusSet(m_status, SW_SEND_PROGRESS, 3);
        auto* b = static_cast<SendBuffer*>(RemoveFirst());
        uint16_t sn = 0;
        if (b) {
            b->queued = false;
            // The number is noted while the job is taken, because the buffer may be released and
            // reused before SendPacket gets m_lock. SendPacket compares it with the buffer's
            // number at that time.
            sn = b->Sn();
            // Set in the same locked section that removes the job, so IsQueued and Forget see no
            // gap between waiting and being sent.
            m_current = b;
        } else if (m_stop) {
            m_sig.Leave();
            break;
        }
        m_sig.Leave();
        found = b != nullptr;
        if (b) {
            StatusSet(m_status, SW_SEND_PROGRESS, 4);
            // Called without m_sig: SendPacket takes m_lock, and senders holding m_lock take m_sig
            // in AddNewJob, so keeping m_sig here could deadlock. The result is the number of
            // earlier hand-overs, 0 for a first send, or -1 if nothing was sent.
            int before = b->owner->SendPacket(sn);
            if (before == 0)
                StatusAdd(m_status, SW_FIRST_SENDS);
            else if (before > 0)
                StatusAdd(m_status, SW_REPEATS);
            StatusSet(m_status, SW_SEND_PROGRESS, 5);
            m_sig.Enter();
            m_current = nullptr;
            m_sig.Leave();
            StatusSet(m_status, SW_SEND_PROGRESS, 6);
        }
    }
    StatusSet(m_status, SW_SEND_PROGRESS, 7);
}

// --- NetworkBuffer ------------------------------------------------------------------
NetworkBuffer::NetworkBuffer() : m_status(DriverStatusBlock())
{
    for (int i = 0; i < kSendBuffers; ++i) {
        m_buffers[i].owner = this;
        m_buffers[i].nextFree = i + 1 < kSendBuffers ? &m_buffers[i + 1] : nullptr;
        print_message(0x206, "NetworkBuffer constructor buf[%d]=%08X", i, Addr(&m_buffers[i]));
    }
    m_freeList = &m_buffers[0];
    print_message(0x206, "NetworkBuffer constructor free=%08X", Addr(m_freeList));
    SectionLock lock(m_lock);
    ResetLocked();
}

// The timers go first, because their handlers can queue new jobs; only then does Forget clear the
// queue for good. m_lock is not held here, since both a running handler and a running SendPacket
// need it to finish.
NetworkBuffer::~NetworkBuffer()
{
    print_message(0x204, "Network Buffer destructor, delete Timers...");
    // The events wait for a Fire that may be running on the timer thread.
    delete m_bundleEvent;
    delete m_idleEvent;
    delete m_noAckEvent;
    m_bundleEvent = m_idleEvent = m_noAckEvent = nullptr;
    if (m_jobs)
        m_jobs->Forget(this);
    m_jobs = nullptr;
    m_adapter = nullptr;
    print_message(0x204, "Network Buffer destructor ok");
}

void NetworkBuffer::CreateTimers(AlarmClock* clock)
{
    m_clock = clock;
    m_bundleEvent = new TimeoutEvent(clock, this, &NetworkBuffer::EventBundle);
    m_idleEvent = new TimeoutEvent(clock, this, &NetworkBuffer::EventIdle);
    m_noAckEvent = new TimeoutEvent(clock, this, &NetworkBuffer::EventNoAck);
}

void NetworkBuffer::StopTimers()
{
    if (m_bundleEvent)
        m_bundleEvent->Cancel();
    if (m_idleEvent)
        m_idleEvent->Cancel();
    if (m_noAckEvent)
        m_noAckEvent->Cancel();
}

// Adapter and both addresses change under one lock, so SendPacket does not combine an old address
// with a new adapter.
void NetworkBuffer::SetLink(InterfaceInfo* adapter, const MacAddress6& ownMac, const MacAddress6& moduleMac)
{
    SectionLock lock(m_lock);
    m_adapter = adapter;
    m_ownMac = ownMac;
    m_moduleMac = moduleMac;
}

// Frames already queued are not removed; SendPacket finds no adapter for them and returns -1. The
// addresses stay readable.
void NetworkBuffer::DropLink()
{
    SectionLock lock(m_lock);
    m_adapter = nullptr;
}

InterfaceInfo* NetworkBuffer::GetAdapter()
{
    SectionLock lock(m_lock);
    return m_adapter;
}

MacAddress6 NetworkBuffer::GetOwnMac()
{
    SectionLock lock(m_lock);
    return m_ownMac;
}

MacAddress6 NetworkBuffer::GetModuleMac()
{
    SectionLock lock(m_lock);
    return m_moduleMac;
}

// Reports a broken invariant but does not itself leave the caller, so callers still need their own
// way out, as SendNewBufferLocked has with its ok flag.
void NetworkBuffer::Check(bool ok, const char* text)
{
    if (ok)
        return;
    print_message(0x201, "%s", text);
    ReportAssertFailure(__FILE__, __LINE__, "NetworkBuffer", "\"Assert failure\"", text);
}

// --- collecting records -------------------------------------------------------------
bool NetworkBuffer::SendBundled(const ControllerCommand& record)
{
    if (!IsActive())
        return false;
    m_lock.Enter();
    // A wait for room lets other senders in, and one of them may open a
    // frame meanwhile: after every wait the open frame is looked at again,
    // and the record joins the frame that is open then (or opens the next).
    for (;;) {
        // The test before the lock was only a shortcut; the state can change before the lock is
        // obtained or during a wait.
        if (!IsActive()) {
            m_lock.Leave();
            return false;
        }
        if (m_open && m_openLength + int(record.Size()) > int(kMaxRecordBytes)) {
            // The record does not fit behind the others: it opens the next frame.
            FlushBufferLocked();
        }
        if (m_open)
            break;
        // A frame is opened only while the window has room for it. It is not counted in m_inFlight
        // until flushed, but SendEndCom flushes it before taking a slot itself, so the room is
        // still there at the flush.
        if (m_inFlight < kWindowSize) {
            m_open = GetFreeBufferLocked();
            if (!m_open) {
                m_lock.Leave();
                return false;
            }
            m_openLength = 0;
            m_openRecords = 0;
            break;
        }
        if (!WaitOnceLocked()) {
            m_lock.Leave();
            return false;
        }
    }
    record.Write(m_open->frame + kFrameHeaderSize + m_openLength);
    m_openLength += int(record.Size());
    print_message(0x206, "SendBundled size=%d", m_openLength);
    if (record.IsMotion())
        m_open->motionCount++;
    m_openRecords++;
    Check(m_open->guard == kGuardWord, "SendBundled() guard overwritten!");
    // A frame with places left waits up to the bundle time for more records; the one that reaches
    // kMaxRecordsPerFrame leaves at once.
    if (m_openRecords < kMaxRecordsPerFrame) {
        if (m_bundleEvent)
            m_bundleEvent->Start(kBundleTimeUs);
    } else {
        FlushBufferLocked();
    }
    m_lock.Leave();
    StatusAdd(m_status, SW_BUNDLED);
    return true;
}

// The record may share its frame with others collected before it, and all of them leave together.
// Between the two locked sections another thread may already have flushed the frame; the second
// flush then finds nothing to do or sends that thread's newer records early.
bool NetworkBuffer::SendNow(const ControllerCommand& record)
{
    if (!SendBundled(record))
        return false;
    m_lock.Enter();
    FlushBufferLocked();
    m_lock.Leave();
    StatusAdd(m_status, SW_SENDNOW);
    return true;
}

// Closes the open frame and hands it to the window; without an open frame it only clears the
// counters. m_lock must be held.
void NetworkBuffer::FlushBufferLocked()
{
    print_message(0x206, "FlushBuffer()");
    if (m_open) {
        if (m_bundleEvent)
            m_bundleEvent->Cancel();
        SendBuffer* b = m_open;
        m_open = nullptr;
        SendNewBufferLocked(b, uint16_t(m_openLength));
    }
    m_open = nullptr;
    m_openLength = 0;
    m_openRecords = 0;
}

// The frame may have been flushed while this handler waited for m_lock, hence the test.
void NetworkBuffer::EventBundle()
{
    StatusAdd(m_status, SW_EV_BUNDLE);
    print_message(0x206, "EventBundle");
    SectionLock lock(m_lock);
    if (m_open)
        FlushBufferLocked();
}

// Sends what is collected and blocks until every frame in flight is acknowledged. False means the
// connection ended or went bad while frames were still unanswered.
bool NetworkBuffer::FlushAndWait()
{
    StatusAdd(m_status, SW_FLUSHWAIT);
    SectionLock lock(m_lock);
    FlushBufferLocked();
    return WaitFreeLocked(0);
}

bool NetworkBuffer::WaitFreeLocked(int maxInFlight)
{
    while (m_inFlight > maxInFlight) {
        if (!WaitOnceLocked())
            return false;
    }
    return IsActive();
}

// One wait for a change, to be called in a loop: a wakeup can mean a released buffer, a new state
// or a bad link, so the caller must test its own condition again. A link that went bad during the
// wait is noticed by the next call.
bool NetworkBuffer::WaitOnceLocked()
{
    if (!IsActive())
        return false;
    // A link seen bad (its repeats unanswered, ConnectionIsBad) makes
    // no sender wait for room until the link is given up: the caller
    // (a program run) hears of it now and stops.
    if (m_bad) {
        print_message(0x201, "GetFreeBuffer: connection bad nack=%d", m_nack);
        return false;
    }
    m_waiting = true;
    print_message(0x206, "GetFreeBuffer wait");
    m_lock.Wait();
    m_waiting = false;
    print_message(0x206, "GetFreeBuffer wakeup used=%d count=%d", m_inFlight, m_motionInFlight);
    return IsActive();
}

SendBuffer* NetworkBuffer::GetFreeBufferLocked()
{
    Check(m_inFlight < kWindowSize, "GetFreeBuffer() window full!");
    Check(m_freeList != nullptr, "No free Send buffer left!");
    SendBuffer* b = m_freeList;
    if (!b)
        return nullptr;
    Check(!b->used, "GetFreeBuffer() already used!");
    m_freeList = b->nextFree;
    b->nextFree = nullptr;
    b->motionCount = 0;
    b->repeatCount = 0;
    b->used = true;
    StatusAdd(m_status, SW_BUF_TAKEN);
    print_message(0x206, "GetFreeBuffer used=%d res=%08X", m_inFlight, Addr(b));
    return b;
}

// The buffer must already be out of m_window or m_open. Any waiting repeat is withdrawn first, so
// that the queue holds no job for a free buffer, and one signal tells waiting senders that there
// may be room.
void NetworkBuffer::ReleaseBufferLocked(SendBuffer* b)
{
    if (m_jobs)
        m_jobs->RemoveJob(b); // the queued flag belongs to the queue's lock
    b->used = false;
    b->nextFree = m_freeList;
    m_freeList = b;
    StatusAdd(m_status, SW_BUF_RELEASED);
    m_lock.Signal();
}

// Gives the frame the next number and a window slot, then queues it. Bit 7 of m_M stands for frame
// m_S, bit 6 for the one before it, down to bit 0 for m_S - 7; a set bit means answered or not in
// use. With m_S = 4 and m_M = 255, sending frame 5 leaves m_M = 127: only frame 5 is open.
void NetworkBuffer::SendNewBufferLocked(SendBuffer* b, uint16_t length)
{
    int state = m_state.load();
    if ((state == STAT_CONNECTED || state == STAT_UPDATE) && m_idleEvent)
        m_idleEvent->Start(kIdleTimeUs);
    m_noAckTimeout = kNoAckFirstUs;
    if (m_noAckEvent)
        m_noAckEvent->Start(m_noAckTimeout);
    // Keeps the start of the silence: further frames sent into it do not move the time forward.
    if (m_unansweredSince == 0)
        m_unansweredSince = GetTimeUs();
    uint16_t s = uint16_t(m_S + 1);
    print_message(0x204, "SendNewBuffer %4X", s);
    bool ok = true;
    // Frames eight numbers apart share a slot, so frame 13 needs the slot of frame 5. Both this
    // test and bit 0 of m_M say whether that older frame is done. If either fails, the new frame
    // is released unsent and m_S stays as it was.
    if (m_window[s & 7]) {
        Check(false, "SendNewBuffer: buffer already used!");
        ok = false;
    }
    if (!(m_M & 1)) {
        Check(false, "SendNewBuffer: rack_ored overflow!");
        ok = false;
    }
    if (!ok) {
        ReleaseBufferLocked(b);
        return;
    }
    m_S = s;
    m_window[s & 7] = b;
    m_M = uint8_t(m_M >> 1);
    // Length and number must be in the frame before AddNewJob, because the send thread reads the
    // number from there.
    PutU16(b->frame + 14, length);
    PutU16(b->frame + 16, s);
    m_inFlight++;
    m_motionInFlight += b->motionCount;
    print_message(0x206, "UsedCmd + %d = %d", b->motionCount, m_motionInFlight);
    if (m_jobs)
        m_jobs->AddNewJob(b);
}

// Takes an acknowledged frame out of the window and of both in-flight counts. The slot is emptied
// before the buffer is released, so the buffer is not in the window and on the free list at once.
void NetworkBuffer::DropUsedBufferLocked(uint16_t sn)
{
    int slot = sn & 7;
    SendBuffer* b = m_window[slot];
    print_message(0x206, "DropUsedBuffer used=%d buf=%08X i=%d", m_inFlight, Addr(b), slot);
    if (!b) {
        Check(false, "DropUsedBuffer() null pointer!");
        return;
    }
    Check(b->used, "DropUsedBuffer() unused buffer!");
    m_window[slot] = nullptr;
    m_inFlight--;
    m_motionInFlight -= b->motionCount;
    print_message(0x206, "UsedCmd - %d = %d", b->motionCount, m_motionInFlight);
    ReleaseBufferLocked(b);
}

// Queues the frame again under its old number; SendPacket fills in the newest acknowledgement.
// False means the slot is empty, so there is nothing to repeat.
bool NetworkBuffer::RepeatSendLocked(uint16_t sn)
{
    SendBuffer* b = m_window[sn & 7];
    if (!b)
        return false;
    if (DriverLogEnabled(0x203))
        print_message(0x203, "RepeatSend sn=%04X dest=%s", sn, FormatMac(m_moduleMac).c_str());
    if (m_jobs)
        m_jobs->AddNewJob(b);
    return true;
}

// --- sending ------------------------------------------------------------------------
int NetworkBuffer::SendPacket(uint16_t sn)
{
    uint8_t local[kMaxFrameSize];
    size_t len;
    int before;
    InterfaceInfo* adapter;
    {
        SectionLock lock(m_lock);
        print_message(0x206, "SendPacket %d", sn);
        SendBuffer* b = m_window[sn & 7];
        // The frame may have been acknowledged, and its buffer even reused, since the job was
        // queued; the number tells the difference.
        if (!b || !b->used || b->Sn() != sn) {
            print_message(0x201, "SendPacket buffer obsolete %d", b ? b->Sn() : sn);
            return -1;
        }
        if (b->repeatCount >= kMaxHandOvers) {
            // Left to the no-ack chain, which ends the connection.
            print_message(0x201, "SendPacket repeated same packet too often");
            return -1;
        }
        ControllerFrame h;
        h.destination = m_moduleMac;
        h.source = m_ownMac;
        // Addresses and acknowledgement are written anew for each sending, so a repeat carries the
        // current m_an and not that of the first try.
        h.length = b->LengthField();
        h.sn = sn;
        h.an = m_an;
        h.ab = m_ab;
        h.Write(b->frame);
        // Length values from RESCOM upwards are commands, not byte counts, so such a frame is sent
        // as a bare header.
        len = kFrameHeaderSize + (h.length >= RESCOM ? 0 : std::min<size_t>(h.length, kMaxRecordBytes));
        memcpy(local, b->frame, len);
        before = b->repeatCount++;
        adapter = m_adapter;
    }
    if (!adapter)
        return -1;
    int r = adapter->Send(local, len);
    Trace("Send: ", local, before);
    return r >= 0 ? before : -1;
}

void NetworkBuffer::Trace(const char* label, const uint8_t* f, int repeat)
{
    if (!DriverLogEnabled(0x203))
        return;
    ControllerFrame h;
    h.Read(f, kFrameHeaderSize);
    if (repeat > 0)
        print_message(0x203, "%s %s->%s len=%d sn=%04X an=%02X ab=%02X rep=%d", label, FormatMac(h.source).c_str(),
                      FormatMac(h.destination).c_str(), h.length, h.sn, h.an, h.ab, repeat);
    else
        print_message(0x203, "%s %s->%s len=%d sn=%04X an=%02X ab=%02X", label, FormatMac(h.source).c_str(),
                      FormatMac(h.destination).c_str(), h.length, h.sn, h.an, h.ab);
}

// --- receiving ----------------------------------------------------------------------
void NetworkBuffer::OnFrame(const uint8_t* frame, size_t caplen)
{
    StatusAdd(m_status, SW_ONFRAME);
    ControllerFrame h;
    if (!h.Read(frame, caplen)) {
        m_shortFrames++;
        return;
    }
    // Seen as signed, lengths from 0x8000 up are negative, so they are dropped here together with
    // lengths 0 and 1.
    if (h.type != kEtherType || int16_t(h.length) < 2 || !IsActive())
        return;
    SectionLock lock(m_lock);
    if (HandleAckLocked(h, frame, caplen)) {
        StatusAdd(m_status, SW_ACCEPTED);
        HandleSendAckLocked(h);
        HandleRecvDataLocked(h, frame, caplen);
        m_lastAccepted = GetTimeUs();
    }
}

// Merges the module's acknowledgement into m_M and releases frames in order from m_A. False means
// the frame belongs to no current window and must be ignored.
bool NetworkBuffer::HandleAckLocked(const ControllerFrame& h, const uint8_t* frame, size_t caplen)
{
    (void)caplen;
    Trace("Recv: ", frame, 0);
    // Distance from the newest sent frame back to the one acknowledged, in 8-bit arithmetic so
    // that it survives wrapping: with m_S = 0x0102 and an = 0xFF it is 3. An an ahead of m_S gives
    // a negative value.
    int offset = int8_t(uint8_t(uint8_t(m_S) - h.an));
    if (offset < 0 || offset > 7) {
        print_message(0x202, "Ignoring packet with offset=%d", offset);
        return false;
    }
    // Bit 7 of ab stands for frame an, so the shift lines it up with m_M. With m_S = 10, m_A = 9,
    // an = 9 and ab = 255 the offset is 1 and 127 is merged in: bit 6 releases frame 9, bit 7
    // stays clear and frame 10 remains in flight.
    m_M = uint8_t(m_M | (h.ab >> offset));
    // Bit position of frame m_A; it is 8 when nothing is in flight, and the loop is skipped. The
    // loop stops at the first gap, so a later frame that is already acknowledged keeps its slot
    // until the older ones are done.
    uint16_t i = uint16_t(m_A - m_S + 7);
    while (i <= 7 && (m_M >> i) & 1) {
        DropUsedBufferLocked(m_A);
        m_A++;
        i++;
    }
    // The module reports a gap, so the oldest open frame is repeated at once rather than after the
    // time-out.
    if (h.ab != 255 && !SeqAfter(m_A, m_S))
        RepeatSendLocked(m_A);
    // Any accepted frame proves the link alive, even if it acknowledges nothing new.
    m_nack = 0;
    m_watchedNacks = 0;
    m_bad = false;
    // Frames still in flight are waited for from now on.
    m_unansweredSince = m_M == 255 ? 0 : GetTimeUs();
    if (m_M == 255) {
        if (m_noAckEvent)
            m_noAckEvent->Cancel();
    } else {
        m_noAckTimeout = kNoAckFirstUs;
        if (m_noAckEvent)
            m_noAckEvent->Start(m_noAckTimeout);
    }
    return true;
}

// Moves m_an forward to the module's newest number, again modulo 256: from 0xFE to 0x01 is a step
// of 3. Older and repeated frames leave it alone.
void NetworkBuffer::HandleSendAckLocked(const ControllerFrame& h)
{
    int d = int8_t(uint8_t(uint8_t(h.sn) - m_an));
    if (d <= 0)
        return;
    // The module numbers its replies; a jump of more than 8 means replies
    // were lost.  That is the peer's doing, so it is logged, not asserted.
    if (d > 8)
        print_message(0x201, "HandleSendAck: 8 packets lost!");
    m_an = uint8_t(h.sn);
}

// Stores the reply's data in m_stat or m_modbus. Only the fields the reply contains are
// overwritten; the others keep their last value.
void NetworkBuffer::HandleRecvDataLocked(const ControllerFrame& h, const uint8_t* frame, size_t caplen)
{
    ReplyData d;
    ReplyResult r = DecodeReply(frame, caplen, m_state.load() == STAT_UPDATE, d);
    if (r == ReplyResult::TooShort) {
        m_shortFrames++;
        print_message(0x201, "HandleRecvData short frame len=%d", int(caplen));
        return;
    }
    if (r == ReplyResult::SizeError) {
        print_message(0x201, "HandleRecvData Size Error ! llpLen=%d hlpLen=%d", h.length, d.L);
        return;
    }
    if (d.shortUpdate)
        print_message(0x201, "UPDATE bufGauge=%d refNum=%d", d.bufGauge, d.refNum);
    // A repeated or overtaken frame must not replace newer data. Its acknowledgement has already
    // been used by then.
    if (!SeqAfter(h.sn, m_lastPeerSn)) {
        print_message(0x201, "HandleRecvData SNUM Error !!!");
        return;
    }
    if (d.type == REPLY_MODBUS_DATA) {
        // A newer Modbus reply replaces one not yet fetched, while an empty one leaves the stored
        // reply in place.
        if (d.modbusLen > 0) {
            memcpy(m_modbus, d.modbus, size_t(d.modbusLen));
            m_modbusLen = d.modbusLen;
        }
    } else {
        if (d.hasGauge) {
            m_stat.bufGauge = d.bufGauge;
            print_message(0x206, "bufGauge=%d usedCmd=%d bundleCnt=%d", d.bufGauge, m_motionInFlight,
                          m_open ? m_open->motionCount : 0);
        }
        if (d.hasFlagsInputs) {
            m_stat.flags = d.flags;
            if (d.flags & 0x10)
                LogMessage(0x203, "HandleRecvData() Modbus set");
            m_stat.inputs = d.inputs;
        }
        if (d.nValues > 0) {
            if (d.type == REPLY_PAR_VALUES) {
                std::copy(d.values, d.values + d.nValues, m_stat.parValues);
                print_message(0x203, "HandleRecvData GetPar=%d", d.values[0]);
            } else {
                std::copy(d.values, d.values + d.nValues, m_stat.positions);
                print_message(0x204, "HandleRecvData X=%d Y=%d Z=%d A=%d", m_stat.positions[0],
                              m_stat.positions[1], m_stat.positions[2], m_stat.positions[3]);
            }
        }
        if (d.hasRefNum)
            m_stat.refNum = d.refNum;
    }
    StatusAdd(m_status, SW_REPLIES);
    m_lastPeerSn = h.sn;
}

// --- timer events -------------------------------------------------------------------
void NetworkBuffer::EventNoAck()
{
    StatusAdd(m_status, SW_EV_NOACK);
    print_message(0x206, "EventNoAck...");
    SectionLock lock(m_lock);
    int state = m_state.load();
    if (state != STAT_CONNECTED && state != STAT_UPDATE)
        return;
    m_nack++;
    // A time-out that comes later than its own length after its time says
    // that this driver was held up (a loaded machine), not that the module
    // was silent: its answers may be waiting unread.  The silence is then
    // measured anew from now, over time-outs that come on time.
    const int64_t now = GetTimeUs();
    const bool unread = m_adapter && m_adapter->FramesWaiting();
    // With m_noAckTimeout at 20000, a run 25000 after the due time counts as late, one 5000 after
    // it does not.
    if ((m_noAckEvent && now - m_noAckEvent->GetDue() > m_noAckTimeout) || unread) {
        print_message(0x201, "EventNoAck... %d us late, frames unread: %d, the silence counts from now",
                      int(now - (m_noAckEvent ? m_noAckEvent->GetDue() : now)), unread ? 1 : 0);
        m_watchedNacks = 0;
        if (m_unansweredSince != 0)
            m_unansweredSince = now;
    } else {
        m_watchedNacks++;
    }
    // While updating, or with motion commands in flight or buffered in the module, the link goes
    // bad only after more than kBadLinkNacks time-outs. Otherwise fewer time-outs suffice if the
    // silence has also lasted kBadLinkSilenceUs.
    const bool patient = state == STAT_UPDATE || m_motionInFlight > 0 || m_stat.bufGauge > 0;
    const bool bad = patient ? m_watchedNacks > kBadLinkNacks
                             : m_watchedNacks >= kBadLinkTimeOuts && m_unansweredSince != 0 &&
                                   now - m_unansweredSince >= kBadLinkSilenceUs;
    if (bad && !m_bad) {
        m_bad = true;
        print_message(0x201, "EventNoAck... connection bad nack=%d", m_nack);
        // Senders waiting for room hear that the link went bad.
        m_lock.Signal();
    }
    if (m_nack < kNoAckLimit) {
        m_noAckTimeout = std::min<int64_t>(m_noAckTimeout * 2, kNoAckMaxUs);
        print_message(0x203, "EventNoAck... repeat+retrigger nack=%d adr=%X", m_nack, Addr(this));
        // Slots are emptied in order from m_A, so an empty slot for m_S means nothing is in flight
        // and the timer can rest. If the answer to the repeat shows a gap, HandleAckLocked repeats
        // the oldest open frame.
        if (RepeatSendLocked(m_S) && m_noAckEvent)
            m_noAckEvent->Start(m_noAckTimeout);
    } else {
        print_message(0x201, "EventNoAck... connection lost");
        StatusAdd(m_status, SW_CONN_LOST);
        SetModStatLocked(STAT_BROKEN);
    }
}

// Sends a NOP when nothing is open or in flight; sending it starts the idle timer again. The
// decision is made in its own locked section because SendNow takes m_lock itself.
void NetworkBuffer::EventIdle()
{
    StatusAdd(m_status, SW_EV_IDLE);
    bool send;
    {
        SectionLock lock(m_lock);
        int state = m_state.load();
        send = m_inFlight == 0 && !m_open && (state == STAT_CONNECTED || state == STAT_UPDATE);
    }
    if (send) {
        print_message(0x204, "EventIdle... send NOP");
        SendNow(ControllerCommand::Nop());
    } else {
        print_message(0x204, "EventIdle... no action");
    }
}

// --- state --------------------------------------------------------------------------
void NetworkBuffer::Reset()
{
    SectionLock lock(m_lock);
    ResetLocked();
}

// Back to an empty window: m_A is one past m_S, all bits of m_M are set, and the next frame gets
// number 1. Unsent and unanswered records are discarded. Positions, parameter values, a stored
// Modbus reply and the command counter survive.
void NetworkBuffer::ResetLocked()
{
    m_lastPeerSn = 0;
    m_S = 0;
    m_A = 1;
    m_M = 255;
    m_an = 0;
    m_ab = 255;
    for (auto& slot : m_window) {
        if (slot) {
            SendBuffer* b = slot;
            slot = nullptr;
            ReleaseBufferLocked(b);
        }
    }
    if (m_open) {
        if (m_bundleEvent)
            m_bundleEvent->Cancel();
        ReleaseBufferLocked(m_open);
        m_open = nullptr;
    }
    m_nack = 0;
    m_watchedNacks = 0;
    m_bad = false;
    m_unansweredSince = 0;
    m_motionInFlight = 0;
    m_inFlight = 0;
    m_openLength = 0;
    m_openRecords = 0;
    m_stat.bufGauge = 0;
    m_stat.flags = 0;
    m_stat.inputs = 0;
    m_lock.Signal();
}

void NetworkBuffer::SetModStat(int state)
{
    SectionLock lock(m_lock);
    SetModStatLocked(state);
}

// Timers and window are put in order before the new state is stored, because IsActive is also
// asked without m_lock. STAT_BROKEN and STAT_RESCOM lose everything in flight; STAT_FREE and
// STAT_DOWN only stop the timers.
void NetworkBuffer::SetModStatLocked(int state)
{
    print_message(0x204, "SetModStat %s", ModStatName(state));
    switch (state) {
    case STAT_FREE:
    case STAT_DOWN:
        StopTimers();
        break;
    case STAT_CONNECTED:
        if (m_idleEvent)
            m_idleEvent->Start(kIdleTimeUs);
        break;
    case STAT_RESCOM:
        ResetLocked();
        break;
    case STAT_BROKEN:
        StopTimers();
        ResetLocked();
        break;
    default:
        break;
    }
    m_state.store(state);
    // Threads waiting for the window must look at the new state.
    m_lock.Signal();
}

// Flushes collected records, then sends a bare header with ENDCOM in its length field. True means
// the send thread has finished with it, not that the module answered.
bool NetworkBuffer::SendEndCom()
{
    print_message(0x204, "Send ENDCOM");
    if (ConnectionIsBad())
        return false;
    SendBuffer* b;
    {
        SectionLock lock(m_lock);
        // Whatever another sender opened while this one waited goes first.
        for (;;) {
            FlushBufferLocked();
            if (m_inFlight < kWindowSize)
                break;
            if (!WaitOnceLocked()) {
                print_message(0x201, "Send ENDCOM failed: no room");
                return false;
            }
        }
        b = GetFreeBufferLocked();
        if (!b) {
            print_message(0x201, "Send ENDCOM failed: no free buffer");
            return false;
        }
        b->motionCount = 0;
        SendNewBufferLocked(b, ENDCOM);
    }
    // The send thread takes it within microseconds; a stalled send thread
    // must not hold the caller for ever.
    for (int waited = 0; m_jobs && m_jobs->IsQueued(b); ++waited) {
        if (waited >= 2000) {
            print_message(0x201, "Send ENDCOM not taken by the send thread");
            LogMessage(0x201, "Closing the connection: end of connection frame not sent");
            return false;
        }
        usleep(1000);
    }
    return true;
}

// --- status ---------------------------------------------------------------------------
int NetworkBuffer::GetStatus(int* level, int* flags)
{
    SectionLock lock(m_lock);
    int lv = m_stat.bufGauge + m_motionInFlight + (m_open ? m_open->motionCount : 0);
    if (level)
        *level = lv;
    if (flags)
        *flags = m_stat.flags;
    print_message(0x206, "GetStatus() bufGauge=%d usedCmd=%d bufCmdCnt=%d", m_stat.bufGauge, m_motionInFlight,
                  m_open ? m_open->motionCount : 0);
    return m_stat.flags;
}

void NetworkBuffer::ClearStatusModbus()
{
    {
        SectionLock lock(m_lock);
        m_stat.flags &= uint16_t(~0x10);
    }
    LogMessage(0x203, "ClearStatusModbus ()");
}

// At most six values are copied; entries of the caller's array beyond that stay untouched. The
// reference number is read as signed 16 bits, so 65535 comes back as -1.
void NetworkBuffer::GetPositions(int32_t* values, int k, int32_t* refNum)
{
    k = std::clamp(k, 0, 6);
    SectionLock lock(m_lock);
    if (refNum)
        *refNum = int16_t(m_stat.refNum);
    if (values)
        std::copy(m_stat.positions, m_stat.positions + k, values);
}

void NetworkBuffer::GetParValues(int32_t* values, int k)
{
    k = std::clamp(k, 0, 6);
    SectionLock lock(m_lock);
    if (values)
        std::copy(m_stat.parValues, m_stat.parValues + k, values);
}

uint32_t NetworkBuffer::GetInputs()
{
    SectionLock lock(m_lock);
    return m_stat.inputs;
}

// A reply can be fetched once. If k is smaller than the reply, the rest is lost: with 10 bytes
// stored and k = 4, the call returns 4 and the next one 0.
int NetworkBuffer::GetModbusReply(uint8_t* out, int k)
{
    if (k <= 0 || !out)
        return 0;
    SectionLock lock(m_lock);
    int n = std::min(k, m_modbusLen);
    memcpy(out, m_modbus, size_t(n));
    m_modbusLen = 0;
    return n;
}

// Reports m_bad, which EventNoAck sets and the next accepted frame or a reset clears. The limit of
// 4 concerns only the log line.
bool NetworkBuffer::ConnectionIsBad()
{
    SectionLock lock(m_lock);
    if (m_nack > 4)
        print_message(0x201, "ConnectionIsBad nack=%d", m_nack);
    return m_bad;
}

// An open frame counts as room, though a record too long for its remainder can still make
// SendBundled wait.
bool NetworkBuffer::HasRoom()
{
    SectionLock lock(m_lock);
    return m_open != nullptr || m_inFlight < kWindowSize;
}

int32_t NetworkBuffer::IdleTime()
{
    SectionLock lock(m_lock);
    return SaturatingDiff(GetTimeUs(), m_lastAccepted);
}

int64_t NetworkBuffer::LastAcceptedTime()
{
    SectionLock lock(m_lock);
    return m_lastAccepted;
}

// Counts up before returning, so after SetCommandCounter(7) the first number is 8; 65535 is
// followed by 0.
uint16_t NetworkBuffer::NextCommandNumber()
{
    SectionLock lock(m_lock);
    return ++m_cmdCounter;
}

uint16_t NetworkBuffer::CommandCounter()
{
    SectionLock lock(m_lock);
    return m_cmdCounter;
}

void NetworkBuffer::SetCommandCounter(uint16_t value)
{
    SectionLock lock(m_lock);
    m_cmdCounter = value;
}

ModuleStatus NetworkBuffer::GetModuleStatus()
{
    SectionLock lock(m_lock);
    return m_stat;
}

// The bound on n ends the walk even if the list were linked into a circle; the result is then
// kSendBuffers + 1.
int NetworkBuffer::FreeBuffersLocked() const
{
    int n = 0;
    for (const SendBuffer* b = m_freeList; b && n <= kSendBuffers; b = b->nextFree)
        n++;
    return n;
}

// Under m_lock a buffer is either free, open or in the window, so the result is 0 as long as none
// has gone astray.
int NetworkBuffer::LostBuffers()
{
    SectionLock lock(m_lock);
    int held = FreeBuffersLocked() + (m_open ? 1 : 0);
    for (const SendBuffer* b : m_window)
        held += b ? 1 : 0;
    return kSendBuffers - held;
}

// Taken under a single lock, so the numbers belong to the same moment and can be compared with one
// another.
NetworkBuffer::WindowState NetworkBuffer::GetWindowState()
{
    SectionLock lock(m_lock);
    return WindowState{m_S,        m_A,           m_M,          m_an,   m_inFlight, m_motionInFlight,
                       m_openLength, m_openRecords, m_nack, m_noAckTimeout, m_bad, FreeBuffersLocked(), m_lock.Waiters()};
}
