/*
 * Keeps a time-ordered queue of events and fires each on one timer thread when it falls due. Start
 * puts an event into the queue and wakes the thread if it has become the earliest; the thread
 * sleeps until the head is due, takes it out and calls Fire with the lock released. The queue, the
 * event states and the firing marker share the lock inside the clock's signal. An event is bound
 * to its clock from construction until Detach or the clock's destruction, whichever comes first.
 */
#include "driver/src/alarmclock.h"

#include "driver/src/driverlog.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

// --- clock ----------------------------------------------------------------------------
namespace {
std::atomic<int64_t> g_latest{0};
std::atomic<bool> g_manual{false};
std::atomic<int64_t> g_manualNow{0};

int64_t MonotonicUs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Keeps tv_nsec below one second, as pthread_cond_timedwait requires. Adding 1500 ms to 10 s and
// 700000000 ns gives 11 s and 1200000000 ns, which the carry turns into 12 s and 200000000 ns.
void AddMs(struct timespec& ts, int ms)
{
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += long(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
}
} // namespace

int64_t GetTimeUs()
{
    int64_t now = g_manual.load(std::memory_order_acquire) ? g_manualNow.load(std::memory_order_acquire)
                                                           : MonotonicUs();
    g_latest.store(now, std::memory_order_relaxed);
    return now;
}

int64_t LatestTimeUs() { return g_latest.load(std::memory_order_relaxed); }

int32_t SaturatingDiff(int64_t a, int64_t b)
{
    // Subtracted in 64 bits and limited afterwards, so a distant time cannot wrap into a small or
    // negative 32-bit value.
    int64_t d = a - b;
    if (d > 2147483647)
        return 2147483647;
    if (d < -2147483647)
        return -2147483647;
    return int32_t(d);
}

void UseManualDriverClock(int64_t startUs)
{
    // The time is stored before the flag, so a reader that sees the manual clock switched on also
    // sees its start time.
    g_manualNow.store(startUs);
    g_manual.store(true);
}
void UseSystemDriverClock() { g_manual.store(false); }
bool IsManualDriverClock() { return g_manual.load(); }
void SetManualDriverTime(int64_t us) { g_manualNow.store(us); }
void AdvanceManualDriverTime(int64_t us) { g_manualNow.fetch_add(us); }

// --- locks ----------------------------------------------------------------------------
CriticalSection::CriticalSection() { pthread_mutex_init(&m_mutex, nullptr); }
CriticalSection::~CriticalSection() { pthread_mutex_destroy(&m_mutex); }

InterthreadSignal::InterthreadSignal()
{
    pthread_condattr_t a;
    pthread_condattr_init(&a);
    // WaitForMs builds its deadline from the monotonic clock; the condition must use the same one,
    // as its default is the wall clock.
    pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &a);
    pthread_condattr_destroy(&a);
}

InterthreadSignal::~InterthreadSignal() { pthread_cond_destroy(&m_cond); }

void InterthreadSignal::Signal()
{
    // Without a waiter the generation stays as it is. With one, the new generation is what lets
    // the waiters out of their loops.
    if (m_waiters > 0) {
        ++m_generation;
        pthread_cond_broadcast(&m_cond);
    }
}

void InterthreadSignal::Wait()
{
    // pthread_cond_wait may return without a signal, so the loop ends only when the generation
    // differs from the one noted on entry. The wait releases the mutex, which is how another
    // thread can enter and signal.
    uint64_t gen = m_generation;
    ++m_waiters;
    while (gen == m_generation)
        pthread_cond_wait(&m_cond, &m_mutex);
    --m_waiters;
}

void InterthreadSignal::WaitForMs(int ms)
{
    if (ms <= 0)
        return;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // The deadline is fixed once, so waking early without a signal does not lengthen the wait.
    AddMs(deadline, ms);
    uint64_t gen = m_generation;
    ++m_waiters;
    while (gen == m_generation) {
        if (pthread_cond_timedwait(&m_cond, &m_mutex, &deadline) == ETIMEDOUT)
            break;
    }
    --m_waiters;
}

