// Velocity, acceleration and overrides; modal commands in the stream with
// their state changes tied to controller numbers; the position output with
// its buffer rules, the backlash filter and the lead-screw compensation.
#include <gtest/gtest.h>

#include <cmath>

#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/tracebuffer.h"
#include "machine_fixture.h"
#include "realmachine/spindlemapping.h"
#include "tests/motion/assertcapture.h"

namespace {

using rmtest::kCounts;
using rmtest::Record;
using rmtest::Vec;

class Stream : public rmtest::MachineTest {};

// --- velocity and acceleration ------------------------------------------------

TEST_F(Stream, AVelocityAboveTheMaximumIsClampedAndReportedBeyondATenthPercent)
{
    qvtest::AssertCapture asserts;
    machine->GetPlanner().ChangeAcceleration(500, 50);
    machine->GetPlanner().ChangeVelocity(50 * 1.0005);
    EXPECT_DOUBLE_EQ(machine->GetPlanner().GetVelocity(), 50);
    EXPECT_EQ(asserts.Count(), 0u);
    machine->GetPlanner().ChangeVelocity(10);
    machine->GetPlanner().ChangeVelocity(50 * 1.01);
    EXPECT_DOUBLE_EQ(machine->GetPlanner().GetVelocity(), 50);
    EXPECT_TRUE(asserts.Contains("v <= currVmax * 1.001|ChangeVelocity: v > Vmax!"));
    for (const Record& r : port.Of(Record::Velocity))
        EXPECT_LE(r.value, 50);
}

TEST_F(Stream, TheStopSlowsTheLastShortStepToOneCycle)
{
    struct Case {
        double fraction; // of a step left to the end point
        bool slowed;
    };
    for (const Case c : {Case{0.3, true}, Case{0.995, false}}) {
        SCOPED_TRACE(c.fraction);
        Connect();
        Line(0.075 * 10 + 0.075 * c.fraction, 0, 0, 10);
        machine->GetPlanner().DoLastMove(true);
        EXPECT_NEAR(machine->GetPlanner().GetRemainder(), 0.075 * c.fraction, 1e-9);
        port.ClearRecords();
        machine->GetPlanner().ChangeVelocity(0);
        const auto v = port.Of(Record::Velocity);
        ASSERT_EQ(v.size(), c.slowed ? 2u : 1u);
        if (c.slowed) {
            EXPECT_NEAR(v[0].value, 15 * c.fraction, 1e-9);
            EXPECT_EQ(v[0].positionsBefore, 0u); // before the end point
        }
        EXPECT_EQ(v.back().value, 0);
        EXPECT_EQ(port.PositionCount(), 1u);
    }
}

TEST_F(Stream, TheSameAccelerationWithASmallerMaximumSendsNothing)
{
    machine->GetPlanner().ChangeAcceleration(300, 40);
    port.ClearRecords();
    machine->GetPlanner().ChangeAcceleration(300, 20);
    EXPECT_TRUE(port.records.empty());
    EXPECT_DOUBLE_EQ(machine->GetPlanner().GetMaxVelocitySet(), 40);
    machine->GetPlanner().ChangeAcceleration(300, 45); // a larger maximum is sent
    ASSERT_EQ(port.Of(Record::Acceleration).size(), 1u);
    EXPECT_DOUBLE_EQ(port.Of(Record::Acceleration)[0].value2, 45);
}

TEST_F(Stream, FeedOverridesAreScaledByTheFeedFactorAndLimited)
{
    struct Case {
        double factor, request, sent;
    };
    for (const Case c : {Case{2.0 / 3, 30, 20}, Case{2.0 / 3, 150, 100}, Case{1, 30, 30}, Case{1, 180, 100}}) {
        machine->GetPlanner().SetFeedFactor(c.factor);
        port.ClearRecords();
        machine->GetPlanner().ChangeFeedOvr(c.request);
        const auto f = port.Of(Record::FeedOverride);
        ASSERT_EQ(f.size(), 1u) << c.request;
        EXPECT_NEAR(f[0].value, c.sent, 1e-9);
        machine->GetPlanner().ChangeFeedOvr(c.request); // unchanged: not sent again
        EXPECT_EQ(port.Of(Record::FeedOverride).size(), 1u);
    }
    // M50 holds the override at 100 %.
    machine->GetPlanner().SetFeedFactor(1);
    machine->GetPlanner().ChangeFeedOvr(40);
    machine->GetPlanner().Lookahead().SetModalFlag(MODE_FEED_LOCK, true);
    port.ClearRecords();
    machine->GetPlanner().ChangeFeedOvr(40);
    ASSERT_EQ(port.Of(Record::FeedOverride).size(), 1u);
    EXPECT_DOUBLE_EQ(port.Of(Record::FeedOverride)[0].value, 100);
}

TEST_F(Stream, ASpindleOverrideIsLimitedByTheToolsMaximumSpeed)
{
    machine->AddCmd(NcCommand('S', -1, 20000));
    machine->SetMaxRpm(18000);
    port.ClearRecords();
    machine->ChangeSpindleOvr(120);
    const auto s = port.Of(Record::SpindleOverride);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].value, 90, 1e-9);
    EXPECT_NEAR(machine->GetSpindleOverride(), 90, 1e-9);
    machine->ChangeSpindleOvr(200); // limited to 90 again: nothing new
    EXPECT_EQ(port.Of(Record::SpindleOverride).size(), 1u);
}

