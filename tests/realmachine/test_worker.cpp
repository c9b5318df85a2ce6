// The worker command loop: program runs and MDI texts on the worker, stop,
// pause and continue, deferred stops and the run-state word.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "interp/gcodeparser.h"
#include "machine_fixture.h"

namespace {

using rmtest::Record;
using rmtest::Vec;

// Polls f on the calling thread about once a millisecond until it is true or the time is up, and
// returns the last answer. The worker changes what f reads while it is being read, so conditions
// should look at atomics or at the machine's own state.
bool WaitFor(const std::function<bool()>& f, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A last look after the deadline: a condition that turned true during the final sleep still
    // counts, and with ms = 0 f is still asked once.
    return f();
}

class Worker : public rmtest::MachineTest {
protected:
    void SetUp() override
    {
        rmtest::MachineTest::SetUp();
        ASSERT_TRUE(machine->Start());
    }
    void TearDown() override
    {
        // Lets a runner still in its holding loop fall through to EndProgram, for instance after a
        // failed ASSERT left the test early. It has to come before the join on the next line.
        release = true;
        machine.reset(); // the worker gets the exit command and is joined
        // Taken away only after the worker is joined, so no run can be inside the runner while it
        // is replaced.
        SetProgramRunner(nullptr);
        rmtest::MachineTest::TearDown();
    }
    // A run that moves, then keeps serving commands until released, the
    // way the interpreter runs a long program.  The user break ends it.
    void InstallHoldingRunner()
    {
        SetProgramRunner([this](GCodeParser*, RealMachine& m) {
            // Counted on entry: runs == 1 tells a waiting test that the run has begun, not that
            // its move is done.
            ++runs;
            runThread = std::this_thread::get_id();
            try {
                m.StartProgram("test");
                m.AddLine(Vec(1, 0, 0), 10, false, nullptr, false);
                while (!release) {
                    m.OnProgress(0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                m.EndProgram();
                return true;
            } catch (const Error_t& e) {
                // The code is stored before the program is closed, so it is final once the machine
                // is no longer busy. Returning false makes the run count as failed instead of
                // complete.
                breakCode = e.GetCode();
                m.EndProgram();
                return false;
            }
        });
    }
    int State() { return machine->GetState(); }

    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::atomic<int> breakCode{0};
    std::thread::id runThread;
};

// The fault this guards against: an exception other than the machine's own
// errors was thrown on out of the command loop, which ended the worker
// thread (and with it the program).  Each such exception ends its command:
// the machine is no longer busy and takes the next one.
TEST_F(Worker, AnUnexpectedExceptionEndsItsCommandAndTheWorkerGoesOn)
{
    // One exception derived from std::exception and one plain int: a handler for std::exception
    // alone would miss the second.
    const std::function<void()> throwers[] = {
        [] { throw std::runtime_error("worn out"); },
        [] { throw 42; },
    };
    SetProgramRunner([&](GCodeParser*, RealMachine&) {
        // The count before the increment picks the thrower: runs 0 and 1 throw, run 2 returns
        // true.
        const int run = runs++;
        if (run < int(std::size(throwers)))
            throwers[run]();
        return true;
    });
    for (int run = 1; run <= int(std::size(throwers)) + 1; ++run) {
        SCOPED_TRACE(run);
        machine->RunMdi("G4 P0");
        // Both parts are needed. The count alone is reached while the command still runs, and "not
        // busy" alone may hold before the worker has taken it. The next text must not meet a busy
        // machine, which would ignore it.
        EXPECT_TRUE(WaitFor([&] { return runs.load() == run && !(State() & BackEnd::stateBusy); }));
    }
    EXPECT_TRUE(machine->IsStarted());
}

TEST_F(Worker, AProgramRunsOnTheWorkerAndCompletes)
{
    SetProgramRunner([this](GCodeParser*, RealMachine& m) {
        runThread = std::this_thread::get_id();
        m.StartProgram("test");
        m.SetLine(1);
        m.AddLine(Vec(5, 0, 0), 10, false, nullptr, false);
        m.SetLine(2);
        m.AddLine(Vec(5, 5, 0), 10, false, nullptr, false);
        m.EndProgram();
        return true;
    });
    machine->RunProgram();
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::stateComplete; }));
    EXPECT_FALSE(State() & BackEnd::stateBusy);
    EXPECT_NE(runThread, std::this_thread::get_id());
    AxisVector p;
    machine->GetActualPosition(p);
    EXPECT_DOUBLE_EQ(p[0], 5);
    EXPECT_DOUBLE_EQ(p[1], 5);
    EXPECT_EQ(machine->GetCursor(), 2);
}

