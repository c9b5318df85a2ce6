// The signal table and the mapping file.
#include <gtest/gtest.h>

#include "config/messages.h"
#include "config/parafile.h"
#include "io/iomapping.h"
#include "io/logicarray.h"
#include "io/modbus.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "tests/common/testutil.h"

namespace {

// The addresses differ in the last byte alone, so the number passed in identifies a module
// throughout the tests.
MacAddress Mac(int last)
{
    uint8_t b[6] = {0x00, 0x0A, 0x35, 0x00, 0x12, uint8_t(last)};
    return MacAddress(b);
}

// A mapping with a CncVantu main module (pins 0..39) and a NetFerrix1
// extension (pins 40..59), numbered as opening would number them.
class Mapping : public ::testing::Test {
protected:
    // The modules are created with new and handed to map; the fixture keeps bare pointers to them
    // and does not delete them. The pin ranges join without a gap, so pin 41 belongs to ext and
    // pin 99 to no module.
    void SetUp() override
    {
        main = new CncVantuModule;
        main->address = Mac(1);
        main->SetFirstPin(0);
        ext = new FerrixModule;
        ext->address = Mac(2);
        ext->SetFirstPin(40);
        map.AddModule(main);
        map.AddModule(ext);
        // The register list is global, so it is cleared before use and again in TearDown. Register
        // 0x20 can be read and 0x21 is for writing, which the Modbus test needs for its refused
        // assignments.
        GetModbus().Clear();
        GetModbus().AddRegister(3, "io", 0x20, "in", 40, false, false);
        GetModbus().AddRegister(3, "io", 0x21, "out", 0, true, false);
    }
    void TearDown() override { GetModbus().Clear(); }

    IoMapping map;
    CncVantuModule* main = nullptr;
    FerrixModule* ext = nullptr;
};

} // namespace

// A new table already has entries for the fixed signals, with name and inversion but without a
// pin, so GetInputSignal(1) is not null while IsInputAssigned(1) is false. Numbers without an
// entry give null, and so does 5000, which the table must not use as an index.
TEST_F(Mapping, NewTableHoldsTheFixedSignals)
{
    IoMapping fresh;
    ASSERT_NE(fresh.GetInputSignal(1), nullptr);
    EXPECT_TRUE(fresh.GetInputSignal(1)->invert);
    EXPECT_FALSE(fresh.IsInputAssigned(1));
    EXPECT_EQ(fresh.GetInputSignal(1)->name, "emergency stop");
    EXPECT_EQ(fresh.GetInputSignal(28)->name, "limit- axis8");
    EXPECT_TRUE(fresh.GetInputSignal(18)->invert);
    EXPECT_EQ(fresh.GetInputSignal(60), nullptr);
    EXPECT_EQ(fresh.GetOutputSignal(60), nullptr);
    EXPECT_EQ(fresh.GetOutputSignal(2)->GetSafetyLevel(), 3);
    EXPECT_EQ(fresh.GetOutputSignal(1)->GetSafetyLevel(), 0);
    EXPECT_EQ(fresh.GetOutputSignal(27)->name, "homing completed");
    // Free numbers are handed out from 100 upward, although some numbers below that have no entry
    // either.
    EXPECT_EQ(fresh.FindFreeInput(), 100);
    EXPECT_EQ(fresh.GetInputSignal(5000), nullptr);
}

