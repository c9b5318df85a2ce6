// Product classification, stop conditions, switching outputs off and the
// Modbus read schedule (modules not opened: nothing reaches the driver).
#include <gtest/gtest.h>

#include <cstring>

#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "io/modbus.h"
#include "machine/generalparams.h"

namespace {

// Fills each text field with snprintf, which cuts an overlong text to the field and still
// terminates it. The MAC is fixed: its last four bytes, 35 01 02 03, come back as the "#35010203"
// expected from FormatModuleId.
ModuleDescription Describe(const char* product, const char* hw, const char* sw)
{
    ModuleDescription d;
    std::snprintf(d.product, sizeof d.product, "%s", product);
    std::snprintf(d.hardware, sizeof d.hardware, "%s", hw);
    std::snprintf(d.software, sizeof d.software, "%s", sw);
    const uint8_t mac[6] = {0x00, 0x0A, 0x35, 0x01, 0x02, 0x03};
    std::memcpy(d.mac, mac, 6);
    return d;
}

// Varies just the last byte, so two modules get distinct addresses from two small numbers.
MacAddress Mac(int last)
{
    uint8_t b[6] = {0x00, 0x0A, 0x35, 0x00, 0x12, uint8_t(last)};
    return MacAddress(b);
}

// The global mapping with a CncVantu main module (pins 0..39) and a
// NetFerrix1 extension (40..59); inputs 1 (e-stop, pin 11), 20 (limit on
// the extension, pin 41) and 57 (arc OK, pin 12) are assigned.
class GlobalMapping : public ::testing::Test {
protected:
    // The mapping is global, so modules and signals of an earlier test are cleared before new ones
    // go in. The modules need their first pins, 0 and 40, before the assignments below, since a
    // pin number such as 41 is resolved to a module through them.
    void SetUp() override
    {
        IoMapping& map = GetIoMapping();
        map.ClearModules();
        map.InitSignals();
        main = new CncVantuModule;
        main->address = Mac(1);
        main->SetFirstPin(0);
        ext = new FerrixModule;
        ext->address = Mac(2);
        ext->SetFirstPin(40);
        map.AddModule(main);
        map.AddModule(ext);
        ASSERT_TRUE(map.AssignInputPin(1, 11, true, ""));
        ASSERT_TRUE(map.AssignInputPin(20, 41, false, ""));
        ASSERT_TRUE(map.AssignInputPin(57, 12, true, ""));
        // A copy by value, taken because tests change fields such as RedundantCircuit in the
        // global parameters; TearDown writes it back.
        gp = GetGeneralParams();
    }
    void TearDown() override
    {
        // Ends the watch before the modules go, since a set of stop conditions refers to the
        // modules whose inputs it checks.
        StopConditions::ClearStopCondition();
        GetIoMapping().ClearModules();
        GetIoMapping().InitSignals();
        GetGeneralParams() = gp;
        GetModbus().Clear();
    }
    CncVantuModule* main = nullptr;
    FerrixModule* ext = nullptr;
    GeneralParams gp;
};

} // namespace

