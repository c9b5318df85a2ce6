// The Modbus register table, its file and the exchange of request batches.
#include <gtest/gtest.h>

#include <climits>
#include <deque>

#include "config/messages.h"
#include "config/parafile.h"
#include "io/modbus.h"
#include "tests/common/testutil.h"
#include "tools/emulator/modbus_device.h"

namespace {

// A main controller with devices on its bus; replies can be held back.
class BankLink : public ModbusLink {
public:
    // A handle of 0 tells the exchange that there is no main module.
    uint32_t MainHandle() override { return handle; }
    // Each batch is recorded before anything else, so sent also holds those whose reply is
    // withheld.
    bool Request(uint32_t h, const uint8_t* bytes, int length) override
    {
        EXPECT_EQ(h, handle);
        sent.emplace_back(bytes, bytes + length);
        // A lost reply still counts as a successful send: the caller learns of it only because
        // Reply goes on returning false.
        if (dropReplies > 0) {
            --dropReplies;
            return true;
        }
        reply = bank.HandleBatch(bytes, length);
        // Lets a test alter the reply bytes before the exchange sees them.
        if (patch)
            patch(reply);
        return true;
    }
    bool Reply(uint32_t, uint8_t* bytes, int length) override
    {
        if (reply.empty())
            return false;
        // Limited to the caller's length, so a long reply cannot run past its buffer; clearing it
        // then hands it out once.
        std::copy(reply.begin(), reply.begin() + std::min<size_t>(reply.size(), length), bytes);
        reply.clear();
        return true;
    }
    // Frame count of a sent batch.
    static int Frames(const std::string& batch)
    {
        // Each frame starts with its request length and its reply length and takes the larger of
        // both plus these two bytes; two zeros end the batch. For "06 05 ..." that is 2 + 6 = 8
        // bytes. The comparison is made unsigned, because a char above 127 could count as
        // negative.
        int n = 0;
        for (size_t p = 0; p + 1 < batch.size() && (batch[p] || batch[p + 1]);
             p += 2 + std::max<uint8_t>(batch[p], batch[p + 1]))
            ++n;
        return n;
    }

    uint32_t handle = 0x12345678;
    ModbusDeviceBank bank;
    std::vector<std::string> sent;
    std::string reply;
    int dropReplies = 0;
    std::function<void(std::string&)> patch;
};

std::string Hex(const std::string& bytes, size_t from, size_t n)
{
    std::string s;
    char buf[4];
    for (size_t i = from; i < from + n && i < bytes.size(); ++i) {
        // The cast keeps a negative char from printing as more than two digits. Four bytes are
        // just enough for a blank, two digits and the terminator.
        snprintf(buf, sizeof buf, i == from ? "%02X" : " %02X", uint8_t(bytes[i]));
        s += buf;
    }
    return s;
}

class ModbusExchange : public ::testing::Test {
protected:
    void SetUp() override { mb.SetLink(&link); }
    // Members are destroyed in reverse order, so the link goes before the table; detaching it here
    // leaves the table no pointer to a dead link.
    void TearDown() override { mb.SetLink(nullptr); }
    Modbus mb;
    BankLink link;
};

} // namespace

// --- register table ----------------------------------------------------------------

