// The lists of the signal assignment dialog without a display: the pins a
// module offers for an input or an output, the "always" row, the logic
// array and Modbus rows, the register texts in hexadecimal and decimal, and
// the pins a run hands back.
#include "gui/hardware/ioassignlists.h"

#include "io/iomapping.h"
#include "io/logicarray.h"
#include "io/modbus.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ioassign;

namespace {

// Only the last byte varies and the cast keeps its low eight bits, so two modules get different
// addresses only while their arguments differ modulo 256.
MacAddress Mac(int last)
{
    uint8_t b[6] = {0x00, 0x0A, 0x35, 0x00, 0x31, uint8_t(last)};
    return MacAddress(b);
}

// Compares the number a row carries, which is the module's own pin number and not the global one:
// global pin 44 of the extension is looked for as 4. An empty list gives false.
bool Lists(const PinRows& rows, int number)
{
    return std::any_of(rows.rows.begin(), rows.rows.end(), [&](const PinRow& r) { return r.number == number; });
}

// A CncVantu main module (pins 0..39) and an I/O extension (40..59) in the
// global mapping; handles stand for open modules and are taken away before
// the modules are cleared (no driver is involved).
class AssignLists : public ::testing::Test {
protected:
    // The mapping and the Modbus table outlive a single test, so both are emptied before the
    // modules go in. The main module is added before the extension, and ModuleRowsByMode expects
    // its rows in that order.
    void SetUp() override
    {
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        main = new CncVantuModule;
        main->address = Mac(1);
        main->displayText = "CncVantu main";
        main->SetFirstPin(0);
        ext = new FerrixModule;
        ext->address = Mac(2);
        ext->displayText = "NetFerrix1 ext";
        // From here the extension's own pin n has the global number 40 + n, so pin 5 is 45. The
        // main module starts at 0, so there both numbers are equal.
        ext->SetFirstPin(40);
        io.AddModule(main);
        io.AddModule(ext);
        GetModbus().Clear();
    }
    void TearDown() override
    {
        IoMapping& io = GetIoMapping();
        for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m))
            m->handle = 0;
        io.ClearModules();
        io.InitSignals();
        GetModbus().Clear();
        // RegisterTextsInHexAndDecimal ends with the decimal display switched on. Without this
        // reset a later test in the same process would read "#10" where it expects "#0A".
        GetModbus().SetDisplayHex(true);
    }
    CncVantuModule* main = nullptr;
    FerrixModule* ext = nullptr;
};

} // namespace

