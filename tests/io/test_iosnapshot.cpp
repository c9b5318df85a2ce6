// The copy of the signal assignments that an editor takes at opening and
// puts back on Cancel: every kind of change is undone, the pins are free
// again for the next edit, and the module list is left alone.
#include <gtest/gtest.h>

#include <functional>

#include "io/iomapping.h"
#include "io/iosnapshot.h"
#include "io/modbus.h"

namespace {

MacAddress Mac(int last)
{
    uint8_t b[6] = {0x00, 0x0A, 0x35, 0x00, 0x51, uint8_t(last)};
    return MacAddress(b);
}

// Each test starts from the same assignments in the shared mapping: output 20 on pins 1 and 2,
// input 100 on pin 9 and analogue output 101 on register 8. TearDown empties the shared objects
// again for the tests that follow.
class Snapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        auto* main = new FerrixModule;
        main->address = Mac(1);
        // With first pin 0 the numbers used in the assignments are the module's own pin numbers.
        main->SetFirstPin(0);
        io.AddModule(main);
        GetModbus().Clear();
        // Register 8 serves output 101 below. Register 9 stays unassigned until a change in the
        // test maps input 103 to it.
        GetModbus().AddRegister(3, "Valve", 8, "Set", 100, true, false);
        GetModbus().AddRegister(3, "Valve", 9, "Level", 100, false, false);
        ASSERT_TRUE(io.AssignOutputPin(20, 1, "Vacuum"));
        ASSERT_TRUE(io.AssignOutputPin(20, 2, ""));
        io.GetOutputSignal(20)->SafetyLevel = 1;
        ASSERT_TRUE(io.AssignInputPin(100, 9, true, "door"));
        ASSERT_TRUE(io.AssignAnalogOutput(101, IoPin(IoPin::KindModbus, 0, 3, 8, 0), 0, 10, 0, 1000, "valve"));
    }
    void TearDown() override
    {
        GetIoMapping().ClearModules();
        GetIoMapping().InitSignals();
        GetModbus().Clear();
    }
};

} // namespace

TEST_F(Snapshot, EveryChangeIsPutBack)
{
    IoMapping& io = GetIoMapping();
    IoSignalSnapshot copy;
    // The copy is taken once and restored after every change, so Restore must leave it usable for
    // the next pass.
    copy.Take(io);
    const IoPin pin1(IoPin::KindModule, 1, 0, 0, 0), pin3(IoPin::KindModule, 3, 0, 0, 0);
    struct Change {
        const char* name;
        // The changes capture by reference and run only in the loop below, while io and the pins
        // still exist.
        std::function<void()> apply;
    } changes[] = {
        {"output pin moved", [&] { io.RemoveOutputPin(20, pin1); io.AssignOutput(20, pin3, "renamed"); }},
        {"safety level", [&] { io.GetOutputSignal(20)->SafetyLevel = 0; }},
        {"user input removed", [&] { io.ReleaseInput(100); }},
        {"user input added", [&] { io.AssignInputPin(102, 10, false, "new"); }},
        {"fixed input assigned", [&] { io.AssignInputPin(4, 11, true, "probe"); }},
        {"analogue output dropped", [&] { io.RemoveOutputPin(101, IoPin(IoPin::KindModbus, 0, 3, 8, 0)); }},
        {"analogue input added",
         [&] { io.AssignAnalogInput(103, IoPin(IoPin::KindModbus, 0, 3, 9, 0), -1, 1, 0, 100, "level"); }},
    };
    for (const Change& c : changes) {
        // Every pass checks all signals, not just the one changed, so the trace is needed to tell
        // which change a failure belongs to.
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_TRUE(copy.Restore(io));
        OutputSignal* o20 = io.GetOutputSignal(20);
        ASSERT_NE(o20, nullptr);
        EXPECT_EQ(o20->GetPinCount(), 2);
        EXPECT_EQ(o20->pins[0].GetPinNumber(), 1);
        EXPECT_EQ(o20->pins[1].GetPinNumber(), 2);
        EXPECT_EQ(o20->name, "Vacuum");
        EXPECT_EQ(o20->SafetyLevel, 1);
        InputSignal* i100 = io.GetInputSignal(100);
        ASSERT_NE(i100, nullptr);
        EXPECT_EQ(i100->pin.GetPinNumber(), 9);
        EXPECT_TRUE(i100->invert);
        // The link to the module has to come back along with the pin, since a signal on a module
        // pin reads its state through it.
        EXPECT_NE(i100->module, nullptr);
        // Signals added after the copy was taken must be gone altogether, whereas fixed input 4
        // stays and only loses its pin.
        EXPECT_EQ(io.GetInputSignal(102), nullptr);
        EXPECT_EQ(io.GetInputSignal(103), nullptr);
        EXPECT_FALSE(io.GetInputSignal(4)->pin.IsUsed());
        OutputSignal* o101 = io.GetOutputSignal(101);
        ASSERT_NE(o101, nullptr);
        EXPECT_TRUE(o101->HasRange);
        EXPECT_EQ(o101->MaxReg, 1000);
        EXPECT_TRUE(o101->pins[0].IsModbusRegister());
        // Pin 3 is free for an output again, pin 1 is taken.
        EXPECT_FALSE(io.AssignOutput(120, pin1, "x") && io.GetOutputSignal(120)->pins[0].IsUsed());
        EXPECT_TRUE(io.AssignOutput(121, pin3, "y"));
        // Both trial outputs are released, because the next pass needs pin 3 free for the same
        // check.
        io.ReleaseOutput(120);
        io.ReleaseOutput(121);
    }
    EXPECT_EQ(io.GetModuleCount(), 1);
}