TEST(ModbusTable, KeysDevicesAndRegisters)
{
    Modbus mb;
    // The write flag is the lowest bit of the key, so number 5 can exist once for reading and once
    // for writing.
    EXPECT_EQ(MakeModbusKey(2, 5, false) ^ MakeModbusKey(2, 5, true), 1);
    mb.AddRegister(2, "Drive", 5, "speed", 100, false, false);
    mb.AddRegister(2, "Drive", 5, "set speed", 0, true, false);
    EXPECT_TRUE(mb.HasRegister(2, 5, false));
    EXPECT_TRUE(mb.HasRegister(2, 5, true));
    EXPECT_FALSE(mb.HasRegister(2, 6, false));
    ASSERT_NE(mb.FindDevice(2), nullptr);
    EXPECT_EQ(mb.FindDevice(2)->GetRegisterCount(), 2);
    // Updating a register keeps the count.
    mb.AddRegister(2, "Drive 2", 5, "speed", 200, false, true);
    EXPECT_EQ(mb.FindDevice(2)->GetRegisterCount(), 2);
    EXPECT_EQ(mb.FindDevice(2)->GetName(), "Drive 2");
    EXPECT_TRUE(mb.FindRegister(MakeModbusKey(2, 5, false))->GetSize());

    // A device lasts as long as it has a register: the read side goes first and leaves it, the
    // write side then takes it along.
    mb.RemoveRegister(2, 5, false);
    EXPECT_NE(mb.FindDevice(2), nullptr);
    mb.RemoveRegister(2, 5, true);
    EXPECT_EQ(mb.FindDevice(2), nullptr);
    EXPECT_EQ(mb.GetDeviceCount(), 0);

    for (int d : {1, 2, 4})
        mb.AddRegister(d, "d", 1, "r", 0, false, false);
    // Addresses 1, 2 and 4 are taken, so the lowest gap is 3.
    EXPECT_EQ(mb.FindFreeDeviceAddress(), 3);
    EXPECT_EQ(mb.NextDevice(nullptr)->GetAddress(), 1);
    // The walk goes by address: nullptr starts it, gaps are skipped and nullptr ends it.
    EXPECT_EQ(mb.NextDevice(mb.FindDevice(2))->GetAddress(), 4);
    EXPECT_EQ(mb.NextDevice(mb.FindDevice(4)), nullptr);
    // Removing a device takes its registers with it, so a lookup by their keys finds nothing.
    mb.RemoveDevice(mb.FindDevice(2));
    EXPECT_EQ(mb.FindDevice(2), nullptr);
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(2, 1, false)), nullptr);
}

TEST(ModbusTable, MovingAndCopyingDevices)
{
    Modbus mb;
    mb.AddRegister(3, "IO", 10, "in", 100, false, false);
    mb.AddRegister(3, "IO", 11, "pos", 100, false, true);
    mb.AddRegister(9, "other", 1, "x", 0, false, false);
    // The key of a register contains its device address, so after the move the table must be
    // rekeyed before the registers are found under address 7.
    mb.SetDeviceAddress(mb.FindDevice(3), 7);
    mb.RekeyRegisters();
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(3, 10, false)), nullptr);
    ASSERT_NE(mb.FindRegister(MakeModbusKey(7, 10, false)), nullptr);
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(7, 11, false))->GetDeviceAddress(), 7);

    mb.CopyDevice(mb.FindDevice(7), 9); // in use: nothing
    EXPECT_EQ(mb.FindDevice(9)->GetRegisterCount(), 1);
    // A value is set on the source to show that a copy takes over the description, such as the
    // size, but starts at 0.
    mb.FindRegister(MakeModbusKey(7, 11, false))->value = 42;
    mb.CopyDevice(mb.FindDevice(7), 12);
    ModbusRegister* copy = mb.FindRegister(MakeModbusKey(12, 11, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetSize());
    EXPECT_EQ(copy->GetValue(), 0);
    EXPECT_EQ(mb.FindDevice(12)->GetName(), "IO");
    EXPECT_EQ(mb.FindDevice(12)->GetRegisterCount(), 2);

    // Registers walk in key order.
    int n = 0;
    // Starts below any key, so the first comparison holds as well.
    int32_t last = -1;
    for (ModbusRegister* r = mb.NextRegister(nullptr); r; r = mb.NextRegister(r), ++n) {
        EXPECT_GT(r->GetKey(), last);
        last = r->GetKey();
    }
    // Two registers on device 7, one on 9 and two copies on 12.
    EXPECT_EQ(n, 5);
}

TEST(ModbusTable, AxisTableAndValueTexts)
{
    Modbus mb;
    ModbusRegister* r = mb.AddRegister(4, "servo", 0x20, "pos", 40, false, true);
    mb.SetAxisPosRegister(2, r);
    mb.SetAxisStepMode(2, 2);
    EXPECT_EQ(mb.GetAxisPosRegister(2), r);
    EXPECT_EQ(mb.GetAxisStepMode(2), 2);
    // An axis number outside the table gives 0 or nullptr instead of reading past its ends.
    EXPECT_EQ(mb.GetAxisStepMode(9), 0);
    EXPECT_EQ(mb.GetAxisPosRegister(-1), nullptr);
    // Taking the position register away also resets the step mode of the axis, which was 2.
    mb.SetAxisPosRegister(2, nullptr);
    EXPECT_EQ(mb.GetAxisStepMode(2), 0);
    EXPECT_EQ(mb.GetAxisPosRegister(2), nullptr);

    // The display mode governs both directions. In hexadecimal the width pads with zeros, so 255
    // gives "00FF"; in decimal it has no effect on 255. Text that is no number in the current mode
    // gives 0, as "FF" does in decimal.
    mb.SetDisplayHex(true);
    EXPECT_EQ(mb.FormatValue(255, 4), "00FF");
    EXPECT_EQ(mb.ParseValue("FF"), 255);
    EXPECT_EQ(mb.ParseValue("zz"), 0);
    mb.SetDisplayHex(false);
    EXPECT_EQ(mb.FormatValue(255, 4), "255");
    EXPECT_EQ(mb.ParseValue("FF"), 0);
    EXPECT_EQ(mb.ParseValue("-12"), -12);
}

