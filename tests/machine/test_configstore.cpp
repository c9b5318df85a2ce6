// Store logic of the machine configuration dialog's pages: ranged fields,
// the axis page checks, the assignment rows, jog lists, handwheel combo
// texts, radio groups, keep-out area, variables and the watch path.
#include "machine/configstore.h"
#include "machinetest.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// The same axis name numbers as in the channel arrays, with 0 for a free row or channel. The tests
// hand the dialog's raw input (field texts, ticks, selections) to the store functions and check
// the values that end up in the parameters. The axis page is the largest part: StoreAxisPage reads
// and limits the texts, reports conflicts through a callback and writes the corrected values into
// an AxisParams. The assignment, jog, combo, radio, keep-out and path functions work on small
// arrays or plain values. Only the assignment tests reset the global machine data first.
enum { N0 = 0, NX, NY, NZ, NA, NB, NC, NU, NV, NW };

// A consistent axis page in mm/s.
AxisPageInput GoodPage()
{
    // The values leave room under every check, so a test row can break one rule at a time: 100
    // steps/mm at 100 mm/s is 10000 steps/s, 500 mm/s² allows 750 mm/s, homing 20 is below 100,
    // inching 2 is below 20, and home 50 lies between -10 and 300.
    AxisPageInput in;
    in.resolution = "100";
    in.maxVelocity = "100";
    in.refVelocity = "20";
    in.refInching = "2";
    in.inching = true;
    in.stopAcceler = "1000";
    in.workAcceler = "500";
    in.maxJerk = "1";
    in.minPosition = "-10";
    in.maxPosition = "300";
    in.homePosition = "50";
    in.refOffset = "2";
    in.slaveOffset = "1";
    in.refTolerance = "0.5";
    in.backlash = "0.1";
    // Any test that expects the home position to be stored needs a mode other than 0; with 0 the
    // old position is kept.
    in.homeSwitchMode = 3;
    return in;
}

// Answers in order, recording what was asked.
struct Answers {
    std::vector<AxisPageCheck> asked;
    bool yes = true;
    // The callback holds a pointer to this object, so the object must outlive the store call. It
    // records each check in order and gives the same answer to all of them, read at the time of
    // the call.
    AxisPageAnswer Fn()
    {
        return [this](AxisPageCheck c) {
            asked.push_back(c);
            return yes;
        };
    }
};

} // namespace

TEST(ConfigStoreFields, RangedReading)
{
    // Text without a number ends at the lower bound in these rows, just as a number below the
    // range does; a number above it ends at the upper bound. An emptied field therefore still
    // gives a value the range allows.
    struct Case {
        const char* text;
        FieldRange range;
        double expected;
    } cases[] = {
        {"5", {1, 10}, 5},     {"", {1, 10}, 1},      {"0", {1, 100000}, 1},  {"abc", {0.01, 100}, 0.01},
        {"20", {1, 10}, 10},   {"-5", {-3, 3}, -3},   {"2.5", {0, 10}, 2.5},  {"1e9", {0, 7}, 7},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ReadRangedValue(c.text, c.range), c.expected) << c.text;
    EXPECT_EQ(ReadRangedInt("", 100, 2047), 100);
    EXPECT_EQ(ReadRangedInt("5000", 100, 2047), 2047);
    EXPECT_EQ(ReadRangedInt("-1999999", -999999, 999999), -999999);
    EXPECT_EQ(ReadRangedInt("123", -999999, 999999), 123);
}

