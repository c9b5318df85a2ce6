// Manual motion on its own: the planner feeding a recording sink that plays
// the machine (the actual position follows the positions sent, a stop is
// raised where the test says), and a recording host.  The jog with and
// without a limit switch under it, a stop or break in the middle of a jog,
// the positioning move, homing of one axis (found, switch not reached, set
// only) and a probing move that hits, misses or is stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/errors.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "planner_fixture.h"
#include "realmachine/manualmotion.h"
#include "realmachine/planner.h"
#include "rmtest.h"

namespace {

using rmtest::Vec;

// The machine behind the planner: each position sent is where the machine
// stands; after each position `stop` may raise a stop.
class MachineSink : public rmtest::RecordingSink {
public:
    AxisVector actual;
    std::function<void()> stop;
    std::vector<AxisVector> path;

    void NextPosition(const AxisVector& pos, int mode) override
    {
        RecordingSink::NextPosition(pos, mode);
        actual = pos;
        path.push_back(pos);
    }
    void Progress() override
    {
        RecordingSink::Progress();
        if (stop)
            stop();
    }
};

struct Reset {
    int axis, channel, slave;
    double position;
    AxisVector before; // where the machine stood
};

class RecordingHost : public ManualMotionHost {
public:
    explicit RecordingHost(MachineSink& sink) : m_sink(sink) {}

    Planner* planner = nullptr;
    std::vector<std::string> calls;
    std::vector<StopConditions> sets; // each set put in force
    std::vector<Reset> resets;
    int ownInputs = 0;
    int status = 0;
    bool doorLimited = false;
    int state = 0;
    std::function<bool(int)> input = [](int) { return false; };
    std::function<void()> onSet; // a set is put in force

    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    bool BeginManualMotion() override { return Call("begin-manual"), true; }
    Error_t BeginMotion(bool) override { return Call("begin"), Error_t(0); }
    void EndMotion() override { Call("end"); }
    void WriteTraceMark(double) override { Call("trace"); }
    StopConditions OwnStopConditions() override { return StopConditions(); }
    int CheckOwnStopInputs() override { return ownInputs; }
    void UseStopConditions(const StopConditions& set) override
    {
        Call("set");
        sets.push_back(set);
        if (onSet)
            onSet();
    }
    void UseOwnStopConditions() override { Call("own"); }
    void PollController() override { Call("poll"); }
    int ControllerStatus() override { return status; }
    const AxisVector& ActualPosition() override { return m_sink.actual; }
    bool GetInput(int signal) override { return input(signal); }
    void ClearBufferWithSync() override { Call("clear-buffer"); }
    void FeedOverrideZero() override { Call("feed-zero"); }
    void CatchBreak() override { Call("catch-break"); }
    void WaitStopAndSync(bool) override
    {
        Call("wait");
        planner->RestartAt(m_sink.actual);
    }
    void SetMotionState(int bits) override { state |= bits; }
    void ClearMotionState(int bits) override { state &= ~bits; }
    void NextPosition(const AxisVector& pos, int mode) override { m_sink.NextPosition(pos, mode); }
    void SetControllerPosition(int axis, double position, int channel, int slaveChannel) override
    {
        Call("reset");
        resets.push_back({axis, channel, slaveChannel, position, m_sink.actual});
        m_sink.actual[axis] = position;
    }
    void AllAxesHomed() override { Call("all-homed"); }
    void HomingLost() override { Call("homing-lost"); }
    void SetKnifeOn(bool on) override { Call(on ? "knife-on" : "knife-off"); }
    MachineState& State() override { return RealState(); }
    AxisVector LimitJog(const AxisVector& position, const AxisVector& direction, double step, double&, bool) override
    {
        return position + direction * (step > 0 ? step : 100);
    }
    bool IsSpeedLimited() override { return doorLimited; }
    [[noreturn]] void RaiseError(const Error_t& error) override { throw error; }

private:
    void Call(const char* name) { calls.emplace_back(name); }
    MachineSink& m_sink;
};

class ManualMotionPart : public ::testing::Test {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        planner.Lookahead().Merge(RealState());
        planner.SetLimits(PlannerLimits::FromParameters());
        planner.RestartAt(AxisVector());
        planner.AccelerationLost();
        planner.FeedOverrideLost();
        planner.ChangeFeedOvr(100);
        host.planner = &planner;
        settings = ManualMotion::Settings::FromParameters();
    }
    void TearDown() override
    {
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        rmtest::ResetMachine();
    }
    // The machine stops (as its stop check would) with `code` once `when`
    // holds.
    void StopWhen(std::function<bool()> when, int code = ERR_LIMIT_SWITCH)
    {
        sink.stop = [this, when, code] {
            if (!when())
                return;
            planner.DropSegment();
            planner.VelocityLost();
            throw Error_t(code);
        };
    }
    double LargestStep(int axis) const
    {
        double worst = 0;
        for (size_t i = 1; i < sink.path.size(); ++i)
            worst = std::max(worst, std::fabs(sink.path[i][axis] - sink.path[i - 1][axis]));
        return worst;
    }
    const std::vector<std::string>& Calls() const { return host.calls; }
    std::vector<std::string> Tail(size_t n) const
    {
        return std::vector<std::string>(host.calls.end() - std::min(n, host.calls.size()), host.calls.end());
    }

