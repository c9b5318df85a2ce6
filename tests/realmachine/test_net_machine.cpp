// The real machine's manual motion and safety functions end to end, against
// the module emulator on a veth pair: the emulated machine has home and
// limit switches at set positions, a probe, an emergency stop, a door, a
// safety relay and drives that report ready, and its controller stops the
// axes by itself on the stop conditions it was sent.  The test thread plays
// the main window: it posts the commands and the 40 ms I/O poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>
#include <tuple>
#include <vector>

#include "config/messages.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "driver/src/quorvinternal.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/condition.h"
#include "realmachine/realmachine.h"
#include "rmtest.h"
#include "netfixture.h"
#include "tests/common/testutil.h"

namespace {

using rmtest::kCounts;
using rmtest::Vec;

// Input bits of the main module's pins (CncVantu): pins 10..13 bits 0..3,
// 15 bit 4, 22..29 bits 16..23, 30..33 bits 8..11, 35 bit 12.  Output bits:
// pin 1 bit 0, 14 bit 1, 16 bit 2, 17 bit 3, 24 bit 10, 25 bit 11.
constexpr int kEstopPin = 10, kEstopBit = 0;

struct InputWire {
    int signal, pin;
    bool invert;
};
struct OutputWire {
    int signal, pin;
};

int32_t Counts(double mm) { return static_cast<int32_t>(std::lround(mm * kCounts)); }
double Mm(int32_t counts) { return counts / kCounts; }

class NetMachine : public rmnet::NetMachineTest {
protected:
    void SetUp() override
    {
        Open();
        if (!Ready())
            return;
        MachineParams& mp = GetMachineParams();
        for (int n = 0; n < 3; ++n) {
            AxisParams& a = mp.Axis[n];
            a.MaxVelocity = 50;
            a.RefVelocity = 20;
            a.RefInching = 2;
            a.RefTolerance = 2;
            a.RefOffset = 1;
            a.SlaveOffset = 1;
            a.HomeSwitchMode = 1;
            a.MinPosition = -100;
            a.MaxPosition = 100;
        }
        mp.ClampAxes();
    }

    void TearDown() override
    {
        SetProgramRunner(nullptr);
        NetMachineTest::TearDown();
    }

    // Starts the emulator, opens the module with the wiring (the emergency
    // stop always on pin 10, a normally closed contact, released) and
    // connects a started machine.  `tune` sets up the emulated machine
    // before the connection.
    void Connect(std::vector<InputWire> inputs, const std::vector<OutputWire>& outputs,
                 const std::function<void(emu::EmulatedModule&)>& tune = nullptr, GCodeParser* parser = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(StartMainModule(1000, recordModule)); // five times real time
        module->SetInputs(baseInputs);
        module->Machine().SetEstopInput(kEstopBit, true);
        if (tune)
            tune(*module);

        inputs.insert(inputs.begin(), InputWire{1, kEstopPin, true});
        std::string text = "moduleNum=1\r\nmoduleAdr_00=" + rmnet::MacText(rmnet::ModuleMac(1)) + "\r\n";
        char line[400];
        snprintf(line, sizeof line, "NumInputs=%zu\r\n", inputs.size());
        text += line;
        for (size_t i = 0; i < inputs.size(); ++i) {
            snprintf(line, sizeof line,
                     "inSignal_%02zu=%d\r\ninName_%02zu=in%d\r\ninSigType_%02zu=1\r\ninPin_%02zu=%d\r\ninInvert_%02zu=%d\r\n", i,
                     inputs[i].signal, i, inputs[i].signal, i, i, inputs[i].pin, i, inputs[i].invert ? 1 : 0);
            text += line;
        }
        snprintf(line, sizeof line, "NumOutputs=%zu\r\n", outputs.size());
        text += line;
        for (size_t i = 0; i < outputs.size(); ++i) {
            snprintf(line, sizeof line, "outSignal_%02zu=%d\r\noutName_%02zu=out%d\r\noutSigType_%02zu=1\r\noutPin_%02zu=%d\r\n",
                     i, outputs[i].signal, i, outputs[i].signal, i, i, outputs[i].pin);
            text += line;
        }
        OpenModules(text);
        if (!Ready())
            return;
        IoMapping& io = GetIoMapping();
        for (const InputWire& w : inputs)
            ASSERT_TRUE(io.IsInputAssigned(w.signal)) << "input " << w.signal;
        for (const OutputWire& w : outputs)
            ASSERT_TRUE(io.IsOutputAssigned(w.signal)) << "output " << w.signal;
        StartMachine(parser);
    }

    bool Idle(double seconds = 10) { return NetMachineTest::Idle(seconds); }
    double Actual(int axis)
    {
        AxisVector p;
        machine->GetActualPosition(p);
        return p[axis];
    }
    size_t Executed() { return module->Motion().Positions().size(); }
    // The largest distance of one executed position to the next on channel c.
    double LargestStep(int c, size_t from)
    {
        const auto pos = module->Motion().Positions();
        double worst = 0;
        for (size_t i = std::max<size_t>(from, 1); i < pos.size(); ++i)
            worst = std::max(worst, std::fabs(Mm(pos[i].pos[c] - pos[i - 1].pos[c])));
        return worst;
    }
    void SetEstop(bool pressed)
    {
        baseInputs = pressed ? (baseInputs & ~(1u << kEstopBit)) : (baseInputs | (1u << kEstopBit));
        module->SetInputs(baseInputs);
    }
    void SetInput(int bit, bool on)
    {
        baseInputs = on ? (baseInputs | (1u << bit)) : (baseInputs & ~(1u << bit));
        module->SetInputs(baseInputs);
    }

