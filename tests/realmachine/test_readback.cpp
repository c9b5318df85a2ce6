// The I/O cycle: read-back of the actual position with the knife axis
// folded into one turn, the stops it turns into errors, the driver failure,
// the dwell, lubrication, the mist nozzles and the handset display.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "config/errors.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/logicarray.h"
#include "machine/generalparams.h"
#include "motion/condition.h"
#include "machine_fixture.h"

namespace {

using rmtest::kCounts;
using rmtest::Record;
using rmtest::Vec;

class ReadBack : public rmtest::MachineTest {
protected:
    // A main module (handle 0: no driver) with output 100 on pin 14 and the
    // lubrication output 19 on pin 16.
    CncVantuModule* AddOutputs()
    {
        IoMapping& io = GetIoMapping();
        auto* main = rmtest::AddMainModule();
        EXPECT_TRUE(io.AssignOutputPin(100, 14, "user"));
        EXPECT_TRUE(io.AssignOutputPin(19, 16, "lube"));
        return main;
    }
};

TEST_F(ReadBack, WhileTheLinkIsDownNothingIsRead)
{
    RealMachine idle(nullptr, &port);
    const int before = port.statusQueries;
    EXPECT_FALSE(idle.GetIoCycle().Poll(true));
    EXPECT_EQ(port.statusQueries, before);
    EXPECT_EQ(idle.GetEstopState(), BackEnd::estopDisconnected);
    EXPECT_EQ(idle.GetEstopFlags(), BackEnd::estopFlagDisconnected);
    try {
        idle.AddLine(Vec(1, 0, 0), 10, false, nullptr, false);
        FAIL() << "moved without a controller";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_NETWORK);
    }
}

TEST_F(ReadBack, TheActualPositionFollowsTheController)
{
    port.consumeAtOnce = false;
    Line(10, 5, 0, 10);
    Finish();
    port.Consume(40);
    EXPECT_TRUE(machine->GetIoCycle().Poll(false));
    AxisVector p;
    machine->GetActualPosition(p);
    const auto path = Path();
    EXPECT_NEAR(p[0], path[39][0], 1e-12);
    EXPECT_NEAR(p[1], path[39][1], 1e-12);
    EXPECT_NEAR(RealState().GetPosition()[0], p[0], 1e-12);
    EXPECT_NEAR(machine->TakeTravelDistance(), std::hypot(p[0], p[1]), 1e-9);
    EXPECT_EQ(machine->TakeTravelDistance(), 0);
    EXPECT_EQ(machine->GetBufferLevel(), static_cast<int>(port.PositionCount()) - 40);
}

// The knife's C read back is the controller's count, past any number of
// turns and back: the planner, the controller and the window hold one number.
TEST_F(ReadBack, AKnifeCountPastTurnsReadsBackAsTheControllerHoldsIt)
{
    rmtest::ResetMachine({6}); // C on channel 3
    GetGeneralParams().MachineType = 3;
    Connect();
    const int32_t turn = static_cast<int32_t>(360 * kCounts);
    const struct {
        int32_t count;
        double c;
    } cases[] = {{turn + turn / 5, 432}, {2 * turn + 2 * turn / 5, 864}, {turn / 10, 36}, {-2 * turn - turn / 4, -810}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c);
        port.SetAxisPosition(0, 3, k.count);
        machine->GetIoCycle().Poll(false);
        AxisVector p;
        machine->GetActualPosition(p);
        EXPECT_NEAR(p[5], k.c, 1e-9);
    }
}

TEST_F(ReadBack, ControllerStopsBecomeErrors)
{
    struct Case {
        int status;
        int code;
    };
    for (const Case c : {Case{0x2, ERR_ESTOP}, Case{0x8, ERR_LIMIT_SWITCH}}) {
        SCOPED_TRACE(c.code);
        Connect();
        port.extraStatus = c.status;
        machine->GetIoCycle().Poll(false);
        try {
            machine->CheckMachineStop(true);
            FAIL() << "no stop";
        } catch (const Error_t& e) {
            EXPECT_EQ(e.GetCode(), c.code);
        }
        EXPECT_TRUE(machine->GetState() & BackEnd::stateBreak);
        EXPECT_EQ(machine->GetNoMotionTime(), 1); // the motion timer runs
        port.extraStatus = 0;
    }
}