void InterthreadSignal::WaitUntil(int64_t dueUs)
{
    // Rounds down to whole milliseconds: with 2900 us left it waits 2 ms, and with the remaining
    // 900 us it returns at once, so ThreadMain goes round until the event is due. The limited
    // difference caps one wait at 2147483 ms, about 36 minutes; for a later event the thread just
    // waits again.
    int32_t leftMs = SaturatingDiff(dueUs, GetTimeUs()) / 1000;
    if (leftMs <= 0)
        return;
    WaitForMs(leftMs);
}

// --- timer events -------------------------------------------------------------------
TimerEvent::TimerEvent(AlarmClock* clock) : m_clock(clock)
{
    if (m_clock) {
        SectionLock lock(m_clock->m_signal);
        m_clock->m_events.insert(this);
    }
}

TimerEvent::TimerEvent(AlarmClock* clock, int64_t us) : TimerEvent(clock) { Start(us); }

TimerEvent::~TimerEvent()
{
    Detach();
    m_state = DESTROYED;
}

void TimerEvent::Detach()
{
    // The local copy is needed because m_clock is cleared below while the lock, which belongs to
    // the clock, is still held.
    AlarmClock* clock = m_clock;
    if (!clock)
        return;
    SectionLock lock(clock->m_signal);
    if (m_state == ARMED)
        clock->Remove(this);
    // Fire may be running on the timer thread right now: let it end, and
    // take back what it armed meanwhile.
    clock->WaitNotFiring(this);
    if (m_state == ARMED)
        clock->Remove(this);
    clock->m_events.erase(this);
    m_clock = nullptr;
}

void TimerEvent::Start(int64_t us)
{
    if (!m_clock)
        return;
    SectionLock lock(m_clock->m_signal);
    // The event must leave the queue before m_due changes: the set is sorted by that value and
    // could not find the event under a new one.
    if (m_state == ARMED)
        m_clock->Remove(this);
    if (us <= 0)
        return;
    // Runs before the new due time is computed, so that after a backward jump only the events
    // already queued are shifted.
    m_clock->CheckClockJump();
    m_due = GetTimeUs() + us;
    m_state = ARMED;
    m_clock->Insert(this);
}

void TimerEvent::Cancel()
{
    if (!m_clock)
        return;
    SectionLock lock(m_clock->m_signal);
    if (m_state == ARMED)
        m_clock->Remove(this);
}

TimerEvent::State TimerEvent::GetState() const
{
    if (!m_clock)
        return m_state;
    SectionLock lock(m_clock->m_signal);
    return m_state;
}

int64_t TimerEvent::GetDue() const
{
    if (!m_clock)
        return m_due;
    SectionLock lock(m_clock->m_signal);
    return m_due;
}

// --- alarm clock --------------------------------------------------------------------
AlarmClock::AlarmClock()
{
    // The system timer period is a Windows notion; waits here use the
    // monotonic clock directly, so the period stays at 5 ms.
    m_periodMs = 5;
    // The status block and the reference time are set before the thread starts, because ThreadMain
    // uses both.
    m_status = DriverStatusBlock();
    m_reference = GetTimeUs();
    try {
        m_started = true;
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        m_started = false;
        print_message(0x201, "TimerThread could not be started");
    }
}

AlarmClock::~AlarmClock()
{
    // The stop flag is set and signalled under the lock, so the thread either sees it before it
    // waits or is woken by the signal.
    m_signal.Enter();
    m_stop = true;
    for (TimerEvent* e : m_queue)
        e->m_state = TimerEvent::IDLE;
    m_queue.clear();
    m_signal.Signal();
    m_signal.Leave();
    // The events are unbound only after the join, since a Fire still running may use its clock
    // until then.
    if (m_thread.joinable())
        m_thread.join();
    // Events that outlive their clock must not reach it any more.
    m_signal.Enter();
    for (TimerEvent* e : m_events)
        e->m_clock = nullptr;
    m_events.clear();
    m_signal.Leave();
}