TEST(ConfigStoreAxisPage, ConsistentPageStoresWithoutQuestions)
{
    AxisParams axis;
    Answers a;
    AxisPageInput in = GoodPage();
    in.display = in.handwheel = in.dirInverted = in.homeExclude = true;
    in.signalType = 1;
    // A time factor of 1 means the velocities are already per second and are stored as typed.
    StoreAxisPage(axis, in, 1.0, a.Fn());
    EXPECT_TRUE(a.asked.empty());
    EXPECT_DOUBLE_EQ(axis.Resolution, 100);
    EXPECT_DOUBLE_EQ(axis.MaxVelocity, 100);
    EXPECT_DOUBLE_EQ(axis.RefVelocity, 20);
    EXPECT_DOUBLE_EQ(axis.RefInching, 2);
    EXPECT_DOUBLE_EQ(axis.StopAcceler, 1000);
    EXPECT_DOUBLE_EQ(axis.WorkAcceler, 500);
    EXPECT_DOUBLE_EQ(axis.HomePosition, 50);
    EXPECT_DOUBLE_EQ(axis.RefOffset, 2);
    EXPECT_DOUBLE_EQ(axis.Backlash, 0.1);
    EXPECT_TRUE(axis.DisplayAxis && axis.HandwheelAxis && axis.DirInverted && axis.HomeExclude);
    EXPECT_EQ(axis.HomeSwitchMode, 3);
    EXPECT_EQ(axis.SignalType, 1);
}

// Each row: a change to the good page, the answer, what is asked and the
// stored result.
TEST(ConfigStoreAxisPage, ChecksAndCorrections)
{
    struct Case {
        const char* name;
        std::function<void(AxisPageInput&)> edit;
        // Velocities are divided by this before they are stored: 3000 per minute with factor 60
        // becomes 50 per second.
        double timeFactor;
        bool yes;
        // Compared as a whole list, so an extra, absent or reordered check fails the row.
        std::vector<AxisPageCheck> asked;
        std::function<void(const AxisParams&)> check;
    };
    using C = AxisPageCheck;
    // Frequency: 1000 steps/mm times 2000 mm/s is 2 MHz, above 1.6 MHz, so the velocity drops to
    // 1600. Ramp: 500 mm/s² over 1.5 seconds reaches 750 mm/s. Count: 2147483647 steps at 10^6
    // steps/mm is 2147.483647 mm, stored as 2147.483. The count rows also lower the velocities,
    // since the good page's 100 mm/s would break the frequency limit at that resolution. The home
    // position is limited after the travel range is corrected: 500 with swapped limits -100 and
    // 100 becomes 100.
    const Case cases[] = {
        {"per minute: 3000 stores 50", [](AxisPageInput& in) { in.maxVelocity = "3000"; in.refVelocity = "600"; in.refInching = "60"; },
         60, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.MaxVelocity, 50); EXPECT_DOUBLE_EQ(a.RefVelocity, 10); EXPECT_DOUBLE_EQ(a.RefInching, 1); }},
        {"frequency limit", [](AxisPageInput& in) { in.resolution = "1000"; in.maxVelocity = "2000"; in.workAcceler = "10000"; in.stopAcceler = "10000"; },
         1, true, {C::FrequencyLimit}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.MaxVelocity, 1600); }},
        {"ramp limit", [](AxisPageInput& in) { in.resolution = "1"; in.maxVelocity = "1600"; in.workAcceler = "500"; },
         1, true, {C::RampLimit}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.MaxVelocity, 750); }},
        {"homing equal max passes", [](AxisPageInput& in) { in.refVelocity = "100"; },
         1, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.RefVelocity, 100); }},
        {"homing above max, yes", [](AxisPageInput& in) { in.refVelocity = "150"; },
         1, true, {C::HomingAboveMax}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.RefVelocity, 100); }},
        {"homing above max, no keeps", [](AxisPageInput& in) { in.refVelocity = "150"; },
         1, false, {C::HomingAboveMax}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.RefVelocity, 150); }},
        {"inching above homing", [](AxisPageInput& in) { in.refInching = "30"; },
         1, true, {C::InchingAboveHoming}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.RefInching, 20); }},
        {"inching unticked stores 0", [](AxisPageInput& in) { in.inching = false; in.refInching = "999"; },
         1, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.RefInching, 0); }},
        {"swap, home clamped into swapped range", [](AxisPageInput& in) { in.minPosition = "100"; in.maxPosition = "-100"; in.homePosition = "500"; },
         1, true, {C::MinAboveMax}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.MinPosition, -100); EXPECT_DOUBLE_EQ(a.MaxPosition, 100); EXPECT_DOUBLE_EQ(a.HomePosition, 100); }},
        {"no swap keeps values", [](AxisPageInput& in) { in.minPosition = "100"; in.maxPosition = "-100"; },
         1, false, {C::MinAboveMax}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.MinPosition, 100); EXPECT_DOUBLE_EQ(a.MaxPosition, -100); }},
        // An emptied or 0 acceleration is read as the field's minimum, so
        // the ramp check no longer zeroes the velocity.
        {"work acceleration 0", [](AxisPageInput& in) { in.workAcceler = "0"; in.maxVelocity = "1"; in.refVelocity = "1"; in.refInching = "0.1"; },
         1, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.WorkAcceler, 1); EXPECT_DOUBLE_EQ(a.MaxVelocity, 1); }},
        {"emptied fields stay in range", [](AxisPageInput& in) { in.resolution = ""; in.maxVelocity = ""; in.refTolerance = ""; in.refVelocity = ""; in.refInching = ""; },
         1, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.Resolution, 1); EXPECT_DOUBLE_EQ(a.MaxVelocity, 0.001); EXPECT_DOUBLE_EQ(a.RefTolerance, 0.01); }},
        {"home offset below its minimum", [](AxisPageInput& in) { in.refOffset = "-5"; },
         1, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.RefOffset, 0); }},
        {"inside switch allows negative offset", [](AxisPageInput& in) { in.refOffset = "-5"; in.homeOffsetMin = -1000; },
         1, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.RefOffset, -5); }},
        // The controller counts a position in 32 bits: 3000 mm at 10^6
        // steps/mm would be 3e9 steps.
        {"travel beyond the step count", [](AxisPageInput& in) { in.resolution = "1000000"; in.maxVelocity = "1"; in.refVelocity = "0.5"; in.refInching = "0.1"; in.minPosition = "-3000"; in.maxPosition = "3000"; in.homePosition = "2500"; },
         1, true, {C::CountLimit}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.MinPosition, -2147.483); EXPECT_DOUBLE_EQ(a.MaxPosition, 2147.483); EXPECT_DOUBLE_EQ(a.HomePosition, 2147.483); }},
        {"travel at the step count passes", [](AxisPageInput& in) { in.resolution = "1000000"; in.maxVelocity = "1"; in.refVelocity = "0.5"; in.refInching = "0.1"; in.minPosition = "-2147.483"; in.maxPosition = "2147.483"; },
         1, true, {}, [](const AxisParams& a) { EXPECT_DOUBLE_EQ(a.MinPosition, -2147.483); EXPECT_DOUBLE_EQ(a.MaxPosition, 2147.483); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxisParams axis;
        // Each row starts from a new page and a new axis record, so no edit or stored value
        // carries over to the next row.
        AxisPageInput in = GoodPage();
        c.edit(in);
        Answers a;
        a.yes = c.yes;
        StoreAxisPage(axis, in, c.timeFactor, a.Fn());
        EXPECT_EQ(a.asked, c.asked);
        c.check(axis);
    }
}

