/*
 * Keeps the spindle time as a stored total plus a running stretch measured on the steady clock.
 * Start notes the moment, Stop adds the stretch to the total, and GetSpindleTimer adds it to its
 * result without changing the state.
 */
#include "config/spindletimer.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

struct SpindleTimer {
    std::mutex mutex;
    double total = 0.0; // minutes; guarded by mutex
    bool running = false; // guarded by mutex
    std::chrono::steady_clock::time_point started; // guarded by mutex
};

SpindleTimer& TheSpindleTimer()
{
    static SpindleTimer t;
    return t;
}

std::atomic<SpindleTimerGate> g_gate{nullptr};

} // namespace

void SetSpindleTimerGate(SpindleTimerGate gate) { g_gate.store(gate); }

void SetSpindleTimer(double minutes)
{
    SpindleTimer& t = TheSpindleTimer();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A running stretch is left alone, so its time since the start still comes on top of the new
    // total.
    t.total = minutes;
}

void StartSpindleTimer()
{
    SpindleTimer& t = TheSpindleTimer();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A second start must not move the start time, or the minutes since the first would be lost.
    if (t.running)
        return;
    t.started = std::chrono::steady_clock::now();
    t.running = true;
}

void StopSpindleTimer()
{
    SpindleTimer& t = TheSpindleTimer();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.running)
        return;
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t.started);
    // Only whole seconds count: 90.9 s add 90 / 60 = 1.5 minutes.
    t.total += secs.count() / 60.0;
    t.running = false;
}

bool IsSpindleTimerRunning()
{
    SpindleTimer& t = TheSpindleTimer();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.running;
}

double GetSpindleTimer()
{
    const SpindleTimerGate gate = g_gate.load();
    // Asked before locking: the mutex is not recursive, so a gate that used the timer would
    // otherwise block itself.
    const bool counting = gate && gate();
    SpindleTimer& t = TheSpindleTimer();
    std::lock_guard<std::mutex> lock(t.mutex);
    double minutes = t.total;
    if (t.running && counting) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - t.started);
        minutes += secs.count() / 60.0;
    }
    return minutes;
}
