// The edits of the Modbus configuration on a table of its own: a register's
// edit (in place, to another number, to another device, with its whole
// device moved), the duplicate checks that keep every register, the device
// edit, the copy, the data-rate list; and the emulated devices that answer
// only at their own data rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/modbusedit.h"
#include "tools/emulator/modbus_device.h"

namespace {

using ModbusEdit::EditResult;

// Device 1 "drive" with 0x10 R, 0x11 R and 0x10 W; device 2 "io" with 0x20 R.
void Fill(Modbus& mb)
{
    // Added out of key order on purpose of the checks: 0x11 goes in before the write register
    // 0x10, yet Table lists the write register first. The read and the write register 0x10 coexist
    // because the access is part of the key.
    mb.AddRegister(1, "drive", 0x10, "speed", 100, false, false);
    mb.AddRegister(1, "drive", 0x11, "torque", 100, false, true);
    mb.AddRegister(1, "drive", 0x10, "set speed", 0, true, false);
    mb.AddRegister(2, "io", 0x20, "inputs", 50, false, false);
}

// The table as text: "device:number:R/W:name@device name" in key order.
std::vector<std::string> Table(const Modbus& mb)
{
    std::vector<std::string> rows;
    // NextRegister starts at the first register when given null and returns null after the last,
    // so an empty table gives no rows.
    for (const ModbusRegister* r = mb.NextRegister(nullptr); r; r = mb.NextRegister(r)) {
        char head[32];
        // The number is printed in hex without a prefix, so register 0x10 of device 1 starts its
        // row with "1:10:R:".
        snprintf(head, sizeof head, "%d:%X:%c:", r->GetDeviceAddress(), r->GetAddress(), r->IsWrite() ? 'W' : 'R');
        rows.push_back(head + r->GetName().ToStdString() + "@" + r->GetDevice()->GetName().ToStdString());
        // Every register is filed under the key its fields give.
        EXPECT_EQ(mb.FindRegister(r->GetKey()), r) << rows.back();
    }
    return rows;
}

// Counts through the devices' own register counts instead of the register walk that Table uses. A
// register dropped from its device's count, or still counted at its old device after a move, shows
// up here even when the table's rows look right.
int RegisterCount(const Modbus& mb)
{
    int n = 0;
    for (const ModbusDevice* d = mb.NextDevice(nullptr); d; d = mb.NextDevice(d))
        n += d->GetRegisterCount();
    return n;
}

} // namespace