TEST(ConfigStoreAxisPage, HomeSwitchNoneKeepsPositionAndSlaveFlagNeedsSlave)
{
    AxisParams axis;
    // Both start values differ from what the page holds, so a kept value can be told from a stored
    // one.
    axis.HomePosition = 42;
    axis.SlaveInverted = true;
    AxisPageInput in = GoodPage();
    in.homeSwitchMode = 0;
    in.homePosition = "";
    in.slaveEnabled = false;
    in.slaveInverted = false;
    // No callback is needed here, because this page breaks no rule. The empty home text would
    // otherwise be read as a number and replace the 42.
    StoreAxisPage(axis, in, 1.0, nullptr);
    EXPECT_DOUBLE_EQ(axis.HomePosition, 42);
    EXPECT_TRUE(axis.SlaveInverted);
    // With a slave present the same unticked flag is now stored and clears the old true.
    in.slaveEnabled = true;
    StoreAxisPage(axis, in, 1.0, nullptr);
    EXPECT_FALSE(axis.SlaveInverted);
}

TEST(ConfigStoreAxisPage, TextsNameTheLimits)
{
    EXPECT_TRUE(AxisPageCheckText(AxisPageCheck::FrequencyLimit).Contains("1.6MHz"));
    EXPECT_TRUE(AxisPageCheckText(AxisPageCheck::RampLimit).Contains("1.5 seconds"));
    EXPECT_TRUE(AxisPageCheckText(AxisPageCheck::CountLimit).Contains("2147483647"));
    // The count and ramp limits are notices: the value is corrected and the user has nothing to
    // decide. Swapping the limits is a question, and a no keeps them as typed.
    EXPECT_FALSE(IsAxisPageQuestion(AxisPageCheck::CountLimit));
    EXPECT_TRUE(IsAxisPageQuestion(AxisPageCheck::MinAboveMax));
    EXPECT_FALSE(IsAxisPageQuestion(AxisPageCheck::RampLimit));
}