// An input keeps its first pin until it is released; a second assignment is refused rather than
// replacing it. Releasing a fixed signal leaves its entry with name and inversion, while a user
// signal such as 150 disappears.
TEST_F(Mapping, InputsCarryOnePin)
{
    EXPECT_TRUE(map.AssignInputPin(1, 11, true, ""));
    EXPECT_FALSE(map.AssignInputPin(1, 12, true, ""));
    EXPECT_EQ(map.GetInputSignal(1)->module, main);
    map.ReleaseInput(1);
    ASSERT_NE(map.GetInputSignal(1), nullptr);
    EXPECT_TRUE(map.GetInputSignal(1)->invert);
    EXPECT_EQ(map.GetInputSignal(1)->name, "emergency stop");
    EXPECT_TRUE(map.AssignInputPin(1, 12, true, ""));

    EXPECT_TRUE(map.AssignInputPin(150, 45, false, "user"));
    EXPECT_TRUE(map.InputsSharePin(150, 150));
    map.ReleaseInput(150);
    EXPECT_EQ(map.GetInputSignal(150), nullptr);

    // Pin 99 lies outside both modules. The two calls after it test the ends of the number range:
    // -1 and 2048 are refused.
    EXPECT_FALSE(map.AssignInputPin(151, 99, false, "no module"));
    EXPECT_FALSE(map.AssignInputPin(-1, 12, false, "x"));
    EXPECT_FALSE(map.AssignInputPin(2048, 12, false, "x"));
    // Two inputs may share one input pin.
    EXPECT_TRUE(map.AssignInputPin(2, 13, false, ""));
    EXPECT_TRUE(map.AssignInputPin(3, 13, false, ""));
    EXPECT_TRUE(map.InputsSharePin(2, 3));
    // Sharing ends at the direction: pin 13 already serves as an input, so no output may drive it.
    EXPECT_FALSE(map.AssignOutputPin(3, 13, "")); // taken as an input
}

TEST_F(Mapping, OutputsCarryUpToTenPins)
{
    // Eleven pins, one more than an output holds, and all within the main module's range.
    const int pins[] = {22, 23, 24, 25, 26, 27, 28, 29, 21, 34, 36};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(map.AssignOutputPin(3, pins[i], "")) << i;
    EXPECT_FALSE(map.AssignOutputPin(3, pins[10], ""));
    // Allocating the pin directly shows whether the refused call left it reserved; it is freed
    // again at once to restore the module.
    EXPECT_TRUE(main->AllocOutput(36)); // the refused pin stayed free
    main->FreeOutput(36);

    // Pin 24 is at index 2. Removing it closes the gap: 25 moves to index 2, and 34, the tenth
    // pin, from index 9 to 8. The module pointers have to move along with the pins, so index 9
    // ends up empty in both arrays.
    map.RemoveOutputPin(3, IoPin(1, 24, 0, 0, 0));
    OutputSignal* s = map.GetOutputSignal(3);
    EXPECT_EQ(s->pins[2].GetPinNumber(), 25);
    EXPECT_EQ(s->pins[8].GetPinNumber(), 34);
    EXPECT_FALSE(s->pins[9].IsUsed());
    EXPECT_EQ(s->modules[9], nullptr);
    // The allocation succeeds because the removed pin was given back to its module.
    EXPECT_TRUE(main->AllocOutput(24));

    // Output 5 is an exception and takes a single pin.
    EXPECT_TRUE(map.AssignOutputPin(5, 1, ""));
    EXPECT_FALSE(map.AssignOutputPin(5, 17, ""));

    // This call names the pin alone, so the output that holds it has to be found first. Pin 23
    // then moves up to index 0.
    map.ReleaseOutputPin(IoPin(1, 22, 0, 0, 0));
    EXPECT_EQ(s->pins[0].GetPinNumber(), 23);
    map.ReleaseOutput(3);
    ASSERT_NE(map.GetOutputSignal(3), nullptr);
    EXPECT_FALSE(map.IsOutputAssigned(3));
    EXPECT_TRUE(main->AllocOutput(22));

    EXPECT_TRUE(map.AssignOutputPin(200, 41, "user"));
    // A user output disappears with its last pin, while fixed output 3 above kept its entry after
    // losing all of its pins.
    map.RemoveOutputPin(200, IoPin(1, 41, 0, 0, 0));
    EXPECT_EQ(map.GetOutputSignal(200), nullptr);
}