    uint32_t baseInputs = 1u << kEstopBit;
    bool recordModule = false; // the module keeps what it carries out
};

// Home switches 30..32 on pins 11..13 (bits 1..3), limit- 20..22 on pins
// 30..32 (bits 8..10); "homing completed" (27) on pin 14 (bit 1).
const std::vector<InputWire> kHomeInputs = {{30, 11, false}, {31, 12, false}, {32, 13, false},
                                            {20, 30, false}, {21, 31, false}, {22, 32, false}};

TEST_F(NetMachine, ThreeAxesHomeOntoTheirSwitchesAndTakeTheirHomePositions)
{
    const double start[3] = {12, 7, 4}; // where the axes stand, switches at 0
    Connect(kHomeInputs, {{27, 14}}, [&](emu::EmulatedModule& m) {
        for (int c = 0; c < 3; ++c) {
            m.Machine().SetPhysicalOffset(c, Counts(start[c]));
            m.Machine().AddSwitch(c, 1 + c, 0, true);                // home switch
            m.Machine().AddSwitch(c, 8 + c, Counts(-3), true);      // limit-
        }
    });
    machine->Home(-1);
    ASSERT_TRUE(Idle(20));
    EXPECT_EQ(machine->GetHomedAxes(), 7);
    EXPECT_TRUE(RealState().TestModeBit(MODE_HOMED));
    EXPECT_TRUE(module->Machine().OutputBits() & (1u << 1)) << "homing completed";
    const MachineParams& mp = GetMachineParams();
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // The edge of the switch plus the home offset, at the home position.
        EXPECT_NEAR(Physical(c), mp.Axis[c].RefOffset, 0.05);
        EXPECT_NEAR(Actual(c), mp.Axis[c].MinPosition, 1e-9);
    }
    // Nothing tripped a limit switch on the way.
    EXPECT_FALSE(machine->IsHomingActive());
    // The machine's own set is in force again: a limit switch stops.
    EXPECT_EQ(machine->GetActiveStopConditionSet().GetSelectMask(0),
              machine->GetStopConditions().GetSelectMask(0));
    EXPECT_NE(machine->GetStopConditions().GetSelectMask(0) & (1u << 8), 0u);
}

namespace {
// The router's Z (travel -120..0) homing towards its maximum, and the message
// list the machine writes to, for one test's time.
struct RouterZHomingUp {
    RouterZHomingUp()
    {
        MachineParams& mp = GetMachineParams();
        mp.Axis[2].HomeSwitchMode = 2;
        mp.Axis[2].MinPosition = -120;
        mp.Axis[2].MaxPosition = 0;
        mp.ClampAxes();
        SetGlobalMessageList(&messages);
    }
    ~RouterZHomingUp() { SetGlobalMessageList(nullptr); }
    RouterZHomingUp(const RouterZHomingUp&) = delete;
    RouterZHomingUp& operator=(const RouterZHomingUp&) = delete;
    MessageRing messages;
};
} // namespace

// The router's homing: X and Y towards their minimum, Z towards its maximum
// at 0.  A Z home switch without a pin refuses "Home all" before any axis
// moves and says which axis and where it gets its pin; nothing is homed.
TEST_F(NetMachine, AHomeSwitchWithoutAPinRefusesHomingBeforeAnythingMoves)
{
    RouterZHomingUp z;
    MessageRing& messages = z.messages;
    Connect({{30, 11, false}, {31, 12, false}}, {{27, 14}}, [&](emu::EmulatedModule& m) {
        m.Machine().AddSwitch(0, 1, Counts(-5), true);
        m.Machine().AddSwitch(1, 2, Counts(-5), true);
    });
    const size_t before = Executed();
    machine->Home(-1);
    ASSERT_TRUE(Idle(10));
    EXPECT_EQ(Executed(), before) << "an axis moved";
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Physical(c), 0) << c;
    EXPECT_EQ(machine->GetHomedAxes(), 0);
    bool named = false;
    for (const wxString& line : messages.GetLines()) {
        named = named || (line.Contains("home switch of axis Z") && line.Contains("I32") &&
                          line.Contains("\"Machine...\" > Input/Output"));
        EXPECT_FALSE(line.Contains("Home switch not reached")) << line;
    }
    EXPECT_TRUE(named);
    // X alone has its switch: it homes.
    machine->Home(1 << 0);
    ASSERT_TRUE(Idle(20));
    EXPECT_EQ(machine->GetHomedAxes(), 1);
}