// Each row gives a description, the machine type, the expected code and the minimum firmware. Code
// 1 stands in the rows whose software is below the minimum: hardware V1.10 of NetKarvo needs 1.40,
// so 1.35 gives 1, while on V1.00 the same 1.35 gives 3. Code 0 stands for the two products not
// accepted, even with software 1.50.
TEST(ModuleClassification, ProductsAndFirmware)
{
    const int oldType = GetGeneralParams().MachineType;
    struct Case {
        const char* product;
        const char* hw;
        const char* sw;
        int machineType;
        int code;
        const char* minimum;
    } cases[] = {
        {"NetKarvo Vostrem-Electronics", "Hw V1.00", "Sw V1.35", 0, 3, "1.35"},
        {"NetKarvo Vostrem-Electronics", "Hw V1.00", "Sw V1.34", 0, 1, "1.35"},
        {"NetKarvo Vostrem-Electronics", "Hw V1.10", "Sw V1.35", 0, 1, "1.40"},
        {"CncVantu Morlane", "Hw V1.00", "Sw V1.34", 1, 2, "1.34"},
        {"CncVantu Morlane", "Hw V1.00", "Sw V1.34", 0, 1, "1.35"},
        {"MicroVantu Vostrem-Electronics", "Hw V1.00", "Sw V1.50", 0, 0, "1.35"},
        {"NetKarvo2 Morlane", "Hw V1.00", "Sw V1.34", 3, 7, "1.34"},
        {"NetKarvo2 Morlane", "Hw V1.00", "Sw V1.34", 0, 1, "1.35"},
        {"NetZilmo4 Morlane", "Hw V1.00", "Sw V1.34", 0, 6, "1.34"},
        {"NetFerrix1 Vostrem-Electronics", "Hw V1.10", "Sw V1.41", 0, 9, "1.34"},
        {"Ostrelix Vostrem-Electronics", "Hw V1.00", "Sw V1.36", 0, 4, "1.35"},
        {"Something Else", "Hw V1.00", "Sw V1.50", 0, 0, "1.35"},
    };
    for (const Case& c : cases) {
        // ClassifyProduct reads the machine type from the global parameters, not from an argument.
        // The same CncVantu with 1.34 gives code 2 for type 1 and code 1 for type 0, where the
        // minimum rises to 1.35.
        GetGeneralParams().MachineType = c.machineType;
        wxString minimum;
        const ModuleDescription d = Describe(c.product, c.hw, c.sw);
        EXPECT_EQ(IoModule::ClassifyProduct(d, &minimum), c.code) << c.product << " " << c.sw;
        EXPECT_EQ(minimum, c.minimum) << c.product << " " << c.sw;
    }
    GetGeneralParams().MachineType = 0;
    EXPECT_TRUE(IsNetKarvo2V142(Describe("NetKarvo2 Morlane", "Hw V1.10", "Sw V1.42")));
    EXPECT_FALSE(IsNetKarvo2V142(Describe("NetKarvo2 Morlane", "Hw V1.10", "Sw V1.41")));
    EXPECT_TRUE(IoModule::IsProductCodeGroup(Describe("NetKarvo2 Morlane", "Hw V1.10", "Sw V1.42")));
    EXPECT_FALSE(IoModule::IsProductCodeGroup(Describe("NetFerrix1 Morlane", "Hw V1.10", "Sw V1.42")));
    // This test has no fixture to restore the parameters, so it puts the machine type back itself.
    GetGeneralParams().MachineType = oldType;

    const ModuleDescription d = Describe("NetKarvo2 Morlane", "Hw V1.10", "Sw V1.42");
    EXPECT_EQ(FormatModuleId(d), "NetKarvo2 Morlane #35010203");
    EXPECT_EQ(ProductFamilyName(d), "NetKarvo2");
    IoMapping map;
    EXPECT_EQ(map.GetModuleText(d), "NetKarvo2 Morlane #35010203");
    // A given name replaces the maker and the number, and the family name stays in front. The
    // empty name that follows does not undo it, so the text remains "NetKarvo2 Router".
    map.SetModuleName(d, "Router");
    map.SetModuleName(d, "");
    EXPECT_EQ(map.GetModuleText(d), "NetKarvo2 Router");
}

