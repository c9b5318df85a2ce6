// Controller start-up and shutdown with the output routing records, the
// outputs set buffered or at once, the PWM output, the derived arc-OK input
// and the torch height control words.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/modbus.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine_fixture.h"

namespace {

using rmtest::kCounts;
using rmtest::Record;

using Pairs = std::vector<std::pair<int, int>>;

class Startup : public rmtest::MachineTest {
protected:
    void SetUp() override { rmtest::ResetMachine(); }
    CncVantuModule* AddMain()
    {
        main = rmtest::AddMainModule();
        return main;
    }
    // Connects and returns the mapping pairs sent.
    Pairs ConnectAndMap()
    {
        machine.reset();
        port.Reset();
        machine = std::make_unique<RealMachine>(nullptr, &port);
        EXPECT_TRUE(machine->ConnectMainModule(0, nullptr));
        return port.MappingPairs();
    }
    static bool Has(const Pairs& p, int a, int b) { return rmtest::HasPair(p, a, b); }
    static int Period(const Pairs& p)
    {
        for (const auto& x : p)
            if (x.first == 43)
                return x.second;
        return -1;
    }
    CncVantuModule* main = nullptr;
};

TEST_F(Startup, ThePwmOutputIsRoutedAndItsPeriodSent)
{
    struct Case {
        double freq;
        int period;
    };
    for (const Case c : {Case{0, 2}, Case{0.03, 2}, Case{4, 3}, Case{2, 5}, Case{10, 1}}) {
        SCOPED_TRACE(c.freq);
        AddMain();
        ASSERT_TRUE(GetIoMapping().AssignOutputPin(5, 1, "pwm"));
        GetGeneralParams().PwmFreq = c.freq;
        const Pairs p = ConnectAndMap();
        EXPECT_EQ(Period(p), c.period);
        EXPECT_TRUE(Has(p, 42, 1)); // PWM onto pin 1
        EXPECT_TRUE(Has(p, 24, 0));
        TearDown();
        SetUp();
    }
}

TEST_F(Startup, WithoutAPwmPinTheRoutingIsRemovedAndNoPeriodSent)
{
    AddMain();
    const Pairs p = ConnectAndMap();
    EXPECT_EQ(Period(p), -1);
    EXPECT_TRUE(Has(p, 42, 0));
    EXPECT_TRUE(Has(p, 40, 0)); // no charge pump pin either
}

TEST_F(Startup, AnInvertedPwmStartsAtFullDuty)
{
    AddMain();
    ASSERT_TRUE(GetIoMapping().AssignOutputPin(5, 17, "pwm"));
    GetGeneralParams().InvertPwm = true;
    const Pairs p = ConnectAndMap();
    EXPECT_TRUE(Has(p, 42, 17));
    const auto pwm = port.Of(Record::Pwm);
    ASSERT_FALSE(pwm.empty());
    EXPECT_EQ(pwm.front().value, 100);
}

TEST_F(Startup, TheChargePumpIsRoutedAndSwitchedOn)
{
    AddMain();
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignOutputPin(6, 16, "charge pump"));
    ASSERT_TRUE(io.AssignOutputPin(17, 21, "enable inverted"));
    ASSERT_TRUE(io.AssignOutputPin(2, 14, "current reduction"));
    const Pairs p = ConnectAndMap();
    EXPECT_TRUE(Has(p, 40, 16));
    EXPECT_TRUE(machine->GetOutput(6));
    EXPECT_TRUE(machine->GetOutput(17));
    EXPECT_TRUE(machine->GetOutput(2)); // reduced current until the first motion
    EXPECT_TRUE(machine->GetSafety().IsConnected());
}

// Motor channels 4 and 5 use pins 22..25: those are never plain outputs
// while the channel is in use, whatever is assigned to them.
TEST_F(Startup, PinsOfMotorChannelsInUseAreNeverPlainOutputs)
{
    for (bool c4 : {false, true}) {
        SCOPED_TRACE(c4);
        if (c4)
            rmtest::ResetMachine({4, 5}); // A and B on channels 3 and 4
        AddMain();
        IoMapping& io = GetIoMapping();
        ASSERT_TRUE(io.AssignOutputPin(100, 22, "user"));
        ASSERT_TRUE(io.AssignOutputPin(101, 26, "user"));
        const Pairs p = ConnectAndMap();
        EXPECT_EQ(Has(p, 32, 22), !c4);
        EXPECT_EQ(Has(p, 32, 0), c4);
        EXPECT_TRUE(Has(p, 33, 0));
        EXPECT_TRUE(Has(p, 36, 26));
        EXPECT_TRUE(Has(p, 45, c4 ? 22 : 0));
        EXPECT_TRUE(Has(p, 46, 0)); // channel 5 not in use
        TearDown();
        SetUp();
    }
}