// A switch that is never reached: a homed axis's approach ends the search
// distance (twice tolerance and offset: 6) beyond its travel, not a whole
// travel further; then "Home switch not reached".
TEST_F(NetMachine, AHomedAxisSearchesNoFurtherThanTheSearchDistanceBeyondItsTravel)
{
    RouterZHomingUp z;
    MessageRing& messages = z.messages;
    Connect({{32, 13, false}}, {}, [&](emu::EmulatedModule& m) { m.Machine().AddSwitch(2, 3, Counts(0), false); });
    machine->Home(1 << 2);
    ASSERT_TRUE(Idle(20));
    ASSERT_EQ(machine->GetHomedAxes(), 4);
    machine->MoveTo(Vec(0, 0, -100), 0, 0, true);
    ASSERT_TRUE(Idle(20));
    ASSERT_NEAR(Actual(2), -100, 1e-6);
    module->Machine().ClearSwitches(); // the switch has gone
    double highest = -1e9;
    machine->Home(1 << 2);
    Poll(
        [&] {
            highest = std::max(highest, Actual(2));
            return !(machine->GetState() & BackEnd::stateBusy);
        },
        30);
    ASSERT_FALSE(machine->GetState() & BackEnd::stateBusy);
    const MachineParams& mp = GetMachineParams();
    const double search = 2 * (mp.Axis[2].RefTolerance + mp.Axis[2].RefOffset);
    EXPECT_LE(highest, mp.Axis[2].MaxPosition + search + 0.05);
    EXPECT_GE(highest, mp.Axis[2].MaxPosition + search - 0.05);
    bool said = false;
    for (const wxString& line : messages.GetLines())
        said = said || line.Contains("Home switch not reached");
    EXPECT_TRUE(said);

    // The failed search leaves Z's position unknown: it is no longer homed,
    // and the next search runs its whole distance again instead of
    // stopping at once where the axis was believed to stand.
    EXPECT_EQ(machine->GetHomedAxes() & 4, 0);
    EXPECT_FALSE(RealState().TestModeBit(MODE_HOMED));
    const double from = Actual(2);
    machine->Home(1 << 2);
    Poll(
        [&] {
            highest = std::max(highest, Actual(2));
            return !(machine->GetState() & BackEnd::stateBusy);
        },
        60);
    ASSERT_FALSE(machine->GetState() & BackEnd::stateBusy);
    const double full = search + mp.Axis[2].MaxPosition - mp.Axis[2].MinPosition;
    EXPECT_NEAR(highest - from, full, 0.05);
    EXPECT_EQ(machine->GetHomedAxes() & 4, 0);
}

// Y on two motors (channels 1 and 2) with a home switch each; the gantry
// stands skewed by 0.5 mm.  Both ways of homing it square it: each motor
// ends at its switch edge plus its home offset.
class NetGantry : public NetMachine, public ::testing::WithParamInterface<bool> {};

TEST_P(NetGantry, AGantryPairIsSquaredOnItsTwoHomeSwitches)
{
    const int channels[9] = {1, 2, 2, 3, 0, 0, 0, 0, 0}; // X Y Y Z
    GetAxisConfig().Build(channels);
    MachineParams& mp = GetMachineParams();
    mp.GantryHomeMode = GetParam();
    mp.Axis[1].SlaveOffset = 1.5;
    Connect({{31, 12, false}, {32, 13, false}}, {}, [&](emu::EmulatedModule& m) {
        m.Machine().SetPhysicalOffset(1, Counts(8));
        m.Machine().SetPhysicalOffset(2, Counts(8.5));
        m.Machine().AddSwitch(1, 2, 0, true);
        m.Machine().AddSwitch(2, 3, 0, true);
    });
    machine->Home(1 << 1);
    ASSERT_TRUE(Idle(20));
    EXPECT_EQ(machine->GetHomedAxes(), 1 << 1);
    EXPECT_NEAR(Physical(1), mp.Axis[1].RefOffset, 0.05);
    EXPECT_NEAR(Physical(2), mp.Axis[1].SlaveOffset, 0.05);
    EXPECT_NEAR(Actual(1), mp.Axis[1].MinPosition, 1e-9);
    // Both motors count the home position.
    EXPECT_EQ(module->Machine().Count(1), module->Machine().Count(2));
    EXPECT_EQ(module->Machine().Count(1), Counts(mp.Axis[1].MinPosition));
}

