// Shared set-up of the simulated-machine tests: a temporary program home
// with the parameter files open, nine axes in use, known machine and general
// parameters, a capture of the operator messages, and test clocks.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <wx/string.h>

#include "config/coordinates.h"
#include "config/messages.h"
#include "interp/simulation.h"
#include "tests/common/machineenv.h"

namespace simtest {

// Axes X..W in use with resolution 1000 (tolerance 0.0005), MaxVelocity 100,
// travel [-100 - 10 n, 500 + 10 n] (n the axis index), home switch mode 0;
// work offsets G54..G59 = WorkOffset(1..6) without transformation elements;
// general parameters: milling machine, no keep-out area, mm display,
// DefaultRPM 1000; no tangential tool, no current back end.
void ResetMachine();
AxisVector WorkOffset(int k);
using qvtest::Vec;

// Collects what Print shows in the message list while it lives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    std::vector<wxString> Lines() const { return ring.GetLines(); }

private:
    MessageRing ring;
};

// A clock whose ticks pass as fast as the worker runs (or at `realUs`
// microseconds of real time per call).  `onSleep` runs on the worker in
// every Sleep with the number of that call (1, 2, ...) and the milliseconds.
class TestClock : public SimulationClock {
public:
    explicit TestClock(int realUs = 0) : realUs(realUs) {}
    void Sleep(int ms) override;

    std::atomic<long> calls{0};
    std::atomic<long> elapsedMs{0};
    std::atomic<int> realUs;
    // Set and cleared on the test thread, also while a run goes on (a hold
    // that ends before its run): the worker calls the hook it took under
    // the lock, which stays alive for that call.
    class SleepHook {
    public:
        using Function = std::function<void(long call, int ms)>;
        SleepHook& operator=(Function f)
        {
            auto next = f ? std::make_shared<const Function>(std::move(f)) : nullptr;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_f = std::move(next);
            return *this;
        }
        explicit operator bool() const { return Take() != nullptr; }
        void operator()(long call, int ms) const
        {
            if (const auto f = Take())
                (*f)(call, ms);
        }

    private:
        std::shared_ptr<const Function> Take() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_f;
        }
        mutable std::mutex m_mutex;
        std::shared_ptr<const Function> m_f; // guarded by m_mutex
    };
    SleepHook onSleep;
};

// Holds the worker of a run on the test clock: in each of the clock's
// sleeps the worker waits while `holdWhile` is true, until Release().  A
// test that must act while the machine is still in a move (a stop, a
// refused dialog) holds it there; on the fast clock the move would
// otherwise end before the test thread, held up on a loaded machine, gets
// to it.  A command sent to the machine's worker (a stop) ends the wait,
// so the worker takes it as it would in the move.  The destructor releases
// and unhooks the clock.  Made before the run, on the test thread;
// `holdWhile` runs on the worker.
class WorkerHold {
public:
    WorkerHold(TestClock& clock, BackEnd* machine, std::function<bool()> holdWhile);
    ~WorkerHold();
    void Release() { m_released->store(true); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

private:
    TestClock& m_clock;
    std::shared_ptr<std::atomic<bool>> m_released;
};

} // namespace simtest