// A Modbus pin names a device, a register and a bit, and it can be assigned only if the register
// is known and works in the needed direction. Analogue signals also need two different register
// ends.
TEST_F(Mapping, ModbusAndAnalogueAssignments)
{
    const IoPin in(3, 0, 3, 0x20, 4), out(3, 0, 3, 0x21, 0), missing(3, 0, 3, 0x99, 0);
    EXPECT_TRUE(map.AssignInput(100, in, false, "mb in"));
    EXPECT_FALSE(map.AssignInput(101, missing, false, "x"));
    EXPECT_FALSE(map.AssignInput(101, out, false, "x")); // a write register only
    EXPECT_TRUE(map.AssignOutput(100, out, "mb out"));
    EXPECT_FALSE(map.AssignOutput(101, missing, "x"));

    EXPECT_TRUE(map.AssignAnalogOutput(102, out, 0, 10, 0, 1000, "analogue"));
    EXPECT_FALSE(map.AssignOutputPin(102, 22, ""));
    // Output 102 is analogue and refuses a pin, and the refusal must not leave pin 22 reserved.
    EXPECT_TRUE(main->AllocOutput(22)); // stays free in its module
    EXPECT_FALSE(map.AssignAnalogInput(103, IoPin(1, 12, 0, 0, 0), 0, 1, 0, 1, "not a register"));
    // Both register ends are 500, so there is no span to divide by and the scale cannot be formed.
    EXPECT_FALSE(map.AssignAnalogInput(103, in, 0, 1, 500, 500, "no scale"));

    ASSERT_TRUE(map.AssignAnalogInput(103, in, -10, 10, 0, 2000, "analogue in"));
    // 1500 of 2000 is three quarters of the range -10 to 10, which gives 5. The same register also
    // feeds input 100 as a single bit: 1500 contains 16, so bit 4 reads as true.
    GetModbus().FindRegister(in.GetModbusKey(0))->value = 1500; // bit 4 is set
    EXPECT_NEAR(map.ReadAnalogInput(103), 5.0, 1e-9);
    EXPECT_TRUE(map.ReadInput(100)); // bit 4 of the register
}

// An input on a net pin needs no module; it reads the state of net 3. That net is false, so the
// inverted input reads true.
TEST_F(Mapping, NetInputsFollowTheLogicArray)
{
    GetLogicArray().LoadLines({"OR,#N3,#N3"});
    EXPECT_TRUE(map.AssignInput(110, IoPin(2, 3, 0, 0, 0), true, "net"));
    EXPECT_TRUE(map.ReadInput(110)); // inverted, net false
}

// The iteration starts from null pointers, and they are null again at the end. An output without
// pins still yields one empty slot, which is why 27 fixed outputs give a count of 27.
TEST_F(Mapping, IterationVisitsEveryOutputSlot)
{
    IoMapping fresh;
    int count = 0;
    OutputSignal* s = nullptr;
    IoPin* pin = nullptr;
    while (fresh.NextOutputPin(s, pin)) {
        EXPECT_FALSE(pin->IsUsed());
        ++count;
    }
    EXPECT_EQ(count, 27);
    EXPECT_EQ(s, nullptr);

    // Two pins of the main module and one of the extension on the same output must come out as
    // slots 0, 1 and 2, in the order they were assigned.
    map.AssignOutputPin(8, 22, "");
    map.AssignOutputPin(8, 23, "");
    map.AssignOutputPin(8, 41, "");
    int slots = 0, slot = 0;
    s = nullptr;
    pin = nullptr;
    while (map.NextOutputPinSlot(s, pin, slot))
        if (s->number == 8) {
            EXPECT_EQ(slot, slots);
            ++slots;
        }
    EXPECT_EQ(slots, 3);
    // The slot index falls back to -1 at the end, together with the null pointers.
    EXPECT_EQ(slot, -1);

    InputSignal* in = nullptr;
    int inputs = 0;
    while (map.NextSignal(in))
        ++inputs;
    // No input has a pin in this test, so the 58 entries show that unassigned signals are visited
    // too.
    EXPECT_EQ(inputs, 22 + 36);
}