TEST_F(Startup, ANetKarvo2GetsItsChannelMasks)
{
    AddMain();
    port.product = "NetKarvo2 Morlane";
    ConnectAndMap();
    bool found = false;
    for (const Record& r : port.Of(Record::SetPar))
        if (r.bit == 2) {
            found = true;
            EXPECT_EQ(r.value, 7); // channels 0..2
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(machine->GetPositionChannels(), 6);
}

// A controller connected again after its link was lost (it may have been
// switched off meanwhile) gets the Modbus set-up again: the schedule runs on
// it, not only in the program.
TEST_F(Startup, AConnectionMadeAgainAfterALostLinkSetsUpTheModbusAgain)
{
    AddMain();
    GetModbus().AddRegister(1, "device", 100, "register", 100, false, false);
    port.product = "NetKarvo2 Morlane";
    ConnectAndMap();
    auto modbusSetUps = [this] {
        int n = 0;
        for (const Record& r : port.Of(Record::SetPar))
            n += r.bit == 6 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(modbusSetUps(), 1);
    machine->ForceClose();
    port.ClearRecords();
    ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
    EXPECT_EQ(modbusSetUps(), 1);
    GetModbus().Clear();
}

// A connection made again (after a lost link) sends the spindle override
// the machine had; the window, reading it on its own thread meanwhile (the
// shown spindle speed), sees that value, never a mark of "not sent yet".
TEST_F(Startup, TheSpindleOverrideReadDuringAConnectionIsTheOneSentAgain)
{
    AddMain();
    machine = std::make_unique<RealMachine>(nullptr, &port);
    ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
    machine->ChangeSpindleOvr(80);
    machine->ForceClose();
    port.ClearRecords();
    std::vector<double> seen;
    port.onSpindleOverride = [&](double) {
        std::thread window([&] { seen.push_back(machine->GetSpindleOverride()); });
        window.join();
    };
    ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
    port.onSpindleOverride = nullptr;
    EXPECT_EQ(seen, std::vector<double>{80});
    const std::vector<Record> sent = port.Of(Record::SpindleOverride);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, 80);
    EXPECT_EQ(machine->GetSpindleOverride(), 80);
}

TEST_F(Startup, AFailedMappingFailsTheStartUpAndClosesTheModule)
{
    AddMain();
    machine = std::make_unique<RealMachine>(nullptr, &port);
    port.failAll = true;
    EXPECT_FALSE(machine->ConnectMainModule(0, nullptr));
    EXPECT_FALSE(machine->GetSafety().IsConnected());
    EXPECT_GE(port.closed, 1);
    port.failAll = false;
}

TEST_F(Startup, ShutdownWhileDisconnectedOnlyCloses)
{
    AddMain();
    machine = std::make_unique<RealMachine>(nullptr, &port);
    port.ClearRecords();
    machine->ShutdownInOut();
    EXPECT_TRUE(port.records.empty());
    EXPECT_EQ(machine->GetTraceBuffer(), nullptr);
}

TEST_F(Startup, ShutdownSwitchesTheDrivesAndOutputsOff)
{
    AddMain();
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignOutputPin(1, 1, "enable"));
    ASSERT_TRUE(io.AssignOutputPin(17, 21, "enable inverted"));
    ConnectAndMap();
    ASSERT_EQ(machine->BeginMotion(false).GetCode(), 0);
    ASSERT_TRUE(machine->GetOutput(1));
    machine->ShutdownInOut();
    EXPECT_FALSE(machine->GetOutput(1));
    EXPECT_TRUE(machine->GetOutput(17));
    EXPECT_FALSE(machine->GetSafety().IsConnected());
    EXPECT_EQ(machine->GetTraceBuffer(), nullptr);
}

// --- outputs ----------------------------------------------------------------------

