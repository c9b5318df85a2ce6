// The output stage on its own: positions to counts per motor channel, the
// backlash filter's offsets by direction, and the way back from counts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "realmachine/outputstage.h"
#include "rmtest.h"

namespace {

using rmtest::kCounts;
using rmtest::Vec;

class RecordingCounts : public CountSink {
public:
    std::vector<AxisSteps> sent;
    std::vector<double> velocities;
    std::vector<int> signs;

    void SendPosition(const AxisSteps& counts, int) override { sent.push_back(counts); }
    void SetDelayedVelocity(double v) override { velocities.push_back(v); }
    void BacklashSignsChanged(int bits) override { signs.push_back(bits); }
};

class Output : public ::testing::Test {
protected:
    void SetUp() override { rmtest::ResetMachine(); }
    void TearDown() override { rmtest::ResetMachine(); }

    // Positions from `from` to `to` along X, one 0.075 mm step a cycle, the
    // last one as the end point of a stop.
    void RunX(double from, double to)
    {
        const double step = to > from ? 0.075 : -0.075;
        const int n = static_cast<int>(std::floor(std::fabs(to - from) / 0.075 - 1e-9));
        for (int k = 1; k <= n; ++k)
            Put(from + k * step, 0, 15);
        Put(to, 1, 0);
    }
    // One position; `offsets` gets the X offset of each record it gave.
    void Put(double x, int mode, double velocity)
    {
        AxisSteps last;
        if (!sink.sent.empty())
            last = sink.sent.back();
        const size_t before = sink.sent.size();
        stage.Output(Vec(x, 0, 0), mode, velocity, false, last);
        for (size_t i = before; i < sink.sent.size(); ++i)
            offsets.push_back(sink.sent[i][0] - static_cast<int32_t>(std::lround(x * kCounts)));
    }

    RecordingCounts sink;
    OutputStage stage{sink, RealState()};
    std::vector<int32_t> offsets;
};

TEST_F(Output, CountsPerChannelFollowTheResolutionAndTheDirection)
{
    struct Case {
        bool invertY;
        int32_t y;
    } cases[] = {{false, 8000}, {true, -8000}};
    for (const Case& c : cases) {
        GetMachineParams().Axis[1].DirInverted = c.invertY;
        stage.InitAxisScales();
        AxisSteps counts;
        stage.ToMotorSteps(Vec(1, 2, -0.5), counts, false);
        EXPECT_EQ(counts[0], 4000);
        EXPECT_EQ(counts[1], c.y);
        EXPECT_EQ(counts[2], -2000);
        EXPECT_DOUBLE_EQ(stage.GetAxisScale(1), c.invertY ? -kCounts : kCounts);
    }
}

// Half the backlash is added in the direction of travel; a reversal ramps
// the offset over to the other side through the filter and is reported.
TEST_F(Output, TheBacklashOffsetFollowsTheDirectionOfTravel)
{
    MachineParams& mp = GetMachineParams();
    mp.BacklashEna = 1;
    mp.Axis[0].Backlash = 0.1; // 200 counts each way
    stage.InitAxisScales();
    ASSERT_TRUE(stage.InitCompensation());
    stage.InitBacklash(AxisVector());
    ASSERT_TRUE(stage.IsBacklashOn());

    RunX(0, 1);
    ASSERT_FALSE(sink.sent.empty());
    EXPECT_EQ(sink.sent.front()[0], 300 + 200);
    EXPECT_EQ(sink.sent.back()[0], 4000 + 200);
    EXPECT_TRUE(sink.signs.empty());
    AxisVector back;
    stage.ReverseCompensation(sink.sent.back().Data(), 3, &back);
    EXPECT_NEAR(back[0], 1, 1e-12); // forward: the offset comes off again

    for (int32_t o : offsets)
        EXPECT_EQ(o, 200);
    offsets.clear();
    RunX(1, 0.5);
    ASSERT_EQ(sink.signs.size(), 1u);
    EXPECT_EQ(sink.signs[0], 1); // channel 0 runs backwards
    EXPECT_EQ(sink.sent.back()[0], 2000 - 200);
    // The reversal ramps from +200 to -200, step by step, never beyond.
    ASSERT_FALSE(offsets.empty());
    bool between = false;
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_GE(offsets[i], -200) << i;
        EXPECT_LE(offsets[i], 200) << i;
        if (i > 0) {
            EXPECT_LE(offsets[i], offsets[i - 1]) << i;
        }
        between = between || (offsets[i] > -200 && offsets[i] < 200);
    }
    EXPECT_TRUE(between);
}

TEST_F(Output, WithoutCompensationCountsGoOutUnchanged)
{
    stage.InitAxisScales();
    EXPECT_FALSE(stage.InitCompensation());
    RunX(0, 0.3);
    ASSERT_EQ(sink.sent.size(), 4u);
    EXPECT_EQ(sink.sent.back()[0], 1200);
    EXPECT_TRUE(sink.velocities.empty());
    EXPECT_EQ(stage.PositionToSteps(0, 0, 0.25), 1000);
}

// A position whose count no int holds (homing to a far end of a damaged
// set) gives the nearest count, never the opposite end of the range.
TEST_F(Output, AStepCountBeyondTheIntRangeIsItsNearestEnd)
{
    stage.InitAxisScales();
    EXPECT_EQ(stage.PositionToSteps(0, 0, 1e7), INT_MAX);
    EXPECT_EQ(stage.PositionToSteps(0, 0, -1e7), INT_MIN);
    EXPECT_EQ(stage.PositionToSteps(0, 0, -0.25), -1000);
}

} // namespace
