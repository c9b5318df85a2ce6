// Machine-type and axis-set tables and the assignment of motor channels to
// logical axes.
#include "machine/axisconfig.h"
#include "machine/configstore.h"
#include "machinetest.h"

#include <gtest/gtest.h>
#include <vector>

using mtest::FileWith;

namespace {

// These numbers are axis names as stored per motor channel: 0 marks a free channel, 1 to 9 stand
// for X to W. The tests feed such names to an AxisConfig, from a parameter file through Load or
// from an array through Build, and then ask it which logical axis, motor channel or handwheel
// position came out. Build also depends on the global machine type, so the fixture resets the
// global data before each of its tests. The AxisTables tests at the end need no reset, because
// they only query tables and helpers by index.
enum { N0 = 0, NX, NY, NZ, NA, NB, NC, NU, NV, NW };

AxisConfig Built(std::initializer_list<int> names, int machineType = 0)
{
    // The type must be in the global parameters before Build runs, because it decides where names
    // after X, Y and Z are placed: with X Y U V, type 4 puts U on axis 3 and type 0 puts it on
    // axis 2.
    GetGeneralParams().MachineType = machineType;
    // Zeroed so that channels without a name count as free; the list may hold nine names at most,
    // since the loop does not check the bound.
    int ch[9] = {};
    int i = 0;
    for (int n : names)
        ch[i++] = n;
    AxisConfig c;
    c.Build(ch);
    return c;
}

} // namespace

class AxisConfigTest : public ::testing::Test {
protected:
    // Passing false leaves the axis set unbuilt. The reset also removes a machine type or axis
    // flags that an earlier test left in the globals.
    void SetUp() override { mtest::ResetMachineData(false); }
    qvtest::TempDir dir;
};

TEST_F(AxisConfigTest, GantryX)
{
    // Two channels named X make a gantry: channels 0 and 1 share axis 0, so Y on channel 2 becomes
    // axis 1 and Z on channel 3 axis 2. Three axes in use give the mask 7.
    auto f = FileWith(dir, "p.txt", "Axis#0=X\nAxis#1=X\nAxis#2=Y\nAxis#3=Z\nAxis#4=0\nAxis#5=0\n");
    AxisConfig c;
    c.Load(*f);
    EXPECT_EQ(c.EnabledMask(), 7);
    EXPECT_EQ(c.MasterChannel(0), 0);
    EXPECT_EQ(c.SlaveChannel(0), 1);
    EXPECT_EQ(c.SlaveChannel(1), -1);
    const int axisOf[9] = {0, 0, 1, 2, -1, -1, -1, -1, -1};
    for (int ch = 0; ch < 9; ++ch)
        EXPECT_EQ(c.AxisOfChannel(ch), axisOf[ch]) << ch;
    // Channels 4 and 5 are both free, yet only 5, which follows another free channel, answers
    // true. The result alone therefore does not tell that a channel drives an axis; AxisOfChannel
    // gives -1 for both.
    EXPECT_TRUE(c.IsSlaveChannel(1));
    EXPECT_FALSE(c.IsSlaveChannel(4));
    EXPECT_TRUE(c.IsSlaveChannel(5));
    EXPECT_EQ(c.LetterOfAxis(2), "Z");
    // Bit 0 belongs to the name 0 of the free channels, so the mask is 15 and not 14.
    EXPECT_EQ(c.NameMask(), (1 << 0) | (1 << NX) | (1 << NY) | (1 << NZ));
}

TEST_F(AxisConfigTest, FreeSlotsOfFurtherNames)
{
    AxisConfig mill = Built({NX, NY, NZ, NU});
    EXPECT_EQ(mill.LetterOfAxis(3), "U");
    EXPECT_EQ(mill.AxisOfLetter('U'), 3);
    EXPECT_EQ(mill.AxisOfLetter('A'), -1);
    EXPECT_EQ(mill.AxisOfLetter('Q'), -1);

    // On the foam cutter, axis 2 stays empty when there is no Z, and U and V go to 3 and 4. The
    // same names on type 0 close the gap and take 2 and 3.
    AxisConfig foam = Built({NX, NY, NU, NV}, 4);
    EXPECT_EQ(foam.AxisOfLetter('U'), 3);
    EXPECT_EQ(foam.AxisOfLetter('V'), 4);

    AxisConfig millUV = Built({NX, NY, NU, NV}, 0);
    EXPECT_EQ(millUV.AxisOfLetter('U'), 2);
    EXPECT_EQ(millUV.AxisOfLetter('V'), 3);

    AxisConfig full = Built({NX, NY, NZ, NA, NB, NC, NU, NV, NW});
    EXPECT_EQ(full.AxisOfLetter('U'), 6);
    EXPECT_EQ(full.AxisOfLetter('W'), 8);
    EXPECT_EQ(full.ChannelOfAxisLetter('W'), 8);
    EXPECT_EQ(full.AxisLetterOfChannel(7), "V");
}

