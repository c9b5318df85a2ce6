// Manual motion against the recording controller: the jog with its limit
// switch set, the positioning move, homing without switches (set-only,
// mode 0, excluded axes), a stop in the middle of homing, probing moves,
// the bounded wait for standstill and the handwheel jog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "config/errors.h"
#include "config/parafile.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine_fixture.h"
#include "realmachine/spindlemapping.h"
#include "tests/common/testutil.h"

namespace {

using rmtest::kCounts;
using rmtest::Record;
using rmtest::Vec;

// Limit- and limit+ of X on pins 30, 31 (bits 8, 9), of Y on 32, 33 (bits
// 10, 11); the home switches of X and Y on pins 11, 12 (bits 1, 2); output
// 27 on pin 14.
class Manual : public rmtest::MachineTest {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        IoMapping& io = GetIoMapping();
        main = rmtest::AddMainModule();
        ASSERT_TRUE(io.AssignInputPin(20, 30, false, "limit- X"));
        ASSERT_TRUE(io.AssignInputPin(40, 31, false, "limit+ X"));
        ASSERT_TRUE(io.AssignInputPin(21, 32, false, "limit- Y"));
        ASSERT_TRUE(io.AssignInputPin(41, 33, false, "limit+ Y"));
        ASSERT_TRUE(io.AssignInputPin(30, 11, false, "home X"));
        ASSERT_TRUE(io.AssignInputPin(31, 12, false, "home Y"));
        ASSERT_TRUE(io.AssignOutputPin(27, 14, "homed"));
        Connect();
    }
    // Bit of an input signal in the main module's word.
    static uint32_t Bit(int pin) { return 1u << CncVantuModule().InputBit(pin); }
    const StopConditions& Active() { return machine->GetActiveStopConditionSet(); }
    AxisVector Actual()
    {
        AxisVector p;
        machine->GetActualPosition(p);
        return p;
    }

    CncVantuModule* main = nullptr;
};

TEST_F(Manual, TheMachinesOwnSetStopsAtEveryLimitSwitch)
{
    const StopConditions& own = machine->GetStopConditions();
    EXPECT_EQ(own.GetSelectMask(0), Bit(30) | Bit(31) | Bit(32) | Bit(33));
    EXPECT_EQ(own.GetEStopMask(0), 0u);
    EXPECT_EQ(Active().GetSelectMask(0), own.GetSelectMask(0));
}

// Standing on limit- of X, a jog in + runs with a set of its own: the switch
// behind it is left out, the one ahead stops it (emergency class).
TEST_F(Manual, AJogOffALimitSwitchTakesTheSwitchesOfItsDirection)
{
    struct Case {
        int axis2;
        uint32_t estop;
    };
    for (const Case c : {Case{-1, Bit(31)}, Case{1, Bit(31) | Bit(33)}}) {
        SCOPED_TRACE(c.axis2);
        main->SetInputWord(Bit(30));
        machine->GetIoCycle().Poll(false);
        uint32_t seenSelect = 99, seenEstop = 0;
        port.onPause = [&](rmtest::FakeController&) {
            seenSelect = Active().GetSelectMask(0);
            seenEstop = Active().GetEStopMask(0);
        };
        port.ClearRecords();
        machine->ExecuteJog(0, true, c.axis2, true, 5, 20, false);
        port.onPause = nullptr;
        EXPECT_EQ(seenSelect, 0u);
        EXPECT_EQ(seenEstop, c.estop);
        EXPECT_FALSE(port.Of(Record::ClearBuffer).empty());
        EXPECT_NEAR(Actual()[0], machine->GetPlanner().GetPlannedEnd()[0], 1e-12);
        // Afterwards the machine's own set again.
        EXPECT_EQ(Active().GetSelectMask(0), machine->GetStopConditions().GetSelectMask(0));
        EXPECT_EQ(Active().GetEStopMask(0), 0u);
        main->SetInputWord(0);
    }
}

TEST_F(Manual, AJogAwayFromNoSwitchKeepsTheOwnSet)
{
    uint32_t seen = 0;
    port.onPause = [&](rmtest::FakeController&) { seen = Active().GetSelectMask(0); };
    machine->ExecuteJog(1, false, -1, false, 2, 20, false);
    port.onPause = nullptr;
    EXPECT_EQ(seen, machine->GetStopConditions().GetSelectMask(0));
    EXPECT_NEAR(Actual()[1], -2, 1e-9);
    EXPECT_EQ(machine->GetNoMotionTime(), 1); // the no-motion timer runs
}

