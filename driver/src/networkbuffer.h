// Send window, acknowledgement and repeat of one controller module.
//
// Every module the driver knows has one NetworkBuffer.  It collects command
// records into frames (up to 10 records, or 5 ms after the last one), numbers
// them, keeps up to eight unacknowledged frames in a window, repeats frames
// when acknowledgements stay away, sends a keep-alive when the link is idle,
// reports the link bad once the module has left its frames unanswered for a
// while (ConnectionIsBad), declares the connection lost after the 26th
// time-out in a row and decodes
// the module's replies into its last known status.  Frames leave through one
// JobList and its send thread, shared by all modules.
#pragma once

#include "config/linkedlist.h"
#include "driver/src/alarmclock.h"
#include "driver/src/controllerframe.h"

#include <atomic>
#include <cstdint>
#include <thread>

class InterfaceInfo;
class NetworkBuffer;

enum ModStat : int32_t {
    STAT_FREE = 0,
    STAT_CONNECTED = 1,
    STAT_UPDATE = 2,
    STAT_RESCOM = 3,
    STAT_BROKEN = -1,
    STAT_DOWN = -2,
};
const char* ModStatName(int state);

constexpr int64_t kBundleTimeUs = 5000;
constexpr int64_t kNoAckFirstUs = 25000;
constexpr int64_t kNoAckMaxUs = 500000;
constexpr int64_t kIdleTimeUs = 1000000;
constexpr int kNoAckLimit = 26;
// A connected link counts as bad at the time-out that finds at least
// kBadLinkTimeOuts time-outs in a row and the module silent for at least
// kBadLinkSilenceUs since the first frame it left unanswered: a lost frame
// or a lost repeat is answered by the next repeat (25 and 50 ms later) and
// does not make it bad, nor does one late time-out after a stall.  Idle,
// the I/O poll's keep-alives restart the time-outs at 25 ms, so the time
// decides (0.15 to 0.25 s, whatever the poll's pace); while frames wait
// for room in the window the time-outs double and the third decides
// (0.175 s).  While the controller has motion to run (motion records in
// flight or a buffer gauge above 0) a slow, lossy link may still carry the
// stream, and during a firmware update the module may take longer between
// answers: there the link is bad after more than kBadLinkNacks time-outs in
// a row (1.775 s when no new frame goes out; a waiting run's I/O poll sends
// keep-alives that make it much less).  A time-out that fires later than its
// own length after its time (the driver itself was held up) does not count:
// the judgement starts anew from it; nor does one that finds frames waiting
// in the capture that the receive loop has not taken yet (the loop was held
// up, and the module's answers may be among them).
constexpr int kBadLinkTimeOuts = 3;
constexpr int64_t kBadLinkSilenceUs = 150000;
constexpr int kBadLinkNacks = 6;
constexpr int kMaxHandOvers = 30;
constexpr int kWindowSize = 8;
constexpr int kSendBuffers = 9;
constexpr uint32_t kGuardWord = 0xDEADBEEF;

class SendBuffer : public LinkedNode {
public:
    SendBuffer* nextFree = nullptr;
    NetworkBuffer* owner = nullptr;
    int motionCount = 0;
    int repeatCount = 0;
    uint8_t frame[kMaxFrameSize] = {};
    uint32_t guard = kGuardWord;
    bool used = false;
    bool queued = false;

    uint16_t Sn() const { return GetU16(frame + 16); }
    uint16_t LengthField() const { return GetU16(frame + 14); }
};

// A timer event that calls a member operation of its NetworkBuffer.
class TimeoutEvent : public TimerEvent {
public:
    using Handler = void (NetworkBuffer::*)();
    TimeoutEvent(AlarmClock* clock, NetworkBuffer* target, Handler handler)
        : TimerEvent(clock), m_target(target), m_handler(handler)
    {
    }
    ~TimeoutEvent() override { Detach(); }
    void Fire() override
    {
        if (m_target)
            (m_target->*m_handler)();
    }

private:
    NetworkBuffer* m_target;
    Handler m_handler;
};