TEST(ModbusEditTest, RegisterEdits)
{
    // One edit on a freshly filled table, with what it must report and leave behind. For a
    // duplicate, devicesChanged and renamed are not compared, so their values in those rows carry
    // no meaning.
    struct Case {
        const char* what;
        int32_t key;                // the register edited
        ModbusRegisterValues v;     // as entered
        bool move;                  // the operator lets the whole device move
        bool asks, duplicate, devicesChanged, renamed;
        std::vector<std::string> after; // empty: the table as it was
    };
    const int32_t speed = MakeModbusKey(1, 0x10, false);
    const int32_t inputs = MakeModbusKey(2, 0x20, false);
    // Key order is device, then number, then access with read before write, which is why 1:10:W
    // stands between 1:10:R and 1:11:R. The rows of every case below follow the same order.
    const std::vector<std::string> start = {"1:10:R:speed@drive", "1:10:W:set speed@drive", "1:11:R:torque@drive",
                                            "2:20:R:inputs@io"};
    // The name entered with a register belongs to the device: "spindle" renames all three rows of
    // device 1. The question about moving the device is expected for an address that no device
    // has, such as 5 or 9, even when the register is the only one there. For a whole move to 5
    // with number 0x11, the other registers become 5:10:W and 5:11:R, so the edited key 5:11:R
    // collides although device 5 did not exist before.
    const Case cases[] = {
        {"description only", speed, {1, "drive", 0x10, "rpm", 100, 0, 0}, false, false, false, false, false,
         {"1:10:R:rpm@drive", "1:10:W:set speed@drive", "1:11:R:torque@drive", "2:20:R:inputs@io"}},
        {"device renamed", speed, {1, "spindle", 0x10, "speed", 100, 0, 0}, false, false, false, false, true,
         {"1:10:R:speed@spindle", "1:10:W:set speed@spindle", "1:11:R:torque@spindle", "2:20:R:inputs@io"}},
        {"free number", speed, {1, "drive", 0x12, "speed", 100, 0, 0}, false, false, false, false, false,
         {"1:10:W:set speed@drive", "1:11:R:torque@drive", "1:12:R:speed@drive", "2:20:R:inputs@io"}},
        {"number of another register", speed, {1, "drive", 0x11, "speed", 100, 0, 0}, false, false, true, false,
         false, {}},
        {"access of another register", speed, {1, "drive", 0x10, "speed", 100, 1, 0}, false, false, true, false,
         false, {}},
        {"to an existing device", inputs, {1, "drive", 0x20, "inputs", 50, 0, 0}, false, false, false, true, false,
         {"1:10:R:speed@drive", "1:10:W:set speed@drive", "1:11:R:torque@drive", "1:20:R:inputs@drive"}},
        {"to an existing device with that register", inputs, {1, "drive", 0x11, "inputs", 50, 0, 0}, false, false,
         true, false, false, {}},
        {"to a new address, alone", speed, {5, "new", 0x10, "speed", 100, 0, 0}, false, true, false, true, false,
         {"1:10:W:set speed@drive", "1:11:R:torque@drive", "2:20:R:inputs@io", "5:10:R:speed@new"}},
        {"to a new address, whole device", speed, {5, "drive", 0x10, "speed", 100, 0, 0}, true, true, false, true,
         false, {"2:20:R:inputs@io", "5:10:R:speed@drive", "5:10:W:set speed@drive", "5:11:R:torque@drive"}},
        {"whole device and a new number", speed, {5, "drive", 0x12, "speed", 100, 0, 0}, true, true, false, true,
         false, {"2:20:R:inputs@io", "5:10:W:set speed@drive", "5:11:R:torque@drive", "5:12:R:speed@drive"}},
        // Seen against the keys after the move: no register is overwritten.
        {"whole device onto its own register", speed, {5, "drive", 0x11, "speed", 100, 0, 0}, true, true, true,
         false, false, {}},
        {"whole device onto its own write register", speed, {5, "drive", 0x10, "speed", 100, 1, 0}, true, true, true,
         false, false, {}},
        {"the last register of a device moves", inputs, {9, "io", 0x20, "inputs", 50, 0, 0}, false, true, false,
         true, false, {"1:10:R:speed@drive", "1:10:W:set speed@drive", "1:11:R:torque@drive", "9:20:R:inputs@io"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case keeps one edit from changing the start of the next.
        Modbus mb;
        Fill(mb);
        // Asked before the edit, because the edit itself can create the device at the new address
        // and so change the answer.
        EXPECT_EQ(ModbusEdit::AsksDeviceMove(mb, c.key, c.v), c.asks);
        const EditResult r = ModbusEdit::EditRegister(mb, c.key, c.v, c.move);
        EXPECT_EQ(r.duplicate, c.duplicate);
        // Stored is the plain opposite of duplicate here only because each case's key names an
        // existing register; with an unknown key both are false, as checked after the loop.
        EXPECT_EQ(r.stored, !c.duplicate);
        // A refused edit must leave all rows as they were, including the device name that was
        // entered with it.
        EXPECT_EQ(Table(mb), c.after.empty() ? start : c.after);
        // Edits move or change registers but neither add nor lose one, so the four from Fill
        // remain in every case.
        EXPECT_EQ(RegisterCount(mb), 4);
        if (c.duplicate)
            continue;
        EXPECT_EQ(r.devicesChanged, c.devicesChanged);
        EXPECT_EQ(r.renamed, c.renamed);
        // The returned key is where the register is found afterwards. After "free number" it is
        // the key of 1:12:R, and the key passed in no longer finds it.
        EXPECT_EQ(r.key, c.v.Key());
        ASSERT_NE(mb.FindRegister(r.key), nullptr);
        EXPECT_EQ(ModbusEdit::ValuesOf(*mb.FindRegister(r.key)), c.v);
    }
    // A key that names no register stores nothing.
    Modbus mb;
    Fill(mb);
    // An edit does not turn into an add: device 7 is absent, and the table must not gain it even
    // though the values entered are complete.
    const EditResult none = ModbusEdit::EditRegister(mb, MakeModbusKey(7, 1, false), {7, "x", 1, "y", 0, 0, 0}, false);
    EXPECT_FALSE(none.stored);
    EXPECT_FALSE(none.duplicate);
    EXPECT_EQ(Table(mb), start);
}

TEST(ModbusEditTest, AddCopyAndDeviceEdits)
{
    Modbus mb;
    Fill(mb);
    // The key 1:0x11:read is already "torque". The refusal has to come before the device name is
    // applied, or device 1 would now be called "other name".
    EXPECT_FALSE(ModbusEdit::AddRegister(mb, {1, "other name", 0x11, "again", 5, 0, 0})) << "that key exists";
    EXPECT_EQ(mb.FindDevice(1)->GetName(), "drive");
    // Besides adding a register to a new device, this occupies address 4. With 1, 2 and 4 in use,
    // the copy below must land in the gap at 3 and not at 5.
    EXPECT_TRUE(ModbusEdit::AddRegister(mb, {4, "meter", 0x11, "power", 500, 0, 1}));
    EXPECT_EQ(mb.FindDevice(4)->GetName(), "meter");

    // Copy goes to the lowest free address with every register.
    EXPECT_EQ(ModbusEdit::CopyDevice(mb, 1), 3);
    EXPECT_EQ(mb.FindDevice(3)->GetName(), "drive");
    EXPECT_EQ(mb.FindDevice(3)->GetRegisterCount(), 3);
    EXPECT_NE(mb.FindRegister(MakeModbusKey(3, 0x10, true)), nullptr);
    EXPECT_EQ(ModbusEdit::CopyDevice(mb, 99), -1);

    using ModbusEdit::DeviceEdit;
    // An address of -1 in "at" means there is no device to look up afterwards, and the name is
    // then not compared.
    struct Case {
        int address, newAddress;
        const char* name;
        DeviceEdit result;
        int at;               // where the device is afterwards
        const char* nameAfter;
    };
    // The rows run in order on one table and build on each other: device 2 loses its name, then
    // moves to 8, and the fourth row starts from address 8. Reordering them changes the results.
    const Case cases[] = {
        {2, 2, "io", DeviceEdit::Unchanged, 2, "io"},
        {2, 2, "", DeviceEdit::Renamed, 2, ""},
        {2, 8, "io box", DeviceEdit::Moved, 8, "io box"},
        // Another device's address is refused; the name is taken.
        {8, 1, "box", DeviceEdit::AddressInUse, 8, "box"},
        {77, 78, "x", DeviceEdit::Missing, -1, ""},
    };
    for (const Case& c : cases) {
        // Both addresses in one number: the move from 2 to 8 is traced as 2008.
        SCOPED_TRACE(c.address * 1000 + c.newAddress);
        EXPECT_EQ(ModbusEdit::EditDevice(mb, c.address, c.newAddress, c.name), c.result);
        if (c.at < 0)
            continue;
        ASSERT_NE(mb.FindDevice(c.at), nullptr);
        EXPECT_EQ(mb.FindDevice(c.at)->GetName(), c.nameAfter);
    }
    EXPECT_EQ(mb.FindDevice(2), nullptr);
    // The move has to file the registers anew as well: 0x20 is found under device 8 and reports
    // that address itself.
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(8, 0x20, false))->GetDeviceAddress(), 8);
    EXPECT_EQ(mb.FindDevice(1)->GetName(), "drive") << "the device of the address in use keeps its name";
    // Called for the check inside it, that each register is found under its own key after all
    // these edits; the rows are not needed.
    Table(mb);
}