// A stop in the middle of a jog: caught, the machine stands synchronised
// at its actual position, the own set in force.
TEST_F(Manual, AStopInTheMiddleOfAJogEndsItCleanly)
{
    for (int status : {0x8, 0x2}) {
        SCOPED_TRACE(status);
        int pauses = 0;
        port.onPause = [&](rmtest::FakeController& c) {
            if (++pauses == 2)
                c.extraStatus = status;
        };
        const AxisVector start = Actual();
        machine->ExecuteJog(0, true, -1, false, 0, 20, false);
        port.onPause = nullptr;
        port.extraStatus = 0;
        EXPECT_TRUE(machine->GetState() & BackEnd::stateCatch);
        const AxisVector p = Actual();
        EXPECT_GT(p[0], start[0]);
        EXPECT_LT(p[0], start[0] + 100); // stopped long before the soft limit
        EXPECT_NEAR(machine->GetPlanner().GetPlannedEnd()[0], p[0], 1e-12);
        EXPECT_NEAR(RealState().GetPosition()[0], p[0], 1e-12);
        EXPECT_EQ(RealState().GetAxisVar('F'), 0);
        EXPECT_EQ(Active().GetSelectMask(0), machine->GetStopConditions().GetSelectMask(0));
        EXPECT_FALSE(port.Of(Record::ClearBuffer).empty());
        port.ClearRecords();
        machine->GetIoCycle().Poll(false);
        machine->GetIoCycle().Poll(false);
        machine->GetIoCycle().Poll(false);
    }
}

TEST_F(Manual, AnOpenDoorInTheLimitedModeLowersTheJogSpeed)
{
    GeneralParams& gp = GetGeneralParams();
    gp.SafetyDoorMode = 3;
    gp.ReducedSpeed = 600;
    machine->GetSafety().SetDoorState(SafetyPlc::DoorLimited);
    for (double requested : {50.0, 8.0}) {
        double speed = requested;
        machine->LimitJogSpeedForDoor(speed);
        EXPECT_DOUBLE_EQ(speed, std::min(requested, 10.0));
    }
    machine->GetSafety().SetDoorState(SafetyPlc::DoorActive);
    double speed = 50;
    machine->LimitJogSpeedForDoor(speed);
    EXPECT_DOUBLE_EQ(speed, 50);
}

// The door mode that allows slow jogging, with a reduced speed the file
// holds as no usable speed (none, zero, negative, no finite number) or above
// what the configuration dialog takes: the jog with the door open is still
// slowed, to a speed the dialog could set (at most 2000 mm/min).
TEST_F(Manual, AnOpenDoorSlowsTheJogWhateverReducedSpeedTheFileHolds)
{
    machine->GetSafety().SetDoorState(SafetyPlc::DoorLimited);
    for (const char* text : {"", "ReducedSpeed=0\n", "ReducedSpeed=-600\n", "ReducedSpeed=nan\n",
                             "ReducedSpeed=inf\n", "ReducedSpeed=50000\n"}) {
        SCOPED_TRACE(text);
        qvtest::TempDir dir(false);
        qvtest::WriteFile(dir / "ParameterTable.txt", std::string("SafetyDoorMode=3\n") + text);
        ParaFile file(ParaFile::FindReplace);
        ASSERT_TRUE(file.Open(wxString::FromUTF8((dir / "ParameterTable.txt").string())));
        GeneralParams read;
        read.Read(file, true);
        GeneralParams& gp = GetGeneralParams();
        gp.SafetyDoorMode = read.SafetyDoorMode;
        gp.ReducedSpeed = read.ReducedSpeed;
        double speed = 50; // mm/s
        machine->LimitJogSpeedForDoor(speed);
        EXPECT_GT(speed, 0);
        EXPECT_LE(speed, 2000.0 / 60);
    }
}

// The largest step of channel c between two positions sent, in mm.
double LargestStep(const rmtest::FakeController& port, int c)
{
    const auto pos = port.Positions();
    double worst = 0;
    for (size_t i = 1; i < pos.size(); ++i)
        worst = std::max(worst, std::fabs(pos[i][c] - pos[i - 1][c]) / kCounts);
    return worst;
}

