// Pins, signals, addresses and the pin models of the module classes.
#include <gtest/gtest.h>

#include "io/iomodules.h"
#include "io/iopins.h"

// The kind is the first argument. Kinds 1 and 2 compare the pin number and ignore the last three
// arguments. Kind 3 ignores the pin number, so 0 and 9 are equal here, and a difference in the
// third or the fifth argument makes two pins unequal.
TEST(IoPin, EqualityFollowsTheKind)
{
    // A default pin equals nothing, not even another default pin, so a search for an empty pin has
    // to ask IsUsed instead of comparing.
    EXPECT_FALSE(IoPin() == IoPin());
    EXPECT_TRUE(IoPin() != IoPin());
    EXPECT_TRUE(IoPin(1, 5, 0, 0, 0) == IoPin(1, 5, 7, 8, 9));
    EXPECT_FALSE(IoPin(1, 5, 0, 0, 0) == IoPin(2, 5, 0, 0, 0));
    EXPECT_TRUE(IoPin(2, 3, 1, 1, 1) == IoPin(2, 3, 0, 0, 0));
    EXPECT_TRUE(IoPin(3, 0, 2, 16, 4) == IoPin(3, 9, 2, 16, 4));
    EXPECT_FALSE(IoPin(3, 0, 2, 16, 4) == IoPin(3, 0, 2, 16, 5));
    EXPECT_FALSE(IoPin(3, 0, 2, 16, 4) == IoPin(3, 0, 3, 16, 4));
}

TEST(IoPin, UsedAndKinds)
{
    // Only kind 1 takes pin number 0 as unassigned. Kinds 2 and 3 count as used even when all
    // their numbers are 0.
    EXPECT_FALSE(IoPin(1, 0, 0, 0, 0).IsUsed());
    EXPECT_TRUE(IoPin(1, 7, 0, 0, 0).IsUsed());
    EXPECT_TRUE(IoPin(2, 0, 0, 0, 0).IsUsed());
    EXPECT_TRUE(IoPin(3, 0, 0, 0, 0).IsUsed());
    EXPECT_FALSE(IoPin().IsUsed());
    IoPin p(3, 0, 5, 0x10, 2);
    EXPECT_TRUE(p.IsModbusRegister());
    // The key packs the third constructor argument from bit 17 up, the register number from bit 1
    // up and the call's argument into bit 0. Here 5 << 17 is 655360 and 0x10 << 1 is 32, which
    // gives 655392, or 655393 with argument 1.
    EXPECT_EQ(p.GetModbusKey(0), (5 << 17) | (0x10 << 1));
    EXPECT_EQ(p.GetModbusKey(1), (5 << 17) | (0x10 << 1) | 1);
    IoPin q;
    // The kind has to be copied along with the numbers, because a pin left at the default kind
    // would not compare equal to p.
    q.CopyAddress(p);
    EXPECT_TRUE(q == p);
}

TEST(Signals, Defaults)
{
    OutputSignal out;
    // A new output starts with resend set although its state is off, and a copy has it set too.
    EXPECT_TRUE(out.resend);
    EXPECT_FALSE(out.state);
    EXPECT_EQ(out.GetPinCount(), 0);
    EXPECT_EQ(out.MaxReg, 1);
    EXPECT_EQ(out.MaxVal, 1.0);
    OutputSignal copy(out);
    EXPECT_TRUE(copy.resend);

    InputSignal in;
    in.invert = true;
    EXPECT_TRUE(in.Read()); // an inverted input without source reads true
    in.invert = false;
    EXPECT_FALSE(in.Read());
}

