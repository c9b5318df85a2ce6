// The network handset end to end: the real machine on a veth pair with the
// module emulator playing a main module and a handset module.  Handset
// buttons are handset inputs bound to handset functions, polled as hot keys;
// the logic answers with handset LEDs, display pages and wheel overrides.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/parafile.h"
#include "input/handwheel.h"
#include "input/hardkeyevent.h"
#include "input/hotkeys.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "realmachine/realmachine.h"
#include "tests/common/testutil.h"
#include "tests/input/inputfakes.h"
#include "tests/realmachine/netfixture.h"
#include "tests/realmachine/rmtest.h"

using namespace qvtest;

namespace {

// The main window's part: hard-key events run their functions.
struct Frame : RecordingTarget {
    Hotkeys* table = nullptr;
    Frame()
    {
        Bind(EVT_HARDKEY_DOWN, [this](HardKeyEvent& e) { table->ExecuteFunction(e); });
        Bind(EVT_HARDKEY_UP, [this](HardKeyEvent& e) { table->ExecuteFunction(e); });
    }
};

class NetHandset : public rmnet::NetTest {
protected:
    void SetUp() override
    {
        Open();
        if (!Ready())
            return;
        GetMachineParams().Axis[0].HandwheelAxis = true;

        emu::ModuleConfig main, handset;
        main.mac = rmnet::ModuleMac(1);
        main.product = "CncVantu Morlane";
        main.software = "Sw V1.42";
        main.record = false;
        handset.mac = rmnet::ModuleMac(2);
        handset.product = handsetProduct;
        handset.software = "Sw V1.42";
        std::string err;
        emulator = rmnet::StartEmulator(std::vector<emu::ModuleConfig>{main, handset}, err);
        ASSERT_NE(emulator, nullptr) << err;
        emulator->Module(0).SetInputs(1); // emergency stop released (normally closed)
        emulator->Module(0).Machine().SetEstopInput(0, true);

        const std::string text = "moduleNum=2\r\nmoduleAdr_00=" + rmnet::MacText(main.mac) + "\r\nmoduleAdr_01=" +
                                 rmnet::MacText(handset.mac) +
                                 "\r\nNumInputs=1\r\ninSignal_00=1\r\ninName_00=estop\r\ninSigType_00=1\r\n"
                                 "inPin_00=10\r\ninInvert_00=1\r\nNumOutputs=0\r\n";
        OpenModules(text);
        if (!Ready())
            return;
        IoMapping& io = GetIoMapping();
        ASSERT_NE(io.FindZilmoModule(), nullptr);
        ASSERT_TRUE(io.AssignZilmoSignals());

        machine = std::make_unique<RealMachine>(nullptr);
        ASSERT_TRUE(machine->InitInOut());
        ASSERT_TRUE(machine->Start());
        old = currentBackEnd.exchange(machine.get());
        frame.table = &table;
        table.SetTargetWindow(&frame);
        SetHotkeys(&table);
    }
    void TearDown() override
    {
        SetHotkeys(nullptr);
        if (machine)
            currentBackEnd = old;
        machine.reset();
        NetTest::TearDown();
    }
    void AfterModules() override { GetMachineParams().Axis[0].HandwheelAxis = false; }

    // Bit of a handset input / LED signal on the handset module.
    int InputBit(int signal)
    {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        InputSignal* s = io.GetInputSignal(signal);
        return s && s->module ? s->module->InputBit(s->pin.GetPinNumber() - s->module->GetFirstPin()) : -1;
    }
    int LedBit(int signal)
    {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        OutputSignal* s = io.GetOutputSignal(signal);
        return s && s->modules[0] ? s->modules[0]->OutputBit(s->pins[0].GetPinNumber() - s->modules[0]->GetFirstPin())
                                  : -1;
    }
    // The main window's 40 ms timer until `done` or the time is up.
    bool Until(const std::function<bool()>& done, double seconds = 5)
    {
        return rmnet::EveryTick(done, seconds, [&] {
            machine->PollIo();
            table.PollSignals();
            frame.Deliver();
            if (HandWheel* h = table.GetHandWheel())
                h->Poll();
        });
    }
    void Press(int signal)
    {
        inputs |= 1u << InputBit(signal);
        emulator->Module(1).SetInputs(inputs);
    }
    void Release(int signal)
    {
        inputs &= ~(1u << InputBit(signal));
        emulator->Module(1).SetInputs(inputs);
    }