TEST_F(Manual, AMoveWithoutSpeedGoesAtTheAxesOwnMaximum)
{
    machine->ExecuteMoveTo(Vec(50, 0, 0), 0, 0, true);
    EXPECT_NEAR(Actual()[0], 50, 1e-9);
    EXPECT_NEAR(LargestStep(port, 0), 50 * 0.005, 1e-3); // MaxVelocity 50, not 150
}

TEST_F(Manual, AMoveGoesOverTheSafeLevelUnlessDirect)
{
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        port.ClearRecords();
        machine->ExecuteMoveTo(Vec(direct ? 10 : 0, 20, -5), 15, 20, direct);
        EXPECT_NEAR(Actual()[1], 20, 1e-9);
        EXPECT_NEAR(Actual()[2], -5, 1e-9);
        double highest = -1e9;
        for (const auto& p : port.Positions())
            highest = std::max(highest, p[2] / kCounts);
        if (direct) {
            EXPECT_LE(highest, 0 + 1e-9);
        } else {
            EXPECT_NEAR(highest, 15, 1e-9);
        }
    }
}

TEST_F(Manual, WFollowingZStaysUpDuringLiftAndTravel)
{
    rmtest::ResetMachine({9}); // W on channel 3
    Connect();
    const int w = GetAxisConfig().ChannelOfAxisLetter('W');
    ASSERT_GE(w, 0);
    GetGeneralParams().TreatWasZ = true;
    AxisVector start = Vec(0, 0, 0);
    start[w] = 8;
    machine->ExecuteMoveTo(start, 0, 20, true);
    port.ClearRecords();
    AxisVector target = Vec(30, 0, 0);
    target[w] = 2;
    machine->ExecuteMoveTo(target, 10, 20, false);
    EXPECT_NEAR(Actual()[w], 2, 1e-9);
    // W goes down only with the last move, once X has arrived.
    const int c = GetAxisConfig().MasterChannel(w);
    for (const auto& p : port.Positions()) {
        if (p[0] / kCounts < 30 - 1e-9) {
            EXPECT_NEAR(p[c] / kCounts, 8, 1e-9);
        }
    }
}

// --- homing ---------------------------------------------------------------

TEST(HomingSwitches, TheModeDecidesDirectionHomePositionAndSwitches)
{
    struct Case {
        int mode;
        bool driven;
        int direction;
        double home;
        int limit, opposite;
    };
    AxisParams a;
    a.MinPosition = -5;
    a.MaxPosition = 300;
    a.HomePosition = 12;
    for (const Case c : {Case{0, false, 0, 12, 0, 0}, Case{1, true, -1, -5, 22, 42}, Case{2, true, 1, 300, 42, 22},
                         Case{3, true, -1, 12, 22, 42}, Case{4, true, 1, 12, 42, 22}, Case{5, false, 0, 12, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        a.HomeSwitchMode = c.mode;
        int dir = 9, home = 0, limit = 0, opposite = 0;
        double pos = 0;
        EXPECT_EQ(GetHomingSwitches(a, 2, dir, pos, home, limit, opposite), c.driven);
        EXPECT_EQ(pos, c.home);
        EXPECT_EQ(home, 32);
        if (c.driven) {
            EXPECT_EQ(dir, c.direction);
            EXPECT_EQ(limit, c.limit);
            EXPECT_EQ(opposite, c.opposite);
        }
    }
}

TEST_F(Manual, AxesWithoutSwitchesOrSetOnlyTakeTheirHomePositionWithoutMoving)
{
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < 3; ++n) {
        mp.Axis[n].HomePosition = 10 + n;
        mp.Axis[n].HomeSwitchMode = n == 2 ? 0 : 3; // 3: the switch below, home at HomePosition
    }
    machine->ExecuteHome(1 << 2, false); // Z: mode 0
    EXPECT_TRUE(port.Positions().empty());
    EXPECT_EQ(machine->GetHomedAxes(), 4);
    EXPECT_NEAR(Actual()[2], 12, 1e-9);
    EXPECT_FALSE(RealState().TestModeBit(MODE_HOMED));
    machine->ExecuteHome(-1, true); // everything, set only
    EXPECT_TRUE(port.Positions().empty());
    EXPECT_EQ(machine->GetHomedAxes(), 7);
    EXPECT_NEAR(Actual()[0], 10, 1e-9);
    EXPECT_NEAR(Actual()[1], 11, 1e-9);
    EXPECT_TRUE(RealState().TestModeBit(MODE_HOMED));
    EXPECT_TRUE(machine->GetOutput(27));
}

TEST_F(Manual, AnExcludedAxisIsOnlySetWhenAllAreHomedButMovesWhenHomedAlone)
{
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < 3; ++n)
        mp.Axis[n].HomeSwitchMode = 0;
    mp.Axis[1].HomeSwitchMode = 3;
    mp.Axis[1].HomeExclude = true;
    mp.Axis[1].HomePosition = 4;
    mp.Axis[1].RefVelocity = 200; // the approach that finds no switch is short
    mp.Axis[1].MinPosition = -2;
    mp.Axis[1].MaxPosition = 5;
    mp.ClampAxes();
    machine->ExecuteHome(-1, false);
    EXPECT_TRUE(port.Positions().empty());
    EXPECT_EQ(machine->GetHomedAxes(), 7);
    EXPECT_NEAR(Actual()[1], 4, 1e-9);
    machine->ClearHomedAxes();
    machine->ExecuteHome(1 << 1, false);
    EXPECT_FALSE(port.Positions().empty()); // driven; no switch here: not homed
    EXPECT_EQ(machine->GetHomedAxes() & 2, 0);
}