// A run that has moved nothing yet reports no line of the run before: its
// stop would resume there (past the end of a shorter program, or on its
// opening "%").
TEST_F(Worker, ANewRunReportsNoLineOfTheRunBefore)
{
    // -1 means the second run has not read the cursor yet; the wait below takes any value from 0
    // up as the sign that it has.
    std::atomic<int> seen{-1};
    SetProgramRunner([&](GCodeParser*, RealMachine& m) {
        m.StartProgram("first");
        m.SetLine(3);
        m.AddLine(Vec(5, 0, 0), 10, false, nullptr, false);
        m.EndProgram();
        return true;
    });
    machine->RunProgram();
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::stateComplete; }));
    ASSERT_EQ(machine->GetCursor(), 3);
    SetProgramRunner([&](GCodeParser*, RealMachine& m) {
        m.StartProgram("second");
        m.SetLine(2);
        m.AddCmd(NcCommand('G', 90, 0.0, true)); // a block that moves nothing
        // Read inside the run, before EndProgram, because a stop at this point would report this
        // line.
        seen = m.GetCursor();
        m.EndProgram();
        return true;
    });
    machine->RunProgram();
    // Waits on seen and not on stateComplete, which the first run has already set.
    ASSERT_TRUE(WaitFor([&] { return seen.load() >= 0 && !(State() & BackEnd::stateBusy); }));
    EXPECT_NE(seen.load(), 3);
    EXPECT_NE(machine->GetCursor(), 3);
}

TEST_F(Worker, ARunWhileBusyIsAnsweredAndIgnored)
{
    InstallHoldingRunner();
    machine->RunProgram();
    ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));
    machine->RunProgram(); // answered at once, does nothing
    machine->RunMdi("G0 X0");
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(State() & BackEnd::stateBusy);
    machine->SetFeedOverride(30); // served inside the run
    // Released only after the commands are sent, so each of them meets a busy machine.
    release = true;
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::stateComplete; }));
    // Checked again after the end, when a command that was queued instead of dropped could have
    // started a second run.
    EXPECT_EQ(runs.load(), 1);
    EXPECT_DOUBLE_EQ(machine->GetFeedOverride(), 30);
    bool sent = false;
    // Other overrides may have been sent as well, so one record of 20 is enough.
    for (const Record& r : port.Of(Record::FeedOverride))
        sent = sent || std::fabs(r.value - 20) < 1e-9; // 30 % x 2/3
    EXPECT_TRUE(sent);
}

TEST_F(Worker, AStopEndsTheRunWithTheUserBreak)
{
    InstallHoldingRunner();
    machine->RunProgram();
    ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));
    machine->StopProgram(true);
    ASSERT_TRUE(WaitFor([&] { return !(State() & BackEnd::stateBusy); }));
    EXPECT_EQ(breakCode.load(), ERR_USER_BREAK);
    EXPECT_TRUE(State() & BackEnd::stateBreak);
    EXPECT_TRUE(State() & BackEnd::stateError);
    EXPECT_FALSE(State() & BackEnd::stateComplete);
}

TEST_F(Worker, AStopDuringAPauseBreaksThePauseLoop)
{
    SetProgramRunner([this](GCodeParser*, RealMachine& m) {
        try {
            m.StartProgram("test");
            m.AddLine(Vec(1, 0, 0), 10, false, nullptr, false);
            // The pause begins with this command and the stop ends it with an Error_t, so the
            // catch below closes the program.
            m.AddCmd(NcCommand('M', 0));
            m.EndProgram();
            return true;
        } catch (const Error_t& e) {
            breakCode = e.GetCode();
            m.EndProgram();
            return false;
        }
    });
    machine->RunProgram();
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::statePaused; }));
    // A paused run is not busy, so waiting for the busy bit to clear would not tell a pause from
    // an end.
    EXPECT_FALSE(State() & BackEnd::stateBusy);
    machine->PollIo(); // served by the pause loop
    machine->StopProgram(false);
    // The code is set inside the runner, while the state word may settle a little later, hence two
    // waits.
    ASSERT_TRUE(WaitFor([&] { return breakCode.load() != 0; }));
    ASSERT_TRUE(WaitFor([&] { return !(State() & BackEnd::statePaused); }));
    EXPECT_EQ(breakCode.load(), ERR_USER_BREAK);
    EXPECT_TRUE(State() & BackEnd::stateBreak);
}