// --- file ------------------------------------------------------------------------

TEST(ModbusFile, DefaultsForMissingOrBadSettings)
{
    qvtest::TempDir dir;
    // A missing entry gets its default. 4800 and a time-out of 0 are replaced by 9600 and 100,
    // while the valid DisplayHex=0 beside them is kept.
    struct Case {
        const char* text;
        int baud, timeout;
        bool hex;
    } cases[] = {
        {"", 9600, 100, true},
        {"Baudrate=4800\r\nTimeout=0\r\nDisplayHex=0\r\n", 9600, 100, false},
        {"Baudrate=115200\r\nTimeout=250\r\n", 115200, 250, true},
    };
    for (const Case& c : cases) {
        qvtest::WriteFile(dir / "ModbusTable.txt", c.text);
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open((dir / "ModbusTable.txt").string()));
        Modbus mb;
        // Starts from the opposite of the expected mode, so that the check passes only if Load
        // sets it.
        mb.SetDisplayHex(!c.hex);
        mb.Load(f);
        EXPECT_EQ(mb.GetBaudrate(), c.baud) << c.text;
        EXPECT_EQ(mb.GetTimeout(), c.timeout) << c.text;
        EXPECT_EQ(mb.GetDisplayHex(), c.hex) << c.text;
    }
}

TEST(ModbusFile, ADamagedCountReadsNoEndlessList)
{
    // Old code looked for two billion devices and registers: the start hung.
    qvtest::TempDir dir;
    // Both counts claim far more entries than the file has; just entry 00 exists in each list. The
    // reading has to end on the missing entries and still keep the ones found.
    qvtest::WriteFile(dir / "ModbusTable.txt", "NumDevices=2000000000\r\nDevAdr_00=2\r\nDevName_00=drive\r\n"
                                               "NumRegisters=2147483647\r\nRegAdr_00=2\r\nRegNum_00=7\r\n"
                                               "RegName_00=control\r\nRegWrite_00=1\r\n");
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "ModbusTable.txt").string()));
    Modbus mb;
    mb.Load(f);
    EXPECT_EQ(mb.GetDeviceCount(), 1);
    EXPECT_TRUE(mb.HasRegister(2, 7, true));
}

TEST(ModbusFile, SaveWritesTheTableInOrderAndLoadsItBack)
{
    qvtest::TempDir dir;
    Modbus mb;
    mb.SetBaudrate(19200);
    mb.SetDisplayHex(false);
    // Device 5 is added before device 2, yet the file must list 2 as entry 00: the order comes
    // from the keys, not from the calls.
    mb.AddRegister(5, "VFD", 16, "speed", 100, true, true);
    mb.AddRegister(2, "IO", 3, "inputs", 40, false, false);
    mb.SetAxisStepMode(0, 1);
    mb.SetAxisPosRegister(0, mb.FindRegister(MakeModbusKey(2, 3, false)));
    {
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Create((dir / "ModbusTable.txt").string()));
        mb.Save(f);
        ASSERT_TRUE(f.Write());
    }
    const std::string text = qvtest::ReadFile(dir / "ModbusTable.txt");
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // compares the beginning of the file.
    EXPECT_EQ(text.rfind("Baudrate=19200\r\nTimeout=100\r\nDisplayHex=0\r\nDevAdr_00=2\r\nDevName_00=IO\r\n"
                                   "DevAdr_01=5\r\nDevName_01=VFD\r\nNumDevices=2\r\nRegNum_00=3\r\n", 0),
              0u);
    EXPECT_NE(text.find("RegNum_01=16\r\nRegName_01=speed\r\nRegAdr_01=5\r\nRegInterval_01=100\r\n"
                        "RegWrite_01=1\r\nRegSize_01=1\r\nNumRegisters=2\r\nAxisStepMode_00=1\r\n"
                        "AxisDevAdr_00=2\r\nAxisPosReg_00=3\r\n"),
              std::string::npos);
    // Without this entry a later load replaces the table instead of merging into it.
    EXPECT_EQ(text.find("KeepExisting"), std::string::npos);

    Modbus back;
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "ModbusTable.txt").string()));
    back.Load(f);
    EXPECT_EQ(back.GetBaudrate(), 19200);
    EXPECT_EQ(back.GetDeviceCount(), 2);
    ModbusRegister* r = back.FindRegister(MakeModbusKey(5, 16, true));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->GetSize());
    EXPECT_EQ(r->GetInterval(), 100);
    EXPECT_EQ(back.FindDevice(5)->GetRegisterCount(), 1);
    // The axis is saved as device address and register number, so the pointer can only be resolved
    // once the registers have been loaded.
    EXPECT_EQ(back.GetAxisPosRegister(0), back.FindRegister(MakeModbusKey(2, 3, false)));
}

