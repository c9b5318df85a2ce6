// The real machine against the module emulator on a veth pair: a program
// of lines, arcs, exact-stop and constant-velocity corners, a spindle start
// and stop and an output runs to completion, and the positions the emulated
// controller executed are checked against the programmed path and the
// limits of the parameter set; the state changes arrive at the command
// numbers of their moves, and the displayed line never runs ahead of the
// machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "config/parafile.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/trajectorylimits.h"
#include "realmachine/realmachine.h"
#include "rmtest.h"
#include "tests/common/testutil.h"
#include "netfixture.h"

namespace {

using rmtest::kCounts;
using rmtest::Vec;

constexpr double kFeed = 20; // mm/s (F1200): planned at 30 mm/s, 0.15 mm per cycle
constexpr double kStep = 1.5 * kFeed * 0.005;

struct Element {
    int line;
    bool arc;
    double ax, ay, bx, by; // from, to
    double cx = 0, cy = 0; // arc centre
    bool clockwise = false;
};

// The program, as the interpreter hands it to the stage.
const std::vector<Element> kPath = {
    {2, false, 0, 0, 5, 5},
    {4, false, 5, 5, 30, 5},
    {5, false, 30, 5, 30, 20},
    {6, true, 30, 20, 40, 30, 40, 20, true},
    {9, false, 40, 30, 60, 31},
    {10, false, 60, 31, 80, 30},
    {11, true, 80, 30, 80, 10, 80, 20, false},
    {12, false, 80, 10, 40, 10},
    {14, false, 40, 10, 40, 5},
    {16, false, 40, 5, 0, 0},
};

void FeedProgram(RealMachine& m)
{
    auto g = [&](int line, double x, double y, bool rapid = false) {
        m.SetLine(line);
        m.AddLine(Vec(x, y, 0), rapid ? -1 : kFeed, rapid, nullptr, false);
    };
    auto arc = [&](int line, double x, double y, double cx, double cy, bool cw) {
        m.SetLine(line);
        m.SetArcStart(m.GetPlanner().Lookahead().GetPosition(), cw);
        m.AddArc(Vec(x, y, 0), Point3(cx, cy, 0), kFeed, 2, cw);
    };
    m.StartProgram("e2e");
    m.SetLine(1);
    m.AddCmd(NcCommand('G', 62, 0.0, false)); // G61
    g(2, 5, 5, true);
    m.SetLine(3);
    m.AddCmd(NcCommand('S', -1, 12000));
    m.AddCmd(NcCommand('M', 3));
    g(4, 30, 5);
    g(5, 30, 20);
    arc(6, 40, 30, 40, 20, true);
    m.SetLine(7);
    m.AddCmd(NcCommand('O', 100, 0.0, true));
    m.SetLine(8);
    m.AddCmd(NcCommand('G', 62, 0.0, true)); // G64
    g(9, 60, 31);
    g(10, 80, 30);
    arc(11, 80, 10, 80, 20, false);
    g(12, 40, 10);
    m.SetLine(13);
    m.AddCmd(NcCommand('G', 62, 0.0, false)); // G61
    g(14, 40, 5);
    m.SetLine(15);
    m.AddCmd(NcCommand('M', 5));
    g(16, 0, 0, true);
    m.EndProgram();
}

double Distance(const Element& e, double x, double y)
{
    if (!e.arc) {
        const double dx = e.bx - e.ax, dy = e.by - e.ay;
        const double l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((x - e.ax) * dx + (y - e.ay) * dy) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(x - (e.ax + t * dx), y - (e.ay + t * dy));
    }
    const double r = std::hypot(e.ax - e.cx, e.ay - e.cy);
    double a0 = std::atan2(e.ay - e.cy, e.ax - e.cx), a1 = std::atan2(e.by - e.cy, e.bx - e.cx);
    double a = std::atan2(y - e.cy, x - e.cx);
    auto norm = [](double v) {
        while (v < 0)
            v += 2 * M_PI;
        while (v >= 2 * M_PI)
            v -= 2 * M_PI;
        return v;
    };
    // Sweep counter-clockwise from s to t.
    const double s = e.clockwise ? a1 : a0, t = e.clockwise ? a0 : a1;
    const double sweep = norm(t - s), pos = norm(a - s);
    if (pos <= sweep)
        return std::fabs(std::hypot(x - e.cx, y - e.cy) - r);
    return std::min(std::hypot(x - e.ax, y - e.ay), std::hypot(x - e.bx, y - e.by));
}

// The highest program line whose element holds the point.
int LineOf(double x, double y)
{
    int line = 0;
    for (const Element& e : kPath)
        if (Distance(e, x, y) < 0.02)
            line = std::max(line, e.line);
    return line;
}

class NetRealMachine : public rmnet::NetMachineTest {
protected:
    void SetUp() override
    {
        Open();
        if (!Ready())
            return;

        // Twice real time: the buffer fills, the planner runs ahead.
        ASSERT_NO_FATAL_FAILURE(StartMainModule(400));
        module->SetInputs(1); // the emergency stop released (pin 10, bit 0)

        const std::string adr = rmnet::MacText(rmnet::ModuleMac(1));
        OpenModules(std::string("moduleNum=1\r\nmoduleAdr_00=") + adr +
                             "\r\nNumInputs=1\r\n"
                             "inSignal_00=1\r\ninName_00=emergency stop\r\ninSigType_00=1\r\ninPin_00=10\r\n"
                             "inInvert_00=1\r\n"
                             "NumOutputs=2\r\n"
                             "outSignal_00=5\r\noutName_00=pwm\r\noutSigType_00=1\r\noutPin_00=1\r\n"
                             "outSignal_01=100\r\noutName_01=user\r\noutSigType_01=1\r\noutPin_01=14\r\n");
        if (!Ready())
            return;
        ASSERT_NE(GetIoMapping().GetOutputSignal(100), nullptr);
    }
    void TearDown() override
    {
        SetProgramRunner(nullptr);
        NetMachineTest::TearDown();
    }

