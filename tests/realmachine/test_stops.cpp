// A stop arriving in the middle of each operation of the real machine's
// worker: a limit or stop input, an emergency stop and the operator's break,
// during a jog, a positioning move, homing and a probing move.  Whatever the
// operation and the stop, the machine ends idle, standing at its actual
// position with the controller buffer and the trace cleared, homing no
// longer marked as running and its own stop conditions in force.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "config/errors.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/machineparams.h"
#include "motion/condition.h"
#include "motion/tracebuffer.h"
#include "machine_fixture.h"

namespace {

using rmtest::Record;
using rmtest::Vec;

enum class Stop { Limit, Estop, Break };
enum class Operation { Jog, Move, Home, Probe };

struct Case {
    Operation op;
    Stop stop;
};

std::string Name(const Case& c)
{
    const char* ops[] = {"Jog", "Move", "Home", "Probe"};
    const char* stops[] = {"Limit", "Estop", "Break"};
    return std::string(ops[int(c.op)]) + "_" + stops[int(c.stop)];
}
void PrintTo(const Case& c, std::ostream* os) { *os << Name(c); }

class StopInTheMiddle : public rmtest::MachineTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        MachineParams& mp = GetMachineParams();
        mp.Axis[0].HomeSwitchMode = 1;
        mp.Axis[0].RefVelocity = 20;
        IoMapping& io = GetIoMapping();
        rmtest::AddMainModule();
        ASSERT_TRUE(io.AssignInputPin(40, 31, false, "limit+ X"));
        ASSERT_TRUE(io.AssignInputPin(9, 15, false, "probe"));
        ASSERT_TRUE(io.AssignInputPin(30, 11, false, "home X"));
        Connect();
        // A controller that executes ten positions per pause: operations
        // take long enough for the stop to arrive in their middle.  The
        // operator's break comes from the test's thread, which a loaded
        // machine may keep waiting while the worker streams on: once the
        // break is due the controller executes nothing more until the
        // machine has taken it, so it still finds the motion in its middle.
        port.consumeAtOnce = false;
        port.onPause = [this](rmtest::FakeController& c) {
            if (stopped && GetParam().stop == Stop::Break && !breakTaken)
                breakTaken = (machine->GetState() & BackEnd::stateBreak) != 0;
            if (!stopped || GetParam().stop != Stop::Break || breakTaken)
                c.Consume(10);
            if (c.PositionCount() > 60 && !stopped) {
                stopped = true;
                if (GetParam().stop != Stop::Break)
                    c.extraStatus = GetParam().stop == Stop::Limit ? 0x8 : 0x2;
            }
        };
        ASSERT_TRUE(machine->Start());
    }
    std::atomic<bool> stopped{false};
    bool breakTaken = false; // the worker's own
};

TEST_P(StopInTheMiddle, TheMachineEndsIdleSynchronisedAndWithItsOwnStopConditions)
{
    const Case c = GetParam();
    std::atomic<int> programError{1};
    switch (c.op) {
    case Operation::Jog:
        machine->Jog(0, true, 0, 20, false);
        break;
    case Operation::Move:
        machine->MoveTo(Vec(200, 0, 0), 0, 20, true);
        break;
    case Operation::Home:
        machine->Home(1 << 0);
        break;
    case Operation::Probe:
        SetProgramRunner([&](GCodeParser*, RealMachine& m) {
            try {
                Condition until;
                until.AddSignalTerm(Condition::TermInput, 9, true);
                m.StartProgram("probe");
                m.AddLine(Vec(0, 0, -200), 20, false, &until, false);
                m.EndProgram();
                programError = 0;
                return true;
            } catch (const Error_t& e) {
                programError = e.GetCode();
                return false;
            }
        });
        machine->RunProgram();
        break;
    }
    ASSERT_TRUE(WaitUntil([&] { return stopped.load(); }));
    if (c.stop == Stop::Break)
        machine->StopMotion();
    ASSERT_TRUE(WaitUntil([&] { return !(machine->GetState() & BackEnd::stateBusy); }, 10000));
    port.onPause = nullptr;
    port.extraStatus = 0;

    AxisVector actual;
    machine->GetActualPosition(actual);
    EXPECT_EQ(port.BufferLevel(), 0);
    EXPECT_NEAR(machine->GetPlanner().GetPlannedEnd()[0], actual[0], 1e-12);
    EXPECT_NEAR(machine->GetPlanner().GetPlannedEnd()[2], actual[2], 1e-12);
    EXPECT_NEAR(RealState().GetPosition()[0], actual[0], 1e-12);
    EXPECT_LT(actual[0], 100); // stopped in the middle
    EXPECT_GT(actual[2], -100);
    EXPECT_FALSE(machine->IsHomingActive());
    EXPECT_FALSE(machine->IsProbing());
    machine->GetIoCycle().Poll(false); // the closing trace mark is reached
    EXPECT_TRUE(machine->GetTraceBuffer()->IsEmpty());
    EXPECT_EQ(machine->GetActiveStopConditionSet().GetSelectMask(0), machine->GetStopConditions().GetSelectMask(0));
    EXPECT_EQ(machine->GetActiveStopConditionSet().GetEStopMask(0), 0u);
    EXPECT_EQ(machine->GetHomedAxes(), 0);
    if (c.op == Operation::Probe) {
        // A stop input ends a probing move normally; the others end the run.
        const int expected = c.stop == Stop::Limit ? 0 : (c.stop == Stop::Estop ? ERR_ESTOP : ERR_USER_BREAK);
        EXPECT_EQ(programError.load(), expected);
    }
    if (c.stop == Stop::Break && c.op != Operation::Probe) {
        const auto fo = port.Of(Record::FeedOverride);
        bool zero = false;
        for (const Record& r : fo)
            zero = zero || r.value == 0;
        EXPECT_TRUE(zero) << "the break holds the feed first";
    }
    // The machine takes the next command.
    SetProgramRunner(nullptr);
    port.consumeAtOnce = true;
    machine->Jog(1, true, 1, 20, false);
    ASSERT_TRUE(WaitUntil([&] { return !(machine->GetState() & BackEnd::stateBusy); }, 10000));
    machine->GetActualPosition(actual);
    EXPECT_NEAR(actual[1], 1, 1e-9);
    machine.reset();
}

std::vector<Case> AllCases()
{
    std::vector<Case> out;
    for (Operation op : {Operation::Jog, Operation::Move, Operation::Home, Operation::Probe})
        for (Stop s : {Stop::Limit, Stop::Estop, Stop::Break})
            out.push_back({op, s});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Operations, StopInTheMiddle, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return Name(i.param); });

} // namespace