TEST_F(Worker, ContinueEndsAPauseAndDoesNothingOtherwise)
{
    machine->ContinueProgram();
    EXPECT_EQ(State() & (BackEnd::stateBusy | BackEnd::statePaused), 0);
    SetProgramRunner([this](GCodeParser*, RealMachine& m) {
        m.StartProgram("test");
        m.AddCmd(NcCommand('M', 0));
        // This move stands behind the pause, so X = 2 at the end shows that the run went on past
        // it.
        m.AddLine(Vec(2, 0, 0), 10, false, nullptr, false);
        m.EndProgram();
        return true;
    });
    machine->RunProgram();
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::statePaused; }));
    machine->ContinueProgram();
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::stateComplete; }));
    AxisVector p;
    machine->GetActualPosition(p);
    EXPECT_DOUBLE_EQ(p[0], 2);
}

TEST_F(Worker, AStopWhileStopsAreHeldBackIsDeferred)
{
    RealState().SetModalFlag(MODE_DEFERRED_STOP, true);
    InstallHoldingRunner();
    machine->RunProgram();
    ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));
    machine->StopProgram(false);
    // Read without waiting: the flag is expected to be set by the time StopProgram returns.
    EXPECT_TRUE(State() & BackEnd::stateDeferredBreak);
    EXPECT_FALSE(State() & BackEnd::stateBreak);
    EXPECT_TRUE(State() & BackEnd::stateBusy); // the run goes on
    release = true;
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::stateComplete; }));
    EXPECT_FALSE(State() & BackEnd::stateDeferredBreak);
    // Cleared by hand so that the held-back stops do not carry over into a later test.
    RealState().ClearModalFlag(MODE_DEFERRED_STOP);
}

TEST_F(Worker, AStopWhileIdleStartsTheNoMotionTimer)
{
    machine->StopMotion();
    EXPECT_EQ(machine->GetNoMotionTime(), 1);
    machine->PollIo(); // the idle poll counts it on
    EXPECT_EQ(machine->GetNoMotionTime(), 2);
}

TEST_F(Worker, AnMdiTextRunsOnItsOwnParserAndTheMainOneComesBack)
{
    GCodeParser mainParser(wxString("G1 X0"));
    // The old machine must go first: assigning the new one directly would build it while the old
    // worker still used the same port.
    machine.reset();
    port.Reset();
    machine = std::make_unique<RealMachine>(&mainParser, &port);
    ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
    ASSERT_TRUE(machine->Start());
    std::atomic<GCodeParser*> seen{nullptr};
    std::atomic<bool> wasCurrent{false};
    // The return type is spelled out because a body that only throws would be deduced as void.
    SetProgramRunner([&](GCodeParser* p, RealMachine& m) -> bool {
        seen = p;
        // Compared during the run, as the main parser is current again afterwards.
        wasCurrent = m.GetParser() == p;
        throw Error_t(ERR_USER_BREAK); // an error leaves the run: the parser still comes back
    });
    machine->RunMdi("G1 X1");
    ASSERT_TRUE(WaitFor([&] { return !(State() & BackEnd::stateBusy) && seen.load(); }));
    // The parser of the MDI text may be gone by now, so seen is only compared as an address.
    EXPECT_NE(seen.load(), &mainParser);
    EXPECT_TRUE(wasCurrent.load());
    EXPECT_EQ(machine->GetParser(), &mainParser);
    EXPECT_TRUE(State() & BackEnd::stateError);

    seen = nullptr;
    SetProgramRunner([&](GCodeParser* p, RealMachine&) {
        seen = p;
        return true;
    });
    machine->RunProgram();
    // The MDI run ended in an error, so a stateComplete seen here belongs to this run.
    ASSERT_TRUE(WaitFor([&] { return State() & BackEnd::stateComplete; }));
    EXPECT_EQ(seen.load(), &mainParser);
    // mainParser is a local of this test and TearDown runs after it is destroyed, so the machine
    // that points to it must end here.
    machine.reset();
}

} // namespace