// The queue of frames to transmit, in order of arrival, and its send thread.
class JobList : public LinkedList {
public:
    JobList();
    ~JobList() override;
    // Starts the send thread; false when it cannot be created.
    bool Start();
    // Stops and joins the send thread (the queue stays as it is).
    void Stop();
    void SetStatus(uint32_t* status) { m_status = status; }
    void AddNewJob(SendBuffer* buffer);
    void RemoveJob(SendBuffer* buffer);
    // Takes every queued buffer of `owner` out and waits until the send
    // thread no longer works on one of them (before the owner goes away).
    void Forget(NetworkBuffer* owner);
    bool IsQueued(SendBuffer* buffer);
    // True when nothing is queued and the send thread sends nothing.
    bool IsIdle();

private:
    void ThreadMain();

    InterthreadSignal m_sig;
    std::thread m_thread;
    bool m_running = false;
    bool m_stop = false;
    uint32_t* m_status;
    SendBuffer* m_current = nullptr; // buffer the send thread works on
};

// Status of a module as last reported.
struct ModuleStatus {
    uint16_t bufGauge = 0;
    uint16_t refNum = 0;
    uint16_t flags = 0;
    uint32_t inputs = 0;
    int32_t positions[6] = {};
    int32_t parValues[6] = {};
};

class NetworkBuffer {
public:
    NetworkBuffer();
    virtual ~NetworkBuffer();
    NetworkBuffer(const NetworkBuffer&) = delete;
    NetworkBuffer& operator=(const NetworkBuffer&) = delete;

    // Wiring: the driver's clock (creates the three time-out events), the
    // queue, and the adapter with the two addresses of the link.
    void CreateTimers(AlarmClock* clock);
    void StopTimers();
    void SetJobList(JobList* jobs) { m_jobs = jobs; }
    void SetLink(InterfaceInfo* adapter, const MacAddress6& ownMac, const MacAddress6& moduleMac);
    InterfaceInfo* GetAdapter();
    // Lets go of the adapter (it is going away): under the buffer's lock, so
    // a time-out running on the timer thread has finished with it; what is
    // sent afterwards goes nowhere.  Any thread.
    void DropLink();
    MacAddress6 GetOwnMac();
    MacAddress6 GetModuleMac();

    // Adds a record to the open frame; may wait for a free window slot.
    // False when the module is not active (the record is dropped).
    bool SendBundled(const ControllerCommand& record);
    // SendBundled, then the frame leaves at once.
    bool SendNow(const ControllerCommand& record);
    // Sends the open frame now; waits until every frame is acknowledged.
    // False when the link went down while waiting.
    bool FlushAndWait();
    // Sends an end-of-connection frame and waits (at most ~2 s) until the
    // send thread has taken it; false when it was not sent or not taken.
    bool SendEndCom();

    void SetModStat(int state);
    int GetModStat() const { return m_state.load(); }
    bool IsActive() const { return m_state.load() > 0; }
    void Reset();

    // Entry for every frame the module sent (receive thread).
    void OnFrame(const uint8_t* frame, size_t caplen);
    // Sends the frame in window slot sn & 7 (send thread).  Returns how often
    // the frame had been handed to the adapter before, or -1 when nothing was
    // sent.
    int SendPacket(uint16_t sn);

    // Level = bufGauge + motion commands in flight + those of the open frame;
    // returns the last reported flags.
    int GetStatus(int* level, int* flags);
    void ClearStatusModbus();
    void GetPositions(int32_t* values, int k, int32_t* refNum);
    void GetParValues(int32_t* values, int k);
    uint32_t GetInputs();
    int GetModbusReply(uint8_t* out, int k);
    // The link is bad (see kBadLinkTimeOuts); false again with the next
    // accepted reply, a reset or the end of the connection.
    bool ConnectionIsBad();
    // A record can be sent now, without waiting for room in the window.
    bool HasRoom();
    // Microseconds since the last accepted frame.
    int32_t IdleTime();
    int64_t LastAcceptedTime();
    uint16_t NextCommandNumber();
    uint16_t CommandCounter();
    void SetCommandCounter(uint16_t value);
    ModuleStatus GetModuleStatus();