TEST_F(ReadBack, ALimitStopSwitchesTheOutputsOffExceptWhileProbing)
{
    AddOutputs();
    machine->InternalSetOutput(100, true, true);
    ASSERT_TRUE(machine->GetOutput(100));
    // While probing: the stop input is the normal end of the move.
    int pauses = 0;
    port.onPause = [&](rmtest::FakeController& c) {
        if (++pauses == 1)
            c.extraStatus = 0x8;
    };
    machine->MoveToProbe(Vec(0, 0, -20), 10, StopConditions());
    EXPECT_TRUE(machine->GetOutput(100));
    AxisVector p;
    machine->GetActualPosition(p);
    EXPECT_GT(p[2], -20); // stopped short
    EXPECT_NEAR(machine->GetPlanner().GetPlannedEnd()[2], p[2], 1e-12);
    EXPECT_FALSE(machine->GetState() & (BackEnd::stateBreak | BackEnd::stateCatch));

    // The same stop in a program move: everything off.
    port.extraStatus = 0;
    pauses = 0;
    try {
        Line(0, 0, -40, 10);
        Line(0, 10, -40, 10);
        Finish();
        FAIL() << "no stop";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_LIMIT_SWITCH);
    }
    EXPECT_FALSE(machine->GetOutput(100));
    port.onPause = nullptr;
    port.extraStatus = 0;
}

TEST_F(ReadBack, ADriverFailureTakesTheLinkDownOnce)
{
    port.failAll = true;
    EXPECT_TRUE(machine->GetIoCycle().Poll(false)); // the cycle ran, and failed
    EXPECT_TRUE(machine->HasDriverError());
    EXPECT_FALSE(machine->GetSafety().IsConnected());
    EXPECT_EQ(port.closed, 1);
    EXPECT_FALSE(machine->GetIoCycle().Poll(false));
    port.failAll = false;
}

// An output change the link refuses (no room while it is seen bad) is not
// lost: it goes out with the next good pass, once, and not at all when the
// output was switched again since or the link closed.
TEST_F(ReadBack, AnOutputChangeTheLinkRefusedGoesOutWithTheNextGoodPass)
{
    AddOutputs();
    auto syncs = [&] {
        std::vector<std::pair<int, bool>> out;
        for (const Record& r : port.Of(Record::OutputSync))
            out.emplace_back(r.bit, r.state);
        return out;
    };
    using Sent = std::vector<std::pair<int, bool>>;
    machine->InternalSetOutput(100, true, false);
    ASSERT_EQ(syncs().size(), 1u);
    const int bit = syncs()[0].first; // the module's bit of pin 14
    ASSERT_TRUE(syncs()[0].second);

    // The spindle off, refused, while the link stays refusing: still owed.
    port.refuseOutputs = true;
    machine->InternalSetOutput(100, false, false);
    EXPECT_FALSE(machine->GetOutput(100));
    machine->GetIoCycle().Poll(false);
    EXPECT_EQ(syncs(), (Sent{{bit, true}}));
    // The link takes records again: the off goes out, once.
    port.refuseOutputs = false;
    machine->GetIoCycle().Poll(false);
    machine->GetIoCycle().Poll(false);
    EXPECT_EQ(syncs(), (Sent{{bit, true}, {bit, false}}));

    // Refused, then switched back and sent: nothing stale follows.
    port.refuseOutputs = true;
    machine->InternalSetOutput(100, true, false);
    port.refuseOutputs = false;
    machine->InternalSetOutput(100, false, false);
    machine->InternalSetOutput(100, false, false); // as it was: nothing sent
    machine->GetIoCycle().Poll(false);
    EXPECT_EQ(syncs(), (Sent{{bit, true}, {bit, false}, {bit, false}}));

    // An immediate switching refused goes out immediate.
    port.refuseOutputs = true;
    machine->InternalSetOutput(100, true, true);
    port.refuseOutputs = false;
    machine->GetIoCycle().Poll(false);
    const auto ubuf = port.Of(Record::UBuf);
    ASSERT_EQ(ubuf.size(), 1u);
    EXPECT_EQ(ubuf[0].bit, bit);
    EXPECT_TRUE(ubuf[0].state);

    // Refused, then the link fails and closes: the switching is not owed to
    // the next controller.
    port.refuseOutputs = true;
    machine->InternalSetOutput(100, false, false);
    port.refuseOutputs = false;
    port.failAll = true;
    machine->GetIoCycle().Poll(false);
    port.failAll = false;
    EXPECT_EQ(port.closed, 1);
    ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
    port.ClearRecords();
    machine->GetIoCycle().Poll(false);
    EXPECT_TRUE(port.Of(Record::OutputSync).empty());
}