TEST_F(AxisConfigTest, FreeSlotSearchStopsAtTheLastAxis)
{
    // Foam cutter: the search starts at axis 3, so only six further names
    // fit; the seventh and later stay unassigned and nothing is written
    // past axis 8.
    int ch[9] = {NX, NY, NU, NV, NW, 10, 11, 12, 13};
    GetGeneralParams().MachineType = 4;
    AxisConfig c;
    c.Build(ch);
    // X and Y take axes 0 and 1, then U, V, W, 10, 11 and 12 fill axes 3 to 8. Name 13 on channel
    // 8 finds no slot, so both its name and its channel report -1.
    EXPECT_EQ(c.EnabledMask(), 0x1FB); // axes 0, 1, 3..8
    EXPECT_EQ(c.AxisOfName(13), -1);
    EXPECT_EQ(c.AxisOfChannel(8), -1);
    EXPECT_EQ(c.NameOfAxis(8), 12);
    for (int n = 0; n < 9; ++n)
        EXPECT_GE(c.NameOfAxis(n), 0);
}

TEST_F(AxisConfigTest, LoadWithoutEntriesOrWithUnknownNames)
{
    auto none = FileWith(dir, "n.txt", "MachineType=0\n");
    AxisConfig c;
    c.Load(*none);
    EXPECT_EQ(c.EnabledMask(), 0);
    EXPECT_FALSE(c.IsAxisEnabled(0));

    // The same object is loaded again, which shows that a later Load can fill a record that an
    // empty file left without axes.
    auto one = FileWith(dir, "o.txt", "Axis#0=X\n");
    c.Load(*one);
    EXPECT_EQ(c.EnabledMask(), 1);

    // An unknown name is read as a free channel and does not make the load drop X on channel 0.
    auto odd = FileWith(dir, "q.txt", "Axis#0=X\nAxis#1=Q\n");
    c.Load(*odd);
    EXPECT_EQ(c.NameOfChannel(1), 0);
    EXPECT_EQ(c.AxisOfChannel(1), -1);
    EXPECT_FALSE(c.IsAxisEnabled(-1));
}

// Before the first build (a file without any "Axis#" entry) no axis is in
// use: no channel drives an axis, no letter or name has one, no axis has a
// motor or a handwheel position.
TEST_F(AxisConfigTest, AnUnbuiltRecordDrivesNothing)
{
    AxisConfig c;
    auto none = FileWith(dir, "n.txt", "MachineType=0\n");
    c.Load(*none);
    // The one index serves in turn as channel, axis and handwheel position; all three have nine
    // places.
    for (int i = 0; i < NumChannels; ++i) {
        EXPECT_FALSE(c.IsChannelActive(i)) << i;
        EXPECT_EQ(c.AxisOfChannel(i), -1) << i;
        EXPECT_EQ(c.MasterChannel(i), -1) << i;
        EXPECT_EQ(c.SlaveChannel(i), -1) << i;
        EXPECT_EQ(c.HandwheelAxis(i), -1) << i;
    }
    for (int k = 0; k < NumAxisNames; ++k)
        EXPECT_EQ(c.AxisOfName(k), -1) << k;
    for (char ch : std::string("XYZABCUVW"))
        EXPECT_EQ(c.AxisOfLetter(ch), -1) << ch;
}

