// The driver's timer thread and its synchronisation tools.
#include "driver/src/alarmclock.h"
#include "tests/driver/drivertestutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace drvtest;

// Records the manual time at which it fired.
class Probe : public TimerEvent {
public:
    Probe(AlarmClock* c, std::vector<const Probe*>* order = nullptr) : TimerEvent(c), m_order(order) {}
    // Detaches here and not just in the base class: Fire uses members of Probe, which must still
    // exist while a run is in progress.
    ~Probe() override { Detach(); }
    void Fire() override
    {
        // Stored before `fires` is raised, so a test that sees the new count also reads the
        // matching time.
        firedAt = GetTimeUs();
        fires++;
        if (m_order) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_order->push_back(this);
        }
    }
    std::atomic<int64_t> firedAt{0};
    std::atomic<int> fires{0};

private:
    std::vector<const Probe*>* m_order;
    // Shared by all probes, because several of them append to the same vector.
    static std::mutex m_mutex;
};
std::mutex Probe::m_mutex;

TEST(AlarmClock, FiresInDueOrderAndByAddressOnTies)
{
    ManualClock mc;
    AlarmClock clock;
    std::vector<const Probe*> order;
    Probe a(&clock, &order), b(&clock, &order), c(&clock, &order), d(&clock, &order);
    c.Start(3000);
    a.Start(1000);
    d.Start(2000);
    b.Start(2000); // same microsecond as d: the lower address fires first
    EXPECT_EQ(a.GetState(), TimerEvent::ARMED);
    ASSERT_TRUE(RunTimersFor(clock, 5000));
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], &a);
    // The order of local variables in memory is not fixed by the language, so the expected order
    // on the tie is worked out from the real addresses.
    const Probe* first = &b < &d ? &b : &d;
    const Probe* second = &b < &d ? &d : &b;
    EXPECT_EQ(order[1], first);
    EXPECT_EQ(order[2], second);
    EXPECT_EQ(order[3], &c);
    EXPECT_EQ(b.firedAt - a.firedAt, 1000);
    EXPECT_EQ(a.GetState(), TimerEvent::FIRED);
}

TEST(AlarmClock, StartZeroCancelsAndRestartMoves)
{
    ManualClock mc;
    AlarmClock clock;
    Probe a(&clock), b(&clock);
    a.Start(1000);
    a.Start(0);
    EXPECT_EQ(a.GetState(), TimerEvent::IDLE);
    b.Start(1000);
    b.Start(4000); // re-armed: only the later time counts
    // The manual clock has not moved since the Start calls, so this is also the time from which
    // the 4000 counts.
    int64_t t0 = GetTimeUs();
    ASSERT_TRUE(RunTimersFor(clock, 10000));
    EXPECT_EQ(a.fires, 0);
    EXPECT_EQ(b.fires, 1);
    EXPECT_EQ(b.firedAt - t0, 4000);
    b.Cancel(); // not armed: nothing happens
    // Cancelling an event that has already fired leaves it FIRED; it does not fall back to IDLE.
    EXPECT_EQ(b.GetState(), TimerEvent::FIRED);
}

TEST(AlarmClock, ShortWaitsAreNotBlockingOnTheRealClock)
{
    AlarmClock clock;
    Probe a(&clock);
    int64_t t0 = GetTimeUs();
    a.Start(500); // less than a millisecond: passes again until due
    ASSERT_TRUE(WaitFor([&] { return a.fires.load() == 1; }, 2000));
    // The lower bound is strict, since an event must not fire early. The upper one leaves 50 ms
    // for a busy machine.
    EXPECT_GE(a.firedAt - t0, 500);
    EXPECT_LT(a.firedAt - t0, 50000);
}

TEST(AlarmClock, BackwardJumpMakesTheEarliestDueAndKeepsDistances)
{
    ManualClock mc;
    AlarmClock clock;
    Probe a(&clock), b(&clock);
    a.Start(20000);
    b.Start(50000);
    // Before the jump the events are due 20000 and 50000 ahead. Afterwards `a` is due at once and
    // `b` 30000 later, so the gap between them survives and nobody waits an extra hour.
    AdvanceManualDriverTime(-3600LL * 1000000); // the clock goes back an hour
    int64_t jumped = GetTimeUs();
    clock.Kick();
    ASSERT_TRUE(WaitFor([&] { return a.fires.load() == 1; }));
    EXPECT_EQ(a.firedAt, jumped);
    EXPECT_EQ(b.fires, 0);
    EXPECT_EQ(b.GetDue() - jumped, 30000);
    ASSERT_TRUE(RunTimersFor(clock, 30000));
    EXPECT_EQ(b.fires, 1);
    EXPECT_EQ(b.firedAt - jumped, 30000);
}