void AlarmClock::Insert(TimerEvent* e)
{
    // Compared before inserting: only a new earliest event shortens the thread's sleep, and a
    // later one needs no wake-up.
    bool first = m_queue.empty() || TimerEventLess()(e, *m_queue.begin());
    m_queue.insert(e);
    if (first)
        m_signal.Signal();
}

void AlarmClock::Remove(TimerEvent* e)
{
    bool first = !m_queue.empty() && *m_queue.begin() == e;
    m_queue.erase(e);
    e->m_state = TimerEvent::IDLE;
    if (first)
        m_signal.Signal();
}

void AlarmClock::WaitNotFiring(TimerEvent* e)
{
    // The lock has to be released in between, because ThreadMain needs it to clear m_firing. On
    // the timer thread itself the loop is skipped, as a Fire would otherwise wait for its own end.
    while (m_firing == e && std::this_thread::get_id() != m_threadId) {
        m_signal.Leave();
        struct timespec ts = {0, 50000};
        nanosleep(&ts, nullptr);
        m_signal.Enter();
    }
}

void AlarmClock::CheckClockJump()
{
    int64_t now = GetTimeUs();
    // GetTimeUs has just stored its reading, so a latest time below the reference means that the
    // clock went back.
    if (LatestTimeUs() < m_reference)
        ShiftQueue(now);
    m_reference = LatestTimeUs();
}

void AlarmClock::ShiftQueue(int64_t now)
{
    if (m_queue.empty())
        return;
    // With due times 5000 and 7000 and now at 1000, d is 4000 and they become 1000 and 3000: the
    // first is due at once and the gap of 2000 stays. A head that is already due needs no shift.
    int64_t d = (*m_queue.begin())->m_due - now;
    if (d <= 0)
        return;
    // The same offset for every event keeps the order of the queue.
    for (TimerEvent* e : m_queue)
        e->m_due -= d;
}

void AlarmClock::Kick()
{
    SectionLock lock(m_signal);
    m_signal.Signal();
}

int64_t AlarmClock::EarliestDue()
{
    SectionLock lock(m_signal);
    return m_queue.empty() ? INT64_MAX : (*m_queue.begin())->m_due;
}

bool AlarmClock::IsFiring()
{
    SectionLock lock(m_signal);
    return m_firing != nullptr;
}

void AlarmClock::ThreadMain()
{
    print_message(0x204, "TimerThread self=%04X thread=%d", unsigned(pthread_self() & 0xFFFF),
                  int(syscall(SYS_gettid)));
    m_signal.Enter();
    m_threadId = std::this_thread::get_id();
    m_signal.Leave();
    while (!m_stop) {
        StatusAdd(m_status, SW_TIMER_PASSES);
        TimerEvent* ev = nullptr;
        m_signal.Enter();
        // Tested again under the lock, because a stop signalled between the loop test and Enter
        // found no waiter and was lost; Wait would then sleep without end.
        if (m_stop) {
            m_signal.Leave();
            break;
        }
        if (m_queue.empty()) {
            m_signal.Wait();
        } else {
            TimerEvent* e = *m_queue.begin();
            int64_t now = GetTimeUs();
            if (now >= e->m_due) {
                // Taken out before firing, so that Fire can arm the same event again. m_firing is
                // set under the same lock, which leaves Detach no gap in which the event is
                // neither queued nor marked.
                m_queue.erase(m_queue.begin());
                e->m_state = TimerEvent::FIRED;
                ev = e;
                m_firing = e;
                StatusAdd(m_status, SW_TIMER_ACTIVE);
            } else if (LatestTimeUs() < m_reference) {
                // The head becomes due now, so the next pass fires it.
                ShiftQueue(now);
                m_reference = LatestTimeUs();
            } else {
                m_reference = LatestTimeUs();
                m_signal.WaitUntil(e->m_due);
            }
        }
        m_signal.Leave();
        if (ev) {
            // Called without the lock, so Fire may itself start or cancel events. m_firing is
            // cleared only after it returns, which is what WaitNotFiring waits for.
            ev->Fire();
            m_signal.Enter();
            m_firing = nullptr;
            m_fired++;
            m_signal.Leave();
            StatusSub(m_status, SW_TIMER_ACTIVE);
        }
    }
}