TEST_F(GlobalMapping, StopConditionsOnMainAndExtension)
{
    // The second argument puts the signal into the e-stop mask instead of the select mask. The set
    // fires when the signal's logical value differs from the third argument: signal 1 is inverted,
    // so leaving logical 0 means raw 0, while signal 20 is not inverted and fires at raw 1.
    StopConditions set(1, true, 0);
    set.SetSignalCondition(20, false, 0);
    ASSERT_EQ(set.GetModuleCount(), 2);
    EXPECT_EQ(set.GetModule(0), main);
    EXPECT_EQ(set.GetEStopMask(0), 1u << 1); // pin 11: input bit 1
    EXPECT_EQ(set.GetSelectMask(0), 0u);
    EXPECT_EQ(set.GetStateMask(0), 0u); // inverted e-stop fires at raw 0
    // Bits count the input pins of a module, not all its pins: pin 41 is the second pin of the
    // extension but its input bit 0.
    EXPECT_EQ(set.GetSelectMask(1), 1u << 0);
    EXPECT_EQ(set.GetStateMask(1), 1u << 0); // fires at raw 1

    set.SetStopCondition();
    EXPECT_EQ(GetActiveStopConditions(), &set);
    main->SetInputWord(1u << 1); // e-stop released
    ext->SetInputWord(0);
    // The result is 0 for no stop, 1 for a selected input that fired and 2 for the e-stop, which
    // wins when both have fired.
    EXPECT_EQ(set.CheckStopInputs(false), 0);
    ext->SetInputWord(1u << 0);
    EXPECT_EQ(set.CheckStopInputs(false), 1);
    main->SetInputWord(0); // e-stop pressed as well
    EXPECT_EQ(set.CheckStopInputs(false), 2);
    // The main word is still 0, so the e-stop still counts as pressed. The 0 expected next can
    // therefore only come from passing over the main module.
    ext->SetInputWord(0);
    // With readExtensions the main module is left to the controller.
    EXPECT_EQ(set.CheckStopInputs(true), 0);

    // Clearing a signal drops its select and state bits, but the extension keeps its place in the
    // set, so module indexes stay valid.
    set.ClearSignalCondition(20);
    EXPECT_EQ(set.GetSelectMask(1), 0u);
    EXPECT_EQ(set.GetStateMask(1), 0u);
    EXPECT_EQ(set.GetModuleCount(), 2);
    StopConditions::ClearStopCondition();
    EXPECT_EQ(GetActiveStopConditions(), nullptr);
}

TEST_F(GlobalMapping, MainOnlySetIsNotWatchedByThePc)
{
    // Signal 57 is inverted and must stay at logical 1, which is raw 0; it fires at raw 1 on pin
    // 12, input bit 2.
    StopConditions arc(57, false, 1);
    EXPECT_EQ(arc.GetStateMask(0), 1u << 2); // fires at raw 1: the arc is lost
    // The set selects nothing on an extension, so it does not become the active one, although its
    // masks are filled in.
    arc.SetStopCondition();
    EXPECT_EQ(GetActiveStopConditions(), nullptr);
    main->SetInputWord(1u << 2);
    EXPECT_EQ(arc.GetSelectMask(0), 1u << 2);
    {
        // The inner scope destroys the set while it is active, which must take it out of the
        // watch, or the global pointer would dangle.
        StopConditions ext20(20, false, 0);
        ext20.SetStopCondition();
        EXPECT_EQ(GetActiveStopConditions(), &ext20);
    }
    EXPECT_EQ(GetActiveStopConditions(), nullptr); // a destroyed set is never watched
    EXPECT_EQ(CheckActiveStopConditions(), 0);
    // Inputs that are not module pins cannot stop motion.
    GetIoMapping().AssignInput(120, IoPin(2, 4, 0, 0, 0), false, "net");
    StopConditions net(120, false, 0);
    // The main module is listed even when no input of it is selected.
    EXPECT_EQ(net.GetModuleCount(), 1);
    EXPECT_EQ(net.GetSelectMask(0), 0u);
}

TEST_F(GlobalMapping, AllOutputsOffKeepsSafetyOutputsAfterAStop)
{
    IoMapping& map = GetIoMapping();
    ASSERT_TRUE(map.AssignOutputPin(9, 14, ""));  // holding brake, bit 1
    ASSERT_TRUE(map.AssignOutputPin(11, 16, "")); // safety loop 1, bit 2
    ASSERT_TRUE(map.AssignOutputPin(3, 21, ""));  // spindle, bit 4
    ASSERT_TRUE(map.AssignOutputPin(3, 42, ""));  // and a second pin on the extension, bit 1
    // Clearing resend first lets the later checks show which call sets it again.
    for (int n : {9, 11, 3}) {
        map.GetOutputSignal(n)->state = true;
        map.GetOutputSignal(n)->resend = false;
    }
    // With every bit on, the expected words also prove that bits without an assigned signal are
    // left alone.
    main->SetOutputWord(0xFFFF);
    ext->SetOutputWord(0xFF);
    GetGeneralParams().RedundantCircuit = 0;
    map.AllOutputsOff(false);
    // Bits 2 and 4 go off, which leaves 0xFFEB; bit 1, the holding brake, stays on. Signal 3 goes
    // off on both of its pins, so the extension drops from 0xFF to 0xFD.
    EXPECT_EQ(main->GetOutputWord(), 0xFFFFu & ~(1u << 2) & ~(1u << 4));
    EXPECT_EQ(ext->GetOutputWord(), 0xFFu & ~(1u << 1));
    EXPECT_TRUE(map.GetOutputSignal(9)->state);
    EXPECT_FALSE(map.GetOutputSignal(11)->state);
    EXPECT_FALSE(map.GetOutputSignal(3)->state);
    EXPECT_FALSE(map.GetOutputSignal(3)->resend);

    // With RedundantCircuit at 1, the safety loop output survives a plain stop just as the brake
    // does.
    GetGeneralParams().RedundantCircuit = 1;
    map.GetOutputSignal(11)->state = true;
    main->SetOutputWord(0xFFFF);
    map.AllOutputsOff(false);
    EXPECT_TRUE(map.GetOutputSignal(11)->state);

    // With true, neither exception holds: bits 1, 2 and 4 all go off, 0xFFFF becoming 0xFFE9, and
    // resend is set on the brake output.
    map.AllOutputsOff(true);
    EXPECT_EQ(main->GetOutputWord(), 0xFFFFu & ~((1u << 1) | (1u << 2) | (1u << 4)));
    EXPECT_FALSE(map.GetOutputSignal(9)->state);
    EXPECT_TRUE(map.GetOutputSignal(9)->resend);
}