TEST(Signals, ModulePinReadsTheInputWord)
{
    CncVantuModule m;
    // The pin in the signal is numbered across modules and the module takes off its first pin: 52
    // - 40 is local pin 12, which is input bit 2.
    m.SetFirstPin(40);
    InputSignal in;
    in.pin = IoPin(1, 40 + 12, 0, 0, 0); // local pin 12: input bit 2
    in.module = &m;
    EXPECT_FALSE(in.Read());
    // Read looks at the module's input word at the time of the call, so a new word shows without
    // any update of the signal.
    m.SetInputWord(1u << 2);
    EXPECT_TRUE(in.Read());
    in.invert = true;
    EXPECT_FALSE(in.Read());
}

TEST(Signals, DegenerateRangeScalesToZero)
{
    Signal s;
    s.MinReg = 10;
    s.MaxReg = 10;
    s.MinVal = 1;
    s.MaxVal = 5;
    // With MinReg equal to MaxReg the register span is 0 and can't be divided by. The result is
    // then 0.0, not MinVal.
    EXPECT_EQ(s.ScaleValue(10), 0.0);
    s.MaxReg = 20;
    // Register 15 lies halfway between 10 and 20, so the value lies halfway between 1 and 5: 1 + 5
    // * 4 / 10 = 3.
    EXPECT_DOUBLE_EQ(s.ScaleValue(15), 3.0);
}

TEST(MacAddress, TextForms)
{
    // Accepted are six pairs of hex digits in either case, joined by colons. The refused texts
    // each break one rule: wrong separator, no hex digits, a short last pair, a colon at the end,
    // a sign that a plain number parser would let through, and no text at all.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"00:1a:2B:3c:4D:5e", true}, {"00-1A-2B-3C-4D-5E", false}, {"00:1A:2B:3C:4D:ZZ", false},
        {"00:1A:2B:3C:4D:5", false}, {"00:1A:2B:3C:4D:5E:", false}, {"+0:1A:2B:3C:4D:5E", false},
        {"", false},
    };
    for (const Case& c : cases) {
        MacAddress a;
        a.FromString(c.text);
        EXPECT_EQ(a.IsValid(), c.valid) << c.text;
        if (!c.valid) {
            // An invalid address prints as a fixed placeholder, even if some of its bytes were
            // read before the fault.
            EXPECT_EQ(a.ToString(), "XX:XX:XX:XX:XX:XX") << c.text;
        }
    }
    MacAddress a;
    a.FromString("00:1a:2B:3c:4D:5e");
    EXPECT_EQ(a.ToString(), "00:1A:2B:3C:4D:5E");
    uint8_t out[6];
    a.CopyTo(out);
    EXPECT_EQ(out[5], 0x5E);
    EXPECT_TRUE(MacAddress(out) == a);
}

TEST(MacAddress, InvalidAddressesNeverEqual)
{
    MacAddress a, b;
    EXPECT_FALSE(a == b);
    a.FromString("00:1A:2B:3C:4D:ZZ"); // bytes 0..4 stored, invalid
    b.FromString("00:1A:2B:3C:4D:ZZ");
    // Both objects were given the same text, so it is the missing validity that makes the
    // comparison fail, not a different byte.
    EXPECT_FALSE(a == b);
    a.Clear();
    EXPECT_FALSE(a.IsValid());
}

// --- module classes ---------------------------------------------------------------