    // Timer events.
    void EventBundle();
    void EventIdle();
    void EventNoAck();

    // Send buffers that are in none of the free list, the window and the
    // open frame: records said to be sent that never go out (0 on a sound
    // buffer).  Any thread.
    int LostBuffers();

    // Test support: window state.
    struct WindowState {
        uint16_t S, A;
        uint8_t M, an;
        int inFlight, motionInFlight, openLength, openRecords, nack;
        int64_t noAckTimeout;
        bool bad;
        int freeBuffers;
        int waiters; // senders waiting for room
    };
    WindowState GetWindowState();
    // Frames refused by the decoder because they were shorter than they claim.
    uint64_t ShortFrames() const { return m_shortFrames.load(); }

protected:
    uint32_t* m_status;
    InterthreadSignal m_lock;

private:
    // All below run with m_lock entered.
    void FlushBufferLocked();
    SendBuffer* GetFreeBufferLocked();
    bool WaitFreeLocked(int maxInFlight);
    // One wait for a change of the window (lock released meanwhile); false
    // at once when the module is not active or the link is bad, and when
    // it is no longer active afterwards.  Whatever was looked at before
    // must be looked at again afterwards.
    bool WaitOnceLocked();
    int FreeBuffersLocked() const;
    void SendNewBufferLocked(SendBuffer* buffer, uint16_t length);
    void DropUsedBufferLocked(uint16_t sn);
    void ReleaseBufferLocked(SendBuffer* buffer);
    bool HandleAckLocked(const ControllerFrame& h, const uint8_t* frame, size_t caplen);
    void HandleSendAckLocked(const ControllerFrame& h);
    void HandleRecvDataLocked(const ControllerFrame& h, const uint8_t* frame, size_t caplen);
    bool RepeatSendLocked(uint16_t sn);
    void ResetLocked();
    void SetModStatLocked(int state);
    void Check(bool ok, const char* text);
    void Trace(const char* label, const uint8_t* frame, int repeat);

    MacAddress6 m_ownMac{};
    MacAddress6 m_moduleMac{};
    JobList* m_jobs = nullptr;
    InterfaceInfo* m_adapter = nullptr;
    AlarmClock* m_clock = nullptr;

    SendBuffer m_buffers[kSendBuffers];
    SendBuffer* m_freeList = nullptr;
    SendBuffer* m_open = nullptr;
    SendBuffer* m_window[kWindowSize] = {};
    int m_motionInFlight = 0;
    int m_inFlight = 0;
    int m_openLength = 0;
    int m_openRecords = 0;
    std::atomic<int> m_state{STAT_DOWN};
    bool m_waiting = false;
    TimeoutEvent* m_bundleEvent = nullptr;
    TimeoutEvent* m_idleEvent = nullptr;
    TimeoutEvent* m_noAckEvent = nullptr;
    int64_t m_noAckTimeout = kNoAckFirstUs;
    int64_t m_lastAccepted = 0;
    // Since when the module has left a frame unanswered (0: it answered
    // the last one it was sent); whether the link is judged bad.
    int64_t m_unansweredSince = 0;
    bool m_bad = false;
    // Time-outs in a row (m_nack) and those of them that came on time since
    // the last one that came late (the ones the bad judgement counts).
    int m_nack = 0;
    int m_watchedNacks = 0;
    uint16_t m_lastPeerSn = 0;
    uint16_t m_S = 0;
    uint16_t m_A = 1;
    uint8_t m_M = 255;
    uint8_t m_an = 0;
    uint8_t m_ab = 255;
    ModuleStatus m_stat;
    uint8_t m_modbus[253] = {};
    int m_modbusLen = 0;
    uint16_t m_cmdCounter = 0;
    std::atomic<uint64_t> m_shortFrames{0};
};
