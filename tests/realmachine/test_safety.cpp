// The safety supervisor: the motion state table with the stall flag, the
// door states, the two-channel relay test with its errors, the holding
// brake and its delay, and the emergency-stop state of the command
// interface with its ranking.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "config/errors.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "machine_fixture.h"
#include "realmachine/safetyplc.h"
#include "rmtest.h"

namespace {

using rmtest::Record;

// A back end of inputs and outputs only (not the real machine: its safety
// circuit only follows the emergency stop).
class FakeBackEnd : public BackEnd {
public:
    std::map<int, bool> in;
    std::map<int, bool> out;
    struct Set {
        int signal;
        bool on, immediate;
    };
    std::vector<Set> sets;
    int estopState = estopReady;

    bool GetInput(int signal) override { return in.count(signal) ? in[signal] : false; }
    bool GetOutput(int signal) override { return out.count(signal) ? out[signal] : false; }
    void InternalSetOutput(int signal, bool on, bool immediate) override
    {
        out[signal] = on;
        sets.push_back({signal, on, immediate});
    }
    int GetEstopState() override { return estopState; }
    int Sets(int signal) const
    {
        int n = 0;
        for (const Set& s : sets)
            n += s.signal == signal;
        return n;
    }
};

class Supervisor : public ::testing::Test {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        plc.SetMisc(1u << 16);
        machine.in[10 + 2] = true; // Z's drive is ready
    }
    void TearDown() override { rmtest::ResetMachine(); }
    void Cycle(int status = 0, int gauge = 0) { plc.Cycle(machine, port, 0, gauge, status, 0); }

    FakeBackEnd machine;
    rmtest::FakeController port;
    SafetyPlc plc;
};

TEST_F(Supervisor, NothingHappensWhileNotConnected)
{
    plc.SetMisc(0);
    machine.in[1] = true;
    Cycle(0x2);
    EXPECT_EQ(plc.GetMotionState(), SafetyPlc::MotionIdle);
    EXPECT_TRUE(machine.sets.empty());
}

TEST_F(Supervisor, TheMotionStatesFollowTheTable)
{
    struct Step {
        int status;
        bool estop, alarm;
        int gauge;
        uint32_t expected;
    };
    const std::vector<Step> steps = {
        {0x1, false, false, 10, SafetyPlc::MotionMoving},  {0x0, false, false, 0, SafetyPlc::MotionIdle},
        {0x1, false, false, 10, SafetyPlc::MotionMoving},  {0x1, true, false, 10, SafetyPlc::MotionHalting},
        {0x0, true, false, 10, SafetyPlc::MotionHalting},  // held while the e-stop is in
        {0x0, false, false, 10, SafetyPlc::MotionBlocked}, // at rest: the buffer is cleared
        {0x0, false, false, 5, SafetyPlc::MotionBlocked},  // waits for an empty buffer
        {0x4, false, false, 0, SafetyPlc::MotionCleared},  {0x4, false, false, 0, SafetyPlc::MotionHalting},
        {0x0, false, false, 0, SafetyPlc::MotionBlocked},  {0x0, false, true, 0, SafetyPlc::MotionCleared},
        {0x0, false, true, 0, SafetyPlc::MotionCleared},   // an alarm keeps it
        {0x0, false, false, 0, SafetyPlc::MotionIdle},     {0x0, false, true, 0, SafetyPlc::MotionHalting},
    };
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(step++);
        machine.in[1] = s.estop;
        machine.in[2] = s.alarm;
        Cycle(s.status, s.gauge);
        EXPECT_EQ(plc.GetMotionState(), s.expected);
        EXPECT_EQ(plc.IsStopping(), (s.expected & 0xEE) != 0);
    }
    EXPECT_EQ(port.Of(Record::ClearBuffer).size(), 2u); // once per halt that came to rest
}