// Fills the numbers 100 to 2047 with outputs on net pins, which need no module. The search then
// returns 0 for "none left". Inputs have their own numbers, so their first free one is still 100.
TEST_F(Mapping, FreeNumberSearchEndsAtZero)
{
    for (int i = 100; i < 2048; ++i)
        ASSERT_TRUE(map.AssignOutput(i, IoPin(2, i, 0, 0, 0), "n"));
    EXPECT_EQ(map.FindFreeOutput(), 0);
    EXPECT_EQ(map.FindFreeInput(), 100);
}

TEST_F(Mapping, SignalTexts)
{
    map.AssignInputPin(150, 45, false, "my input");
    EXPECT_EQ(map.GetSignalText(*map.GetInputSignal(150), nullptr), "my input");
    EXPECT_EQ(map.GetSignalText(*map.GetInputSignal(49), nullptr), "VFD speed OK");
    // This signal is not taken from the table and has no name, so its text comes from the number
    // alone.
    InputSignal hw;
    hw.number = 75;
    EXPECT_EQ(map.GetSignalText(hw, nullptr), "handwheel Y- button");

    // Channel 3 drives Y alone, then as the second motor of a gantry Y.
    const int single[9] = {1, 0, 0, 2, 3, 0, 0, 0, 0};
    AxisConfig cfg;
    cfg.Build(single);
    EXPECT_EQ(map.GetSignalText(*map.GetInputSignal(23), &cfg), "limit- axis Y");
    EXPECT_EQ(map.GetSignalText(*map.GetInputSignal(21), &cfg), "limit- axis 1");
    // Channels 1 and 3 now both drive Y, so the letter alone would be ambiguous and the text adds
    // (m) or (s). Input 11 is 10 + channel 1.
    const int gantry[9] = {1, 2, 0, 2, 3, 0, 0, 0, 0};
    cfg.Build(gantry);
    EXPECT_EQ(map.GetSignalText(*map.GetInputSignal(23), &cfg), "limit- axis Y(s)");
    EXPECT_EQ(map.GetSignalText(*map.GetInputSignal(11), &cfg), "servo ready axis Y(m)");

    OutputSignal led;
    led.number = 63;
    EXPECT_EQ(GetOutputSignalText(led), "handwheel axis3 LED");
    // 38 and 39 mark the upper edge of the range that counts as home or probe inputs.
    EXPECT_TRUE(IsHomeOrProbeInput(38));
    EXPECT_FALSE(IsHomeOrProbeInput(39));
}

// The text depends on the kind of pin: an unused pin gives "0", a net pin its net number, and a
// Modbus pin the register as four upper-case hex digits followed by the bit.
TEST_F(Mapping, PinTexts)
{
    EXPECT_EQ(IoModuleBase::GetPinText(IoPin()), "0");
    EXPECT_EQ(IoModuleBase::GetPinText(IoPin(2, 5, 0, 0, 0)), "net #N5");
    EXPECT_EQ(IoModuleBase::GetPinText(IoPin(3, 0, 1, 0x2a, 3)), "MB: 002A-3");
}

// Without a handset module the call returns false and creates no signals. With one, the pins
// follow the module's first pin: starting at 60, input 60 lands on 61 and input 75 on 93.
TEST_F(Mapping, HandsetSignals)
{
    EXPECT_FALSE(map.AssignZilmoSignals());
    EXPECT_EQ(map.GetInputSignal(60), nullptr);

    auto* z = new ZilmoModule(1);
    z->address = Mac(3);
    z->SetFirstPin(60);
    map.AddModule(z);
    ASSERT_TRUE(map.AssignZilmoSignals());
    EXPECT_EQ(map.GetInputSignal(60)->pin.GetPinNumber(), 61);
    EXPECT_EQ(map.GetInputSignal(69)->name, "handwheel exhaust button");
    EXPECT_EQ(map.GetInputSignal(75)->pin.GetPinNumber(), 93);
    EXPECT_EQ(map.GetInputSignal(79)->pin.GetPinNumber(), 97);
    EXPECT_EQ(map.GetInputSignal(61), nullptr); // kind 0 only
    EXPECT_EQ(map.GetOutputSignal(74)->pins[0].GetPinNumber(), 87);
    EXPECT_EQ(map.GetOutputSignal(61), nullptr);
}