TEST_F(Stream, AFeedMoveAfterARapidSendsTheScaledOverride)
{
    machine->AddLine(Vec(5, 0, 0), -1, true, nullptr, false);
    Line(10, 0, 0, 10);
    const auto f = port.Of(Record::FeedOverride);
    ASSERT_FALSE(f.empty());
    EXPECT_NEAR(f.back().value, 100 * 2.0 / 3, 1e-9);
}

// --- modal commands -------------------------------------------------------------

TEST_F(Stream, AnSWordEqualToTheCurrentSpeedChangesNothing)
{
    machine->AddCmd(NcCommand('S', -1, 12000));
    port.ClearRecords();
    TraceBuffer* trace = machine->GetTraceBuffer();
    ASSERT_NE(trace, nullptr);
    machine->AddCmd(NcCommand('S', -1, 12000));
    EXPECT_TRUE(port.records.empty());
    EXPECT_DOUBLE_EQ(machine->GetNominalS(), 12000);
}

TEST_F(Stream, TheSpindleStartsWithItsPwmAndTheStateChangesAtThatNumber)
{
    port.consumeAtOnce = false;
    machine->AddCmd(NcCommand('S', -1, 12000));
    machine->AddCmd(NcCommand('M', 3));
    const auto pwm = port.Of(Record::Pwm);
    ASSERT_FALSE(pwm.empty());
    EXPECT_NEAR(pwm.back().value, 50, 1e-9); // 12000 of 24000
    EXPECT_FALSE(pwm.back().state);          // not on the fly
    EXPECT_DOUBLE_EQ(machine->GetSignedSpindle(), 12000);
    EXPECT_TRUE(machine->GetPlanner().Lookahead().TestModeBit(MODE_SPINDLE_CW));
    EXPECT_FALSE(RealState().TestModeBit(MODE_SPINDLE_CW)); // the controller is not there yet
    port.Consume(); // through the PWM record
    machine->GetIoCycle().Poll(false);
    EXPECT_TRUE(RealState().TestModeBit(MODE_SPINDLE_CW));
    RealState().ClearModalFlag(MODE_SPINDLE_CW);
}

TEST_F(Stream, TheSpindleStopsAfterTheExactEndPointOfTheMoveBeforeIt)
{
    machine->AddCmd(NcCommand('S', -1, 12000));
    machine->AddCmd(NcCommand('M', 3));
    Line(2.01, 0, 0, 10);
    port.ClearRecords();
    machine->AddCmd(NcCommand('M', 5));
    const auto pwm = port.Of(Record::Pwm);
    ASSERT_EQ(pwm.size(), 1u);
    EXPECT_EQ(pwm[0].value, 0);
    ASSERT_GT(pwm[0].positionsBefore, 0u);
    EXPECT_EQ(port.Positions()[pwm[0].positionsBefore - 1][0], RoundToInt(2.01 * kCounts));
}

// A modal G change while a segment is buffered takes effect where that
// segment's last position is reached, not before.
TEST_F(Stream, AQueuedChangeWaitsForTheLastPositionOfItsSegment)
{
    port.consumeAtOnce = false;
    Line(3, 0, 0, 10);
    machine->AddCmd(NcCommand('G', 20, 0.0, true)); // keeps the chain open: queued
    EXPECT_TRUE(machine->GetPlanner().IsSegmentPending());
    EXPECT_TRUE(machine->GetPlanner().Lookahead().TestModeBit(MODE_INCH));
    Line(6, 0, 0, 10); // the first segment goes out, the second waits
    const size_t first = port.PositionCount();
    ASSERT_GT(first, 30u);
    port.Consume(static_cast<int>(first) - 1);
    machine->GetIoCycle().Poll(false);
    EXPECT_FALSE(RealState().TestModeBit(MODE_INCH));
    port.Consume(1);
    machine->GetIoCycle().Poll(false);
    EXPECT_TRUE(RealState().TestModeBit(MODE_INCH));
    RealState().ClearModalFlag(MODE_INCH);
}

