// The I/O cycle on its own, on the recording controller and a recording
// host: what one pass reads and hands on, a failed read, the lubrication
// pulse and the mist nozzles on their outputs, and the handwheel kinds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/logicsignals.h"
#include "machine/generalparams.h"
#include "motion/machinestate.h"
#include "realmachine/iocycle.h"
#include "realmachine/outputstage.h"
#include "rmtest.h"

namespace {

using rmtest::kCounts;
using rmtest::FakeController;

class NoCounts : public CountSink {
public:
    void SendPosition(const AxisSteps&, int) override {}
    void SetDelayedVelocity(double) override {}
    void BacklashSignsChanged(int) override {}
};

struct Switch {
    int signal;
    bool on;
    bool operator==(const Switch&) const = default;
};

class RecordingHost : public IoCycleHost, public LogicSignals {
public:
    bool up = true;
    bool handwheel = false;
    bool mist = false;
    int linkChecks = 0;
    std::vector<AxisVector> positions;
    std::vector<int> refs;
    std::vector<uint32_t> supervised; // main module inputs of each pass
    std::vector<Switch> switches;

    bool LinkUp() override { return up; }
    void CheckLink() override { ++linkChecks; }
    void ReferenceReached(int ref) override { refs.push_back(ref); }
    void PositionRead(const AxisVector& pos) override { positions.push_back(pos); }
    void Supervise(int, int, uint32_t inputs) override { supervised.push_back(inputs); }
    bool HandwheelJogActive() override { return handwheel; }
    bool MistCoolantOn() override { return mist; }
    void SwitchOutput(int signal, bool on) override { switches.push_back({signal, on}); }
    void ResendRefusedOutputs() override { ++resends; }
    int resends = 0;

    bool GetInput(int) override { return false; }
    bool GetOutput(int) override { return false; }
    void InternalSetOutput(int, bool, bool) override {}
};

class Cycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        output.InitAxisScales();
        port.Reset();
    }
    void TearDown() override
    {
        IoMapping& io = GetIoMapping();
        {
            auto lock = io.Lock();
            for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m))
                m->handle = 0; // opened by the test, closed by nobody
        }
        io.ClearModules();
        io.InitSignals();
        rmtest::ResetMachine();
    }

    FakeController port;
    ControllerLink link;
    NoCounts counts;
    OutputStage output{counts, RealState()};
    RecordingHost host;
    IoCycle cycle{port, link, GetIoMapping(), output, host, host};
};

TEST_F(Cycle, APassReadsThePositionAndTheMainInputsAndHandsThemOn)
{
    auto* main = rmtest::AddMainModule();
    main->handle = 7;
    port.inputWord = 0x15;
    port.SetAxisPosition(0, 0, static_cast<int32_t>(std::lround(12.5 * kCounts)));
    port.SetAxisPosition(0, 2, static_cast<int32_t>(std::lround(-3 * kCounts)));
    ASSERT_TRUE(cycle.Poll(false));
    EXPECT_TRUE(link.ok);
    ASSERT_EQ(host.positions.size(), 1u);
    EXPECT_NEAR(host.positions[0][0], 12.5, 1e-12);
    EXPECT_NEAR(host.positions[0][2], -3, 1e-12);
    EXPECT_EQ(cycle.GetPosition()[0], host.positions[0][0]);
    AxisVector shared;
    cycle.CopyPosition(shared);
    EXPECT_EQ(shared[2], host.positions[0][2]);
    EXPECT_EQ(cycle.GetRawPosition()[0], static_cast<int32_t>(std::lround(12.5 * kCounts)));
    EXPECT_EQ(host.supervised, std::vector<uint32_t>{0x15u});
    EXPECT_EQ(main->GetInputWord(), 0x15u);
    EXPECT_EQ(host.linkChecks, 1);

    // With the link down nothing is asked of the controller.
    host.up = false;
    const int queries = port.statusQueries;
    EXPECT_FALSE(cycle.Poll(true));
    EXPECT_EQ(port.statusQueries, queries);
    EXPECT_EQ(host.positions.size(), 1u);
}

TEST_F(Cycle, AFailedReadMarksTheLinkAndSkipsTheServices)
{
    cycle.GetLubrication().Start(1);
    port.failAll = true;
    EXPECT_TRUE(cycle.Poll(false)); // the pass ran, and failed
    EXPECT_FALSE(link.ok);
    EXPECT_EQ(host.linkChecks, 1);
    EXPECT_TRUE(host.positions.empty());
    EXPECT_TRUE(host.supervised.empty());
    EXPECT_TRUE(host.switches.empty());
}

TEST_F(Cycle, TheLubricationPulseAndTheMistNozzlesSwitchTheirOutputs)
{
    cycle.GetLubrication().Start(0); // no length: two passes
    cycle.Poll(false);
    cycle.Poll(false);
    cycle.Poll(false);
    EXPECT_EQ(host.switches, (std::vector<Switch>{{IoCycle::LubeOutput, true}, {IoCycle::LubeOutput, false}}));

    // Moving north with mist coolant on: the north nozzle.
    host.switches.clear();
    host.mist = true;
    port.SetAxisPosition(0, 1, static_cast<int32_t>(std::lround(5 * kCounts)));
    cycle.Poll(false);
    EXPECT_EQ(host.switches, (std::vector<Switch>{{22, true}}));
    EXPECT_EQ(cycle.GetNozzleOutput(), 22);
    // Then west: north off, west on.
    host.switches.clear();
    port.SetAxisPosition(0, 0, static_cast<int32_t>(std::lround(-20 * kCounts)));
    cycle.Poll(false);
    EXPECT_EQ(host.switches, (std::vector<Switch>{{22, false}, {21, true}}));
}

TEST_F(Cycle, TheHandwheelIsReadOnlyWhenServedAndByItsKind)
{
    GetGeneralParams().HandwheelKind = 3; // the USB handwheel
    cycle.SetUsbHandwheel(40, 1000, 25);
    cycle.Poll(false);
    EXPECT_EQ(cycle.GetHandwheelValue(0), 0); // no jog, no handset: not served
    host.handwheel = true;
    cycle.Poll(false);
    EXPECT_EQ(cycle.GetHandwheelValue(0), 40);
    EXPECT_EQ(cycle.GetHandwheelValue(1), 25);
    EXPECT_EQ(cycle.GetHandwheelValue(2), 1000);
    GetGeneralParams().HandwheelKind = 0;
    cycle.Poll(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cycle.GetHandwheelValue(i), 0);
}

// The USB reader publishes readings while the worker serves the handwheel
// and another thread reads it: every sample read is one reading, never a
// count of one with a time stamp of another.
TEST_F(Cycle, AHandwheelSampleIsOneReading)
{
    GetGeneralParams().HandwheelKind = 3;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    auto check = [&](const IoCycle::HandwheelSample& s) {
        // reading n: count n, elapsed 3n, time stamp 2n
        if (s.value[1] != 3 * s.value[0] || s.value[2] != 2 * s.value[0])
            ++torn;
    };
    std::thread reader([&] {
        while (!done)
            check(cycle.GetHandwheelSample());
    });
    std::thread worker([&] {
        while (!done) {
            cycle.ServeHandset();
            check(cycle.GetHandwheelSample());
        }
    });
    for (int n = 1; n <= 300000 && torn == 0; ++n)
        cycle.SetUsbHandwheel(n, 2 * n, 3 * n);
    done = true;
    reader.join();
    worker.join();
    EXPECT_EQ(torn.load(), 0);
    GetGeneralParams().HandwheelKind = 0;
}

} // namespace