// The fault this guards against: a stop inside a homing move left homing
// marked as running, the lead-screw mapping and the work offset off and the
// homing set in force (pointing at a set that was gone).
TEST_F(Manual, AStopInsideHomingPutsEverythingBack)
{
    MachineParams& mp = GetMachineParams();
    mp.Axis[0].HomeSwitchMode = 1;
    mp.Axis[0].RefVelocity = 20;
    SpindleMapping& map = GetSpindleMapping(0);
    for (double d : {-1000.0, 0.0, 1000.0}) {
        const double p[3] = {d, d, d};
        map.AddPoint(p);
    }
    ASSERT_TRUE(map.Build(-1000, 1000));
    EnableSpindleMapping(true);
    ASSERT_TRUE(IsSpindleMappingEnabled());
    RealState().SetCurrOffsetFromFile(1);
    int pauses = 0;
    bool homingSeen = false, mappingOffSeen = false;
    port.onPause = [&](rmtest::FakeController& c) {
        homingSeen = homingSeen || machine->IsHomingActive();
        mappingOffSeen = mappingOffSeen || !IsSpindleMappingEnabled();
        if (++pauses == 3)
            c.extraStatus = 0x2;
    };
    try {
        machine->ExecuteHome(1 << 0, false);
        FAIL() << "the stop did not end homing";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_ESTOP);
    }
    port.onPause = nullptr;
    port.extraStatus = 0;
    EXPECT_TRUE(homingSeen);
    EXPECT_TRUE(mappingOffSeen);
    EXPECT_FALSE(machine->IsHomingActive());
    EXPECT_TRUE(IsSpindleMappingEnabled());
    EXPECT_EQ(RealState().GetCurrTransNum(), 1);
    EXPECT_EQ(Active().GetSelectMask(0), machine->GetStopConditions().GetSelectMask(0));
    EXPECT_EQ(Active().GetEStopMask(0), 0u);
    EXPECT_EQ(machine->GetHomedAxes(), 0);
    // A probing move afterwards gives the own set back when it ends.
    machine->MoveToProbe(Vec(Actual()[0] + 1, 0, 0), 10, StopConditions(20, true, 0));
    EXPECT_EQ(Active().GetSelectMask(0), machine->GetStopConditions().GetSelectMask(0));
    RealState().SetCurrOffsetFromFile(0);
    EnableSpindleMapping(false);
}

TEST_F(Manual, AllAxesHomedSetsTheFlagAndTheOutput)
{
    machine->SetHomedAxes(3);
    EXPECT_FALSE(RealState().TestModeBit(MODE_HOMED));
    EXPECT_FALSE(machine->GetOutput(27));
    machine->SetHomedAxes(7);
    EXPECT_TRUE(RealState().TestModeBit(MODE_HOMED));
    EXPECT_TRUE(machine->GetOutput(27));
    EXPECT_FALSE(port.Of(Record::UBuf).empty());
}

// --- probing and the wait for standstill -------------------------------------