    MachineSink sink;
    Planner planner{sink};
    RecordingHost host{sink};
    ManualMotion motion{planner, GetAxisConfig(), GetIoMapping(), host};
    ManualMotion::Settings settings;
};

using CallList = std::vector<std::string>;

// --- jog and positioning move ------------------------------------------------

// Free, the jog keeps the machine's own set; standing on a limit switch it
// runs with the switch ahead of it as an e-stop input, after the buffer was
// cleared, and puts the own set back.  An open door in the limited mode
// lowers the speed.
TEST_F(ManualMotionPart, AJogRunsItsStepWithTheSwitchesOfItsDirection)
{
    auto* main = rmtest::AddMainModule();
    ASSERT_TRUE(GetIoMapping().AssignInputPin(20, 30, false, "limit- X"));
    ASSERT_TRUE(GetIoMapping().AssignInputPin(40, 31, false, "limit+ X"));
    const uint32_t limitPlus = 1u << main->InputBit(31);
    struct Case {
        int ownInputs;
        bool door;
        CallList calls;
    };
    for (const Case& c : {Case{0, false, {"begin-manual", "wait", "end", "trace"}},
                          Case{1, false, {"begin-manual", "set", "clear-buffer", "wait", "end", "trace", "own"}},
                          Case{0, true, {"begin-manual", "wait", "end", "trace"}}}) {
        SCOPED_TRACE(testing::Message() << c.ownInputs << " " << c.door);
        host.calls.clear();
        host.sets.clear();
        sink.path.clear();
        host.ownInputs = c.ownInputs;
        host.doorLimited = c.door;
        settings.doorLimitsJog = true;
        settings.reducedSpeed = 2;
        const double start = planner.GetPlannedEnd()[0];
        motion.Jog(0, true, -1, false, 5, 20, false, settings);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_NEAR(sink.actual[0], start + 5, 1e-9);
        EXPECT_NEAR(planner.GetPlannedEnd()[0], start + 5, 1e-12);
        EXPECT_LE(LargestStep(0), (c.door ? 2 : 20) * Planner::Cycle + 1e-9);
        EXPECT_GT(LargestStep(0), (c.door ? 2 : 20) * Planner::Cycle * 0.9);
        if (c.ownInputs) {
            ASSERT_EQ(host.sets.size(), 1u);
            EXPECT_EQ(host.sets[0].GetSelectMask(0), 0u);
            EXPECT_EQ(host.sets[0].GetEStopMask(0), limitPlus);
        }
    }
}