TEST_F(ReadBack, ADwellWithAConditionThatHoldsEndsAtOnce)
{
    Condition always;
    always.AddCompareTerm(100, 0, Condition::CmpGreaterEqual); // #100 >= 0
    const int before = port.pauses;
    const auto t0 = std::chrono::steady_clock::now();
    machine->InternalDelay(5, &always, false);
    EXPECT_EQ(port.pauses, before);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));

    // A timed dwell polls in 50 ms steps until its time is over.
    const auto t1 = std::chrono::steady_clock::now();
    machine->AddCmd(NcCommand('G', 4, 0.12));
    EXPECT_GE(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(120));
    EXPECT_GE(port.pauses - before, 3);
}

TEST_F(ReadBack, ADwellOfNoNumberOrOfNoCountableTimeIsRefusedWithoutWaiting)
{
    for (double seconds : {std::nan(""), HUGE_VAL, 1e300, 2e9}) {
        SCOPED_TRACE(seconds);
        const int before = port.pauses;
        int code = 0;
        try {
            machine->AddCmd(NcCommand('G', 4, seconds));
        } catch (const Error_t& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, ERR_NUMBER_RANGE);
        EXPECT_EQ(port.pauses, before);
    }
}

TEST_F(ReadBack, ALubricationPulseWithoutLengthLastsTwoCycles)
{
    AddOutputs();
    machine->StartLubrication();
    EXPECT_EQ(machine->GetIoCycle().GetLubrication().GetCount(), 2);
    machine->GetIoCycle().Poll(false);
    EXPECT_TRUE(machine->GetOutput(19));
    machine->GetIoCycle().Poll(false);
    EXPECT_FALSE(machine->GetOutput(19));
    machine->GetIoCycle().Poll(false);
    const auto u = port.Of(Record::UBuf);
    ASSERT_EQ(u.size(), 2u);
    EXPECT_TRUE(u[0].state);
    EXPECT_FALSE(u[1].state);
}

TEST_F(ReadBack, MistNozzlesFollowTheDirectionOfTravelWithAMargin)
{
    RealState().SetModalFlag(MODE_COOLANT_M7, true);
    auto dir = [](double deg) { return Vec(std::cos(deg * DegToRad), std::sin(deg * DegToRad), 0); };
    machine->GetIoCycle().SelectMistNozzle(dir(0));
    EXPECT_EQ(machine->GetIoCycle().GetNozzleOutput(), 20);
    machine->GetIoCycle().SelectMistNozzle(dir(47)); // inside the 5 degree margin
    EXPECT_EQ(machine->GetIoCycle().GetNozzleOutput(), 20);
    machine->GetIoCycle().SelectMistNozzle(dir(51));
    EXPECT_EQ(machine->GetIoCycle().GetNozzleOutput(), 22);
    machine->GetIoCycle().SelectMistNozzle(Vec(0, 0, 0)); // standing still: kept
    EXPECT_EQ(machine->GetIoCycle().GetNozzleOutput(), 22);
    machine->GetIoCycle().SelectMistNozzle(dir(180));
    EXPECT_EQ(machine->GetIoCycle().GetNozzleOutput(), 21);
    machine->GetIoCycle().SelectMistNozzle(dir(270));
    EXPECT_EQ(machine->GetIoCycle().GetNozzleOutput(), 23);
    RealState().ClearModalFlag(MODE_COOLANT_M7);
    machine->GetIoCycle().SelectMistNozzle(dir(270));
    EXPECT_EQ(machine->GetIoCycle().GetNozzleOutput(), 0);

    struct Case {
        int setting;
        std::vector<int> outputs;
    };
    for (const Case& c : {Case{1, {20, 21}}, Case{2, {22, 23}}}) {
        GetGeneralParams().MistNozzles = c.setting;
        Connect();
        RealState().SetModalFlag(MODE_COOLANT_M7, true);
        for (int a = 0; a < 360; a += 15) {
            machine->GetIoCycle().SelectMistNozzle(dir(a));
            const int o = machine->GetIoCycle().GetNozzleOutput();
            EXPECT_TRUE(o == c.outputs[0] || o == c.outputs[1]) << a << " " << o;
        }
        RealState().ClearModalFlag(MODE_COOLANT_M7);
    }
    GetGeneralParams().MistNozzles = 0;
}