TEST_F(Manual, AProbingMoveWhoseInputIsAlreadyActiveDoesNotMove)
{
    main->SetInputWord(Bit(32));
    machine->GetIoCycle().Poll(false);
    port.ClearRecords();
    machine->MoveToProbe(Vec(0, 0, -20), 10, StopConditions(21, false, 0));
    EXPECT_TRUE(port.Positions().empty());
    EXPECT_FALSE(machine->IsProbing());
}

TEST_F(Manual, AProbingMoveThatFindsNothingReportsItReachedTheTarget)
{
    EXPECT_FALSE(machine->MoveAxisToProbe(2, -3, 10, StopConditions(21, false, 0)));
    EXPECT_NEAR(Actual()[2], -3, 1e-9);
    // Stopped short by its set: true.
    int pauses = 0;
    port.onPause = [&](rmtest::FakeController& c) {
        if (++pauses == 2)
            c.extraStatus = 0x8;
    };
    EXPECT_TRUE(machine->MoveAxisToProbe(2, -30, 10, StopConditions(21, false, 0)));
    port.onPause = nullptr;
    port.extraStatus = 0;
    EXPECT_GT(Actual()[2], -33);
}

// The fault this guards against: the wait for standstill had no bound; a
// controller that stops consuming without reporting a stop held the
// machine in it for ever.
TEST_F(Manual, TheWaitForStandstillGivesUpOnAControllerThatMakesNoProgress)
{
    port.consumeAtOnce = false;
    machine->AddLine(Vec(1, 0, 0), 10, false, nullptr, false);
    try {
        machine->WaitStopAndSync(false);
        FAIL() << "the wait did not end";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_SOFTWARE_LOCK);
    }
    EXPECT_GT(port.pauses, RealMachine::WaitStopStallPasses);
    EXPECT_FALSE(port.Of(Record::ClearBuffer).empty());
    EXPECT_FALSE(port.Of(Record::Halt).empty());
    EXPECT_TRUE(machine->GetState() & BackEnd::stateBreak);
    EXPECT_EQ(port.BufferLevel(), 0);
    EXPECT_NEAR(machine->GetPlanner().GetPlannedEnd()[0], Actual()[0], 1e-12);
}

TEST_F(Manual, AFeedHeldAtZeroByTheOperatorIsWaitedForWithoutLimit)
{
    port.consumeAtOnce = false;
    machine->AddLine(Vec(1, 0, 0), 10, false, nullptr, false);
    machine->GetPlanner().DoLastMove(true);
    machine->GetPlanner().ChangeFeedOvr(0); // the operator holds the feed
    int pauses = 0;
    port.onPause = [&](rmtest::FakeController& c) {
        if (++pauses > 3 * RealMachine::WaitStopStallPasses)
            c.Consume();
    };
    machine->WaitStopAndSync(false);
    port.onPause = nullptr;
    EXPECT_NEAR(Actual()[0], 1, 1e-9);
    EXPECT_TRUE(port.Of(Record::Halt).empty());
}

// --- handwheel jog ---------------------------------------------------------------

class Handwheel : public Manual {
protected:
    // The controller follows the handwheel commands: each pause of 10 ms
    // moves the channels along the last command.
    void Follow()
    {
        port.onPause = [this](rmtest::FakeController& c) {
            const auto jogs = c.Of(Record::HandwheelJog);
            if (jogs.empty())
                return;
            const Record& r = jogs.back();
            const double vmax = machine->GetHandwheelJog().GetVmax();
            double length = 0;
            for (int i = 0; i < 3; ++i)
                length += (r.counts[i] / kCounts) * (r.counts[i] / kCounts);
            length = std::sqrt(length);
            if (length <= 0 || vmax <= 0)
                return;
            const double v = r.num / 1073741824.0 * vmax; // path velocity
            for (int i = 0; i < 3; ++i)
                c.MoveExecuted(i, static_cast<int32_t>(std::lround(r.counts[i] / length * v * 0.01)));
        };
    }
    void Wheel(int count)
    {
        time += 100000; // 10 ms
        machine->SetHandWheelPos(count, time, time);
    }
    int time = 0;
};