// A register number no 16-bit address holds (a hand-edited table) is not
// taken as another register's low 16 bits: it is not used, and said.
TEST(ModbusFile, ARegisterNumberBeyondSixteenBitsIsSaidAndAddressesNoOtherRegister)
{
    qvtest::TempDir dir;
    // Two numbers lie outside the range, 70000 and -1, and two sit exactly on its ends, 65535 and
    // 0.
    qvtest::WriteFile(dir / "m.txt",
                      "NumDevices=1\r\nDevAdr_00=2\r\nDevName_00=drive\r\nNumRegisters=4\r\n"
                      "RegAdr_00=2\r\nRegNum_00=70000\r\nRegName_00=wide\r\nRegWrite_00=1\r\n"
                      "RegAdr_01=2\r\nRegNum_01=-1\r\nRegName_01=negative\r\n"
                      "RegAdr_02=2\r\nRegNum_02=65535\r\nRegName_02=last\r\n"
                      "RegAdr_03=2\r\nRegNum_03=0\r\nRegName_03=first\r\n");
    MessageRing messages;
    SetGlobalMessageList(&messages);
    Modbus mb;
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "m.txt").string()));
    mb.Load(f);
    SetGlobalMessageList(nullptr);
    // 70000 cut to 16 bits would be 4464, so a register there would mean that the number had
    // wrapped.
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(2, 70000 & 0xFFFF, true)), nullptr);
    ASSERT_NE(mb.FindRegister(MakeModbusKey(2, 65535, false)), nullptr);
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(2, 65535, false))->GetName(), "last");
    EXPECT_NE(mb.FindRegister(MakeModbusKey(2, 0, false)), nullptr);
    EXPECT_EQ(mb.FindDevice(2)->GetRegisterCount(), 2);
    // One message for each refused entry, in file order; the first names both the number and the
    // register.
    ASSERT_EQ(messages.GetCount(), 2);
    EXPECT_TRUE(messages.GetLine(0).Contains("70000")) << messages.GetLine(0);
    EXPECT_TRUE(messages.GetLine(0).Contains("wide")) << messages.GetLine(0);
    EXPECT_TRUE(messages.GetLine(1).Contains("-1")) << messages.GetLine(1);
}

TEST(ModbusFile, KeepExistingMergesAndDropsDuplicates)
{
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "m.txt",
                      "KeepExisting=1\r\nNumDevices=2\r\nDevAdr_00=2\r\nDevName_00=renamed\r\n"
                      "DevAdr_01=300\r\nDevName_01=wraps to 44\r\nNumRegisters=3\r\n"
                      "RegAdr_00=2\r\nRegNum_00=7\r\nRegName_00=dup\r\n"
                      "RegAdr_01=2\r\nRegNum_01=8\r\nRegName_01=new\r\n"
                      "RegAdr_02=9\r\nRegNum_02=1\r\nRegName_02=no device\r\n");
    Modbus mb;
    // Register 7 exists before the load, so the entry "dup" for the same key must not replace it,
    // whereas the device name from the file is taken over.
    mb.AddRegister(2, "IO", 7, "orig", 0, false, false);
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "m.txt").string()));
    mb.Load(f);
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(2, 7, false))->GetName(), "orig");
    EXPECT_NE(mb.FindRegister(MakeModbusKey(2, 8, false)), nullptr);
    EXPECT_EQ(mb.FindDevice(2)->GetRegisterCount(), 2);
    EXPECT_EQ(mb.FindDevice(2)->GetName(), "renamed");
    // Device addresses are kept to 8 bits: 300 - 256 = 44.
    EXPECT_NE(mb.FindDevice(44), nullptr);
    // Address 9 is in neither the table nor the device list of the file, so its register is
    // dropped and no device is created for it.
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(9, 1, false)), nullptr);
}