// A parameter file that names no axis (the first start of a user who picked
// no predefined set) gets the axis set its machine type and set index name,
// as the configuration dialog shows it; a file that names axes keeps them.
TEST_F(AxisConfigTest, AFileWithoutAxisNamesGetsTheAxisSetOfItsMachineType)
{
    struct Case {
        const char* what;
        const char* text;
        int type, set, gantry;
        // The expected return value: true when the set was built from type, set and gantry, false
        // when the file's own names were kept.
        bool built;
        std::vector<int> channels; // the first channels' names, the rest free
    };
    const Case cases[] = {
        {"milling, first set", "MachineType=0\n", 0, 0, 0, true, {NX, NY, NZ}},
        {"milling, double X", "", 0, 0, 1, true, {NX, NX, NY, NZ}},
        {"milling, custom set", "", 0, 6, 0, true, {NX, NY, NZ}},
        {"knife cutter", "", 3, 0, 0, true, {NX, NY, NC}},
        {"foam cutter", "", 4, 0, 0, true, {NX, NY, NU, NV}},
        {"unknown type", "", 9, 3, 0, true, {NX, NY, NZ}},
        {"named axes stay", "Axis#0=X\nAxis#1=Y\n", 0, 0, 0, false, {NX, NY}},
    };
    for (const Case& c : cases) {
        auto file = FileWith(dir, "p.txt", c.text);
        AxisConfig config;
        EXPECT_EQ(LoadAxisConfigOrBuildSet(config, *file, c.type, c.set, c.gantry), c.built) << c.what;
        for (int ch = 0; ch < NumChannels; ++ch) {
            // Channels past the listed ones must be free, so names left over at the end would fail
            // here as well.
            const int want = ch < int(c.channels.size()) ? c.channels[ch] : N0;
            EXPECT_EQ(config.NameOfChannel(ch), want) << c.what << ", channel " << ch;
        }
        EXPECT_EQ(config.AxisOfLetter('X'), 0) << c.what;
    }
}

TEST_F(AxisConfigTest, SaveWritesTheChannelNames)
{
    // Name 20 lies beyond the enum and is written as X2. Free channels are written as "0", not
    // left out.
    AxisConfig c = Built({NX, NX, NY, NZ, 20});
    auto f = FileWith(dir, "p.txt", "");
    c.Save(*f);
    const char* expected[9] = {"X", "X", "Y", "Z", "X2", "0", "0", "0", "0"};
    for (int ch = 0; ch < 9; ++ch)
        EXPECT_EQ(mtest::Entry(*f, wxString::Format("Axis#%d", ch).c_str()), expected[ch]);
}

TEST_F(AxisConfigTest, ThreeMotorsOnOneAxisAndHomingDetach)
{
    // With three motors on X, the lowest channel is the master and the highest the slave; channel
    // 1 is neither, so it stays on axis 0 through both detach calls until AttachChannels brings 0
    // and 2 back.
    AxisConfig c = Built({NX, NX, NX, NY});
    EXPECT_EQ(c.MasterChannel(0), 0);
    EXPECT_EQ(c.SlaveChannel(0), 2);
    c.DetachMaster(0);
    EXPECT_EQ(c.AxisOfChannel(0), -1);
    EXPECT_EQ(c.AxisOfChannel(1), 0);
    c.DetachSlave(0);
    EXPECT_EQ(c.AxisOfChannel(2), -1);
    EXPECT_EQ(c.AxisOfChannel(1), 0);
    c.AttachChannels(0);
    EXPECT_EQ(c.AxisOfChannel(0), 0);
    EXPECT_EQ(c.AxisOfChannel(2), 0);
}

TEST_F(AxisConfigTest, DisplayMaskAndHandwheelOrder)
{
    MachineParams& mp = GetMachineParams();
    mp.Axis[0].HandwheelAxis = false; // X, Y, Z always take 0..2
    mp.Axis[4].HandwheelAxis = true;
    mp.Axis[5].HandwheelAxis = true;
    mp.Axis[3].HandwheelAxis = false;
    mp.Axis[6].DisplayAxis = true; // U not in use, still in the mask
    mp.Axis[1].DisplayAxis = true;
    // Axis 3 is switched off and skipped, so axes 4 and 5 move up to handwheel positions 3 and 4,
    // and the positions left over give -1.
    AxisConfig c = Built({NX, NY, NZ, NA, NB, NC});
    EXPECT_EQ(c.DisplayMask(), (1 << 1) | (1 << 6));
    EXPECT_TRUE(c.IsDisplayAxis(6));
    const int wheel[9] = {0, 1, 2, 4, 5, -1, -1, -1, -1};
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(c.HandwheelAxis(p), wheel[p]) << p;
}