TEST_F(Stream, AChangeWithNothingBufferedIsTiedToTheCurrentNumber)
{
    port.consumeAtOnce = false;
    Line(3, 0, 0, 10);
    Finish();
    const int ref = machine->GetReference();
    machine->AddCmd(NcCommand('G', 20, 0.0, true));
    port.Consume(static_cast<int>(port.PositionCount()) - 1);
    machine->GetIoCycle().Poll(false);
    EXPECT_FALSE(RealState().TestModeBit(MODE_INCH));
    port.Consume();
    EXPECT_EQ(port.ExecutedRef(), ref);
    machine->GetIoCycle().Poll(false);
    EXPECT_TRUE(RealState().TestModeBit(MODE_INCH));
    RealState().ClearModalFlag(MODE_INCH);
}

TEST_F(Stream, ALoopOfAssignmentsBehindARunningMoveRunsToItsEnd)
{
    // A macro counting in a loop while the last move still runs sends one
    // change per assignment, far more than the pool holds, all waiting for
    // the end of that move.
    port.consumeAtOnce = false;
    Line(3, 0, 0, 10);
    Finish(); // the move is still in the controller's buffer
    // The controller goes on while the machine waits.
    port.onPause = [](rmtest::FakeController& c) { c.Consume(20); };
    NcCommand cmd('#', 100, 0.0);
    int failed = 0;
    for (int i = 1; i <= 25000 && failed == 0; ++i) {
        cmd.value = i;
        try {
            machine->AddCmd(cmd);
        } catch (const Error_t& e) {
            failed = e.GetCode();
        }
    }
    EXPECT_EQ(failed, 0);
    EXPECT_GT(port.pauses, 0); // it waited for the move to end
    port.Consume();
    machine->GetIoCycle().Poll(false);
    EXPECT_EQ(RealState().GetVar(100), 25000);
}

TEST_F(Stream, MovesCarryTheirProgramLineToTheMachineState)
{
    port.consumeAtOnce = false;
    machine->SetLine(7);
    Line(3, 0, 0, 10);
    machine->SetLine(8);
    Line(3, 3, 0, 10); // a corner: line 7 goes out, line 8 waits
    machine->SetLine(9);
    Finish();
    port.Consume(10);
    machine->GetIoCycle().Poll(false);
    EXPECT_EQ(machine->GetCursor(), 7);
    port.Consume();
    machine->GetIoCycle().Poll(false);
    EXPECT_EQ(machine->GetCursor(), 8);
}

TEST_F(Stream, ThreeSWordsOnAnEngraverBecomeOneChangeAtTheFirstOne)
{
    GetGeneralParams().MachineType = 1; // laser engraver: the spindle travels with the motion
    Connect();
    ASSERT_TRUE(machine->IsPwmOnTheFly());
    machine->AddCmd(NcCommand('M', 3));
    Line(3, 0, 0, 10);
    port.ClearRecords();
    for (double s : {1000.0, 2000.0, 3000.0})
        machine->AddCmd(NcCommand('S', -1, s));
    EXPECT_TRUE(machine->GetPlanner().IsSegmentPending()); // S keeps the chain open here
    EXPECT_DOUBLE_EQ(machine->GetNominalS(), 2000);
    Line(6, 0, 0, 10);
    Finish();
    const auto pwm = port.Of(Record::Pwm);
    ASSERT_EQ(pwm.size(), 1u);
    EXPECT_TRUE(pwm[0].state); // on the fly
    EXPECT_NEAR(pwm[0].value, 2000.0 / 24000 * 100, 1e-9);
    // It goes with the first position past the S words' place (X 3).
    const auto path = Path();
    ASSERT_GT(pwm[0].positionsBefore, 0u);
    EXPECT_LT(path[pwm[0].positionsBefore - 1][0], 3 + 1e-9);
    EXPECT_GT(path[pwm[0].positionsBefore][0], 3 - 1e-9);
    EXPECT_GE(pwm[0].value2, 0);
    EXPECT_LE(pwm[0].value2, 1);
}