// --- exchange ----------------------------------------------------------------------

TEST(ModbusBufferTest, IntervalsAndFrames)
{
    // A tick is 40 ms, and the result is rounded to the nearest with a minimum of 1: 59 ms gives
    // 1, 60 gives 2, and 100, which is 2.5 ticks, gives 3. For INT_MAX the rounding must not
    // overflow: adding 20 before the division would already leave the range of an int.
    struct {
        int ms, ticks;
    } cases[] = {{0, 1}, {59, 1}, {-100, 1}, {60, 2}, {100, 3}, {1000, 25},
                 // The longest interval a field or the file holds stays the
                 // longest, not a read at every tick.
                 {INT_MAX - 20, 53687091}, {INT_MAX, 53687091}, {INT_MIN, 1}};
    for (auto c : cases)
        EXPECT_EQ(Modbus::IntervalToTicks(c.ms), c.ticks) << c.ms;

    ModbusBuffer b;
    // An empty buffer already counts its two terminating zeros.
    EXPECT_EQ(b.GetLength(), 2);
    EXPECT_EQ(b.GetFree(), 250);
    const uint8_t req[6] = {1, 3, 0, 5, 0, 1};
    b.Push(req, 6, 5);
    b.Push(req, 6, 7);
    EXPECT_EQ(b.GetCount(), 2);
    // A frame reserves room for the longer of request and reply plus two length bytes: 2 + 6 = 8
    // for the first and 2 + 7 = 9 for the second, followed by the terminator.
    EXPECT_EQ(b.GetLength(), 8 + 9 + 2);
    int status, length;
    EXPECT_NE(b.Next(status, length), nullptr);
    EXPECT_NE(b.Next(status, length), nullptr);
    // The end of the batch is reported by nullptr, and status and length are still written.
    EXPECT_EQ(b.Next(status, length), nullptr);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(length, 0);
}