// A stop ends the jog caught and synchronised; a break also zeroes the
// controller's feed override.  Both leave the feed display at 0.
TEST_F(ManualMotionPart, AStopOrBreakInTheMiddleOfAJogIsCaught)
{
    for (int code : {ERR_ESTOP, ERR_USER_BREAK}) {
        SCOPED_TRACE(code);
        host.calls.clear();
        host.state = 0;
        sink.path.clear();
        RealState().SetAxisVar('F', 7);
        StopWhen([this] { return sink.path.size() > 20; }, code);
        const double start = planner.GetPlannedEnd()[0];
        EXPECT_NO_THROW(motion.Jog(0, true, -1, false, 0, 20, false, settings));
        sink.stop = nullptr;
        EXPECT_TRUE(host.state & BackEnd::stateCatch);
        EXPECT_EQ(host.Count("feed-zero"), code == ERR_USER_BREAK ? 1 : 0);
        EXPECT_EQ(Tail(3), (CallList{"wait", "end", "trace"}));
        EXPECT_GT(sink.actual[0], start);
        EXPECT_LT(sink.actual[0], start + 10); // long before the target 100 ahead
        EXPECT_NEAR(planner.GetPlannedEnd()[0], sink.actual[0], 1e-12);
        EXPECT_EQ(RealState().GetAxisVar('F'), 0);
    }
}

TEST_F(ManualMotionPart, AMoveGoesOverTheSafeLevelUnlessDirect)
{
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        host.calls.clear();
        sink.path.clear();
        motion.MoveTo(Vec(direct ? 10 : 0, 20, -5), 15, 20, direct, settings);
        EXPECT_EQ(Calls(), (CallList{"begin-manual", "wait", "end", "trace"}));
        EXPECT_NEAR(sink.actual[1], 20, 1e-9);
        EXPECT_NEAR(sink.actual[2], -5, 1e-9);
        double highest = -1e9;
        for (const AxisVector& p : sink.path)
            highest = std::max(highest, p[2]);
        if (direct) {
            EXPECT_LE(highest, 1e-9);
        } else {
            EXPECT_NEAR(highest, 15, 1e-9);
        }
    }
}

// --- homing ----------------------------------------------------------------

// X homes towards its minimum onto a home switch that is on below -10: the
// approach stops on the switch, inching back finds its edge, the offset
// move goes 2 further and the controller takes the home position there.
class HomingPart : public ManualMotionPart {
protected:
    void SetUp() override
    {
        ManualMotionPart::SetUp();
        AxisParams& x = settings.axes[0];
        x.HomeSwitchMode = 1; // towards the minimum, home there
        x.MinPosition = -50;
        x.MaxPosition = 20;
        x.RefVelocity = 10;
        x.RefTolerance = 1;
        x.RefOffset = 2;
        // The switch has a pin (a net of the logic array: the fake host
        // reads it, not a module's input word).
        ASSERT_TRUE(GetIoMapping().AssignInput(kHomeX, IoPin(IoPin::KindNet, 1, 0, 0, 0), false, "home X"));
        host.input = [this](int signal) { return signal == kHomeX && sink.actual[0] <= kEdge; };
        // The controller stops a probing move once the switch changes.
        host.onSet = [this] { onSwitchAtStart = host.input(kHomeX); };
        StopWhen([this] { return motion.IsProbing() && host.input(kHomeX) != onSwitchAtStart; });
        sink.stop = [this, stop = sink.stop] {
            homingSeen = homingSeen || motion.IsHomingActive();
            stop();
        };
    }
    static constexpr int kHomeX = 30;
    static constexpr double kEdge = -10;
    bool onSwitchAtStart = false;
    bool homingSeen = false;
};

TEST_F(HomingPart, OneAxisFindsTheSwitchEdgeAndTakesItsHomePosition)
{
    motion.Home(1 << 0, false, settings);
    EXPECT_TRUE(homingSeen);
    EXPECT_FALSE(motion.IsHomingActive());
    EXPECT_FALSE(motion.IsProbing());
    ASSERT_EQ(host.resets.size(), 1u);
    const Reset& r = host.resets[0];
    EXPECT_EQ(r.axis, 0);
    EXPECT_EQ(r.channel, GetAxisConfig().MasterChannel(0));
    EXPECT_EQ(r.slave, -1);
    EXPECT_EQ(r.position, -50);
    EXPECT_NEAR(r.before[0], kEdge + 2, 0.01); // the edge plus the offset
    EXPECT_EQ(motion.GetHomedAxes(), 1);
    EXPECT_EQ(planner.GetPlannedEnd()[0], -50);
    EXPECT_EQ(host.Count("all-homed"), 0); // Y and Z are not homed
    // Approach, inching and offset each with a set of their own.
    EXPECT_EQ(host.sets.size(), 3u);
    EXPECT_EQ(Calls().front(), "knife-off");
    EXPECT_EQ(host.Count("begin"), 1);
    EXPECT_EQ(Tail(4), (CallList{"end", "trace", "own", "knife-off"}));
    // The homed mask of every axis in use: the homed flag.
    motion.SetHomedAxes(7);
    EXPECT_EQ(host.Count("all-homed"), 1);
}