class ConfigStoreAssignment : public ::testing::Test {
protected:
    // The rows are built into an AxisConfig, and building one depends on the global machine type.
    void SetUp() override { mtest::ResetMachineData(false); }
};

TEST_F(ConfigStoreAssignment, AllowedNamesAndPicks)
{
    // Bit n stands for name n, so this is 15. Bit 0 is the free name, which the slave rows
    // therefore allow too.
    const int used = (1 << 0) | (1 << NX) | (1 << NY) | (1 << NZ); // X Y Z in use
    struct Case {
        // In the masks, 0x3FE covers names 1 to 9, 0x38E the linear names X Y Z U V W, and 0x70
        // the rotary names A B C. A linear row offers its own name plus the unused linear ones.
        int type, current;
        int allowed, picked;
    } cases[] = {
        {RowDisabled, NZ, ((1 << NZ) | (~used & 0x3FE)) | 1, 0},
        {RowLinear, 0, (0x38E & ~used) | 1, NU},
        {RowLinear, NZ, ((1 << NZ) | (0x38E & ~used)) | 1, NZ},
        {RowRotary, NZ, 0x70 | 1, NA},
        {RowSlave, 0, used, NX},
        {RowSlave, NY, used, NY},
    };
    for (const Case& c : cases) {
        int allowed = AllowedRowNames(c.type, c.current, used);
        EXPECT_EQ(allowed, c.allowed) << c.type << " " << c.current;
        // A current name that is allowed stays, as Z does in a linear row; otherwise the lowest
        // allowed name is taken, so Z in a rotary row becomes A. A free linear row gets U although
        // bit 0 is allowed, and a disabled row always gets 0.
        EXPECT_EQ(PickRowName(c.type, c.current, allowed), c.picked) << c.type << " " << c.current;
    }
    // No rotary name left: the row keeps its name, which the choice cannot show.
    const int allRotaryUsed = used | 0x70;
    EXPECT_EQ(PickRowName(RowRotary, 0, AllowedRowNames(RowRotary, 0, allRotaryUsed)), 0);
}

TEST_F(ConfigStoreAssignment, RowsBuildTheAssignment)
{
    // The page has eight rows but there are nine channels; the last one must come out free.
    const int rows[8] = {NX, NX, NY, NZ, NA, 0, 0, 0};
    AxisConfig c;
    BuildAssignmentFromRows(c, rows);
    EXPECT_EQ(c.SlaveChannel(0), 1);
    EXPECT_EQ(c.NameOfChannel(8), 0);
    // A row counts as a slave when it repeats the name of the row before, as the second X does.
    // Rows 6 and 7 repeat a 0 and must still be disabled.
    const int types[8] = {RowLinear, RowSlave, RowLinear, RowLinear, RowRotary, RowDisabled, RowDisabled, RowDisabled};
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(RowTypeOf(c, ch), types[ch]) << ch;
}