TEST_F(ModbusExchange, NoMainModuleOnlyCountsTicks)
{
    // Without a main module the due read stays unsent, but the ticks must go on, as due times are
    // measured in them.
    link.handle = 0;
    ModbusRegister* r = mb.AddRegister(1, "d", 1, "r", 0, false, false);
    mb.ScheduleRead(r);
    for (int i = 0; i < 5; ++i)
        mb.Poll();
    EXPECT_EQ(mb.GetTick(), 5);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(ModbusExchange, ReadsRepeatAtTheirInterval)
{
    link.bank.SetRegister(1, 0x10, 1234);
    ModbusRegister* r = mb.AddRegister(1, "d", 0x10, "r", 100, false, false);
    mb.ScheduleRead(r); // at tick 0, due at tick 3
    std::vector<int> steps;
    for (int i = 1; i <= 10; ++i) {
        size_t before = link.sent.size();
        mb.Poll();
        if (link.sent.size() != before)
            steps.push_back(i);
    }
    // 100 ms is 3 ticks, and each read is put back into the queue with the same distance.
    EXPECT_EQ(steps, (std::vector<int>{3, 6, 9}));
    // Request length 6, reply length 5, then device 1, function 3, register 0x0010 and a count of
    // 1; two zeros end the batch. The reply of 5 is device, function, byte count and two data
    // bytes.
    EXPECT_EQ(Hex(link.sent[0], 0, 10), "06 05 01 03 00 10 00 01 00 00");
    int32_t v = 0;
    EXPECT_TRUE(mb.ReadValue(r->GetKey(), v));
    EXPECT_EQ(v, 1234);
    mb.ScheduleRead(r); // already scheduled: no second queue entry
    // One entry remains although the register was scheduled twice; the scheduled flag guards
    // against the second.
    EXPECT_EQ(mb.GetQueueLength(), 1);
    mb.ClearSchedule();
    EXPECT_EQ(mb.GetQueueLength(), 0);
    EXPECT_FALSE(r->scheduled);
}

TEST_F(ModbusExchange, WritesCarryTheNewestValue)
{
    link.bank.AddDevice(5);
    ModbusRegister* w = mb.AddRegister(5, "vfd", 16, "set", 0, true, true);
    mb.ScheduleWrite(w, 0x11111111);
    // The register is already queued, so this only replaces the value. The frame is built at the
    // next Poll and carries 0x12345678 alone.
    mb.ScheduleWrite(w, 0x12345678);
    mb.ScheduleWrite(mb.AddRegister(5, "vfd", 17, "read", 0, false, false), 9); // not a write register
    mb.Poll();
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(BankLink::Frames(link.sent[0]), 1);
    // The 32-bit size makes this function 0x10 with two registers and four data bytes, 11 bytes in
    // all. The high word goes first, so register 16 gets 0x1234 and 17 gets 0x5678.
    EXPECT_EQ(Hex(link.sent[0], 0, 13), "0B 06 05 10 00 10 00 02 04 12 34 56 78");
    EXPECT_EQ(link.bank.GetRegister(5, 16), 0x1234);
    EXPECT_EQ(link.bank.GetRegister(5, 17), 0x5678);
    // A write register with interval 0 is sent once and leaves the queue, unlike a read, which
    // repeats.
    EXPECT_FALSE(w->scheduled);
    mb.Poll(); // the reply is handled, nothing further is due
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_FALSE(mb.IsReplyPending());
}

TEST_F(ModbusExchange, ABatchHoldsThirtyFrames)
{
    link.bank.AddDevice(1);
    std::vector<ModbusRegister*> regs;
    for (int i = 0; i < 31; ++i)
        mb.ScheduleRead(mb.AddRegister(1, "d", i, "r", 10000, false, false));
    // 10000 ms is 250 ticks, so all 31 reads fall due on the last of these polls and none before.
    for (int i = 0; i < Modbus::IntervalToTicks(10000); ++i)
        mb.Poll();
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(BankLink::Frames(link.sent[0]), 30);
    // Each read frame takes 8 bytes, and 30 * 8 + 2 = 242.
    EXPECT_EQ(link.sent[0].size(), 242u); // 240 bytes of frames and the terminator
    // This poll fetches the first reply and sends the remaining read in the same step.
    mb.Poll();
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(BankLink::Frames(link.sent[1]), 1);
    // Byte 5 is the low byte of the register number, behind two length bytes, device, function and
    // high byte.
    EXPECT_EQ(uint8_t(link.sent[1][5]), 30); // the read that had to wait
}

TEST_F(ModbusExchange, ReplyErrorsKeepTheOldValue)
{
    link.bank.SetRegister(2, 1, 7);
    link.bank.SetRegister(2, 3, 0xAAAA);
    link.bank.SetFaulty(2, 5);
    ModbusRegister* ok = mb.AddRegister(2, "d", 1, "ok", 0, false, false);
    ModbusRegister* wide = mb.AddRegister(2, "d", 3, "wide", 0, false, true);
    ModbusRegister* fault = mb.AddRegister(2, "d", 5, "fault", 0, false, false);
    ModbusRegister* gone = mb.AddRegister(8, "absent", 1, "gone", 0, false, false);
    // A value none of the replies contains, so an overwritten register shows at once.
    for (ModbusRegister* r : {ok, wide, fault, gone})
        r->value = -5;
    // The controller answers the 32-bit read with one register only.
    link.patch = [](std::string& reply) {
        // The first frame takes 2 + 6 = 8 bytes, so the second starts at 8. Its reply length goes
        // to 5 and its byte count, two bytes into the reply itself, to 2; a 32-bit answer would
        // have 7 and 4.
        const size_t f = 8; // second frame
        reply[f + 1] = 5;
        reply[f + 2 + 2] = 2;
    };
    for (ModbusRegister* r : {ok, wide, fault, gone})
        mb.ScheduleRead(r);
    // The first poll sends the batch, the second takes in the reply.
    mb.Poll();
    mb.Poll();
    EXPECT_EQ(ok->value, 7);
    EXPECT_EQ(wide->value, -5);  // read size error
    EXPECT_EQ(fault->value, -5); // exception reply
    EXPECT_EQ(gone->value, -5);  // status 3 from the controller
}

TEST_F(ModbusExchange, RemovedRegisterInFlightIsSkipped)
{
    link.bank.SetRegister(1, 1, 99);
    mb.ScheduleRead(mb.AddRegister(1, "d", 1, "r", 0, false, false));
    // Holds the reply back so that the register can be removed between request and answer.
    link.dropReplies = 1;
    mb.Poll();
    mb.RemoveRegister(1, 1, false);
    // The reply is made from the bytes really sent, so it still has a frame for the register that
    // is gone.
    link.reply = link.bank.HandleBatch(reinterpret_cast<const uint8_t*>(link.sent[0].data()),
                                       int(link.sent[0].size()));
    mb.Poll(); // handles the late reply without its register
    // The batch must count as finished even though its value has nowhere to go, or the exchange
    // would wait and send it again.
    EXPECT_FALSE(mb.IsReplyPending());
}

// A reply time-out of the file beyond the dialog's range (a hand-edited
// "ModbusTable.txt") is a long wait, never one that wraps round to a tick.
TEST(ModbusTimeOut, AReplyTimeOutBeyondTheDialogsRangeIsALongWait)
{
    // Ten frames at 300000000 ms each add up to 3000000000, more than the 2147483647 an int holds;
    // INT_MAX is already past it with one frame and the minimum added.
    for (int ms : {300000000, INT_MAX}) {
        BankLink link;
        Modbus mb;
        mb.SetLink(&link);
        mb.SetTimeout(ms);
        std::vector<ModbusRegister*> regs;
        for (int k = 0; k < 10; ++k)
            regs.push_back(mb.AddRegister(1, "d", k, "r", 0, false, false));
        for (ModbusRegister* r : regs)
            mb.ScheduleRead(r);
        link.dropReplies = 1000;
        mb.Poll();
        ASSERT_EQ(link.sent.size(), 1u) << ms;
        // 100 ticks are only 4 seconds, so a second batch here would mean that the wait had become
        // far too short.
        for (int i = 0; i < 100; ++i)
            mb.Poll();
        EXPECT_EQ(link.sent.size(), 1u) << ms; // still waiting for the reply
        EXPECT_TRUE(mb.IsReplyPending()) << ms;
        mb.SetLink(nullptr);
    }
}

TEST_F(ModbusExchange, LostRepliesAreSentAgainAndReported)
{
    MessageRing messages;
    SetGlobalMessageList(&messages);
    link.bank.SetRegister(1, 2, 55);
    ModbusRegister* r = mb.AddRegister(1, "d", 2, "r", 0, false, false);
    ModbusRegister* w = mb.AddRegister(1, "d", 9, "w", 0, true, false);
    mb.ScheduleRead(r);
    link.dropReplies = 1000;
    mb.Poll();
    ASSERT_EQ(link.sent.size(), 1u);
    // The wait is a fixed minimum plus the time-out for the one frame in the batch, converted to
    // ticks.
    const int timeout = Modbus::IntervalToTicks(Modbus::MinReplyTimeoutMs + 1 * mb.GetTimeout());
    for (int i = 0; i < timeout; ++i)
        mb.Poll();
    ASSERT_EQ(link.sent.size(), 2u); // the same batch once more
    EXPECT_EQ(link.sent[1], link.sent[0]);
    EXPECT_EQ(messages.GetCount(), 0);
    // Together with the wait above this makes MaxSendAttempts full waits, after which the batch is
    // dropped.
    for (int i = 0; i < timeout * (Modbus::MaxSendAttempts - 1); ++i)
        mb.Poll();
    // Given up after the last attempt: the operator is told once and the
    // exchange goes on with the next batch in the same step.
    ASSERT_EQ(messages.GetCount(), 1);
    EXPECT_TRUE(messages.GetLine(0).Contains("Modbus"));
    // The attempts of the first batch plus one new batch: the read has interval 0 and is due again
    // at once.
    EXPECT_EQ(int(link.sent.size()), Modbus::MaxSendAttempts + 1);

    // The controller answers again: values come in, writes go out.
    link.dropReplies = 0;
    // Queued while an unanswered batch is still out, so it can only go after that batch has been
    // sent again and answered; four waits leave ample time.
    mb.ScheduleWrite(w, 321);
    for (int i = 0; i < timeout * 4; ++i)
        mb.Poll();
    EXPECT_EQ(r->value, 55);
    EXPECT_EQ(link.bank.GetRegister(1, 9), 321);
    // The recovery itself adds no message.
    EXPECT_EQ(messages.GetCount(), 1);
    // The list is local to the test, so the global pointer must be reset before it is destroyed.
    SetGlobalMessageList(nullptr);
}