TEST_F(HomingPart, ASwitchThatIsNeverReachedLeavesTheAxisUnhomed)
{
    host.input = [](int) { return false; };
    motion.Home(1 << 0, false, settings);
    EXPECT_TRUE(host.resets.empty());
    EXPECT_EQ(motion.GetHomedAxes(), 0);
    EXPECT_FALSE(motion.IsHomingActive());
    EXPECT_NEAR(sink.actual[0], -(2 * 3 + 70), 1e-9); // the whole approach
    EXPECT_EQ(Tail(4), (CallList{"end", "trace", "own", "knife-off"}));
}

TEST_F(HomingPart, SetOnlyGivesEveryAxisItsHomePositionWithoutMoving)
{
    settings.axes[1].HomePosition = 4;
    settings.axes[2].HomePosition = 6;
    motion.Home(-1, true, settings);
    EXPECT_TRUE(sink.path.empty());
    ASSERT_EQ(host.resets.size(), 3u);
    const double home[3] = {-50, 4, 6}; // X in mode 1: its minimum
    for (const Reset& r : host.resets)
        EXPECT_EQ(r.position, home[r.axis]);
    EXPECT_EQ(planner.GetPlannedEnd()[1], 4);
    EXPECT_EQ(planner.GetPlannedEnd()[2], 6);
    EXPECT_EQ(motion.GetHomedAxes(), 7);
    EXPECT_EQ(host.Count("all-homed"), 1);
    EXPECT_EQ(host.Count("begin"), 0);
}

// --- probing ----------------------------------------------------------------------

// A probing move puts its set in force and the own set back once the
// machine stands; a stop by the set is its normal end, any other error
// goes on.
TEST_F(ManualMotionPart, AProbingMoveHitsMissesOrIsStopped)
{
    struct Case {
        double stopAt; // Z where the machine stops, 0 none
        int code;
        bool shortOfTarget;
    };
    for (const Case c : {Case{-3, ERR_LIMIT_SWITCH, true}, Case{0, 0, false}, Case{-2, ERR_ESTOP, true}}) {
        SCOPED_TRACE(c.code);
        host.calls.clear();
        host.state = BackEnd::stateBreak;
        planner.RestartAt(AxisVector());
        sink.actual = AxisVector();
        if (c.stopAt != 0)
            StopWhen([this, c] { return motion.IsProbing() && sink.actual[2] <= c.stopAt; }, c.code);
        else
            sink.stop = nullptr;
        bool shortOfTarget = false;
        int raised = 0;
        try {
            shortOfTarget = motion.MoveAxisToProbe(2, -5, 10, StopConditions(), settings);
        } catch (const Error_t& e) {
            raised = e.GetCode();
        }
        EXPECT_EQ(raised, c.code == ERR_LIMIT_SWITCH ? 0 : c.code);
        if (raised == 0) {
            EXPECT_EQ(shortOfTarget, c.shortOfTarget);
        }
        if (c.stopAt != 0)
            EXPECT_NEAR(sink.actual[2], c.stopAt, 0.1);
        else
            EXPECT_NEAR(sink.actual[2], -5, 1e-9);
        EXPECT_NEAR(planner.GetPlannedEnd()[2], sink.actual[2], 1e-12);
        EXPECT_EQ(Calls(), (CallList{"poll", "set", "wait", "own"}));
        EXPECT_EQ(host.state & (BackEnd::stateBreak | BackEnd::stateCatch), 0);
        EXPECT_FALSE(motion.IsProbing());
    }
}

} // namespace