TEST_F(GlobalMapping, AllOutputsOffSwitchesOutputsOnModbusRegistersToo)
{
    // A spindle run over Modbus (its forward bit on a register of the
    // drive) goes off with the pins at a stop and at the emergency stop.
    // Old code: the register slot was passed over, the drive kept turning.
    Modbus& mb = GetModbus();
    ModbusRegister* drive = mb.AddRegister(2, "drive", 7, "control", 100, true, false);
    ASSERT_NE(drive, nullptr);
    IoMapping& map = GetIoMapping();
    // The last three numbers of the pin are device 2, register 7 and bit 1, matching the register
    // added above.
    ASSERT_TRUE(map.AssignOutput(3, IoPin(3, 0, 2, 7, 1), "spindle forward"));
    ASSERT_TRUE(map.AssignOutputPin(9, 14, "")); // holding brake: stays after a stop
    ASSERT_TRUE(SwitchModbusOutputPin(map.GetOutputSignal(3)->pins[0], true));
    EXPECT_EQ(drive->GetValue(), 0b10);
    // Empties the queue after the switch-on, so that the scheduled flag checked below can only
    // come from AllOutputsOff.
    mb.ClearSchedule();
    // Only the forward bit may change: 0b110 without bit 1 is 0b100, and the other flag must reach
    // the drive unchanged.
    drive->value = 0b110; // bit 1 forward, bit 2 another flag of the drive
    map.GetOutputSignal(3)->state = true;
    map.GetOutputSignal(9)->state = true;
    map.AllOutputsOff(false);
    EXPECT_EQ(drive->GetValue(), 0b100);
    EXPECT_TRUE(drive->scheduled);
    EXPECT_FALSE(map.GetOutputSignal(3)->state);
    EXPECT_TRUE(map.GetOutputSignal(9)->state);
    mb.ClearSchedule();
    mb.RemoveRegister(2, 7, true);
}

TEST_F(GlobalMapping, ModbusScheduleFollowsTheInputs)
{
    Modbus& mb = GetModbus();
    mb.AddRegister(3, "io", 1, "a", 100, false, false);
    mb.AddRegister(3, "io", 2, "b", 100, false, false);
    IoMapping& map = GetIoMapping();
    // Inputs 130 and 131 are bits 0 and 5 of the same register, so one read serves both. Three
    // inputs on two registers, one of them removed below, leave a queue of one.
    ASSERT_TRUE(map.AssignInput(130, IoPin(3, 0, 3, 1, 0), false, "a0"));
    ASSERT_TRUE(map.AssignInput(131, IoPin(3, 0, 3, 1, 5), false, "a5"));
    ASSERT_TRUE(map.AssignInput(132, IoPin(3, 0, 3, 2, 0), false, "b"));
    mb.RemoveRegister(3, 2, false); // its register is gone: not scheduled
    map.CompileModbusSchedule();
    EXPECT_EQ(mb.GetQueueLength(), 1);
    EXPECT_TRUE(mb.FindRegister(MakeModbusKey(3, 1, false))->scheduled);
}