TEST_F(Startup, ABufferedOutputIsSentOnceAnImmediateOneEveryTime)
{
    AddMain();
    ASSERT_TRUE(GetIoMapping().AssignOutputPin(100, 14, "user"));
    ConnectAndMap();
    port.ClearRecords();
    machine->InternalSetOutput(100, true, false);
    machine->InternalSetOutput(100, true, false);
    EXPECT_EQ(port.Of(Record::OutputSync).size(), 1u);
    machine->InternalSetOutput(100, true, true);
    machine->InternalSetOutput(100, true, true);
    EXPECT_EQ(port.Of(Record::UBuf).size(), 2u);
    // After an immediate set the next buffered one is sent again.
    machine->InternalSetOutput(100, true, false);
    EXPECT_EQ(port.Of(Record::OutputSync).size(), 2u);
}

TEST_F(Startup, AnInvertedPwmSendsTheComplementAndCountsAsOn)
{
    AddMain();
    ASSERT_TRUE(GetIoMapping().AssignOutputPin(5, 1, "pwm"));
    ConnectAndMap();
    GetGeneralParams().InvertPwm = true;
    port.ClearRecords();
    machine->SetPwm(5, 30, false, 0);
    ASSERT_EQ(port.Of(Record::Pwm).size(), 1u);
    EXPECT_EQ(port.Of(Record::Pwm)[0].value, 70);
    EXPECT_TRUE(machine->GetOutput(5));
    // A duty that is no number is 0 %, under the inversion too (the module
    // would take the complement of "nan" as full power).
    port.ClearRecords();
    machine->SetPwm(5, std::nan(""), false, 0);
    ASSERT_EQ(port.Of(Record::Pwm).size(), 1u);
    EXPECT_EQ(port.Of(Record::Pwm)[0].value, 100);
    EXPECT_FALSE(machine->GetOutput(5));
    // Another signal through the PWM path: the flag decides.
    ASSERT_TRUE(GetIoMapping().AssignOutputPin(100, 14, "user"));
    machine->SetPwm(100, 50, false, 0);
    EXPECT_FALSE(machine->GetOutput(100));
}

TEST_F(Startup, ThePlasmaArcOkFollowsTheVoltageWindowWithoutAWiredInput)
{
    AddMain();
    ConnectAndMap();
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 5;
    gp.ThcDivider = 100;
    gp.ThcMinVolt = 100;
    gp.ThcMaxVolt = 150;
    const int32_t raw120 = static_cast<int32_t>(120 * 409.5 / 100);
    port.SetAxisPosition(0, 5, raw120);
    machine->GetIoCycle().Poll(false);
    EXPECT_NEAR(machine->GetArcVoltage(), 120, 0.3);
    gp.ThcUseLimits = false;
    EXPECT_TRUE(machine->GetInput(57)); // the input's inversion
    gp.ThcUseLimits = true;
    EXPECT_TRUE(machine->GetInput(57));
    port.SetAxisPosition(0, 5, raw120 * 2);
    machine->GetIoCycle().Poll(false);
    EXPECT_FALSE(machine->GetInput(57));
    gp.MachineType = 0;
}

TEST_F(Startup, TheThcWordSwapsTheLimitsOfAnInvertedZ)
{
    AddMain();
    GetMachineParams().Axis[2].DirInverted = true;
    ConnectAndMap();
    GetGeneralParams().ThcDivider = 50;
    machine->SetThcLimits(-10, 5);
    machine->SetThcMode(); // off
    const auto thc = port.Of(Record::Thc);
    ASSERT_EQ(thc.size(), 1u);
    EXPECT_FALSE(thc[0].state);
    EXPECT_EQ(thc[0].bit, 2);
    EXPECT_EQ(thc[0].value2, -5 * kCounts);
    EXPECT_EQ(thc[0].value3, 10 * kCounts);
    // Off in automatic mode: the voltage the controller held becomes the
    // nominal one.
    machine->GetThcState().SetAutomatic(true);
    port.GetPar4 = 819; // 100 V at divider 50
    machine->SetThcMode();
    EXPECT_NEAR(machine->GetArcVoltageNominal(), 819 * 50 / 409.6, 1e-9);
    EXPECT_NEAR(RealState().GetVar(981), machine->GetArcVoltageNominal(), 1e-9);
    EXPECT_FALSE(machine->GetThcState().IsAutomatic());
    GetMachineParams().Axis[2].DirInverted = false;
}

} // namespace
