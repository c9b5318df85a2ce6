// The controller set-up on its own, on the recording controller and a
// recording host: what the main controller's description decides, the
// output routing for the PWM, the charge pump and each product, a refused
// send, the THC words and the voltage read back, and a module list with
// nothing to open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/messages.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "realmachine/controllersetup.h"
#include "realmachine/iocycle.h"
#include "realmachine/outputstage.h"
#include "rmtest.h"

namespace {

using rmtest::kCounts;
using rmtest::Record;
using Pairs = std::vector<std::pair<int, int>>;

class NoCounts : public CountSink {
public:
    void SendPosition(const AxisSteps&, int) override {}
    void SetDelayedVelocity(double) override {}
    void BacklashSignsChanged(int) override {}
};

struct Output {
    int signal;
    bool on;
    bool operator==(const Output&) const = default;
};

class RecordingHost : public ControllerSetupHost {
public:
    int driverErrors = 0;
    std::vector<Output> outputs;
    std::vector<double> duties;

    // Called after each output switched.
    std::function<void(int signal, bool on)> onOutput;

    void HandleDriverError() override { ++driverErrors; }
    void SetOutputDirect(int signal, bool on) override
    {
        outputs.push_back({signal, on});
        if (onOutput)
            onOutput(signal, on);
    }
    void SendPwmDuty(double percent) override { duties.push_back(percent); }
};

class Setup : public ::testing::Test {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        output.InitAxisScales();
        port.Reset();
        settings = ControllerSetup::Settings::FromParameters();
    }
    void TearDown() override
    {
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        rmtest::ResetMachine();
    }
    // Reads the description of a controller named `product` and routes the
    // outputs; the mapping pairs sent.
    Pairs Route(const std::string& product = "CncVantu Morlane")
    {
        port.product = product;
        EXPECT_TRUE(setup.ReadDescription());
        port.ClearRecords();
        EXPECT_TRUE(setup.RouteOutputs(settings));
        return port.MappingPairs();
    }
    static bool Has(const Pairs& p, int a, int b) { return rmtest::HasPair(p, a, b); }

    rmtest::FakeController port;
    ControllerLink link;
    NoCounts counts;
    OutputStage output{counts, RealState()};
    RecordingHost host;
    ControllerSetup setup{port, link, GetIoMapping(), GetAxisConfig(), output, host};
    ControllerSetup::Settings settings;
};

TEST_F(Setup, TheDescriptionDecidesChannelsModbusAndBuffer)
{
    struct Case {
        const char* product;
        const char* software;
        uint32_t buffer;
        int kind, channels;
        bool modbus;
        int highWater;
    };
    for (const Case& c : {Case{"CncVantu Morlane", "Sw V1.42", 512, PRODUCT_CNCVANTU, 6, false, 400},
                          Case{"NetKarvo2 Morlane", "Sw V1.42", 300, PRODUCT_NETKARVO2, 6, true, 188},
                          Case{"NetKarvo2 Morlane", "Sw V1.41", 300, PRODUCT_NETKARVO2, 6, false, 188},
                          Case{"Unknown Morlane", "Sw V1.42", 100, PRODUCT_UNKNOWN, 4, false, 1}}) {
        SCOPED_TRACE(std::string(c.product) + " " + c.software);
        port.product = c.product;
        port.software = c.software;
        port.bufferSize = c.buffer;
        ASSERT_TRUE(setup.ReadDescription());
        EXPECT_TRUE(link.ok);
        EXPECT_EQ(setup.Info().product, c.kind);
        EXPECT_EQ(setup.Info().channels, c.channels);
        EXPECT_EQ(setup.Info().modbus, c.modbus);
        EXPECT_EQ(setup.Info().bufferHighWater, c.highWater);
    }
    EXPECT_EQ(host.driverErrors, 0);
    port.failAll = true;
    EXPECT_FALSE(setup.ReadDescription());
    EXPECT_FALSE(link.ok);
    EXPECT_EQ(host.driverErrors, 1);
    port.failAll = false;
}

// The PWM pin and period, an inverted PWM starting at full duty, the charge
// pump routed and switched on; without their pins both routings removed.
// The drives are held disabled (servo enable inverted, 17, on) at every
// connection, with a charge pump or without.
TEST_F(Setup, ThePwmAndTheChargePumpAreRoutedByTheirPins)
{
    rmtest::AddMainModule();
    IoMapping& io = GetIoMapping();
    Pairs p = Route();
    EXPECT_TRUE(Has(p, 42, 0));
    EXPECT_TRUE(Has(p, 40, 0));
    for (const auto& x : p)
        EXPECT_NE(x.first, 43); // no period
    EXPECT_EQ(host.outputs, (std::vector<Output>{{17, true}}));
    EXPECT_TRUE(host.duties.empty());
    host.outputs.clear();

    ASSERT_TRUE(io.AssignOutputPin(5, 1, "pwm"));
    ASSERT_TRUE(io.AssignOutputPin(6, 16, "charge pump"));
    settings.pwmFrequency = 2;
    settings.invertPwm = true;
    p = Route();
    EXPECT_TRUE(Has(p, 42, 1));
    EXPECT_TRUE(Has(p, 43, 5)); // 2 kHz: 0.5 ms
    EXPECT_TRUE(Has(p, 40, 16));
    EXPECT_EQ(host.duties, std::vector<double>{100});
    EXPECT_EQ(host.outputs, (std::vector<Output>{{17, true}, {6, true}}));
    EXPECT_EQ(host.driverErrors, 0);
}

