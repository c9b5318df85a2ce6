// The command forwarding that both machines share: each BackEnd command of
// the base arrives on the worker as one command with the layout the codes
// document, and the jog and positioning commands reset the shown line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion/machinebase.h"

namespace {

// A machine that only records what its worker is handed.
class RecordingMachine : public MachineBase {
public:
    // The worker runs the ThreadLoop of this class and writes to seen, so it must have ended
    // before the members are destroyed; the base destructor would be too late. After a test that
    // has already called Shutdown this is a second call.
    ~RecordingMachine() override { Shutdown(); }

    // A copy of the command's fields. A command without a text is recorded as "-", which keeps it
    // apart from one with an empty text.
    struct Seen {
        int code, axis, axis2;
        double value, value2;
        bool flag1, flag2, flag3;
        AxisVector target;
        std::string text;
        bool onWorker;
    };
    // Written by the worker before it answers, read after the answer.
    std::vector<Seen> seen;

    void AddLine(const AxisVector&, double, bool, Condition*, bool) override {}
    void AddArc(const AxisVector&, const Point3&, double, int, bool) override {}
    void AddCmd(const NcCommand&) override {}
    int OnProgress(int) override { return GetState(); }

protected:
    // The command is recorded before Reply, because the reply lets the sender go on and read seen
    // without a lock.
    void ThreadLoop() override
    {
        for (;;) {
            WorkCmd* cmd = GetCommand();
            seen.push_back({cmd->code, cmd->axis, cmd->axis2, cmd->value, cmd->value2, cmd->flag1, cmd->flag2,
                            cmd->flag3, cmd->target, cmd->text ? cmd->text->utf8_string() : std::string("-"),
                            IsWorkerThread()});
            if (cmd->code == CMD_EXIT) {
                // The exit bit is set before the reply, so whoever waits for the answer already
                // finds it.
                SetStateBits(stateExit);
                cmd->Reply();
                return;
            }
            cmd->Reply();
        }
    }
};

AxisVector Target(double x, double y, double z)
{
    AxisVector v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

TEST(MachineBase, EachCommandReachesTheWorkerPacked)
{
    RecordingMachine m;
    ASSERT_TRUE(m.Start());
    m.RunProgram();
    m.RunMdi("G0 X1");
    m.StopProgram(true);
    m.ContinueProgram();
    // A line other than 0 is set before each jog or move, otherwise the reset to 0 would not show.
    m.SetLine(7);
    m.Jog(2, true, 0.5, 10, true);
    EXPECT_EQ(m.GetLine(), 0);
    m.SetLine(7);
    m.JogTwoAxes(0, false, 1, true, 1.5, 20, false);
    EXPECT_EQ(m.GetLine(), 0);
    m.SetLine(7);
    m.MoveTo(Target(1, 2, 3), 40, 30, true);
    EXPECT_EQ(m.GetLine(), 0);
    m.StopMotion();
    m.SetThcEnable(true);
    // Adds the closing CMD_EXIT to the record and ends the worker, so seen no longer changes while
    // it is compared.
    m.Shutdown();

    // RunProgram and RunMdi share CMD_RUN and differ only in the text. A jog of one axis carries
    // -1 as axis2. MoveTo swaps its two numbers: 40, 30 arrives as value 30 and value2 40.
    struct Want {
        int code, axis, axis2;
        double value, value2;
        bool flag1, flag2, flag3;
        std::string text;
    };
    const Want want[] = {
        {CMD_RUN, 0, 0, 0, 0, false, false, false, "-"},
        {CMD_RUN, 0, 0, 0, 0, false, false, false, "G0 X1"},
        {CMD_STOP, 0, 0, 0, 0, true, false, false, "-"},
        {CMD_CONTINUE, 0, 0, 0, 0, false, false, false, "-"},
        {CMD_JOG, 2, -1, 0.5, 10, true, false, true, "-"},
        {CMD_JOG, 0, 1, 1.5, 20, false, true, false, "-"},
        {CMD_MOVE, 0, 0, 30, 40, true, false, false, "-"},
        {CMD_STOP_MOTION, 0, 0, 0, 0, false, false, false, "-"},
        {CMD_THC_ENABLE, 0, 0, 0, 0, true, false, false, "-"},
        {CMD_EXIT, 0, 0, 0, 0, false, false, false, "-"},
    };
    // The loop indexes seen by the length of want, so a wrong count has to stop the test here.
    ASSERT_EQ(m.seen.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const RecordingMachine::Seen& s = m.seen[i];
        EXPECT_EQ(s.code, want[i].code);
        EXPECT_EQ(s.axis, want[i].axis);
        EXPECT_EQ(s.axis2, want[i].axis2);
        EXPECT_DOUBLE_EQ(s.value, want[i].value);
        EXPECT_DOUBLE_EQ(s.value2, want[i].value2);
        EXPECT_EQ(s.flag1, want[i].flag1);
        EXPECT_EQ(s.flag2, want[i].flag2);
        EXPECT_EQ(s.flag3, want[i].flag3);
        EXPECT_EQ(s.text, want[i].text);
        EXPECT_TRUE(s.onWorker);
    }
    // Entry 6 is the CMD_MOVE; its target is not part of the table.
    EXPECT_DOUBLE_EQ(m.seen[6].target[1], 2);
}

TEST(MachineBase, WithoutAWorkerTheCommandsReturnAtOnce)
{
    // Start is not called, so nobody would ever answer. A command that waited for its reply would
    // hang the test here.
    RecordingMachine m;
    m.RunProgram();
    m.Jog(0, true, 1, 1, false);
    EXPECT_TRUE(m.seen.empty());
}

} // namespace