TEST_F(Supervisor, TheStallFlagFollowsTheHomingSettings)
{
    struct Case {
        int warnHome, afterStop;
        bool moving, estop, alarm;
        bool stall;
    };
    const std::vector<Case> cases = {
        {0, 2, false, true, false, true},  {0, 1, false, true, false, false}, {0, 1, true, true, false, true},
        {0, 2, true, false, false, true},  {0, 0, true, true, false, false},  {2, 2, true, true, false, false},
        {0, 2, true, false, true, false},  {0, 2, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.warnHome << " " << c.afterStop << " " << c.moving << c.estop << c.alarm);
        GeneralParams& gp = GetGeneralParams();
        gp.WarnHomeMode = c.warnHome;
        gp.HomeAfterStop = c.afterStop;
        plc.SetMotionState(c.moving ? SafetyPlc::MotionMoving : SafetyPlc::MotionIdle);
        plc.TakeHaltFlag();
        machine.in[1] = c.estop;
        machine.in[3] = c.alarm;
        // A stop reported by the controller counts like the e-stop input.
        Cycle((c.estop || c.alarm) ? 0x1 : 0x3);
        EXPECT_EQ(plc.GetMotionState(), SafetyPlc::MotionHalting);
        EXPECT_EQ(plc.TakeHaltFlag(), c.stall);
        EXPECT_FALSE(plc.TakeHaltFlag()); // taken once
    }
}

TEST_F(Supervisor, AShutDownStateIsNeverAdvanced)
{
    plc.SetMotionState(SafetyPlc::MotionMoving | SafetyPlc::MotionShutdownMark);
    machine.in[1] = true;
    Cycle(0x2);
    EXPECT_EQ(plc.GetMotionState(), SafetyPlc::MotionMoving | SafetyPlc::MotionShutdownMark);
    EXPECT_TRUE(plc.IsStopping());
    EXPECT_TRUE(plc.IsEstop());
}

TEST_F(Supervisor, TheDoorStatesFollowTheDoorAndTheStandstill)
{
    GetGeneralParams().SafetyDoorMode = 1;
    // Closed: locked at once, the unlock output off.
    Cycle();
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorLocked);
    EXPECT_FALSE(machine.out[10]);
    // Pulled open while locked: standstill, then safe at rest.
    machine.in[58] = true;
    Cycle(0x1);
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorStandstill);
    Cycle(0x1); // still moving
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorStandstill);
    machine.in[5] = true;
    Cycle(0x0);
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorSafe);
    // Open in safe: stays safe; closed: locked.
    Cycle();
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorSafe);
    machine.in[58] = false;
    Cycle();
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorLocked);
    // Unlocked on request, then opened: safe.
    plc.SetDoorState(SafetyPlc::DoorUnlocked);
    Cycle();
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorUnlocked);
    machine.in[59] = true;
    Cycle();
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorSafe);
}

TEST_F(Supervisor, ADoorOpenedWhileTheStopMacroOrMaintenanceRunsKeepsItsState)
{
    GetGeneralParams().SafetyDoorMode = 2;
    for (uint32_t flag : {SafetyPlc::FlagStopMacro, SafetyPlc::FlagMaintenance}) {
        SCOPED_TRACE(flag);
        for (uint32_t door : {SafetyPlc::DoorLocked, SafetyPlc::DoorReady, SafetyPlc::DoorActive}) {
            plc.SetDoorState(door);
            plc.SetFlagBits(flag, true);
            machine.in[58] = true;
            Cycle();
            EXPECT_EQ(plc.GetDoorState(), door);
            plc.SetFlagBits(flag, false);
            Cycle();
            EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorStandstill);
            machine.in[58] = false;
        }
    }
}

TEST_F(Supervisor, WithoutADoorSettingAnOpenDoorInputCountsForNothing)
{
    GetGeneralParams().SafetyDoorMode = 0;
    machine.in[58] = true;
    EXPECT_FALSE(plc.IsDoorOpen(machine));
    Cycle();
    EXPECT_EQ(plc.GetDoorState(), SafetyPlc::DoorLocked);
    GetGeneralParams().SafetyDoorMode = 3;
    EXPECT_TRUE(plc.IsDoorOpen(machine));
}

TEST_F(Supervisor, WithoutTheRelayTestTheCircuitFollowsTheEmergencyStop)
{
    machine.in[1] = true;
    Cycle();
    EXPECT_EQ(plc.GetCircuitState(), 0);
    EXPECT_FALSE(plc.IsCircuitReady());
    machine.in[1] = false;
    Cycle();
    EXPECT_TRUE(plc.IsCircuitReady());
    // Not the real machine: the setting does not start the test.
    GetGeneralParams().RedundantCircuit = 1;
    Cycle();
    EXPECT_TRUE(plc.IsCircuitReady());
}