TEST(AxisTables, Queries)
{
    EXPECT_EQ(GetMachineTypeCount(), 7);
    EXPECT_EQ(GetMachineTypeName(0), "Milling Machine");
    EXPECT_EQ(GetMachineTypeName(6), "Waterjet cutter");
    EXPECT_TRUE(GetMachineTypeName(7).empty());
    EXPECT_TRUE(GetMachineTypeName(-1).empty());
    EXPECT_EQ(GetAxisSetCount(0), 7);
    EXPECT_EQ(GetAxisSetCount(4), 2);
    EXPECT_EQ(GetAxisSetCount(7), 0);
    EXPECT_EQ(GetAxisSetName(0, 6), "Custom");
    EXPECT_EQ(GetAxisSetName(3, 0), "3 Axis XYC");
    EXPECT_EQ(GetAxisSetName(4, 0), "4 Axis XYUV");
    EXPECT_TRUE(GetAxisSetName(4, 2).empty());
    // An unknown type still yields an entry whose name can be read.
    EXPECT_STREQ(GetAxisSet(9, 0).name, "none");

    int ch[9];
    GetAxisSetChannels(ch, 0, 5);
    const int xyzbc[9] = {NX, NY, NZ, NB, NC, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ch[i], xyzbc[i]);
    // The array still holds X Y Z B C from the call before, so the zeros prove that an unknown set
    // clears it.
    GetAxisSetChannels(ch, 0, 99);
    for (int v : ch)
        EXPECT_EQ(v, 0);

    EXPECT_EQ(GetGantryModeCount(1, 0), 3);
    EXPECT_EQ(GetGantryModeName(1, 0, 2), "double Y");
    EXPECT_EQ(GetGantryModeIndex(0, 0, 3), 3);
    EXPECT_EQ(GetGantryModeCount(4, 0), 1);
    // Type 4 offers a single gantry mode, so a mode it does not have falls back to index 0.
    EXPECT_EQ(GetGantryModeIndex(4, 0, 1), 0);
    EXPECT_TRUE(GetGantryModeName(9, 0, 0).empty());

    EXPECT_EQ(MapAxisSetIndex(1, 0, 0), 0);
    EXPECT_EQ(MapAxisSetIndex(0, 1, 0), 1);
    EXPECT_EQ(MapAxisSetIndex(1, 0, 1), 0);
    EXPECT_EQ(MapAxisSetIndex(0, 2, 0), 0);
    EXPECT_EQ(MapAxisSetIndex(8, 0, 0), 0);

    for (int k = 0; k < NumAxisNames; ++k)
        EXPECT_EQ(IsRotaryAxisName(k), (k >= 4 && k <= 6) || (k >= 10 && k <= 18)) << k;
    // The second argument counts set bits from the low end, starting at 1: 0b1010 has bits 1 and
    // 3, so the second is 3 and a third does not exist. Bit 31 is tested because it makes the int
    // negative.
    EXPECT_EQ(FindSetBit(0b1010, 1), 1);
    EXPECT_EQ(FindSetBit(0b1010, 2), 3);
    EXPECT_EQ(FindSetBit(0b1010, 3), -1);
    EXPECT_EQ(FindSetBit(0b1010, 0), -1);
    EXPECT_EQ(FindSetBit(static_cast<int>(0x80000000u), 1), 31);
    EXPECT_EQ(CountSetBits(0b1011, 2), 2);
    EXPECT_EQ(CountSetBits(0b1011, 0), 0);
}

TEST(AxisTables, GantrySlaves)
{
    struct Case {
        std::vector<int> in;
        // A bit mask: 1 doubles X, 2 doubles Y and 4 doubles Z, so 3 doubles X and Y. Each copy
        // goes right behind its original and moves the later names up.
        int mode;
        bool ok;
        std::vector<int> out;
    } cases[] = {
        {{NX, NY, NZ}, 1, true, {NX, NX, NY, NZ}},
        {{NX, NY, NZ}, 3, true, {NX, NX, NY, NY, NZ}},
        {{NX, NY, NZ}, 6, true, {NX, NY, NY, NZ, NZ}},
        {{NX, NY, NZ, NA, NB, NC, NU, NV}, 1, true, {NX, NX, NY, NZ, NA, NB, NC, NU, NV}},
        {{NX, NY, NZ, NA, NB, NC, NU, NV}, 3, false, {NX, NY, NZ, NA, NB, NC, NU, NV}},
        {{NX, NY}, 4, true, {NX, NY}}, // no Z: nothing to double
    };
    for (const Case& c : cases) {
        int ch[9] = {};
        std::copy(c.in.begin(), c.in.end(), ch);
        // Eight names with mode 3 would need ten channels, so the call returns false and must
        // leave the array as it was, without a half-done X copy.
        EXPECT_EQ(AddGantrySlaves(ch, c.mode), c.ok);
        std::vector<int> got(ch, ch + 9);
        std::vector<int> want = c.out;
        want.resize(9, 0);
        EXPECT_EQ(got, want) << c.mode;
    }
}