TEST_F(AssignLists, InputPinsWithTheAlwaysRow)
{
    struct Case {
        const char* name;
        int signal;
        bool alwaysRow, activeLow;
        // 0 stands for the "always" row, which carries the number 0 itself, so a new input
        // highlights that row.
        int chosen;
        const char* first; // text of row 0
        int highlightNumber; // number of the highlighted row, -1 none
    } cases[] = {
        {"new input, always off", 100, true, false, 0, "always off", 0},
        {"new input, active low", 100, true, true, 0, "always on", 0},
        {"chosen pin 12", 100, true, false, 12, "always off", 12},
        {"e-stop: its one pin", 1, false, false, 11, "Lpt1 pin11", 11},
        {"extension, no always row", 100, false, false, 3, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name picks the module: only a name that begins with "extension" runs on ext,
        // so renaming a case can change what it tests. The casts give both branches one common
        // type.
        const IoModuleBase& m = std::string(c.name).find("extension") == 0 ? static_cast<IoModuleBase&>(*ext)
                                                                            : static_cast<IoModuleBase&>(*main);
        const PinRows rows = InputPins(m, c.signal, c.alwaysRow, c.activeLow, c.chosen);
        ASSERT_FALSE(rows.rows.empty());
        EXPECT_EQ(rows.header, "Pin");
        if (c.first) {
            EXPECT_EQ(rows.rows[0].text, c.first);
        }
        // The highlight is an index into the rows, not a pin number. It must be checked before the
        // cast to size_t, which would turn -1 into a huge index.
        ASSERT_GE(rows.highlight, 0);
        EXPECT_EQ(rows.rows[size_t(rows.highlight)].number, c.highlightNumber);
        // Row 0 is skipped when it is the "always" row, because it names no pin that CanBeInput
        // could judge.
        for (size_t i = c.alwaysRow ? 1 : 0; i < rows.rows.size(); ++i) {
            EXPECT_TRUE(m.CanBeInput(c.signal, rows.rows[i].number)) << rows.rows[i].number;
            EXPECT_FALSE(rows.rows[i].checked);
        }
        // Signal 1 is tied to one pin on the main module, so its list has a single row: index 0,
        // number 11.
        if (c.signal == 1) {
            EXPECT_EQ(rows.rows.size(), 1u);
        }
    }
}

TEST_F(AssignLists, SharedInputsStayListedAndOutputsPinDoesNot)
{
    IoMapping& io = GetIoMapping();
    // These assignments have to succeed, or the checks below would prove nothing: an unassigned
    // pin 12 would be offered anyway.
    ASSERT_TRUE(io.AssignInputPin(100, 12, false, "first"));
    // Pins are assigned by global number but listed by the module's own: 44 - 40 = 4 is the row
    // that has to vanish, and to return after the release.
    ASSERT_TRUE(io.AssignOutputPin(101, 44, "lamp"));
    // Inputs may share a pin: 12 is offered again.
    EXPECT_TRUE(Lists(InputPins(*main, 102, true, false, 0), 12));
    // The output's pin is not free for another output; a released one is.
    EXPECT_FALSE(Lists(OutputPins(*ext, 103, 0), 4));
    io.RemoveOutputPin(101, IoPin(IoPin::KindModule, 44, 0, 0, 0));
    EXPECT_TRUE(Lists(OutputPins(*ext, 103, 0), 4));
}

TEST_F(AssignLists, OutputPinsShowTheOutputWord)
{
    // Pin n is bit n - 1 of the word: 0x05 has bits 0 and 2 set.
    ext->SetOutputWord(0x05); // pins 1 and 3
    const PinRows rows = OutputPins(*ext, 100, 3);
    ASSERT_EQ(rows.rows.size(), 8u);
    for (const PinRow& r : rows.rows)
        EXPECT_EQ(r.checked, r.number == 1 || r.number == 3) << r.number;
    EXPECT_EQ(rows.rows[size_t(rows.highlight)].number, 3);
    EXPECT_EQ(rows.rows[0].text, "InOut Pin1");
}

TEST_F(AssignLists, PinsHandedBack)
{
    // The expected numbers are global. ModulePin adds the module's first pin to a real pin (40 + 5
    // = 45) but leaves 0 as it is, so the "always" row of the extension gives 0 and not 40.
    struct Case {
        const char* name;
        IoPin pin;
        int kind, number, reg, bit;
    } cases[] = {
        {"always row on the main module", ModulePin(*main, 0), IoPin::KindModule, 0, 0, 0},
        {"always row on the extension", ModulePin(*ext, 0), IoPin::KindModule, 0, 0, 0},
        {"extension pin 5", ModulePin(*ext, 5), IoPin::KindModule, 45, 0, 0},
        {"main pin 12", ModulePin(*main, 12), IoPin::KindModule, 12, 0, 0},
        {"register 0x10 bit 3", RegisterPin(10, 0x10, 3), IoPin::KindModbus, 0, 0x10, 3},
        {"no register chosen", RegisterPin(10, -1, 3), IoPin::KindNone, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pin.GetKind(), c.kind);
        EXPECT_EQ(c.pin.GetPinNumber(), c.number);
        EXPECT_EQ(c.pin.GetRegister(), c.reg);
        EXPECT_EQ(c.pin.GetBit(), c.bit);
    }
    // An "always" row still has the kind KindModule, so the kind alone does not tell whether a pin
    // is assigned; IsUsed does.
    EXPECT_FALSE(ModulePin(*ext, 0).IsUsed());
    EXPECT_FALSE(RegisterPin(10, -1, 0).IsUsed());
}

TEST_F(AssignLists, ModuleRowsByMode)
{
    Modbus& modbus = GetModbus();
    modbus.AddRegister(10, "Servo", 16, "Position", 100, false, false);
    // The first flag makes Speed a register for outputs, while Position serves inputs. The device
    // thus has something to offer in both directions and appears in each mode.
    modbus.AddRegister(10, "Servo", 32, "Speed", 100, true, false);
    main->handle = 0x21; // open; the extension is not
    struct Case {
        const char* name;
        bool output, registers;
        std::vector<wxString> texts;
    } cases[] = {
        {"input", false, false, {"CncVantu main", "NetFerrix1 ext", "MODBUS: Servo #0A"}},
        {"output", true, false, {"CncVantu main", "NetFerrix1 ext", "MODBUS: Servo #0A"}},
        {"register selection", false, true, {"MODBUS: Servo #0A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ModuleRow> rows = ModuleRows(GetIoMapping(), GetLogicArray(), modbus, c.output, c.registers);
        // Stops the case on a wrong count, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(rows.size(), c.texts.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].text, c.texts[i]);
        if (!c.registers) {
            EXPECT_EQ(rows[0].module, main);
            // A closed module keeps its row and its text, but the row hands out no module pointer
            // and is marked closed instead.
            EXPECT_EQ(rows[1].module, nullptr);
            EXPECT_TRUE(rows[1].closedModule);
        }
        EXPECT_NE(rows.back().device, nullptr);
    }
}

TEST_F(AssignLists, RegisterTextsInHexAndDecimal)
{
    Modbus& modbus = GetModbus();
    modbus.AddRegister(10, "Servo", 16, "Position", 100, false, false);
    modbus.AddRegister(10, "Servo", 17, "Status", 100, false, false);
    modbus.AddRegister(10, "Servo", 32, "Speed", 100, true, false);
    ModbusDevice* d = modbus.FindDevice(10);
    ASSERT_NE(d, nullptr);
    struct Case {
        bool hex;
        const char* device;
        const char* first;
    } cases[] = {{true, "MODBUS: Servo #0A", "#0010 Position"}, {false, "MODBUS: Servo #10", "#16 Position"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex ? "hex" : "decimal");
        // The setting changes only how numbers are written: device 10 reads 0A or 10, register 16
        // reads 0010 or 16. The register asked for below is 17 in both cases.
        modbus.SetDisplayHex(c.hex);
        EXPECT_EQ(DeviceText(modbus, *d), c.device);
        const RegisterRows reads = DeviceRegisters(modbus, *d, false, 17);
        ASSERT_EQ(reads.texts.size(), 2u);
        EXPECT_EQ(reads.texts[0], c.first);
        // Register 17 is the second of the two input registers, hence index 1. With -1 as the
        // chosen register nothing is highlighted.
        EXPECT_EQ(reads.highlight, 1);
        const RegisterRows writes = DeviceRegisters(modbus, *d, true, -1);
        ASSERT_EQ(writes.registers.size(), 1u);
        EXPECT_EQ(writes.registers[0]->GetAddress(), 32);
        EXPECT_EQ(writes.highlight, -1);
    }
    const PinRows bits = BitRows(3);
    EXPECT_EQ(bits.rows.size(), 16u);
    EXPECT_EQ(bits.header, "Bit");
    // Bits count from 0, so here the row index and the bit number agree.
    EXPECT_EQ(bits.highlight, 3);
    EXPECT_EQ(AlwaysText(true), "always on");
}
