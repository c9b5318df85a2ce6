// A simulated machine on its own worker thread with a test clock and a
// program runner that plays a program of direct stage calls on the worker,
// the way the interpreter's execution loop does.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "config/errors.h"
#include "interp/gcodeparser.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"
#include "motion/trajectorylimits.h"
#include "simenv.h"

namespace simtest {

using namespace std::chrono_literals;

// Polls `pred` until it holds; the limit only guards against a hang.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

using Program = std::function<void(Simulation&)>;

class SimFixture : public ::testing::Test {
protected:
    static constexpr int kBusy = BackEnd::stateBusy;
    static constexpr int kBreak = BackEnd::stateBreak;
    static constexpr int kPaused = BackEnd::statePaused;
    static constexpr int kComplete = BackEnd::stateComplete;
    static constexpr int kError = BackEnd::stateError;

    void SetUp() override
    {
        ResetMachine();
        state = std::make_unique<MachineState>("SimTest");
        sim = std::make_unique<Simulation>(&parser);
        sim->SetMachineState(state.get());
        sim->SetClock(&clock);
        sim->SetProgramRunner([this](GCodeParser& p, const wxString& label) { return RunTestProgram(p, label); });
        ASSERT_TRUE(sim->Start());
    }
    void TearDown() override
    {
        sim.reset();
        state.reset();
        ResetMachine();
    }

    // What the execution loop does around a program: errors are caught and
    // recorded, the end state is answered.
    int RunTestProgram(GCodeParser& p, const wxString& label)
    {
        ++runs;
        lastParser = &p;
        lastLabel = label;
        p.ClearError();
        try {
            if (program)
                program(*sim);
        } catch (const Error_t& e) {
            runError = e.GetCode();
            if (p.IsOk())
                p.SetError(e.GetCode());
            return END_ERROR;
        }
        return END_OF_TEXT;
    }

    bool Idle() const { return (sim->GetState() & (kBusy | kPaused)) == 0; }
    bool WaitIdle() { return WaitFor([&] { return Idle(); }); }

    // Starts `prog` as the loaded program and waits until the machine is
    // idle again.
    void Run(Program prog)
    {
        program = std::move(prog);
        sim->RunProgram();
        ASSERT_TRUE(WaitIdle());
    }
    // Starts `prog` and returns while it runs.
    void Launch(Program prog)
    {
        program = std::move(prog);
        sim->RunProgram();
    }

    AxisVector Position() const
    {
        AxisVector p;
        sim->GetActualPosition(p);
        return p;
    }

    // Members in the order they must outlive each other: the interpreter
    // and the clock outlive the machine.
    GCodeParser parser;
    TestClock clock;
    Program program;
    std::atomic<int> runs{0};
    std::atomic<int> runError{0};
    std::atomic<GCodeParser*> lastParser{nullptr};
    wxString lastLabel;
    std::unique_ptr<MachineState> state;
    std::unique_ptr<Simulation> sim;
};

} // namespace simtest