TEST_F(ReadBack, TheCycleRunsTheSoftLogicOnThisMachinesInputs)
{
    IoMapping& io = GetIoMapping();
    auto* main = rmtest::AddMainModule();
    ASSERT_TRUE(io.AssignInputPin(150, 10, false, "user in"));
    LogicArray& logic = GetLogicArray();
    logic.LoadLines({"AND,#N7,#I150"});
    main->SetInputWord(1); // pin 10: bit 0
    machine->GetIoCycle().Poll(false);
    EXPECT_TRUE(logic.GetNet(7));
    EXPECT_TRUE(machine->GetInput(150));
    main->SetInputWord(0);
    machine->GetIoCycle().Poll(false);
    EXPECT_FALSE(logic.GetNet(7));
    logic.LoadLines({});
}

TEST(DisplayText, TheHandsetTableConvertsLatinCharacters)
{
    char out[61];
    EXPECT_EQ(ConvertDisplayText(out, "Ab1"), 3);
    EXPECT_STREQ(out, "Ab1");
    const char in[] = {char(0xE4), char(0xDF), char(0xB0), char(0xA9), 0};
    EXPECT_EQ(ConvertDisplayText(out, in), 4);
    EXPECT_EQ(uint8_t(out[0]), 0x84);
    EXPECT_EQ(uint8_t(out[1]), 0xE7);
    EXPECT_EQ(uint8_t(out[2]), 0xDF);
    EXPECT_EQ(uint8_t(out[3]), 0xA9);
    const std::string longText(70, 'x');
    EXPECT_EQ(ConvertDisplayText(out, longText.c_str()), 60);
    EXPECT_EQ(std::strlen(out), 60u);
}

// The packet carries the cut text: its length is at most 60 + 3.
TEST_F(ReadBack, TheDisplayPacketHasTheLengthOfTheCutText)
{
    GetIoMapping().AddModule(new ZilmoModule(0));
    machine->SetDisplayMode(3);
    machine->SetDisplayText(wxString(wxUniChar('y'), 70));
    machine->GetIoCycle().UpdateDisplay();
    machine->SetDisplayText(wxString::FromUTF8("Tür"));
    machine->GetIoCycle().UpdateDisplay();
    machine->GetIoCycle().UpdateDisplay(); // not changed: nothing
    machine->SetDisplayText(wxString());
    machine->GetIoCycle().UpdateDisplay();
    const auto d = port.Of(Record::Display);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].bit, 3);
    ASSERT_EQ(d[0].bytes.size(), 63u);
    EXPECT_EQ(d[0].bytes.substr(0, 3), std::string("\xFF\x02\x00", 3));
    EXPECT_EQ(d[0].bytes.substr(3), std::string(60, 'y'));
    EXPECT_EQ(d[1].bytes, std::string("\xFF\x02\x00T\x81r", 6));
    EXPECT_EQ(d[2].bytes, std::string("\xFF\x01\x00", 3));
}

} // namespace