TEST(ModuleKinds, CncVantuBookkeeping)
{
    // The search functions take the pin after which to start, -1 for the beginning, and return -1
    // when nothing follows. Pin 37 is the last one that can be an output, so a search from there
    // finds none.
    CncVantuModule m;
    EXPECT_EQ(m.GetPinCount(), 40);
    EXPECT_EQ(m.NextFreeOutput(-1), 1);
    EXPECT_EQ(m.NextFreeInput(-1), 10);
    EXPECT_EQ(m.NextFreeOutput(37), -1);

    // Pin 22 can work in either direction but not in both at once. An output has a single holder,
    // while inputs may share the pin and are counted: after two AllocInput calls it takes two
    // FreeInput calls before the pin can be an output.
    ASSERT_TRUE(m.AllocOutput(22));
    EXPECT_TRUE(m.IsOutputUsed(22));
    EXPECT_FALSE(m.AllocInput(22));
    EXPECT_FALSE(m.AllocOutput(22));
    m.FreeOutput(22);
    EXPECT_TRUE(m.AllocInput(22));
    EXPECT_TRUE(m.AllocInput(22));
    EXPECT_FALSE(m.AllocOutput(22));
    m.FreeInput(22);
    EXPECT_FALSE(m.AllocOutput(22));
    m.FreeInput(22);
    EXPECT_TRUE(m.AllocOutput(22));

    // The answer depends on both arguments: pin 14 is refused as an output for 5 but accepted for
    // 3.
    EXPECT_FALSE(m.CanBeInput(1, 12));
    EXPECT_TRUE(m.CanBeInput(1, 11));
    EXPECT_TRUE(m.CanBeOutput(5, 37));
    EXPECT_FALSE(m.CanBeOutput(5, 14));
    EXPECT_TRUE(m.CanBeOutput(3, 14));
    // Any pin number is tolerated.
    EXPECT_FALSE(m.AllocOutput(-3));
    EXPECT_FALSE(m.AllocInput(99));
    EXPECT_EQ(m.InputBit(99), -1);
    EXPECT_EQ(m.GetPinName(99), "???");
}

TEST(ModuleKinds, CncVantuNamesAndBits)
{
    CncVantuModule m;
    EXPECT_EQ(m.GetPinName(1), "Lpt1 pin1");
    EXPECT_EQ(m.GetPinName(37), "Lpt2 pin17");
    // A -1 means that the pin has no bit in that direction. Pins 22 and 29 have one in both, with
    // different numbers: 22 is input bit 16 and output bit 8. Pins 0 and 39 have none.
    struct Bits {
        int pin, in, out;
    } table[] = {{1, -1, 0},  {10, 0, -1}, {13, 3, -1}, {14, -1, 1}, {15, 4, -1}, {16, -1, 2},
                 {17, -1, 3}, {21, -1, 4}, {22, 16, 8}, {29, 23, 15}, {30, 8, -1}, {33, 11, -1},
                 {34, -1, 5}, {35, 12, -1}, {36, -1, 6}, {37, -1, 7}, {0, -1, -1}, {39, -1, -1}};
    for (const Bits& b : table) {
        EXPECT_EQ(m.InputBit(b.pin), b.in) << b.pin;
        EXPECT_EQ(m.OutputBit(b.pin), b.out) << b.pin;
    }
    EXPECT_FALSE(m.HasThc());
    // HasThc goes by the identification text, so it is false until that text is set.
    m.identText = "CncVantu+THC Morlane #00001234";
    EXPECT_TRUE(m.HasThc());
}

