// The driver's clock, its alarm clock (a timer thread with a time-ordered
// queue of events) and the small locking tools that every driver class uses.
//
// Times are microseconds on a monotonic clock.  Tests can switch the whole
// process to a manual clock, so that long time-outs pass without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <set>
#include <thread>

// --- clock ----------------------------------------------------------------------------
// Microseconds on the driver's clock (monotonic, or the manual clock of a
// test).  Every reading is also kept as the process-wide latest reading.
int64_t GetTimeUs();
int64_t LatestTimeUs();
// a - b limited to -2147483647 .. 2147483647.
int32_t SaturatingDiff(int64_t a, int64_t b);

// Test support: a manual clock that moves only when told.  After moving it,
// call AlarmClock::Kick so that the timer thread looks at its queue again.
void UseManualDriverClock(int64_t startUs);
void UseSystemDriverClock();
bool IsManualDriverClock();
void SetManualDriverTime(int64_t us);
void AdvanceManualDriverTime(int64_t us);

// --- locks ----------------------------------------------------------------------------
class CriticalSection {
public:
    CriticalSection();
    virtual ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter() { pthread_mutex_lock(&m_mutex); }
    void Leave() { pthread_mutex_unlock(&m_mutex); }

protected:
    pthread_mutex_t m_mutex;
};

// A critical section with a wake-up signal.  Every operation is called with
// the critical section entered.  A signal given while nobody waits is lost on
// purpose; several signals before a waiter wakes count once.  A signal wakes
// every thread that waits at that moment: each tests its own condition again.
class InterthreadSignal : public CriticalSection {
public:
    InterthreadSignal();
    ~InterthreadSignal() override;
    void Signal();
    // Waits without time limit for a signal.
    void Wait();
    // Waits for a signal at most until `dueUs` on the driver's clock (whole
    // milliseconds); returns at once when less than 1 ms is left.
    void WaitUntil(int64_t dueUs);
    // Waits for a signal at most `ms` milliseconds of real time.
    void WaitForMs(int ms);
    int Waiters() const { return m_waiters; }

private:
    pthread_cond_t m_cond;
    int m_waiters = 0;
    uint64_t m_generation = 0;
};

// Scoped Enter/Leave.
class SectionLock {
public:
    explicit SectionLock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~SectionLock() { m_cs.Leave(); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CriticalSection& m_cs;
};

// --- timer events -------------------------------------------------------------------
class AlarmClock;

class TimerEvent {
public:
    enum State { DESTROYED = 0, ARMED = 1, FIRED = 2, IDLE = 3 };

    explicit TimerEvent(AlarmClock* clock);
    TimerEvent(AlarmClock* clock, int64_t us);
    virtual ~TimerEvent();
    TimerEvent(const TimerEvent&) = delete;
    TimerEvent& operator=(const TimerEvent&) = delete;

    // Called on the timer thread, with no lock held, once the due time has passed.
    virtual void Fire() {}

    // Arms the event `us` microseconds from now (cancelling it first when it
    // is armed); a time that is not above 0 only cancels.
    void Start(int64_t us);
    void Cancel();
    // Cancels the event, waits until a Fire running on the timer thread has
    // ended and unbinds the event from its clock (Start does nothing after
    // it).  Any thread but the timer thread inside this event's Fire.  A
    // derived class whose Fire uses its own members calls it first in its
    // destructor, while those members still exist; the base destructor does
    // it again for the others.
    void Detach();
    State GetState() const;
    int64_t GetDue() const;

private:
    friend class AlarmClock;
    friend struct TimerEventLess;
    int64_t m_due = 0;
    State m_state = IDLE;
    AlarmClock* m_clock;
};

struct TimerEventLess {
    bool operator()(const TimerEvent* a, const TimerEvent* b) const
    {
        if (a->m_due != b->m_due)
            return a->m_due < b->m_due;
        return a < b;
    }
};

class AlarmClock {
public:
    AlarmClock();
    virtual ~AlarmClock();
    AlarmClock(const AlarmClock&) = delete;
    AlarmClock& operator=(const AlarmClock&) = delete;

    bool IsRunning() const { return m_started && !m_stop; }
    int GetPeriodMs() const { return m_periodMs; }

    // Test support: wakes the timer thread (after the manual clock moved),
    // the due time of the earliest queued event (INT64_MAX when none), and
    // the number of events fired so far.
    void Kick();
    int64_t EarliestDue();
    uint64_t FiredCount() const { return m_fired.load(); }
    // True while an event is being fired.
    bool IsFiring();

private:
    friend class TimerEvent;
    void ThreadMain();
    // Under the lock: a backward jump of the clock moves the queue so that the
    // earliest event becomes due now and the others keep their distance.
    void CheckClockJump();
    void ShiftQueue(int64_t now);
    void Insert(TimerEvent* e);   // lock held
    void Remove(TimerEvent* e);   // lock held
    void WaitNotFiring(TimerEvent* e); // lock held

    std::set<TimerEvent*, TimerEventLess> m_queue;
    std::set<TimerEvent*> m_events; // every event bound to this clock
    InterthreadSignal m_signal;
    std::atomic<bool> m_stop{false};
    bool m_started = false;
    std::thread m_thread;
    std::thread::id m_threadId;
    int m_periodMs = 5;
    uint32_t* m_status;
    int64_t m_reference = 0;
    TimerEvent* m_firing = nullptr;
    std::atomic<uint64_t> m_fired{0};
};