// --- mapping file ------------------------------------------------------------------

namespace {

// Adds file access to the mapping fixture. Tests pass the file as text through Read and get the
// written form back from Write, so both directions use real files in a temporary folder.
class MappingFile : public Mapping {
protected:
    void SetUp() override
    {
        Mapping::SetUp();
        // DemoMode is a global setting, so the old value is kept and put back before the base
        // class tears down.
        oldDemo = GetGeneralParams().DemoMode;
        GetGeneralParams().DemoMode = 2; // controller hardware configured
    }
    void TearDown() override
    {
        GetGeneralParams().DemoMode = oldDemo;
        Mapping::TearDown();
    }
    // The ASSERT in here leaves this helper and not the calling test, so a file that cannot be
    // opened also shows up in the checks that follow.
    void Read(const std::string& text, IoMapping& target)
    {
        qvtest::WriteFile(dir / "in.txt", text);
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open((dir / "in.txt").string()));
        target.ReadMapping(f);
    }
    // Removes any earlier file so the text comes from this call alone. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value. The file is read while
    // f still exists, so WriteToFile has to have put everything on disk by then.
    std::string Write(IoMapping& source, bool withModules, const char* name = "out.txt")
    {
        std::filesystem::remove(dir / name);
        ParaFile f(ParaFile::FindReplace);
        EXPECT_TRUE(f.Create((dir / name).string()));
        source.WriteToFile(f, withModules);
        return qvtest::ReadFile(dir / name);
    }

    qvtest::TempDir dir;
    int oldDemo = 0;
};

} // namespace

// A negative pin without a type is a net number, so -3 becomes net 3. Entry 02 has no invert key
// and is dropped as incomplete: signal 59 stays unassigned and just two entries are stored.
TEST_F(MappingFile, InputEntries)
{
    Read("NumInputs=3\r\n"
         "inSignal_00=58\r\ninName_00=safety door open 1\r\ninSigType_00=1\r\ninPin_00=12\r\ninInvert_00=0\r\n"
         "inSignal_01=150\r\ninName_01=net input\r\ninPin_01=-3\r\ninInvert_01=1\r\n"
         "inSignal_02=59\r\ninName_02=no invert key\r\ninSigType_02=1\r\ninPin_02=13\r\n",
         map);
    InputSignal* s = map.GetInputSignal(58);
    ASSERT_TRUE(s->pin.IsModulePin());
    EXPECT_EQ(s->pin.GetPinNumber(), 12);
    EXPECT_FALSE(s->invert);
    EXPECT_TRUE(map.GetInputSignal(150)->pin.IsNetBit());
    EXPECT_EQ(map.GetInputSignal(150)->pin.GetNetNumber(), 3);
    EXPECT_FALSE(map.IsInputAssigned(59));
    EXPECT_EQ(map.GetStoredInputs().size(), 2u);
}

TEST_F(MappingFile, ADamagedEntryCountReadsNoEndlessList)
{
    // Old code looked for two billion entries of each kind: the start hung.
    Read("NumInputs=2000000000\r\nNumOutputs=2147483647\r\n"
         "inSignal_00=58\r\ninName_00=safety door open 1\r\ninSigType_00=1\r\ninPin_00=12\r\ninInvert_00=0\r\n",
         map);
    // The one real entry is still read; the oversized count neither rejects it nor adds empty
    // entries after it.
    EXPECT_EQ(map.GetInputSignal(58)->pin.GetPinNumber(), 12);
    EXPECT_EQ(map.GetStoredInputs().size(), 1u);
}