TEST(ModuleKinds, MappingTables)
{
    uint8_t pairs[8][2];
    // The start value -1 shows that a refused request still writes the count, as 0.
    int count = -1;
    EXPECT_FALSE(CncVantuModule::GetMappingTable(5, 2, pairs, count));
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(CncVantuModule::GetMappingTable(6, 0, pairs, count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(pairs[2][0], 26);
    EXPECT_EQ(pairs[2][1], 16);
    // Both arguments select the table: 5 with 17 gives four pairs, 5 with 9 only one, and 5 with 2
    // none at all.
    ASSERT_TRUE(CncVantuModule::GetMappingTable(5, 17, pairs, count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(pairs[1][0], 42);
    EXPECT_EQ(pairs[1][1], 17);
    ASSERT_TRUE(CncVantuModule::GetMappingTable(5, 9, pairs, count));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(CncVantuModule::GetMappingTable(3, 0, pairs, count));
    // This class has its own table, so the results above don't carry over to it.
    EXPECT_TRUE(MicroVantuModule::GetMappingTable(6, 16, pairs, count));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(MicroVantuModule::GetMappingTable(5, 37, pairs, count));
    EXPECT_FALSE(MicroVantuModule::GetMappingTable(6, 36, pairs, count));
}

TEST(ModuleKinds, NetKarvoAndNetKarvo2Rules)
{
    NetKarvoModule k;
    EXPECT_TRUE(k.CanBeOutput(6, 16));
    EXPECT_FALSE(k.CanBeOutput(6, 14));
    EXPECT_TRUE(k.CanBeOutput(3, 16));
    EXPECT_TRUE(k.CanBeOutput(5, 17));
    EXPECT_FALSE(k.CanBeOutput(5, 1));
    EXPECT_EQ(k.GetPinName(11), "EStop");
    EXPECT_EQ(k.GetPinName(2), "???");
    EXPECT_EQ(k.InputBit(31), 9);
    EXPECT_EQ(k.OutputBit(34), 5);

    NetKarvo2Module k2;
    EXPECT_EQ(k2.GetPinCount(), 50);
    EXPECT_TRUE(k2.CanBeOutput(5, 9));
    EXPECT_TRUE(k2.CanBeOutput(5, 17));
    EXPECT_FALSE(k2.CanBeOutput(3, 17));
    EXPECT_TRUE(k2.CanBeOutput(3, 9));
    EXPECT_FALSE(k2.CanBeOutput(3, 18));
    // For first argument 1 exactly one pin is allowed, pin 20, which the table below names EStop.
    for (int p = 0; p < 50; ++p)
        EXPECT_EQ(k2.CanBeInput(1, p), p == 20) << p;
    // The bits don't follow the pin order: pin 9 is output bit 14 but pin 10 is bit 8, and input
    // pin 23 has bit 0 while pin 21 has bit 3. Pin 45 lies within the 50 pins and still has
    // neither bit nor name.
    struct Bits {
        int pin, in, out;
        const char* name;
    } table[] = {{1, -1, 0, "Output1"}, {9, -1, 14, "Output9"}, {10, -1, 8, "Enable1"},
                 {16, -1, 15, "WDog"},  {17, -1, 17, "PWM"},    {20, 1, -1, "EStop"},
                 {21, 3, -1, "RefSw1"}, {23, 0, -1, "RefSw3"},  {26, 6, -1, "RefSw6"},
                 {27, 8, -1, "Input1"}, {36, 17, -1, "Input10"}, {42, 23, -1, "Status6"},
                 {45, -1, -1, "???"}};
    for (const Bits& b : table) {
        EXPECT_EQ(k2.InputBit(b.pin), b.in) << b.pin;
        EXPECT_EQ(k2.OutputBit(b.pin), b.out) << b.pin;
        EXPECT_EQ(k2.GetPinName(b.pin), b.name) << b.pin;
    }
}

TEST(ModuleKinds, MicroVantu)
{
    MicroVantuModule m;
    // The number in the name can differ from the local pin: 35 is shown as pin24, while 5 keeps
    // its number.
    EXPECT_EQ(m.GetPinName(35), "Lpt1 pin24");
    EXPECT_EQ(m.GetPinName(5), "Lpt1 pin5");
    EXPECT_EQ(m.InputBit(35), 12);
    EXPECT_TRUE(m.CanBeOutput(5, 1));
    EXPECT_FALSE(m.CanBeOutput(5, 16));
    EXPECT_FALSE(m.HasThc());
}

TEST(ModuleKinds, FerrixSharesInOutPins)
{
    FerrixModule f;
    EXPECT_EQ(f.GetPinCount(), 20);
    // Unlike pin 22 of CncVantuModule, an input and an output may hold the same pin here. The
    // second AllocOutput fails only because of the first one, and FreeOutput is enough to claim
    // the pin again while the input still holds it.
    EXPECT_TRUE(f.AllocOutput(3));
    EXPECT_TRUE(f.AllocInput(3));
    EXPECT_FALSE(f.AllocOutput(3));
    f.FreeOutput(3);
    EXPECT_TRUE(f.AllocOutput(3));
    EXPECT_FALSE(f.AllocOutput(9));
    EXPECT_TRUE(f.AllocInput(16));
    EXPECT_FALSE(f.AllocInput(17));
    EXPECT_EQ(f.NextFreeOutput(-1), 1);
    // Pin 3 is still held as an output at this point, so the search after 2 skips it and returns
    // 4.
    EXPECT_EQ(f.NextFreeOutput(2), 4);
    EXPECT_EQ(f.NextFreeInput(-1), 1);
    EXPECT_EQ(f.NextFreeInput(16), -1);
    EXPECT_EQ(f.GetPinName(0), "InOut Pin0");
    EXPECT_EQ(f.GetPinName(8), "InOut Pin8");
    EXPECT_EQ(f.GetPinName(9), "Input Pin1");
    EXPECT_EQ(f.InputBit(16), 15);
    EXPECT_EQ(f.OutputBit(9), -1);
}

TEST(ModuleKinds, ZilmoHandsets)
{
    // The constructor argument selects the handset layout, and with it the pin count, the names
    // and the bits: pin 10 is the coolant button for 0 and the exhaust button for 1.
    ZilmoModule z0(0);
    EXPECT_EQ(z0.GetPinCount(), 30);
    // A yes from CanBeOutput doesn't mean that the pin can be claimed: AllocOutput refuses 27,
    // although the pin has an output bit.
    EXPECT_TRUE(z0.CanBeOutput(99, 27));
    EXPECT_FALSE(z0.AllocOutput(27));
    EXPECT_TRUE(z0.AllocOutput(26));
    EXPECT_FALSE(z0.AllocOutput(26));
    EXPECT_EQ(z0.GetPinName(10), "coolant button");
    EXPECT_EQ(z0.GetPinName(15), "axis2 LED");
    EXPECT_EQ(z0.OutputBit(27), 14);
    EXPECT_EQ(z0.InputBit(12), 11);
    EXPECT_TRUE(z0.AllocInput(12));
    EXPECT_FALSE(z0.AllocInput(13));

    ZilmoModule z1(1);
    EXPECT_EQ(z1.GetPinCount(), 40);
    EXPECT_EQ(z1.GetPinName(10), "exhaust button");
    EXPECT_EQ(z1.GetPinName(32), "Y+ button");
    EXPECT_EQ(z1.OutputBit(13), 0);
    EXPECT_EQ(z1.OutputBit(25), 2);
    EXPECT_EQ(z1.OutputBit(14), -1);
    EXPECT_EQ(z1.InputBit(30), 15);
    EXPECT_TRUE(z1.CanBeInput(0, 37));
    EXPECT_FALSE(z1.CanBeInput(0, 2));
    EXPECT_EQ(z1.NextFreeOutput(-1), 13);
    // Output pins are not in one block: after 13 the next is 24, and pin 14 between them has no
    // output bit.
    EXPECT_EQ(z1.NextFreeOutput(13), 24);

    ZilmoModule z2(2);
    EXPECT_EQ(z2.GetPinName(1), "martix 1/1");
    // The first pins count four to a row: pin 8 has one full row before it, (8 - 1) / 4 = 1, and a
    // remainder of 3, so it is row 2, column 4.
    EXPECT_EQ(z2.GetPinName(8), "martix 2/4");
    EXPECT_EQ(z2.GetPinName(33), "martix 4/4");
    EXPECT_TRUE(z2.CanBeInput(0, 5));
    EXPECT_FALSE(z2.CanBeInput(0, 34));
}

TEST(ModuleKinds, EngraverMachines)
{
    EXPECT_FALSE(IsEngraverMachine(0));
    EXPECT_TRUE(IsEngraverMachine(1));
    EXPECT_TRUE(IsEngraverMachine(2));
    EXPECT_FALSE(IsEngraverMachine(3));
}
