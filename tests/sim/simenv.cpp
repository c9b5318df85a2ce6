/*
 * Puts the global machine state into a known condition and gives tests control over simulated
 * time. ResetMachine is handed to the shared test environment as its reset. Each tick of a
 * simulation on a TestClock passes through the clock's hook, where WorkerHold can keep the worker
 * waiting.
 */
#include "simenv.h"

#include <chrono>
#include <thread>

#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/offsetmapping.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/machineenv.h"

namespace simtest {

namespace {

[[maybe_unused]] ::testing::Environment* const s_env = qvtest::AddMachineEnvironment(&ResetMachine);

} // namespace

AxisVector WorkOffset(int k) { return Vec(100.0 * k, 10.0 * k, -5.0 * k); }

void ResetMachine()
{
    // The general parameters come first: the axis assignment and the clamp
    // read the machine type.
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.AtcHasKeepout = false;
    gp.DisplayInch = false;
    gp.TreatWasZ = false;
    gp.DefaultRPM = 1000;
    gp.CvAccLimited = false;
    qvtest::SetNineAxes([](AxisParams& a) {
        a.WorkAcceler = 1000;
        a.StopAcceler = 1000;
        a.HomePosition = 0;
        a.HomeSwitchMode = 0;
    });
    MachineParams& mp = GetMachineParams();
    mp.SafeZLevel = 50;
    mp.BaseTransformation.ClearAll();
    qvtest::SetWorkOffsets(WorkOffset, true);
    for (int k = 1; k <= 6; k++)
        SetOffsetSurfaceMapping(k, false);
    SetTangentialTool(false);
    currentBackEnd = nullptr;
    SetCurrentState(nullptr);
}

MessageCapture::MessageCapture() { SetGlobalMessageList(&ring); }
MessageCapture::~MessageCapture() { SetGlobalMessageList(nullptr); }

namespace {
// The worker's mailbox as the machine itself reads it between its ticks.
struct MailboxPeek : Simulation {
    // Naming the member through the derived class gives access to it, and the resulting pointer
    // still fits a plain Simulation.
    static bool CommandWaiting(Simulation& machine) { return (machine.*(&MailboxPeek::CommandPending))(); }
};
} // namespace

WorkerHold::WorkerHold(TestClock& clock, BackEnd* machine, std::function<bool()> holdWhile)
    : m_clock(clock), m_released(std::make_shared<std::atomic<bool>>(false))
{
    Simulation* sim = dynamic_cast<Simulation*>(machine);
    // The hook shares ownership of the flag, since a call may outlast the WorkerHold. With sim
    // null, only Release or holdWhile ends the wait.
    m_clock.onSleep = [released = m_released, sim, holdWhile = std::move(holdWhile)](long, int) {
        while (!released->load() && !(sim && MailboxPeek::CommandWaiting(*sim)) && holdWhile())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

WorkerHold::~WorkerHold()
{
    // Release comes first: a worker already waiting runs its own copy of the hook, which unhooking
    // would not end.
    Release();
    m_clock.onSleep = nullptr;
}

void TestClock::Sleep(int ms)
{
    // Both counters advance before the hook, so it sees the current sleep included.
    const long n = ++calls;
    elapsedMs += ms;
    onSleep(n, ms);
    const int us = realUs.load();
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    else
        std::this_thread::yield();
}

} // namespace simtest