TEST_F(Handwheel, SnapPutsTheStartOnTheStepGrid)
{
    GetGeneralParams().HandwheelKind = 3;
    port.SetAxisPosition(0, 0, static_cast<int32_t>(std::lround(10.037 * kCounts)));
    machine->GetIoCycle().Poll(false);
    machine->StartHandwheelJog(0, 0.01, 20, true);
    EXPECT_NEAR(machine->GetHandwheelJog().GetStart()[0], 10.04, 1e-9);
    EXPECT_EQ(machine->GetHandwheelJog().GetAxisMask(), 1);
    EXPECT_NEAR(machine->GetHandwheelJog().GetStepVector()[0], 0.01, 1e-12);
    EXPECT_TRUE(machine->GetState() & BackEnd::stateHandwheel);
    ASSERT_EQ(port.Of(Record::HandwheelMode).size(), 1u);
    EXPECT_GT(port.Of(Record::HandwheelMode)[0].value, 0);
    machine->StopHandwheelJog();
    EXPECT_FALSE(machine->GetState() & BackEnd::stateHandwheel);
    ASSERT_EQ(port.Of(Record::HandwheelMode).size(), 2u);
    EXPECT_EQ(port.Of(Record::HandwheelMode)[1].value, 0); // the controller leaves the mode
}

// The wheel turned far past the soft limit: the axis stops at the last
// whole step inside the range and goes no further.
TEST_F(Handwheel, TheWheelMovesTheAxisAndIsHeldInsideTheSoftLimits)
{
    GetGeneralParams().HandwheelKind = 3;
    MachineParams& mp = GetMachineParams();
    mp.Axis[0].MaxPosition = 1.0;
    mp.ClampAxes();
    ASSERT_TRUE(machine->Start());
    Follow();
    machine->SetHandwheelJog(true, 0, 0.1, 20, false);
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetState() & BackEnd::stateHandwheel) != 0; }));
    EXPECT_NEAR(machine->GetHandwheelJog().GetLimitHigh(), 10, 1e-6);
    // 5 counts forward: 0.5 mm.
    for (int c = 1; c <= 5; ++c) {
        Wheel(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(Actual()[0] - 0.5) < 0.01; }, 5000)) << Actual()[0];
    // 100 counts: held at 1.0.
    for (int c = 6; c <= 100; c += 5) {
        Wheel(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(Actual()[0] - 1.0) < 0.01; }, 5000)) << Actual()[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(Actual()[0], 1.0 + 0.01);
    machine->SetHandwheelJog(false, 0, 0, 0, false);
    EXPECT_FALSE(machine->GetState() & BackEnd::stateHandwheel);
    port.onPause = nullptr;
    machine.reset();
}

// The handwheel's kind is switched on the GUI thread (a pendant found or
// gone, the handwheel logic made or ended) while the worker's jog reads it
// pass after pass: each read is whole, and the jog goes on and ends as
// asked.  The thread checker sees the pair.
TEST_F(Handwheel, TheKindSwitchedOnTheGuiThreadDuringTheJogIsReadWhole)
{
    GetGeneralParams().HandwheelKind = 3;
    ASSERT_TRUE(machine->Start());
    Follow();
    machine->SetHandwheelJog(true, 0, 0.1, 20, false);
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetState() & BackEnd::stateHandwheel) != 0; }));
    // About ten passes of the jog's loop (10 ms each).
    for (int i = 0; i < 100; ++i) {
        GetGeneralParams().HandwheelKind = i % 2 ? 3 : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    GetGeneralParams().HandwheelKind = 3;
    machine->SetHandwheelJog(false, 0, 0, 0, false);
    EXPECT_FALSE(machine->GetState() & BackEnd::stateHandwheel);
    port.onPause = nullptr;
    machine.reset();
}

// A stop during the handwheel jog ends it: the controller leaves its
// handwheel mode and the machine is no longer in handwheel jog.
TEST_F(Handwheel, AStopDuringTheHandwheelJogEndsTheMode)
{
    GetGeneralParams().HandwheelKind = 3;
    ASSERT_TRUE(machine->Start());
    machine->SetHandwheelJog(true, 0, 0.1, 20, false);
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetState() & BackEnd::stateHandwheel) != 0; }));
    port.extraStatus = 0x2;
    machine->PollIo(); // the stop reaches the loop's stop check
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetState() & BackEnd::stateHandwheel) == 0; }));
    port.extraStatus = 0;
    const auto modes = port.Of(Record::HandwheelMode);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes.back().value, 0);
    machine.reset();
}

} // namespace