INSTANTIATE_TEST_SUITE_P(Modes, NetGantry, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Separate" : "Interlocked"; });

// A probing move: Z down until the probe (input 9, pin 15, bit 4) trips.
struct ProbeCase {
    double trip;     // height at which the probe trips
    double expected; // where Z ends
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << "trip at " << c.trip; }
class NetProbe : public NetMachine, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(NetProbe, AProbingMoveStopsWhereTheProbeTripsOrRunsToItsEnd)
{
    const ProbeCase c = GetParam();
    Connect({{9, 15, false}}, {}, [&](emu::EmulatedModule& m) { m.Machine().AddSwitch(2, 4, Counts(c.trip), true); });
    std::atomic<int> error{1};
    SetProgramRunner([&](GCodeParser*, RealMachine& m) {
        try {
            Condition until;
            until.AddSignalTerm(Condition::TermInput, 9, true);
            m.StartProgram("probe");
            m.AddLine(Vec(0, 0, -10), 10, false, &until, false);
            m.EndProgram();
            error = 0;
            return true;
        } catch (const Error_t& e) {
            error = e.GetCode();
            return false;
        }
    });
    machine->RunProgram();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(error.load(), 0);
    EXPECT_NEAR(Physical(2), c.expected, 0.06); // one cycle at 10 mm/s past the trip
    EXPECT_NEAR(Actual(2), Physical(2), 1e-9);
    EXPECT_NEAR(RealState().GetPosition()[2], Physical(2), 1e-9);
    // The probe no longer stops anything: the machine's own set is back.
    EXPECT_EQ(machine->GetActiveStopConditionSet().GetSelectMask(0), machine->GetStopConditions().GetSelectMask(0));
}

INSTANTIATE_TEST_SUITE_P(Trip, NetProbe, ::testing::Values(ProbeCase{-3, -3}, ProbeCase{-20, -10}),
                         [](const ::testing::TestParamInfo<ProbeCase>& i) {
                             return i.param.trip > -10 ? std::string("Trips") : std::string("FindsNothing");
                         });

TEST_F(NetMachine, TheEmergencyStopEndsARunningProgramWithItsCodeAndNothingMovesAfterwards)
{
    qvtest::WriteFile(dir / "long.nc", "%\nG1 X60 F600\nG1 X0\nM30\n");
    GCodeParser parser;
    parser.NewMainFile((dir / "long.nc").string());
    Connect({}, {}, nullptr, &parser);
    machine->RunProgram();
    ASSERT_TRUE(Poll([&] { return Physical(0) > 5; }, 10))
        << "X " << Physical(0) << ", state " << machine->GetState() << ", stop reason " << machine->GetStopReason()
        << ", parser error " << parser.GetErrorCode() << ", e-stop state " << machine->GetEstopState();
    SetEstop(true);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(parser.GetErrorCode(), ERR_ESTOP);
    EXPECT_TRUE(machine->GetState() & BackEnd::stateError);
    EXPECT_EQ(machine->GetEstopState(), BackEnd::estopActive);
    EXPECT_EQ(machine->GetStopReason(), ERR_ESTOP);
    EXPECT_EQ(module->Machine().StopCount(), 1);
    const double stoppedAt = Physical(0);
    EXPECT_LT(stoppedAt, 60);
    const size_t executed = Executed();
    // Released again: the program does not go on, and nothing moves.
    SetEstop(false);
    Poll([] { return false; }, 0.4);
    EXPECT_EQ(Executed(), executed);
    EXPECT_EQ(Physical(0), stoppedAt);
    EXPECT_NEAR(Actual(0), stoppedAt, 1e-9);
    EXPECT_EQ(machine->GetEstopState(), BackEnd::estopReady);
}

// A link lost during a run (the module falls silent) is sought again off
// the window's thread: the I/O poll's ticks, played by this thread, never
// scan for the controller, and the machine is connected again once it
// answers.  The longest tick after the cut is printed.
TEST_F(NetMachine, ALinkLostInARunIsSoughtAgainOffTheWindowsThread)
{
    using Clock = std::chrono::steady_clock;
    qvtest::WriteFile(dir / "long.nc", "%\nG1 X60 F600\nG1 X0\nM30\n");
    GCodeParser parser;
    parser.NewMainFile((dir / "long.nc").string());
    Connect({}, {}, nullptr, &parser);
    machine->RunProgram();
    ASSERT_TRUE(Poll([&] { return Physical(0) > 5; }, 10));

    const std::thread::id window = std::this_thread::get_id();
    std::atomic<int> onWindow{0}, elsewhere{0};
    QuorvInternal* driver = GetQuorvDriver().GetInternal();
    driver->SetScanPassHook([&](int) { (std::this_thread::get_id() == window ? onWindow : elsewhere)++; });
    struct Unhook {
        QuorvInternal* d;
        ~Unhook() { d->SetScanPassHook(nullptr); }
    } unhook{driver};

    double longest = 0;
    auto tick = [&] {
        const auto t0 = Clock::now();
        machine->PollIo();
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        longest = std::max(longest, took);
    };
    module->SetMute(true);
    ASSERT_TRUE(rmnet::EveryTick([&] { return machine->GetEstopState() == BackEnd::estopDisconnected; }, 30, tick));
    ASSERT_TRUE(Idle());
    // Some seconds of the silent module: attempts made and failed.
    rmnet::EveryTick([] { return false; }, 3, tick);
    printf("link lost in a run: longest tick %.3f s, %d scan passes on the window's thread, %d elsewhere\n",
           longest, onWindow.load(), elsewhere.load());
    EXPECT_EQ(onWindow.load(), 0);
    EXPECT_GT(elsewhere.load(), 0) << "the controller was not sought";

    module->SetMute(false);
    EXPECT_TRUE(rmnet::EveryTick([&] { return machine->TakeReconnected(); }, 15, tick)) << "not connected again";
    EXPECT_EQ(onWindow.load(), 0);
    EXPECT_NE(machine->GetEstopState(), BackEnd::estopDisconnected);
}

// The window ends the link while the worker searches for the lost
// controller: it closes the machine's I/O (the hardware menu, a changed
// configuration) or gives the link up (the connection notice's "Cancel").
// Either waits for that attempt, so the attempt cannot open the I/O again
// behind it (nor set it up while the window frees it).  The worker's search
// is held at its first scan pass until the window has begun.
struct LinkEnd {
    const char* name;
    void (*end)(RealMachine& machine);
};
void PrintTo(const LinkEnd& e, std::ostream* os) { *os << e.name; }

class NetLinkEnd : public NetMachine, public ::testing::WithParamInterface<LinkEnd> {};

TEST_P(NetLinkEnd, TheWindowsEndOfTheLinkWaitsForTheSearchForALostController)
{
    Connect({}, {});
    module->SetMute(true);
    ASSERT_TRUE(Poll([&] { return machine->GetEstopState() == BackEnd::estopDisconnected; }, 30));
    ASSERT_TRUE(Idle());

    const std::thread::id window = std::this_thread::get_id();
    std::atomic<bool> searching{false}, ending{false};
    QuorvInternal* driver = GetQuorvDriver().GetInternal();
    driver->SetScanPassHook([&](int) {
        if (std::this_thread::get_id() == window || searching.exchange(true))
            return;
        for (int i = 0; i < 300 && !ending.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    struct Unhook {
        QuorvInternal* d;
        ~Unhook() { d->SetScanPassHook(nullptr); }
    } unhook{driver};
    ASSERT_TRUE(Poll([&] { return searching.load(); }, 10)) << "the controller was not sought";
    // The controller answers again: the held search will find it.
    module->SetMute(false);
    ending = true;
    GetParam().end(*machine);
    // The attempt has ended (before the window's end of the link, or after
    // it on its own).
    ASSERT_TRUE(rmnet::EveryTick([&] { return machine->TakeReconnected(); }, 15, [] {})) << "not connected again";
    EXPECT_EQ(machine->GetEstopState(), BackEnd::estopDisconnected) << "the link was made again after its end";
    EXPECT_FALSE(machine->IsConnectionBad());
}

INSTANTIATE_TEST_SUITE_P(Window, NetLinkEnd,
                         ::testing::Values(LinkEnd{"IoClosed", [](RealMachine& m) { m.ShutdownInOut(); }},
                                           LinkEnd{"GivenUp", [](RealMachine& m) { m.ForceClose(); }}),
                         [](const ::testing::TestParamInfo<LinkEnd>& i) { return std::string(i.param.name); });

// A link that comes back, on every machine type the program ships a
// parameter set for: a run with the spindle and both coolants on (pins 1,
// 14, 16: bits 0..2) loses its link (the module falls silent) while the
// controller still has motion to run; the run ends and the window switches
// the outputs off.  Once the module answers again and the machine is
// connected again, the module has every output as the window shows it,
// runs nothing more of the aborted run, and follows what is switched.
struct ShippedSet {
    std::string name;
    int machineType;
};
void PrintTo(const ShippedSet& s, std::ostream* os) { *os << s.name; }

std::vector<ShippedSet> ShippedSets()
{
    std::vector<ShippedSet> sets;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(QV_SOURCE_DIR) /
                                                                         "resources/defaults")) {
        if (e.path().extension() != ".ini")
            continue;
        const std::string text = qvtest::ReadFile(e.path());
        const size_t at = text.find("\nMachineType=");
        if (at == std::string::npos)
            continue;
        sets.push_back({e.path().stem().string(), std::atoi(text.c_str() + at + 13)});
    }
    std::sort(sets.begin(), sets.end(), [](const ShippedSet& a, const ShippedSet& b) { return a.name < b.name; });
    return sets;
}

class NetComeBack : public NetMachine, public ::testing::WithParamInterface<ShippedSet> {};

TEST_P(NetComeBack, AModuleThatComesBackHasTheOutputsTheWindowShowsAndRunsNothingOfTheAbortedRun)
{
    GetGeneralParams().MachineType = GetParam().machineType;
    qvtest::WriteFile(dir / "long.nc", "%\nG1 X80 F600\nG1 X20\nM30\n");
    GCodeParser parser;
    parser.NewMainFile((dir / "long.nc").string());
    const int outputs[3] = {3, 7, 8};
    Connect({}, {{outputs[0], 1}, {outputs[1], 14}, {outputs[2], 16}},
            [](emu::EmulatedModule& m) { m.SetConsumeRate(200); }, &parser); // real time
    for (int signal : outputs)
        machine->SetOutput(signal, true);
    ASSERT_TRUE(Poll([&] { return (module->Machine().OutputBits() & 0x7) == 0x7; }, 5))
        << module->Machine().OutputBits();
    machine->RunProgram();
    ASSERT_TRUE(Poll([&] { return Physical(0) > 5; }, 10));

    module->SetMute(true);
    ASSERT_TRUE(Poll([&] { return machine->GetEstopState() == BackEnd::estopDisconnected; }, 30));
    ASSERT_TRUE(Idle());
    // The window, at the loss: the outputs off (no module open to hear it).
    GetIoMapping().AllOutputsOff(false);
    Poll([] { return false; }, 0.5);
    module->SetMute(false);
    ASSERT_TRUE(Poll([&] { return machine->TakeReconnected(); }, 15)) << "not connected again";
    const double at = Physical(0);
    ASSERT_LT(at, 80) << "the run ended before the module came back";
    // What the window shows, and what the module has.
    uint32_t shown = 0;
    for (int i = 0; i < 3; ++i)
        shown |= machine->GetOutput(outputs[i]) ? 1u << i : 0u;
    Poll([&] { return (module->Machine().OutputBits() & 0x7) == shown; }, 2);
    EXPECT_EQ(module->Machine().OutputBits() & 0x7, shown);
    Poll([] { return false; }, 1);
    EXPECT_NEAR(Physical(0), at, 0.01) << "the aborted run went on";
    // What is switched from now on reaches the module, on and off.
    for (bool on : {true, false}) {
        machine->SetOutput(outputs[0], on);
        EXPECT_TRUE(Poll([&] { return (module->Machine().OutputBits() & 0x1) == (on ? 1u : 0u); }, 3))
            << "spindle " << on << ": " << module->Machine().OutputBits();
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, NetComeBack, ::testing::ValuesIn(ShippedSets()),
                         [](const ::testing::TestParamInfo<ShippedSet>& i) {
                             std::string name;
                             for (char c : i.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// The drives' disable (servo enable inverted, 17) on pin 17 (bit 3): from
// the first output word of the connection on, the drives stay disabled
// until the machine is ready; with the emergency stop pressed, for good.
TEST_F(NetMachine, TheDrivesStayDisabledFromTheFirstOutputWordOfTheConnection)
{
    constexpr uint16_t kDisableBit = 1u << 3;
    for (const bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "emergency stop pressed" : "emergency stop released");
        baseInputs = pressed ? 0u : 1u << kEstopBit;
        recordModule = true;
        Connect({}, {{17, 17}});
        if (!Ready())
            return;
        const SafetyPlc& plc = machine->GetSafety();
        if (pressed)
            Poll([] { return false; }, 0.5);
        else
            ASSERT_TRUE(Poll([&] { return plc.IsCircuitReady(); }, 5));
        const std::vector<uint16_t> words = module->OutputWords();
        ASSERT_FALSE(words.empty());
        EXPECT_TRUE(words.front() & kDisableBit) << "the first word enabled the drives: " << words.front();
        if (pressed) {
            for (size_t i = 0; i < words.size(); ++i)
                EXPECT_TRUE(words[i] & kDisableBit) << "word " << i << " enabled the drives: " << words[i];
        }
        machine.reset();
        emulator.reset();
        GetIoMapping().ClearModules();
        GetIoMapping().InitSignals();
    }
}

// Limit+ of X (40) on pin 33 (bit 11), closed from X = 20 on.
TEST_F(NetMachine, ALimitSwitchStopsAJogAndTheAxisCanBeJoggedOffIt)
{
    Connect({{40, 33, false}}, {}, [&](emu::EmulatedModule& m) {
        m.Machine().SetPhysicalOffset(0, Counts(10));
        m.Machine().AddSwitch(0, 11, Counts(20), false);
    });
    machine->Jog(0, true, 0, 20, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(module->Machine().StopCount(), 1);
    EXPECT_NEAR(Physical(0), 20, 0.15);
    EXPECT_NEAR(Actual(0) + 10, Physical(0), 1e-9);
    // Away from the switch in steps: allowed.
    machine->Jog(0, false, 5, 20, false);
    ASSERT_TRUE(Idle());
    EXPECT_NEAR(Physical(0), 15, 0.2);
    EXPECT_EQ(module->Machine().StopCount(), 1);
    // Towards it again: stopped again.
    machine->Jog(0, true, 0, 20, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(module->Machine().StopCount(), 2);
    EXPECT_NEAR(Physical(0), 20, 0.15);
}

// The fault this guards against: a stop inside a homing move left the
// homing set in force, and later jogs ran without their limit switches.
TEST_F(NetMachine, AJogAfterAnInterruptedHomingIsStillStoppedByItsLimitSwitch)
{
    Connect({{30, 11, false}, {40, 33, false}}, {}, [&](emu::EmulatedModule& m) {
        m.Machine().SetPhysicalOffset(0, Counts(10));
        m.Machine().AddSwitch(0, 1, Counts(-50), true); // home switch far away
        m.Machine().AddSwitch(0, 11, Counts(20), false); // limit+
    });
    machine->Home(1 << 0);
    ASSERT_TRUE(Poll([&] { return Physical(0) < 8; }, 10));
    SetEstop(true);
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(machine->IsHomingActive());
    EXPECT_EQ(machine->GetHomedAxes() & 1, 0);
    SetEstop(false);
    ASSERT_TRUE(Poll([&] { return machine->GetEstopState() == BackEnd::estopReady; }, 3));
    const int stops = module->Machine().StopCount();
    machine->Jog(0, true, 0, 20, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(module->Machine().StopCount(), stops + 1);
    EXPECT_NEAR(Physical(0), 20, 0.15);
}

// The relay test of the redundant emergency-stop circuit: loop inputs 6 and
// 7 on pins 22 and 23 (bits 16, 17), their outputs 11 and 12 on pins 24 and
// 25 (bits 10, 11); the relay closes loop 1 400 ms and loop 2 100 ms after
// its output.
struct RelayCase {
    const char* name;
    int stuckBit; // -1: a healthy relay
    int reason;
};
void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.name; }
class NetRelay : public NetMachine, public ::testing::WithParamInterface<RelayCase> {};

TEST_P(NetRelay, TheRelayTestFindsAWeldedContact)
{
    const RelayCase c = GetParam();
    GetGeneralParams().RedundantCircuit = 1;
    Connect({{6, 22, false}, {7, 23, false}}, {{11, 24}, {12, 25}}, [&](emu::EmulatedModule& m) {
        m.Machine().AddFollower(16, 10, 400000);
        m.Machine().AddFollower(17, 11, 100000);
        if (c.stuckBit >= 0)
            m.Machine().SetStuck(c.stuckBit, true);
    });
    SafetyPlc& plc = machine->GetSafety();
    ASSERT_TRUE(Poll([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 5));
    EXPECT_EQ(machine->GetStopReason(), c.reason);
    if (c.reason == 0) {
        EXPECT_TRUE(plc.IsCircuitReady());
        EXPECT_EQ(machine->GetEstopState(), BackEnd::estopReady);
    } else {
        EXPECT_EQ(machine->GetEstopState(), BackEnd::estopSafetyCircuit);
        // A failed test is final; motion is refused.
        Poll([] { return false; }, 0.3);
        EXPECT_EQ(plc.GetCircuitState(), 8);
        const size_t before = Executed();
        machine->Jog(0, true, 2, 10, false);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Executed(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Contacts, NetRelay,
                         ::testing::Values(RelayCase{"Healthy", -1, 0}, RelayCase{"Loop1Welded", 16, ERR_SAFETY_RELAY_STUCK},
                                           RelayCase{"Loop2Welded", 17, ERR_SAFETY_IN2_STUCK_ON}),
                         [](const ::testing::TestParamInfo<RelayCase>& i) { return std::string(i.param.name); });

// The door (input 58 on pin 35, bit 12; the unlock output 10 on pin 16,
// bit 2) in each door mode.
struct DoorCase {
    const char* name;
    int mode;
    bool open;
    bool moves;
    bool limited;
};
void PrintTo(const DoorCase& c, std::ostream* os) { *os << c.name; }
class NetDoor : public NetMachine, public ::testing::WithParamInterface<DoorCase> {};

TEST_P(NetDoor, TheDoorRulesOfEachMode)
{
    const DoorCase c = GetParam();
    GeneralParams& gp = GetGeneralParams();
    gp.SafetyDoorMode = c.mode;
    gp.ReducedSpeed = 300; // 5 mm/s
    if (c.open)
        baseInputs |= 1u << 12;
    Connect({{58, 35, false}}, {{10, 16}});
    // The door state settles: an open door that stops motion is reported
    // first (a loaded machine may take more than a few cycles for it).
    if (c.open && !c.moves)
        Poll([&] { return machine->GetEstopState() == BackEnd::estopDoorOpen; }, 5);
    Poll([] { return false; }, 0.2);
    const size_t before = Executed();
    machine->Jog(0, true, 3, 20, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Executed() > before, c.moves);
    if (c.moves) {
        EXPECT_NEAR(Physical(0), 3, 1e-3);
        const double step = LargestStep(0, before);
        if (c.limited)
            EXPECT_LE(step, 5 * 0.005 + 1e-6);
        else
            EXPECT_GT(step, 5 * 0.005 * 2);
    } else {
        EXPECT_EQ(machine->GetEstopState(), BackEnd::estopDoorOpen);
    }
    if (c.mode == 1 && !c.open) {
        // While the servos were on the door stayed locked; on request it
        // is unlocked once the motor current is down (the servos go off
        // first).
        EXPECT_FALSE(module->Machine().OutputBits() & (1u << 2));
        machine->ReleaseDoorLock();
        EXPECT_EQ(machine->GetSafety().GetDoorState(), SafetyPlc::DoorActive) << "unlocked while active";
        ASSERT_TRUE(Poll([&] { return machine->GetSafety().GetDoorState() == SafetyPlc::DoorReady; }, 1));
        machine->ReleaseDoorLock();
        EXPECT_EQ(machine->GetSafety().GetDoorState(), SafetyPlc::DoorUnlocked);
        Poll([&] { return (module->Machine().OutputBits() & (1u << 2)) != 0; }, 1);
        EXPECT_TRUE(module->Machine().OutputBits() & (1u << 2));
        // Opened now: the supervisor sees it and forbids motion until shut.
        SetInput(12, true);
        ASSERT_TRUE(Poll([&] { return machine->GetSafety().GetDoorState() == SafetyPlc::DoorSafe; }, 1));
        const size_t n = Executed();
        machine->Jog(0, false, 1, 20, false);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Executed(), n);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, NetDoor,
                         ::testing::Values(DoorCase{"NoDoorOpen", 0, true, true, false},
                                           DoorCase{"LockedOpen", 1, true, false, false},
                                           DoorCase{"LockedClosed", 1, false, true, false},
                                           DoorCase{"Locked2Open", 2, true, false, false},
                                           DoorCase{"LimitedOpen", 3, true, true, true},
                                           DoorCase{"LimitedClosed", 3, false, true, false}),
                         [](const ::testing::TestParamInfo<DoorCase>& i) { return std::string(i.param.name); });

// Servo ready of X (input 10) on pin 30 (bit 8), the servo enable (output
// 1) on pin 1 (bit 0): the drive reports ready 200 ms after it is enabled,
// or never.
class NetServo : public NetMachine, public ::testing::WithParamInterface<bool> {};

TEST_P(NetServo, MotionWaitsForTheDrivesToReportReady)
{
    const bool answers = GetParam();
    Connect({{10, 30, false}}, {{1, 1}}, [&](emu::EmulatedModule& m) {
        if (answers)
            m.Machine().AddFollower(8, 0, 200000);
    });
    const size_t before = Executed();
    machine->Jog(0, true, 2, 20, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Executed() > before, answers);
    if (!answers) {
        // Disabled again after the wait, the door state back to locked.
        EXPECT_FALSE(machine->GetOutput(1));
        EXPECT_EQ(machine->GetSafety().GetDoorState(), SafetyPlc::DoorLocked);
    } else {
        EXPECT_NEAR(Physical(0), 2, 1e-3);
        EXPECT_TRUE(machine->GetOutput(1));
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, NetServo, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Ready" : "NeverReady"; });

} // namespace

namespace {

// The pace of the stream: the controller runs the positions at the pace of
// the feed override word, so a feed move runs at its feed (planned at 1.5
// times the feed, sent with 2/3 of the override), the program takes the
// time its lengths and feeds give, the operator's 50 % halves the speed in
// the middle of a move, and a jog runs at its own speed at 100 %.  The
// emulator runs in real time here: its clock is the controller's.
class NetPace : public NetMachine {
protected:
    void ConnectInRealTime(GCodeParser* parser = nullptr)
    {
        Connect({}, {}, [](emu::EmulatedModule& m) { m.SetConsumeRate(emu::kRealTimeRate); }, parser);
    }
    // Speed of channel 0 in mm/s over the executed positions from where it
    // first passes x0 to where it then first passes x1 (mm); `from` skips
    // the positions before it.
    static double SpeedBetween(const std::vector<emu::MotionEvent>& pos, double x0, double x1, size_t from = 0)
    {
        const bool up = x1 > x0;
        auto passed = [&](const emu::MotionEvent& e, double x) { return up ? Mm(e.pos[0]) >= x : Mm(e.pos[0]) <= x; };
        size_t a = from;
        while (a < pos.size() && !passed(pos[a], x0))
            ++a;
        size_t b = a;
        while (b < pos.size() && !passed(pos[b], x1))
            ++b;
        if (b >= pos.size() || pos[b].timeUs <= pos[a].timeUs)
            return 0;
        return std::fabs(Mm(pos[b].pos[0] - pos[a].pos[0])) / ((pos[b].timeUs - pos[a].timeUs) / 1e6);
    }
    // The first position at the largest X.
    static size_t Farthest(const std::vector<emu::MotionEvent>& pos)
    {
        size_t k = 0;
        for (size_t i = 0; i < pos.size(); ++i)
            if (pos[i].pos[0] > pos[k].pos[0])
                k = i;
        return k;
    }
};

TEST_F(NetPace, AFeedMoveRunsAtItsFeedTheRunTakesItsTimeAndTheOverrideHalvesTheSpeed)
{
    const std::string file = (dir / "feeds.nc").string();
    qvtest::WriteFile(file, "%\nG1 X20 F600\nG1 X0 F1500\nM30\n");
    GCodeParser parser;
    parser.NewMainFile(file);
    ConnectInRealTime(&parser);
    module->Motion().Clear();
    machine->RunProgram();
    ASSERT_TRUE(Idle(20));
    ASSERT_TRUE(parser.IsOk()) << parser.GetErrorText().utf8_str().data();
    auto pos = module->Motion().Positions();
    ASSERT_GT(pos.size(), 100u);
    EXPECT_NEAR(SpeedBetween(pos, 2, 18), 10, 0.5);                    // F600
    EXPECT_NEAR(SpeedBetween(pos, 18, 2, Farthest(pos)), 25, 1.25);   // F1500
    // The run takes what its lengths and feeds give: 2 s + 0.8 s.
    EXPECT_NEAR((pos.back().timeUs - pos.front().timeUs) / 1e6, 2.8, 0.28);

    // The operator's 50 % in the middle of the first move, for the rest of
    // the run.
    parser.NewMainFile(file);
    module->Motion().Clear();
    machine->RunProgram();
    ASSERT_TRUE(Poll([&] { return Physical(0) > 4; }, 10));
    machine->SetFeedOverride(50);
    ASSERT_TRUE(Idle(20));
    machine->SetFeedOverride(100);
    ASSERT_TRUE(parser.IsOk()) << parser.GetErrorText().utf8_str().data();
    pos = module->Motion().Positions();
    EXPECT_NEAR(SpeedBetween(pos, 8, 18), 5, 0.25);
    EXPECT_NEAR(SpeedBetween(pos, 18, 2, Farthest(pos)), 12.5, 0.625);
}

TEST_F(NetPace, AJogRunsAtItsSpeed)
{
    ConnectInRealTime();
    module->Motion().Clear();
    machine->Jog(0, true, 20, 20, false);
    ASSERT_TRUE(Idle());
    EXPECT_NEAR(Physical(0), 20, 1e-3);
    EXPECT_NEAR(SpeedBetween(module->Motion().Positions(), 2, 18), 20, 1);
}

} // namespace