TEST_F(Stream, ABufferedOutputTakesTheNextNumberOfTheStream)
{
    IoMapping& io = GetIoMapping();
    auto* main = rmtest::AddMainModule();
    ASSERT_TRUE(io.AssignOutputPin(100, 14, "user"));
    Line(3, 0, 0, 10);
    port.ClearRecords();
    machine->AddCmd(NcCommand('O', 100, 0.0, true));
    const auto out = port.Of(Record::OutputSync);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bit, main->OutputBit(14));
    EXPECT_TRUE(out[0].state);
    EXPECT_EQ(machine->GetReference(), out[0].num);
    // After the move before it, and after that move's exact end point.
    ASSERT_GT(out[0].positionsBefore, 0u);
    EXPECT_EQ(port.Positions()[out[0].positionsBefore - 1][0], 3 * 4000);
    EXPECT_EQ(out[0].positionsBefore, port.PositionCount());
    EXPECT_TRUE(machine->GetOutput(100));
    // Buffered again to the same state: nothing; immediately: always.
    machine->InternalSetOutput(100, true, false);
    EXPECT_EQ(port.Of(Record::OutputSync).size(), 1u);
    machine->InternalSetOutput(100, true, true);
    machine->InternalSetOutput(100, true, true);
    EXPECT_EQ(port.Of(Record::UBuf).size(), 2u);
}

// --- position output -------------------------------------------------------------

TEST_F(Stream, OutputWaitsBelowTheHighWaterMarkOfTheBuffer)
{
    port.consumeAtOnce = false;
    machine->SetBufferHighWater(50);
    int waits = 0;
    port.onPause = [&](rmtest::FakeController& c) {
        if (c.BufferLevel() >= 50) {
            ++waits;
            c.Consume(30);
        }
    };
    Line(20, 0, 0, 10); // 266 positions
    Finish();
    EXPECT_GT(waits, 3);
    EXPECT_EQ(port.PositionCount(), 267u); // 266 of the move and the end point
    port.onPause = nullptr;
}

TEST_F(Stream, AChannelWithoutAxisKeepsItsCountAndAStopRecordIsNotRepeated)
{
    Line(1, 0, 0, 10);
    Finish();
    const size_t n = port.PositionCount();
    for (const auto& c : port.Positions())
        EXPECT_EQ(c[4], 0); // channel 4 drives no axis
    machine->NextPosition(machine->GetPlanner().GetPlannedEnd(), 1);
    EXPECT_EQ(port.PositionCount(), n);
    machine->NextPosition(machine->GetPlanner().GetPlannedEnd(), 0);
    EXPECT_EQ(port.PositionCount(), n + 1);
}

TEST_F(Stream, ScalesFollowResolutionAndInversion)
{
    GetMachineParams().Axis[1].DirInverted = true;
    Connect();
    EXPECT_DOUBLE_EQ(machine->GetAxisScale(0), 4000);
    EXPECT_DOUBLE_EQ(machine->GetAxisScale(1), -4000);
    EXPECT_DOUBLE_EQ(machine->GetAxisScale(6), 1.0);
    Line(0, 1, 0, 10);
    Finish();
    EXPECT_EQ(port.Positions().back()[1], -4000);
    machine->GetIoCycle().Poll(false);
    AxisVector actual;
    machine->GetActualPosition(actual);
    EXPECT_NEAR(actual[1], 1, 1e-12);
    GetMachineParams().Axis[1].DirInverted = false;
}

// Backlash: with BacklashEna 2 any upward Z move counts as positive; the
// offsets go in smoothly through the filter, and the read-back removes them.
TEST_F(Stream, BacklashOffsetsFollowTheDirectionOfEachAxis)
{
    GetMachineParams().BacklashEna = 2;
    for (int a = 0; a < 3; ++a)
        GetMachineParams().Axis[a].Backlash = 0.02;
    Connect();
    Line(-1, 0, 0, 10); // X backwards: its offset changes sign
    Finish();
    const auto last = port.Positions().back();
    EXPECT_EQ(last[0], -4000 - 40); // half the backlash, 0.01 mm, on the negative side
    machine->GetIoCycle().Poll(false);
    AxisVector actual;
    machine->GetActualPosition(actual);
    EXPECT_NEAR(actual[0], -1, 1e-9);

    GetMachineParams().BacklashEna = 0;
    for (int a = 0; a < 3; ++a)
        GetMachineParams().Axis[a].Backlash = 0;
}