TEST(ModbusEditTest, DataRates)
{
    const std::vector<int> six = {9600, 19200, 38400, 57600, 115200, 230400};
    struct Case {
        int stored;
        std::vector<int> choices;
    };
    // A stored rate outside the six is added at its place in ascending order, 14400 between 9600
    // and 19200 and 460800 at the end, so that a choice exists for it. A rate already in the list
    // is not added twice.
    const Case cases[] = {
        {9600, six},
        {38400, six},
        {230400, six},
        {14400, {9600, 14400, 19200, 38400, 57600, 115200, 230400}},
        {460800, {9600, 19200, 38400, 57600, 115200, 230400, 460800}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModbusEdit::BaudRateChoices(c.stored), c.choices) << c.stored;
    // Seven entries, so the valid indexes are 0 to 6. Both -1 and 7 lie outside and fall back to
    // 19200.
    const std::vector<int> odd = ModbusEdit::BaudRateChoices(14400);
    EXPECT_EQ(ModbusEdit::BaudRateOf(odd, 1), 14400);
    EXPECT_EQ(ModbusEdit::BaudRateOf(odd, 6), 230400);
    EXPECT_EQ(ModbusEdit::BaudRateOf(odd, -1), 19200) << "nothing selected";
    EXPECT_EQ(ModbusEdit::BaudRateOf(odd, 7), 19200);
}

TEST(ModbusDeviceRate, DevicesAnswerOnlyAtTheirRate)
{
    ModbusDeviceBank bank;
    bank.SetRegister(3, 0x10, 0xBEEF);
    // One read request of register 0x10 of device 3 with room for its reply.
    const uint8_t batch[] = {6, 7, 3, 3, 0x00, 0x10, 0x00, 0x01, 0, 0, 0, 0};
    // The frame's status byte: 0 answered, kNoAnswer none.
    auto status = [&](int rate) {
        // The same request is sent each time and only the rate differs. The cast to uint8_t keeps
        // a status above 127 from turning negative where char is signed.
        const std::string reply = bank.HandleBatch(batch, int(sizeof batch), rate);
        return int(uint8_t(reply[0]));
    };
    EXPECT_EQ(status(0), 0) << "the devices answer at any rate until theirs is set";
    EXPECT_EQ(status(9600), 0);
    // From here on rate 0 no longer passes either: it got an answer before, but now only 38400
    // does.
    bank.SetDeviceRate(38400);
    EXPECT_EQ(status(19200), ModbusDeviceBank::kNoAnswer);
    EXPECT_EQ(status(0), ModbusDeviceBank::kNoAnswer);
    EXPECT_EQ(status(38400), 0);
    const std::string reply = bank.HandleBatch(batch, int(sizeof batch), 38400);
    // Modbus sends the high byte of a register first, so 0xBEEF shows 0xBE here.
    EXPECT_EQ(uint8_t(reply[5]), 0xBE);
}