TEST(AlarmClock, DestroyingTheClockCancelsQueuedEvents)
{
    auto* clock = new AlarmClock;
    Probe a(clock);
    // A minute ahead on the real clock, so the event is still queued when the clock is deleted.
    a.Start(60 * 1000000);
    EXPECT_TRUE(clock->IsRunning());
    delete clock; // returns: the thread has ended
    EXPECT_EQ(a.GetState(), TimerEvent::IDLE);
    a.Start(10); // no clock any more: ignored, no crash
    EXPECT_EQ(a.fires, 0);
}

// Fires slowly and re-arms itself once.
class SlowRearm : public TimerEvent {
public:
    SlowRearm(AlarmClock* c, std::atomic<int>& entered, std::atomic<int>& finished)
        : TimerEvent(c), m_entered(entered), m_finished(finished)
    {
    }
    ~SlowRearm() override { Detach(); }
    void Fire() override
    {
        // The run's number is kept in a local, so only the first run re-arms and the event fires
        // twice in all.
        int n = ++m_entered;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (n == 1)
            Start(1000);
        // Raised as the very last step, so the count shows whether a run was completed or is still
        // under way.
        ++m_finished;
    }

private:
    std::atomic<int>& m_entered;
    std::atomic<int>& m_finished;
};

TEST(AlarmClock, FireMayRearmAndDestructionWaitsForIt)
{
    AlarmClock clock;
    std::atomic<int> entered{0}, finished{0};
    auto* ev = new SlowRearm(&clock, entered, finished);
    ev->Start(100);
    // the first run re-arms; destroy the event while its second run sleeps
    ASSERT_TRUE(WaitFor([&] { return entered.load() == 2; }));
    EXPECT_EQ(finished.load(), 1);
    // Blocks in Detach until the sleeping run is over. The counters belong to the test, so they
    // can still be read once the event is gone.
    delete ev;
    EXPECT_EQ(finished.load(), 2);
    EXPECT_FALSE(clock.IsFiring());
}

TEST(InterthreadSignal, WaitUntilAndWakingEveryWaiter)
{
    InterthreadSignal sig;
    sig.Enter();
    auto t0 = std::chrono::steady_clock::now();
    sig.WaitUntil(GetTimeUs() + 900); // under a millisecond: no wait
    sig.WaitUntil(GetTimeUs() - 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5));
    sig.Leave();

    std::atomic<int> woken{0};
    bool go = false;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            sig.Enter();
            // `go` is a plain bool guarded by the section. The loop checks it again after each
            // wake-up, so a thread that wakes without cause waits on.
            while (!go)
                sig.Wait();
            sig.Leave();
            woken++;
        });
    // A signal is not remembered, so all three threads must be waiting before it is sent; a late
    // one would miss it.
    ASSERT_TRUE(WaitFor([&] {
        SectionLock l(sig);
        return sig.Waiters() == 3;
    }));
    sig.Enter();
    go = true;
    sig.Signal(); // one signal reaches all three
    sig.Leave();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken, 3);

    sig.Enter();
    sig.Signal(); // nobody waits: lost on purpose
    t0 = std::chrono::steady_clock::now();
    sig.WaitForMs(30);
    // Allows one millisecond less than the 30 asked for, as a margin for rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));
    sig.Leave();
}

TEST(DriverClock, SaturatingDiff)
{
    EXPECT_EQ(SaturatingDiff(5, 3), 2);
    // Differences beyond 32 bits stop at the limit and do not wrap. The limits are symmetric, so
    // the negative one is -2147483647.
    EXPECT_EQ(SaturatingDiff(INT64_MAX / 2, 0), 2147483647);
    EXPECT_EQ(SaturatingDiff(0, INT64_MAX / 2), -2147483647);
}

} // namespace