TEST_F(Stream, WithBacklashMode2ZUpByLessThanOneCountIsThePositiveSide)
{
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        GetMachineParams().BacklashEna = mode;
        GetMachineParams().Axis[2].Backlash = 0.02;
        Connect();
        Line(0, 0, -1, 10); // Z down: the negative side
        Finish();
        EXPECT_EQ(port.Positions().back()[2], -4000 - 40);
        Line(1, 0, -0.9998, 10); // with X; Z up by 0.8 of a count
        Finish();
        const int32_t z = RoundToInt(-0.9998 * kCounts);
        EXPECT_EQ(port.Positions().back()[2], mode == 2 ? z + 40 : z - 40);
    }
    GetMachineParams().BacklashEna = 0;
    GetMachineParams().Axis[2].Backlash = 0;
}

TEST_F(Stream, BothMotorsOfAGantryTakeTheBacklashDirection)
{
    int names[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(AddGantrySlaves(names, 1)); // X on channels 0 and 1
    GetAxisConfig().Build(names);
    const int slave = GetAxisConfig().SlaveChannel(0);
    ASSERT_EQ(slave, 1);
    GetMachineParams().BacklashEna = 1;
    GetMachineParams().Axis[0].Backlash = 0.02;
    Connect();
    Line(-1, 0, 0, 10);
    Finish();
    const auto last = port.Positions().back();
    EXPECT_EQ(last[0], -4040);
    EXPECT_EQ(last[slave], -4040);
    GetMachineParams().BacklashEna = 0;
    GetMachineParams().Axis[0].Backlash = 0;
}

TEST_F(Stream, TheLeadScrewMapCorrectsSentAndReadPositions)
{
    SpindleMapping& map = GetSpindleMapping(0);
    map.Clear();
    for (int i = 0; i <= 20; ++i) {
        const double d = -1000 + 100 * i;
        const double p[3] = {d, d + 0.01 * std::sin(d / 300), d + 0.01 * std::sin(d / 300)};
        map.AddPoint(p);
    }
    map.SetMappingEnabled(true);
    Connect(); // builds the map over the axis travel
    ASSERT_TRUE(map.IsValid());
    Line(123, 0, 0, 10);
    Finish();
    const double drive = map.DisplayToDrive(123, true);
    EXPECT_EQ(port.Positions().back()[0], RoundToInt(drive * kCounts));
    machine->GetIoCycle().Poll(false);
    AxisVector actual;
    machine->GetActualPosition(actual);
    EXPECT_NEAR(actual[0], 123, 0.5 / kCounts);
    map.Clear();
}

} // namespace

namespace {

// The tangential knife: the turn of C at a corner is spread by the knife
// filter while the other axes wait; the first positions of a chain with
// nothing out of the filter send no record, the stop drains the filter to
// the exact end, and C turns the short way across a full turn.
class Knife : public rmtest::MachineTest {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine({6}); // C on channel 3
        GetGeneralParams().MachineType = 3;
        Connect();
        SetTangentialTool(true);
    }
    void TearDown() override
    {
        SetTangentialTool(false);
        rmtest::MachineTest::TearDown();
    }
    void Cut(double x, double y, double c) { machine->AddLine(Vec(x, y, 0, c), 10, false, nullptr, false); }
};

TEST_F(Knife, TheFilterDelaysTheStartAndTheStopDrainsItToTheEnd)
{
    Cut(10, 0, 0);
    machine->GetPlanner().DoLastMove(true);
    // 133 positions of the move; the filter's group delay holds the first
    // ones back.
    const size_t sent = port.PositionCount();
    EXPECT_LT(sent, 133u);
    EXPECT_GT(sent, 100u);
    machine->GetPlanner().ChangeVelocity(0);
    const auto last = port.Positions().back();
    EXPECT_EQ(last[0], 10 * 4000);
    EXPECT_EQ(last[3], 0);
}

TEST_F(Knife, CTurnsTheShortWayAcrossTheHalfTurn)
{
    Cut(10, 0, 170);
    Cut(10, 10, -170); // -170 is 190: the knife turns +20 degrees, not -340
    Finish();
    const auto path = port.Positions();
    EXPECT_EQ(path.back()[3], 190 * 4000);
    EXPECT_EQ(path.back()[0], 10 * 4000);
    EXPECT_EQ(path.back()[1], 10 * 4000);
    for (size_t i = 1; i < path.size(); ++i)
        EXPECT_GE(path[i][3], path[i - 1][3]) << i; // C never swings back
}

} // namespace
