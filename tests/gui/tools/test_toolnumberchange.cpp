// "change number only" of the tool change dialog, run by the test's thread
// in the window's place against a real machine and its worker thread, on
// the recording controller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "gui/tools/toolchangedialog.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/realmachine/rmtest.h"

namespace {

bool WaitUntil(const std::function<bool()>& f, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f();
}

// The M6 of the change runs as a program run on the worker that is held
// until released: it has a move queued with the feed held at 0 by the
// operator, and serves the commands sent meanwhile, as the interpreter
// does between its blocks.  The controller executes nothing until the
// release.
class NumberOnlyOnTheWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        port.Reset();
        machine = std::make_unique<RealMachine>(nullptr, &port);
        ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
        port.consumeAtOnce = false;
        port.onPause = [this](rmtest::FakeController& c) {
            if (release)
                c.Consume();
        };
        SetProgramRunner([this](GCodeParser*, RealMachine& m) {
            m.StartProgram("M6");
            m.AddLine(rmtest::Vec(1, 0, 0), 10, false, nullptr, false);
            running = true;
            while (!release) {
                m.OnProgress(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            modeAtTheEnd = GetGeneralParams().GetToolChangeModeShared();
            m.EndProgram();
            return true;
        });
        ASSERT_TRUE(machine->Start());
        machine->SetFeedOverride(0); // the operator holds the feed
        GetGeneralParams().ToolChangeMode = 1;
    }
    void TearDown() override
    {
        Release();
        RestoreToolChangeModeWhenIdle(*machine);
        machine.reset();
        SetProgramRunner(nullptr);
        GetGeneralParams().ToolChangeMode = 0;
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        rmtest::ResetMachine();
    }
    void Release()
    {
        release = true;
        if (window.joinable())
            window.join();
        EXPECT_TRUE(WaitUntil([this] { return !machine->IsBusy(); }, 20000));
    }
    // The window's change, its bounded wait for the worker ending at once.
    void StartWindowChange()
    {
        window = std::thread([this] {
            idle = ChangeToolNumberOnly(*machine, [this] { return !machine->IsBusy(); });
            returned = true;
        });
    }

    rmtest::FakeController port;
    std::unique_ptr<RealMachine> machine;
    std::thread window;
    std::atomic<bool> release{false}, running{false}, returned{false}, idle{true};
    std::atomic<int> modeAtTheEnd{-1};
};

// The fault this guards against: the window sent the worker's wait for
// standstill, which has no bound while the feed is held at 0, and so waited
// as long as the operator held it.
TEST_F(NumberOnlyOnTheWorker, TheWindowDoesNotWaitForAMachineHeldAtFeedZero)
{
    StartWindowChange();
    // A generous bound for a call that returns at once: it only keeps a
    // failing case from hanging the program.
    EXPECT_TRUE(WaitUntil([this] { return returned.load(); }, 10000)) << "the window waits on the machine";
    EXPECT_TRUE(WaitUntil([this] { return running.load(); }, 10000));
    EXPECT_FALSE(idle) << "the held M6 is reported as ended";
    Release();
    EXPECT_TRUE(returned);
}

// The fault this guards against: the window's bounded wait ran out while
// the M6 still ran, and the configured mode was put back under it, so that
// the M6 changed the tool for real.
TEST_F(NumberOnlyOnTheWorker, TheModeIsRestoredOnlyOnceTheM6HasEnded)
{
    StartWindowChange();
    ASSERT_TRUE(WaitUntil([this] { return returned.load() && running.load(); }, 10000));
    EXPECT_FALSE(idle);
    EXPECT_EQ(GetGeneralParams().GetToolChangeModeShared(), 2) << "restored under the running M6";
    EXPECT_FALSE(RestoreToolChangeModeWhenIdle(*machine)); // a tick while the M6 runs
    Release();
    EXPECT_EQ(modeAtTheEnd, 2);
    EXPECT_TRUE(RestoreToolChangeModeWhenIdle(*machine)); // the next tick
    EXPECT_EQ(GetGeneralParams().ToolChangeMode, 1);
    EXPECT_TRUE(RestoreToolChangeModeWhenIdle(*machine)); // nothing pending
}

} // namespace