// A PWM frequency above what the controller can make (a parameter file
// edited by hand: the dialog takes 0.04..10 kHz) gets its shortest period,
// never a period of 0.
TEST_F(Setup, APwmFrequencyAboveTheControllersRangeGetsItsShortestPeriod)
{
    rmtest::AddMainModule();
    ASSERT_TRUE(GetIoMapping().AssignOutputPin(5, 1, "pwm"));
    for (double kHz : {10.0, 25.0, 50.0, 1e9}) {
        SCOPED_TRACE(kHz);
        settings.pwmFrequency = kHz;
        const Pairs p = Route();
        EXPECT_TRUE(Has(p, 43, 1));
        EXPECT_FALSE(Has(p, 43, 0));
    }
}

TEST_F(Setup, EachProductGetsItsOwnRecords)
{
    rmtest::AddMainModule();
    IoMapping& io = GetIoMapping();
    // A CncVantu: the spare channel pins 22..25 follow the channels in use.
    Pairs p = Route("CncVantu Morlane");
    EXPECT_TRUE(Has(p, 45, 0));
    EXPECT_TRUE(Has(p, 46, 0));
    EXPECT_TRUE(port.Of(Record::SetPar).empty());
    // A controller of no known kind: none.
    p = Route("Unknown Morlane");
    EXPECT_FALSE(Has(p, 45, 0));
    EXPECT_TRUE(port.Of(Record::SetPar).empty());
    // A NetKarvo2: the channels in use and their inverted inputs.
    {
        auto lock = io.Lock();
        for (int k = 0; k < 3; ++k) {
            InputSignal* s = io.GetInputSignal(10 + k);
            ASSERT_NE(s, nullptr);
            s->invert = k != 1;
        }
    }
    p = Route("NetKarvo2 Morlane");
    const auto par = port.Of(Record::SetPar);
    ASSERT_EQ(par.size(), 1u);
    EXPECT_EQ(par[0].bit, 2);
    EXPECT_EQ(par[0].value, 7);  // channels 0..2
    EXPECT_EQ(par[0].value2, 5); // channels 0 and 2 inverted
    EXPECT_FALSE(Has(p, 45, 0));
}

TEST_F(Setup, ARefusedSendFailsTheRoutingAndReportsTheDriverError)
{
    rmtest::AddMainModule();
    ASSERT_TRUE(setup.ReadDescription());
    port.failAll = true;
    EXPECT_FALSE(setup.RouteOutputs(settings));
    EXPECT_FALSE(link.ok);
    EXPECT_GE(host.driverErrors, 1);
    // The drives are held disabled all the same; nothing is switched on.
    EXPECT_EQ(host.outputs, (std::vector<Output>{{17, true}}));
    port.failAll = false;
}

// The link fails in the product's own records, after the charge pump was
// switched on: the pump is switched off again, the drives stay disabled,
// and the operator is told that the switch-off could not reach the
// controller.
TEST_F(Setup, AStartUpFailingWithTheChargePumpOnSwitchesItOffAndSaysSo)
{
    rmtest::AddMainModule();
    ASSERT_TRUE(GetIoMapping().AssignOutputPin(6, 16, "charge pump"));
    ASSERT_TRUE(setup.ReadDescription());
    host.onOutput = [&](int signal, bool on) {
        if (signal == 6 && on)
            port.failAll = true; // the link goes with the next record
    };
    MessageRing list;
    MessageRing* before = GetGlobalMessageList();
    SetGlobalMessageList(&list);
    EXPECT_FALSE(setup.RouteOutputs(settings));
    SetGlobalMessageList(before);
    port.failAll = false;
    EXPECT_FALSE(link.ok);
    EXPECT_GE(host.driverErrors, 1);
    EXPECT_EQ(host.outputs, (std::vector<Output>{{17, true}, {6, true}, {6, false}}));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_NE(list.GetLine(0).Find("the charge pump output could not be switched off"), wxNOT_FOUND)
        << list.GetLine(0);
}

// The THC words: limits in counts of Z (swapped for an inverted Z), the
// voltage through the divider; switched off in automatic mode the voltage
// the controller held is read back.
TEST_F(Setup, TheThcWordsAndTheVoltageReadBack)
{
    settings.thcDivider = 50;
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        GetMachineParams().Axis[2].DirInverted = inverted;
        output.InitAxisScales();
        settings.z.DirInverted = inverted;
        port.ClearRecords();
        ControllerSetup::Thc thc;
        thc.on = true;
        thc.nominalVolt = 120;
        thc.zMin = -10;
        thc.zMax = 5;
        double voltage = -1;
        EXPECT_FALSE(setup.SendThc(thc, settings, voltage));
        EXPECT_EQ(voltage, -1);
        const auto words = port.Of(Record::Thc);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_TRUE(words[0].state);
        EXPECT_EQ(words[0].bit, GetAxisConfig().MasterChannel(2));
        EXPECT_DOUBLE_EQ(words[0].value, 120.0 / 50);
        EXPECT_EQ(words[0].value2, (inverted ? -5 : -10) * kCounts);
        EXPECT_EQ(words[0].value3, (inverted ? 10 : 5) * kCounts);
    }
    GetMachineParams().Axis[2].DirInverted = false;
    ControllerSetup::Thc off;
    off.takeVoltage = true;
    port.GetPar4 = 819;
    double voltage = 0;
    EXPECT_TRUE(setup.SendThc(off, settings, voltage));
    EXPECT_NEAR(voltage, 819 * 50 / 409.6, 1e-9);
    EXPECT_FALSE(port.Of(Record::Thc).back().state);
}

TEST_F(Setup, AModuleListWithNothingToOpenFindsNoController)
{
    const ControllerSetup::Modules found = setup.OpenModules();
    EXPECT_EQ(found.handle, 0u);
    EXPECT_EQ(found.main, nullptr);
    EXPECT_EQ(found.handset, nullptr);
}

} // namespace