    // Runs the loaded program (RunProgram) and checks what the controller
    // executed.  `lineOffset`: program line of block N1 minus 1;
    // `finalLine`: the line shown at the end (the program's last line).
    void RunAndCheck(int lineOffset, int finalLine)
    {
        emu::EmulatedModule& module = emulator->Module(0);
        machine->RunProgram();

        // While it runs: the displayed line and the spindle state follow the
        // controller, not the planner.
        int maxLevel = 0;
        int samples = 0, aheadOfMachine = 0, spindleEarly = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(machine->GetState() & BackEnd::stateComplete) && std::chrono::steady_clock::now() < deadline) {
            const int line = machine->GetCursor();
            const bool spindle = RealState().TestModeBit(MODE_SPINDLE_CW);
            const auto executed = module.Motion().Positions();
            maxLevel = std::max(maxLevel, module.BufferLevel());
            if (!executed.empty()) {
                ++samples;
                const double x = executed.back().pos[0] / kCounts, y = executed.back().pos[1] / kCounts;
                // At the final point the program's closing lines may show.
                const int allowed = std::hypot(x, y) < 1e-9 ? finalLine : LineOf(x, y) + lineOffset;
                if (line > allowed)
                    ++aheadOfMachine;
            }
            if (spindle) {
                bool pwmOn = false;
                for (const emu::MotionEvent& e : module.Motion().Events())
                    pwmOn = pwmOn || (e.code == 13 && e.value > 0);
                if (!pwmOn)
                    ++spindleEarly;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        ASSERT_TRUE(machine->GetState() & BackEnd::stateComplete) << std::hex << machine->GetState();
        EXPECT_FALSE(machine->GetState() & BackEnd::stateError);
        EXPECT_GT(samples, 50);
        EXPECT_EQ(aheadOfMachine, 0);
        EXPECT_EQ(spindleEarly, 0);
        EXPECT_GT(maxLevel, 100);           // the planner ran well ahead of the machine
        EXPECT_LE(maxLevel, 400 + 112);     // and stopped at the high-water mark
        EXPECT_EQ(module.Counters().overflows, 0u);
        EXPECT_EQ(machine->GetCursor(), finalLine);
        EXPECT_FALSE(RealState().TestModeBit(MODE_SPINDLE_CW));

        // --- the path as executed -------------------------------------------------------
        const auto events = module.Motion().Events();
        std::vector<std::array<double, 2>> pos;
        std::vector<emu::MotionEvent> numbered;
        for (const emu::MotionEvent& e : events) {
            if (e.code == 2)
                pos.push_back({e.pos[0] / kCounts, e.pos[1] / kCounts});
            else if (e.code == 13 || e.code == 24)
                numbered.push_back(e);
        }
        ASSERT_GT(pos.size(), 1000u);
        const GeneralParams& gp = GetGeneralParams();
        const MachineParams& mp = GetMachineParams();
        double worst = 0;
        for (const auto& p : pos) {
            double d = 1e9;
            for (const Element& e : kPath)
                d = std::min(d, Distance(e, p[0], p[1]));
            worst = std::max(worst, d);
        }
        EXPECT_LE(worst, gp.TrajectTol) << "farthest position from the path";

        auto reached = [&](double x, double y, double tol) {
            for (const auto& p : pos)
                if (std::fabs(p[0] - x) <= tol && std::fabs(p[1] - y) <= tol)
                    return true;
            return false;
        };
        const double count = 0.5 / kCounts;
        // Every stop point exactly: rapid ends, exact-stop corners, the ends of
        // the moves before the output and the spindle stop, turn-backs.
        for (const auto& s : std::vector<std::array<double, 2>>{
                 {5, 5}, {30, 5}, {40, 30}, {80, 30}, {80, 10}, {40, 10}, {40, 5}, {0, 0}})
            EXPECT_TRUE(reached(s[0], s[1], count)) << s[0] << "," << s[1];
        // Corners passed without a stop: within one step.
        for (const auto& s : std::vector<std::array<double, 2>>{{30, 20}, {60, 31}})
            EXPECT_TRUE(reached(s[0], s[1], kStep)) << s[0] << "," << s[1];
        EXPECT_NEAR(pos.back()[0], 0, count);
        EXPECT_NEAR(pos.back()[1], 0, count);

        // Velocity per axis: one step per 5 ms never beyond MaxVelocity.
        for (size_t i = 1; i < pos.size(); ++i)
            for (int a = 0; a < 2; ++a)
                EXPECT_LE(std::fabs(pos[i][a] - pos[i - 1][a]) / 0.005, mp.Axis[a].MaxVelocity * (1 + 1e-6) + 1 / kCounts / 0.005)
                    << i;
        // Acceleration per axis while the commanded speed holds (the controller
        // ramps speed changes itself, with the acceleration it was sent: a
        // velocity or acceleration word starts a new stretch), with the velocity
        // smoothed over the controller's corner filter.
        std::vector<bool> speedChange(pos.size() + 1, false);
        for (const emu::MotionEvent& e : events)
            if ((e.code == 3 || e.code == 4) && e.received < speedChange.size())
                speedChange[e.received] = true;
        const int window = std::max(2, static_cast<int>(std::lround(CornerFilterTime() / 0.005)));
        std::vector<double> len;
        for (size_t i = 1; i < pos.size(); ++i)
            len.push_back(std::hypot(pos[i][0] - pos[i - 1][0], pos[i][1] - pos[i - 1][1]));
        double worstAcc = 0;
        size_t checked = 0;
        for (size_t i = window + 1; i + 1 < pos.size(); ++i) {
            bool steady = true;
            for (size_t k = i - window - 1; k < i; ++k)
                steady = steady && len[k] > 0.01 && std::fabs(len[k + 1] - len[k]) < 0.02 * len[k] &&
                         !speedChange[k + 1] && !speedChange[k + 2];
            if (!steady)
                continue;
            ++checked;
            for (int a = 0; a < 2; ++a) {
                const double v1 = (pos[i][a] - pos[i - window][a]) / (0.005 * window);
                const double v0 = (pos[i - 1][a] - pos[i - 1 - window][a]) / (0.005 * window);
                worstAcc = std::max(worstAcc, std::fabs(v1 - v0) / 0.005 / mp.Axis[a].WorkAcceler);
            }
        }
        EXPECT_GT(checked, pos.size() / 2);
        EXPECT_LE(worstAcc, 1.0) << "largest acceleration as a share of WorkAcceler";
        std::printf("positions %zu, checked %zu, largest acceleration %.3f of WorkAcceler, path deviation %.5f mm, "
                    "buffer up to %d\n",
                    pos.size(), checked, worstAcc, worst, maxLevel);

        // --- the state changes at their command numbers --------------------------------
        // The speed and the spindle start after the rapid's end point, the
        // output after the arc's, the spindle stop after the last feed move's:
        // each directly behind the exact end point of the move before it.
        ASSERT_EQ(numbered.size(), 4u);
        struct Expect {
            uint8_t code;
            double x, y;
            bool on;
        };
        const Expect expect[] = {{13, 5, 5, false}, {13, 5, 5, true}, {24, 40, 30, true}, {13, 40, 5, false}};
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const emu::MotionEvent& e = numbered[k];
            EXPECT_EQ(e.code, expect[k].code);
            ASSERT_GT(e.executed, 0u);
            const auto& before = pos[e.executed - 1];
            EXPECT_NEAR(before[0], expect[k].x, count);
            EXPECT_NEAR(before[1], expect[k].y, count);
            if (e.code == 13)
                EXPECT_EQ(e.value > 0, expect[k].on);
            else
                EXPECT_EQ(e.value >> 8, expect[k].on ? 1u : 0u);
        }
    }

};

// The program as the stage operations the interpreter calls.
TEST_F(NetRealMachine, AProgramOfStageCallsRunsOnThePathAndWithinTheLimits)
{
    machine = std::make_unique<RealMachine>(nullptr);
    ASSERT_TRUE(machine->InitInOut());
    ASSERT_TRUE(machine->Start());
    SetProgramRunner([&](GCodeParser*, RealMachine& m) {
        try {
            FeedProgram(m);
            return true;
        } catch (const Error_t& e) {
            ADD_FAILURE() << "program error " << e.GetCode();
            return false;
        }
    });
    RunAndCheck(0, 16);
}

// The same program as NC text through the interpreter.
TEST_F(NetRealMachine, AnNcProgramRunsThroughTheInterpreterOnThePathAndWithinTheLimits)
{
    const char* program = "%\n"
                          "N1 G90 G61\n"
                          "N2 G0 X5 Y5\n"
                          "N3 S12000 M3\n"
                          "N4 G1 X30 Y5 F1200\n"
                          "N5 X30 Y20\n"
                          "N6 G2 X40 Y30 I10 J0\n"
                          "N7 #O100=1\n"
                          "N8 G64\n"
                          "N9 G1 X60 Y31\n"
                          "N10 X80 Y30\n"
                          "N11 G3 X80 Y10 I0 J-10\n"
                          "N12 G1 X40 Y10\n"
                          "N13 G61\n"
                          "N14 G1 X40 Y5\n"
                          "N15 M5\n"
                          "N16 G0 X0 Y0\n"
                          "M30\n";
    qvtest::WriteFile(dir / "e2e.nc", program);
    GCodeParser parser;
    parser.NewMainFile((dir / "e2e.nc").string());
    machine = std::make_unique<RealMachine>(&parser);
    ASSERT_TRUE(machine->InitInOut());
    parser.SetTarget(machine.get(), &RealState());
    ASSERT_TRUE(machine->Start());
    RunAndCheck(1, 18); // the text's line 1 is the "%" line, its last one "M30"
    EXPECT_TRUE(parser.IsOk()) << parser.GetErrorText().utf8_str();
    machine.reset();
}

} // namespace