    std::string handsetProduct = "NetZilmo3 Morlane";
    std::unique_ptr<RealMachine> machine;
    BackEnd* old = nullptr;
    Hotkeys table;
    Frame frame;
    uint32_t inputs = 0;
};

TEST_F(NetHandset, ButtonsLedsDisplayAndWheel)
{
    // "Handwheel axis" on the axis button, "Handwheel feed" on the feed
    // button: the handset logic comes with the first of them.
    ASSERT_TRUE(table.AssignKey(81, HotkeyAssignment::Signal(61)));
    ASSERT_TRUE(table.AssignKey(85, HotkeyAssignment::Signal(63)));
    HandWheel* h = table.GetHandWheel();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetGeneralParams().HandwheelKind, 1);
    ASSERT_GE(InputBit(61), 0);
    ASSERT_GE(LedBit(61), 0);

    // The first page goes out with the display mode.
    ASSERT_TRUE(Until([&] {
        for (const auto& r : emulator->Module(1).Executed())
            if (r.payload.find("X:") != std::string::npos)
                return true;
        return false;
    })) << "no display page at the handset";

    Press(61);
    ASSERT_TRUE(Until([&] { return h->GetMode() == 1; })) << "the axis button did not arrive";
    Release(61);
    EXPECT_TRUE(Until([&] { return (emulator->Module(1).Machine().OutputBits() >> LedBit(61)) & 1; }))
        << "axis LED";

    // Feed mode: the wheel (the handset's count) moves the feed override.
    Press(63);
    ASSERT_TRUE(Until([&] { return h->GetMode() == 4; }));
    Release(63);
    EXPECT_TRUE(Until([&] { return (emulator->Module(1).Machine().OutputBits() >> LedBit(68)) & 1; }))
        << "feed LED";
    emulator->Module(1).SetCount(0, 12); // three wheel steps
    EXPECT_TRUE(Until([&] { return frame.feed != 100; })) << "the wheel did not reach the override";
    EXPECT_EQ(frame.feed, 103);
}

// The second handset model: its potentiometers (values 3 and 4) and its
// selector (value 5) come from the module through the machine's I/O poll.
class NetHandset4 : public NetHandset {
protected:
    NetHandset4() { handsetProduct = "NetZilmo4 Morlane"; }
};

TEST_F(NetHandset4, PotentiometersAndSelectorReachTheWindow)
{
    ASSERT_TRUE(table.AssignKey(81, HotkeyAssignment::Signal(65))); // the enable button
    ASSERT_NE(table.GetHandWheel(), nullptr);
    EXPECT_EQ(GetGeneralParams().HandwheelKind, 1);
    emu::EmulatedModule& handset = emulator->Module(1);
    handset.SetCount(3, 500);
    handset.SetCount(4, 500);
    handset.SetCount(5, 3);
    ASSERT_TRUE(Until([&] { return frame.Has("StepJogSpeed(3)"); })) << "the selector did not arrive";
    handset.SetCount(3, 800); // feed 130 %
    EXPECT_TRUE(Until([&] { return frame.feed == 130; })) << "feed potentiometer: " << frame.feed;
    handset.SetCount(4, 700); // spindle 120 %
    EXPECT_TRUE(Until([&] { return frame.spindle == 120; })) << "spindle potentiometer: " << frame.spindle;
}

} // namespace