// Two entries with the same signal number add up to one output with two pins. The second has no
// safety level and leaves the level 1 from the first unchanged.
TEST_F(MappingFile, OutputEntries)
{
    Read("NumOutputs=3\r\n"
         "outSignal_00=7\r\noutName_00=mist coolant\r\noutSigType_00=1\r\noutPin_00=22\r\noutSafetyLevel_00=1\r\n"
         "outSignal_01=7\r\noutName_01=mist coolant\r\noutSigType_01=1\r\noutPin_01=41\r\n"
         "outSignal_02=150\r\noutName_02=net output\r\noutPin_02=-3\r\n",
         map);
    OutputSignal* s = map.GetOutputSignal(7);
    EXPECT_EQ(s->GetPinCount(), 2);
    EXPECT_EQ(s->modules[1], ext);
    EXPECT_EQ(s->SafetyLevel, 1);
    EXPECT_FALSE(map.IsOutputAssigned(150)); // no net rule for outputs: binds nothing

    // On writing, each pin gets an entry of its own. Signal 7 fills entries 06 and 07, so the 27
    // fixed outputs make 28 entries; the unbound output 150 is not among them.
    const std::string text = Write(map, false);
    EXPECT_NE(text.find("outSignal_06=7\r\noutName_06=mist coolant\r\noutHasRange_06=0\r\noutSigType_06=1\r\n"
                        "outPin_06=22\r\noutSafetyLevel_06=1\r\noutSignal_07=7\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("NumOutputs=28\r\n"), std::string::npos);
}

// Inputs 120 and 122's output have equal register ends and cannot be scaled, so each is left out
// with a message that names it. Input 121 stands between them and must still be read. Registers 32
// and 33 are the 0x20 and 0x21 of the fixture.
TEST_F(MappingFile, EqualRangeEndsAreRefusedWithAMessage)
{
    MessageRing messages;
    SetGlobalMessageList(&messages);
    Read("NumInputs=2\r\n"
         "inSignal_00=120\r\ninName_00=pressure\r\ninHasRange_00=1\r\ninSigType_00=3\r\ninPin_00=0\r\n"
         "inDevice_00=3\r\ninRegister_00=32\r\ninMinReg_00=100\r\ninMaxReg_00=100\r\ninMinVal_00=0\r\n"
         "inMaxVal_00=10\r\n"
         "inSignal_01=121\r\ninName_01=flow\r\ninHasRange_01=1\r\ninSigType_01=3\r\ninPin_01=0\r\n"
         "inDevice_01=3\r\ninRegister_01=32\r\ninMinReg_01=0\r\ninMaxReg_01=100\r\ninMinVal_01=0\r\n"
         "inMaxVal_01=10\r\n"
         "NumOutputs=1\r\n"
         "outSignal_00=122\r\noutName_00=valve\r\noutHasRange_00=1\r\noutSigType_00=3\r\noutPin_00=0\r\n"
         "outDevice_00=3\r\noutRegister_00=33\r\noutMinReg_00=7\r\noutMaxReg_00=7\r\noutMinVal_00=0\r\n"
         "outMaxVal_00=1\r\n",
         map);
    // The ring is a local object, so the global pointer is cleared before the test can end.
    SetGlobalMessageList(nullptr);
    EXPECT_EQ(map.GetInputSignal(120), nullptr);
    EXPECT_EQ(map.GetOutputSignal(122), nullptr);
    ASSERT_NE(map.GetInputSignal(121), nullptr);
    EXPECT_TRUE(map.GetInputSignal(121)->HasRange);
    ASSERT_EQ(messages.GetCount(), 2);
    EXPECT_TRUE(messages.GetLine(0).Contains("120"));
    EXPECT_TRUE(messages.GetLine(1).Contains("122"));
}

// An output holds ten pins (output 5 one): a pin beyond them in the file
// is said in the message list, not dropped without a word.
TEST_F(MappingFile, APinBeyondWhatAnOutputHoldsIsSaid)
{
    std::string text = "NumOutputs=13\r\n";
    auto entry = [&text](int k, int signal, int pin) {
        char buf[200];
        snprintf(buf, sizeof buf,
                 "outSignal_%02d=%d\r\noutName_%02d=lamp\r\noutSigType_%02d=1\r\noutPin_%02d=%d\r\n", k, signal,
                 k, k, k, pin);
        text += buf;
    };
    const int pins[] = {22, 23, 24, 25, 26, 27, 28, 29, 21, 34, 36};
    // Eleven entries for output 7 and two for output 5 make the 13 announced in the header. The
    // last entry of each group is the one that must be refused and reported.
    for (int k = 0; k < 11; ++k)
        entry(k, 7, pins[k]);
    entry(11, 5, 1);
    entry(12, 5, 17);
    MessageRing messages;
    SetGlobalMessageList(&messages);
    Read(text, map);
    SetGlobalMessageList(nullptr);
    EXPECT_EQ(map.GetOutputSignal(7)->GetPinCount(), 10);
    EXPECT_EQ(map.GetOutputSignal(5)->GetPinCount(), 1);
    ASSERT_EQ(messages.GetCount(), 2);
    EXPECT_EQ(messages.GetLine(0), "I/O mapping: output 7 (lamp) takes no further pin; pin 36 is not assigned");
    EXPECT_EQ(messages.GetLine(1), "I/O mapping: output 5 (lamp) takes no further pin; pin 17 is not assigned");
}

// Entries that cannot be bound are kept as stored copies and written out again. A start without
// modules therefore does not erase the assignments: the text written by empty binds normally once
// map, which has the modules, reads it.
TEST_F(MappingFile, StoredCopiesSurviveAMissingModuleList)
{
    const std::string file = "NumInputs=1\r\n"
                             "inSignal_00=58\r\ninName_00=door\r\ninSigType_00=1\r\ninPin_00=12\r\ninInvert_00=1\r\n"
                             "NumOutputs=1\r\n"
                             "outSignal_00=9\r\noutName_00=brake\r\noutSigType_00=1\r\noutPin_00=41\r\n"
                             "outSafetyLevel_00=0\r\n";
    IoMapping empty; // no controller modules
    Read(file, empty);
    EXPECT_FALSE(empty.IsInputAssigned(58));
    const std::string text = Write(empty, false);
    EXPECT_NE(text.find("NumInputs=1\r\n"), std::string::npos);
    // The safety level 0 has to be written out as well; otherwise it could not be told from a
    // missing key on the next read.
    EXPECT_NE(text.find("outPin_00=41\r\noutSafetyLevel_00=0\r\n"), std::string::npos);

    Read(text, map);
    EXPECT_EQ(map.GetInputSignal(58)->pin.GetPinNumber(), 12);
    EXPECT_TRUE(map.GetInputSignal(58)->invert);
    EXPECT_EQ(map.GetOutputSignal(9)->pins[0].GetPinNumber(), 41);
    EXPECT_EQ(map.GetOutputSignal(9)->SafetyLevel, 0);
}

TEST_F(MappingFile, KeepExistingReplacesOnlyTheListedOutputs)
{
    map.AssignOutputPin(3, 22, "");
    map.AssignOutputPin(3, 23, "");
    map.AssignOutputPin(4, 24, "");
    map.AssignInputPin(58, 12, false, "");
    // With KeepExisting the file touches just the outputs it lists. Output 3 loses both old pins
    // and gets 25, while output 4 and input 58 stay as they were.
    Read("KeepExisting=1\r\nNumOutputs=1\r\n"
         "outSignal_00=3\r\noutName_00=spindle forward\r\noutSigType_00=1\r\noutPin_00=25\r\n",
         map);
    EXPECT_EQ(map.GetOutputSignal(3)->GetPinCount(), 1);
    EXPECT_EQ(map.GetOutputSignal(3)->pins[0].GetPinNumber(), 25);
    EXPECT_EQ(map.GetOutputSignal(4)->pins[0].GetPinNumber(), 24);
    EXPECT_TRUE(map.IsInputAssigned(58));

    // Without KeepExisting the file replaces the whole mapping, so empty lists clear all
    // assignments. The entries of the fixed signals remain.
    Read("NumInputs=0\r\nNumOutputs=0\r\n", map);
    EXPECT_FALSE(map.IsOutputAssigned(4));
    EXPECT_FALSE(map.IsInputAssigned(58));
    EXPECT_NE(map.GetInputSignal(1), nullptr);
    EXPECT_TRUE(main->AllocOutput(24)); // the pins went back to their module
}

TEST_F(MappingFile, ModuleListAndAliases)
{
    // The alias is stored by module address and written after the module list, so the name can be
    // matched to its module again on reading.
    map.GetNameCache().SetName(Mac(2), "Door box");
    const std::string text = Write(map, true);
    EXPECT_NE(text.find("moduleAdr_00=00:0A:35:00:12:01\r\nmodulePins_00=40\r\n"
                        "moduleAdr_01=00:0A:35:00:12:02\r\nmodulePins_01=20\r\nmoduleNum=2\r\n"
                        "ModuleCacheName_00=Door box\r\nModuleCacheMAC_00=00:0A:35:00:12:02\r\n"),
              std::string::npos)
        << text;

    IoMapping back;
    qvtest::WriteFile(dir / "mods.txt", text);
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "mods.txt").string()));
    EXPECT_TRUE(HasModuleList(f));
    back.ReadModules(f);
    ASSERT_EQ(back.GetModuleCount(), 2);
    EXPECT_EQ(back.GetModule(1)->address, Mac(2));
    EXPECT_EQ(back.GetModule(1)->numberText, "#2");
    // The pin count comes from the file, since no module is opened in this test.
    EXPECT_EQ(back.GetModule(1)->knownPinCount, 20);
    EXPECT_EQ(back.GetNameCache().GetName(Mac(2)), "Door box");

    // "moduleNum" 0 takes the controller address of the general parameters.
    qvtest::WriteFile(dir / "zero.txt", "moduleNum=0\r\n");
    ParaFile z(ParaFile::FindReplace);
    ASSERT_TRUE(z.Open((dir / "zero.txt").string()));
    EXPECT_FALSE(HasModuleList(z));
    const wxString oldAdr = GetGeneralParams().ControllerAdr;
    GetGeneralParams().ControllerAdr = "00:0A:35:00:12:34";
    back.ReadModules(z);
    // Restored before the checks, because a failing ASSERT ends the test and would leave the
    // changed address behind.
    GetGeneralParams().ControllerAdr = oldAdr;
    // The list read earlier had two modules; reading the new one replaces it and does not add to
    // it.
    ASSERT_EQ(back.GetModuleCount(), 1);
    EXPECT_EQ(back.GetMainModule()->address.ToString(), "00:0A:35:00:12:34");
}

// A module with an address already in the list takes over that position, so the count stays 2 and
// the new one becomes the main module with number #1. The fixture's main is no longer in the map,
// and the checks use again instead.
TEST_F(MappingFile, AddModuleReplacesInPlace)
{
    auto* again = new NetKarvoModule;
    again->address = Mac(1);
    map.AddModule(again);
    EXPECT_EQ(map.GetModuleCount(), 2);
    EXPECT_EQ(map.GetMainModule(), again);
    EXPECT_EQ(again->numberText, "#1");
    EXPECT_EQ(map.FindModuleIndex(Mac(2)), 1);
    // An empty address matches no module and gives -1.
    EXPECT_EQ(map.FindModuleIndex(MacAddress()), -1);
    EXPECT_EQ(map.GetNextModule(again), ext);
    EXPECT_EQ(map.GetNextModule(ext), nullptr);
}