// The brake output is written every cycle; the delay is loaded when the
// output changes and runs down one cycle at a time.
TEST_F(Supervisor, TheBrakeIsReleasedWithReadyDrivesAndItsDelayRunsDown)
{
    GetGeneralParams().BrakeDelay = 0.2; // 5 cycles
    Cycle();
    EXPECT_TRUE(machine.out[9]);
    EXPECT_TRUE(plc.IsBrakeReleased());
    EXPECT_FALSE(plc.IsBrakeReady());
    for (int i = 0; i < 4; ++i) {
        Cycle();
        EXPECT_FALSE(plc.IsBrakeReady()) << i;
    }
    Cycle();
    EXPECT_TRUE(plc.IsBrakeReady());
    EXPECT_EQ(machine.Sets(9), 6);
    // A drive not ready engages it, at once while moving.
    machine.in[12] = false;
    plc.SetMotionState(SafetyPlc::MotionMoving);
    machine.sets.clear();
    Cycle(0x1);
    ASSERT_EQ(machine.Sets(9), 1);
    EXPECT_FALSE(machine.sets[0].on);
    EXPECT_TRUE(machine.sets[0].immediate);
    EXPECT_EQ(plc.GetBrakeDelay(), 5);
    // The e-stop too; and with the servo enable wired but off.
    machine.in[12] = true;
    Cycle(0x1);
    EXPECT_TRUE(machine.out[9]);
    machine.in[1] = true;
    Cycle(0x1);
    EXPECT_FALSE(machine.out[9]);
}

// --- the relay test --------------------------------------------------------

// The circuit against scripted loop inputs: `script` sets e, s1, s2 for
// cycle k from the outputs the test drove.
struct Relay {
    FakeBackEnd machine;
    SafetyCircuit circuit;
    // Cycles until the state is `until` or n cycles have passed.
    int Run(const std::function<void(int k, FakeBackEnd&)>& script, int until, int n = 200)
    {
        for (int k = 0; k < n; ++k) {
            script(k, machine);
            circuit.Cycle(machine, true);
            if (circuit.m_testState.load() == until)
                return k;
        }
        return -1;
    }
};

// A healthy relay: loop 1 closes some cycles after output 11, loop 2 soon
// after output 12.
void HealthyRelay(FakeBackEnd& m, int& on11, int& on12, int k)
{
    if (m.out[11] && on11 < 0)
        on11 = k;
    if (m.out[12] && on12 < 0)
        on12 = k;
    if (!m.out[11])
        on11 = -1;
    if (!m.out[12])
        on12 = -1;
    m.in[6] = on11 >= 0 && k - on11 >= 8;
    m.in[7] = on12 >= 0 && k - on12 >= 2;
}

TEST(RelayTest, AHealthyRelayMakesTheCircuitReady)
{
    rmtest::ResetMachine();
    GetGeneralParams().RedundantCircuit = 1;
    Relay r;
    int on11 = -1, on12 = -1;
    const int k = r.Run([&](int k, FakeBackEnd& m) { HealthyRelay(m, on11, on12, k); }, 6);
    EXPECT_GT(k, 20);
    EXPECT_EQ(r.circuit.m_error.load(), 0);
    EXPECT_TRUE(r.machine.out[11]);
    EXPECT_TRUE(r.machine.out[12]);
    // Pressing the emergency stop ends it (no error), releasing starts it
    // again once both loops have opened.
    r.machine.in[1] = true;
    r.circuit.Cycle(r.machine, true);
    EXPECT_EQ(r.circuit.m_testState.load(), 7);
    EXPECT_EQ(r.circuit.m_error.load(), 0);
    EXPECT_FALSE(r.machine.out[11]);
    EXPECT_FALSE(r.machine.out[12]);
    r.machine.in[1] = false;
    EXPECT_GT(r.Run([&](int k, FakeBackEnd& m) { HealthyRelay(m, on11, on12, k); }, 6), 0);
}