TEST_F(ConfigStoreAssignment, AxisSetWithGantry)
{
    int ch[NumChannels];
    // The array has no start values, so the test has to stop here if the call fails instead of
    // reading it.
    ASSERT_TRUE(AxisSetChannelsWithGantry(ch, 0, 0, 0));
    EXPECT_EQ(std::vector<int>(ch, ch + 4), (std::vector<int>{NX, NY, NZ, 0}));
    // Mode 1 puts the second X on channel 1 and moves Y and Z up by one.
    ASSERT_TRUE(AxisSetChannelsWithGantry(ch, 0, 0, 1)); // double X
    EXPECT_EQ(std::vector<int>(ch, ch + 5), (std::vector<int>{NX, NX, NY, NZ, 0}));
}

TEST(ConfigStoreJog, InsertDeletePack)
{
    // A jog list has five slots with the entries ascending and zeros behind them. A duplicate, a
    // negative value or a full list is refused, and the list then stays unchanged.
    struct Case {
        std::vector<double> before;
        double value;
        bool stored;
        std::vector<double> after;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 100, true, {100, 0, 0, 0, 0}},
        {{100, 1000, 0, 0, 0}, 500, true, {100, 500, 1000, 0, 0}},
        {{100, 1000, 0, 0, 0}, 5000, true, {100, 1000, 5000, 0, 0}},
        {{100, 1000, 0, 0, 0}, 1000, false, {100, 1000, 0, 0, 0}},
        {{1, 2, 3, 4, 0}, 0.5, true, {0.5, 1, 2, 3, 4}},
        {{1, 2, 3, 4, 0}, 9, true, {1, 2, 3, 4, 9}},
        {{1, 2, 3, 4, 5}, 9, false, {1, 2, 3, 4, 5}},
        {{1, 2, 0, 0, 0}, -3, false, {1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        double s[5];
        std::copy(c.before.begin(), c.before.end(), s);
        EXPECT_EQ(InsertJogEntry(s, c.value), c.stored) << c.value;
        EXPECT_EQ(std::vector<double>(s, s + 5), c.after) << c.value;
    }
    double s[5] = {1, 2, 3, 4, 5};
    // The later entries close the gap and a 0 fills the last slot. Index 7 lies outside the list
    // and changes nothing, so four entries remain.
    DeleteJogEntry(s, 1);
    EXPECT_EQ(std::vector<double>(s, s + 5), (std::vector<double>{1, 3, 4, 5, 0}));
    DeleteJogEntry(s, 7);
    EXPECT_EQ(CountJogEntries(s), 4);
    // An edited file with a gap and an unsorted entry.
    double gap[5] = {500, 0, 100, 0, 2000};
    // Packing must come before the insert: it drops the gaps and sorts, which gives 1000 its right
    // place between 500 and 2000.
    PackJogEntries(gap);
    EXPECT_EQ(std::vector<double>(gap, gap + 5), (std::vector<double>{100, 500, 2000, 0, 0}));
    EXPECT_TRUE(InsertJogEntry(gap, 1000));
    EXPECT_EQ(std::vector<double>(gap, gap + 5), (std::vector<double>{100, 500, 1000, 2000, 0}));
    // A list stored descending: each list position tells where its value went;
    // a position at or past the entries ("rapid") keeps its number.
    double down[5] = {3000, 0, 1000, 300, 60};
    int moved[5];
    // The map counts entries without the gaps, not array slots: the list reads 3000, 1000, 300,
    // 60, so position 1 is 1000 and moves to 2, while position 3 is 60 and moves to 0.
    PackJogEntries(down, &moved);
    EXPECT_EQ(std::vector<double>(down, down + 5), (std::vector<double>{60, 300, 1000, 3000, 0}));
    EXPECT_EQ(std::vector<int>(moved, moved + 5), (std::vector<int>{3, 2, 1, 0, 4}));
    // With four entries, 4 and 7 lie past the end and -1 means no choice; these must come back
    // unchanged and without a look into the five-element map.
    const std::pair<int, int> indices[] = {{0, 3}, {2, 1}, {4, 4}, {-1, -1}, {7, 7}};
    for (const auto& [index, expected] : indices)
        EXPECT_EQ(MovedJogIndex(index, moved, 4), expected) << index;
}

TEST(ConfigStoreJog, ComboTexts)
{
    // A selection from the list sets the index and leaves the value alone. With -1 the number at
    // the start of the text is used and a unit behind it ignored; text without a number gives 1.
    struct Case {
        int selection;
        const char* text;
        int index;
        double value;
    } cases[] = {
        {-1, "1500 mm/min", -1, 1500}, {-1, "mm/min", -1, 1}, {-1, "", -1, 1},
        {2, "whatever", 2, 77},        {-1, "0.25mm", -1, 0.25}, {-1, "-3", -1, -3},
    };
    for (const Case& c : cases) {
        // Start values that no typed text in the table produces, so an output the function did not
        // touch shows up: the row with selection 2 expects the 77 to survive.
        int index = 99;
        double value = 77;
        ReadComboText(c.selection, c.text, &index, &value);
        EXPECT_EQ(index, c.index) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    // The third argument is passed through only while the flag is false.
    EXPECT_DOUBLE_EQ(SliderAccFactor(3, false, 17.5), 17.5);
    EXPECT_DOUBLE_EQ(SliderAccFactor(3, true, 17.5), 15.0);
}

TEST(ConfigStoreGroups, RadioIntervalsKeepout)
{
    // With no button selected (-1) the second argument is the result; a real selection wins, even
    // button 0.
    EXPECT_EQ(RadioGroupValue(-1, 2), 2);
    EXPECT_EQ(RadioGroupValue(0, 2), 0);
    // The second flag counts only when the first is set, so the three results are 0, 1 and 2.
    EXPECT_EQ(HomeAfterStopValue(false, true), 0);
    EXPECT_EQ(HomeAfterStopValue(false, false), 0);
    EXPECT_EQ(HomeAfterStopValue(true, false), 1);
    EXPECT_EQ(HomeAfterStopValue(true, true), 2);
    // An unticked interval is stored as 0 whatever its text says; a ticked one is limited to the
    // range, so 500 becomes 100.
    EXPECT_DOUBLE_EQ(IntervalValue(false, "50", {0, 100}), 0);
    EXPECT_DOUBLE_EQ(IntervalValue(true, "50", {0, 100}), 50);
    EXPECT_DOUBLE_EQ(IntervalValue(true, "500", {0, 100}), 100);

    const double lo[3] = {0, 10, -5}, hi[3] = {100, 5, -5};
    // The result has one bit per axis: Y runs from 10 to 5 and sets bit 1, which is 2.
    EXPECT_EQ(KeepoutBadAxes(lo, hi), 2); // Y only; equal limits pass
    const double hi2[3] = {100, 50, 0};
    EXPECT_EQ(KeepoutBadAxes(lo, hi2), 0);
    // The bits alternate per axis, lower then upper: lower X is 1, upper Y is 8, lower Z is 16 and
    // upper Z is 32.
    const bool lt[3] = {true, false, true}, ut[3] = {false, true, true};
    EXPECT_EQ(KeepoutMaskOf(lt, ut), 1 | 8 | 16 | 32);
}

TEST(ConfigStoreGroups, VariablesAndWatchPath)
{
    // A start value that must survive the three refused texts, since a refusal may not overwrite
    // the variable.
    double v = 5;
    EXPECT_FALSE(ReadVariableText("OVFL", &v));
    EXPECT_FALSE(ReadVariableText("-OVFL", &v));
    EXPECT_FALSE(ReadVariableText("", &v));
    EXPECT_DOUBLE_EQ(v, 5);
    EXPECT_TRUE(ReadVariableText(" 2.5 ", &v));
    EXPECT_DOUBLE_EQ(v, 2.5);

    // A path gets exactly one slash at its end, so a file name can be appended directly. The empty
    // path stays empty, because a slash would turn it into the root folder.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"/tmp/watch", "/tmp/watch/"}, {"/tmp/watch/", "/tmp/watch/"},
                 {"/tmp/watch//", "/tmp/watch/"}, {"/", "/"}, {"rel/dir", "rel/dir/"}};
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeWatchPath(c.in), c.out) << c.in;
}