TEST(RelayTest, EachFaultGivesItsError)
{
    rmtest::ResetMachine();
    GetGeneralParams().RedundantCircuit = 1;
    struct Case {
        int error;
        std::function<void(int k, FakeBackEnd&, int& on11, int& on12)> script;
    };
    const std::vector<Case> cases = {
        {1, [](int, FakeBackEnd& m, int&, int&) { m.in[6] = true; }}, // loop 1 closed before the test
        {5, [](int, FakeBackEnd& m, int&, int&) { m.in[7] = true; }}, // loop 2 closed before the test
        {2,
         [](int k, FakeBackEnd& m, int& on11, int&) { // loop 1 closes at once
             if (m.out[11] && on11 < 0)
                 on11 = k;
             m.in[6] = on11 >= 0 && k - on11 >= 1;
         }},
        {6,
         [](int k, FakeBackEnd& m, int& on11, int&) { // loop 2 closes with loop 1
             if (m.out[11] && on11 < 0)
                 on11 = k;
             m.in[6] = m.in[7] = on11 >= 0 && k - on11 >= 8;
         }},
        {3,
         [](int k, FakeBackEnd& m, int& on11, int&) { // loop 2 never closes
             if (m.out[11] && on11 < 0)
                 on11 = k;
             m.in[6] = on11 >= 0 && k - on11 >= 8;
         }},
        {7,
         [](int k, FakeBackEnd& m, int& on11, int& on12) { // e-stop held with both loops closed
             HealthyRelay(m, on11, on12, k);
             m.in[1] = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Relay r;
        int on11 = -1, on12 = -1;
        EXPECT_GE(r.Run([&](int k, FakeBackEnd& m) { c.script(k, m, on11, on12); }, 8), 0);
        EXPECT_EQ(r.circuit.m_error.load(), c.error);
        EXPECT_EQ(SafetyCircuitErrorCode(c.error), -200 - c.error);
        // Final: nothing changes it any more.
        r.machine.in.clear();
        r.circuit.Cycle(r.machine, true);
        EXPECT_EQ(r.circuit.m_testState.load(), 8);
        EXPECT_FALSE(r.machine.out[11]);
        EXPECT_FALSE(r.machine.out[12]);
    }
    // 4: loop 1 still closed after a stop.
    Relay r;
    int on11 = -1, on12 = -1;
    ASSERT_GE(r.Run([&](int k, FakeBackEnd& m) { HealthyRelay(m, on11, on12, k); }, 6), 0);
    r.machine.in[1] = true;
    r.circuit.Cycle(r.machine, true);
    ASSERT_EQ(r.circuit.m_testState.load(), 7);
    r.machine.in[1] = false;
    EXPECT_GE(r.Run([](int, FakeBackEnd& m) { m.in[6] = true, m.in[7] = false; }, 8), 0);
    EXPECT_EQ(r.circuit.m_error.load(), 4);
}

// --- the emergency-stop state of the command interface ----------------------

class EstopState : public rmtest::MachineTest {
protected:
    // A main module (handle 0) with e-stop (pin 10, inverted), alarm 1 (11),
    // door 1 (12), loop 1 (13) and the "homing completed" output on pin 14.
    void Wire()
    {
        IoMapping& io = GetIoMapping();
        main = rmtest::AddMainModule();
        ASSERT_TRUE(io.AssignInputPin(1, 10, true, "estop"));
        ASSERT_TRUE(io.AssignInputPin(2, 11, false, "alarm"));
        ASSERT_TRUE(io.AssignInputPin(58, 12, false, "door"));
        ASSERT_TRUE(io.AssignOutputPin(27, 14, "homed"));
        Connect();
    }
    // The main module has handle 0 (no driver): its input word is set here.
    void Inputs(bool estop, bool alarm, bool door)
    {
        main->SetInputWord((estop ? 0 : 1) | (alarm ? 2 : 0) | (door ? 4 : 0));
        machine->GetIoCycle().Poll(false);
    }
    CncVantuModule* main = nullptr;
};

TEST_F(EstopState, WhileDisconnectedItIsTwoWhateverTheInputsSay)
{
    Wire();
    Inputs(true, true, true);
    machine->GetSafety().SetMisc(0);
    EXPECT_EQ(machine->GetEstopState(), BackEnd::estopDisconnected);
    EXPECT_EQ(machine->GetEstopFlags(), BackEnd::estopFlagDisconnected);
    EXPECT_EQ(machine->GetStopReason(), ERR_NETWORK);
}

TEST_F(EstopState, TheCodesRankAsSpecified)
{
    Wire();
    struct Case {
        int doorMode;
        bool estop, alarm, door, maintenance, pushButton;
        int flags, code, reason;
    };
    const std::vector<Case> cases = {
        {1, false, false, false, false, false, 0x1, 0, 0},
        {1, false, false, false, true, false, 0x1, 0, 0},          // maintenance alone counts for nothing
        {1, false, false, true, true, false, 0x60, 6, ERR_MAINTENANCE_MODE},
        // Maintenance relaxes the door only: the alarm shows as itself.
        {1, false, true, false, true, false, 0x8, 3, ERR_ALARM1},
        {1, false, true, true, true, false, 0x28, 3, ERR_ALARM1},
        {3, false, true, true, true, false, 0x28, 3, ERR_ALARM1},
        {1, false, true, true, false, false, 0x28, 5, ERR_DOOR_OPEN}, // door above alarm
        {3, false, true, true, false, false, 0x28, 3, ERR_ALARM1},    // mode 3: alarm above door
        {3, false, false, true, false, false, 0x20, 5, ERR_DOOR_OPEN},
        {1, true, false, false, false, true, 0x112, 1, ERR_ESTOP},    // e-stop above push-button jog
        {1, false, false, false, false, true, 0x100, 8, ERR_ESTOP},
        {0, false, false, true, false, false, 0x1, 0, 0},             // no door setting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.doorMode << " flags " << c.flags);
        GetGeneralParams().SafetyDoorMode = c.doorMode;
        machine->SetMaintenanceMode(c.maintenance);
        RealState().SetVar(941, c.pushButton ? 1 : 0);
        SetCurrentState(&RealState());
        Inputs(c.estop, c.alarm, c.door);
        machine->GetIoCycle().Poll(false); // the supervisor sees the stop
        EXPECT_EQ(machine->GetEstopState(), c.code);
        EXPECT_EQ(machine->GetEstopFlags(), c.flags);
        EXPECT_EQ(machine->GetStopReason(), c.reason);
        Inputs(false, false, false);
        machine->GetIoCycle().Poll(false);
        machine->GetIoCycle().Poll(false);
    }
    RealState().SetVar(941, 0);
    SetCurrentState(nullptr);
}

// The fault this guards against: the motion start asks for the state on the
// worker; with a possible stall it switched "homing completed" off by
// posting a command to itself and waited for its own answer.
TEST_F(EstopState, AStallSeenOnTheWorkerSwitchesTheHomedOutputOffDirectly)
{
    Wire();
    GetGeneralParams().HomeAfterStop = 2;
    machine->InternalSetOutput(27, true, false);
    machine->SetHomedAxes(7);
    RealState().SetModalFlag(MODE_HOMED, true);
    SetCurrentState(&RealState());
    Inputs(true, false, false); // a stop while idle: possible stall
    ASSERT_TRUE(machine->GetSafety().PeekHaltFlag());
    Inputs(false, false, false);
    machine->GetIoCycle().Poll(false);
    ASSERT_TRUE(machine->Start());
    std::atomic<int> code{-1};
    SetProgramRunner([&](GCodeParser*, RealMachine& m) {
        code = m.GetEstopState();
        return true;
    });
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetState() & BackEnd::stateComplete) != 0; }));
    SetProgramRunner(nullptr);
    EXPECT_NE(code.load(), -1);
    EXPECT_FALSE(machine->GetOutput(27));
    EXPECT_FALSE(RealState().TestModeBit(MODE_HOMED));
    // No axis knows where it stands: each searches its whole distance.
    EXPECT_EQ(machine->GetHomedAxes(), 0);
    EXPECT_FALSE(machine->GetSafety().PeekHaltFlag());
    SetCurrentState(nullptr);
}

} // namespace
