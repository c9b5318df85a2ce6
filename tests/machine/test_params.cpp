// General parameters, the machine parameter set with its clamps, the work
// offsets and park position: reading and writing "ParameterTable.txt".
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machinetest.h"

#include "config/constants.h"
#include "config/paths.h"

#include "config/parafile.h"
#include "machine/configstore.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using mtest::Entry;
using mtest::FileWith;
using mtest::LineOf;

// Fixture for all tests here. Googletest builds a new object for each test, so dir starts as a
// fresh folder and file names such as "p.txt" can be reused. SetUp resets the machine data because
// several tests change the sets behind GetGeneralParams() and GetMachineParams(), which outlive a
// single test and would otherwise carry over into the next.
class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override { mtest::ResetMachineData(); }
    qvtest::TempDir dir;
};

// --- general parameters ---------------------------------------------------------

TEST_F(ParamsTest, GeneralDefaultsOfMissingFolders)
{
    // Only MachineType is in the file, so both folder names must come from the defaults. The entry
    // ends in "\r\n" while other tests use "\n"; both line ends have to read alike.
    auto f = FileWith(dir, "p.txt", "MachineType=5\r\n");
    GeneralParams gp;
    gp.Read(*f, true);
    EXPECT_EQ(gp.MachineType, 5);
    EXPECT_EQ(gp.MacroDir, "macros");
    EXPECT_EQ(gp.IconDir, "icons");
    // Paths takes no parameter set as an argument and works from the one behind
    // GetGeneralParams(), so the local gp has no effect on the folders until it is copied there.
    // The relative name is then appended to the parameter folder.
    GetGeneralParams() = gp;
    EXPECT_EQ(Paths::GetMacroDir(), Paths::GetParameterDir() + "/macros");
    EXPECT_EQ(Paths::GetIconDir(), Paths::GetParameterDir() + "/icons");
}

TEST_F(ParamsTest, GeneralClampsAndReplaceSwitches)
{
    // Each value breaks one rule. A divider of 0.5 and a jog speed of 0 are raised to 1, and a
    // maximum voltage of 100 below the minimum of 120 is raised to 120, so the minimum wins.
    // ReplacePerm=0 switches off both replace switches although the file sets them to 1.
    auto f = FileWith(dir, "p.txt",
                      "ThcDivider=0.5\nThcMinVolt=120\nThcMaxVolt=100\nThcJogSpeed=0\n"
                      "ReplacePerm=0\nDoReplaceF=1\nDoReplaceS=1\n");
    GeneralParams gp;
    gp.Read(*f, true);
    EXPECT_DOUBLE_EQ(gp.ThcDivider, 1);
    EXPECT_DOUBLE_EQ(gp.ThcMinVolt, 120);
    EXPECT_DOUBLE_EQ(gp.ThcMaxVolt, 120);
    EXPECT_DOUBLE_EQ(gp.ThcJogSpeed, 1);
    EXPECT_FALSE(gp.DoReplaceF);
    EXPECT_FALSE(gp.DoReplaceS);
    // The switches were cleared in the object while reading, so writing back replaces the file's
    // DoReplaceF=1 with 0. A later read finds it off even if ReplacePerm is then set.
    gp.Write(*f, true);
    EXPECT_EQ(Entry(*f, "DoReplaceF"), "0");

    // The counterpart: with ReplacePerm=1 the stored DoReplaceF survives, and DoReplaceS, which
    // the file does not hold, stays off.
    auto g = FileWith(dir, "q.txt", "ReplacePerm=1\nDoReplaceF=1\n");
    GeneralParams kept;
    kept.Read(*g, true);
    EXPECT_TRUE(kept.DoReplaceF);
    EXPECT_FALSE(kept.DoReplaceS);
}

// A number that is no finite number ("nan", "inf") is refused: the field
// keeps the value it had, so no feed, speed, acceleration or limit of the
// machine becomes one.
TEST_F(ParamsTest, GeneralValuesThatAreNoFiniteNumberKeepTheirValue)
{
    // MinS is the one good entry and comes last, which shows that refusing the entries before it
    // neither stops the read nor discards the rest of the file.
    auto f = FileWith(dir, "p.txt",
                      "DefaultFeed=nan\nCvAcceler=inf\nMaxS=-inf\nTrajectTol=nan\nThcJogSpeed=nan\n"
                      "AtcKeepoutMax_02=inf\nLubeDistM=nan\nMinS=100\n");
    GeneralParams gp;
    // These values are set before the read so that a refused entry can be recognised by its old
    // value. ThcJogSpeed is 200, above its lower clamp of 1, so the clamp cannot be what produced
    // the result.
    gp.DefaultFeed = 1000;
    gp.CvAcceler = 500;
    gp.MaxS = 24000;
    gp.TrajectTol = 0.01;
    gp.ThcJogSpeed = 200;
    gp.AtcKeepoutMax[2] = 50;
    gp.LubeDistM = 20;
    gp.Read(*f, true);
    EXPECT_EQ(gp.DefaultFeed, 1000);
    EXPECT_EQ(gp.CvAcceler, 500);
    EXPECT_EQ(gp.MaxS, 24000);
    EXPECT_EQ(gp.TrajectTol, 0.01);
    EXPECT_EQ(gp.ThcJogSpeed, 200);
    EXPECT_EQ(gp.AtcKeepoutMax[2], 50);
    EXPECT_EQ(gp.LubeDistM, 20);
    EXPECT_EQ(gp.MinS, 100);
}

TEST_F(ParamsTest, DemoModeBits)
{
    // DemoMode is a pair of independent bits: 1 stands for demo mode and 2 for controller hardware
    // being present. Mode 3 sets both, so a comparison with 1 or 2 instead of a bit test would
    // fail on the last row.
    struct {
        int mode;
        bool demo, hardware;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (auto c : cases) {
        GeneralParams gp;
        gp.DemoMode = c.mode;
        EXPECT_EQ(gp.IsDemoMode(), c.demo) << c.mode;
        EXPECT_EQ(gp.HasControllerHardware(), c.hardware) << c.mode;
    }
}

TEST_F(ParamsTest, GeneralWriteControllerAddressOnlyWhenAsked)
{
    // The second argument of Read and Write decides whether ControllerAdr takes part. With false,
    // Read leaves the field empty even though the file has an address.
    auto f = FileWith(dir, "p.txt", "ControllerAdr=00:11:22:33:44:55\r\n");
    GeneralParams gp;
    gp.Read(*f, false);
    EXPECT_TRUE(gp.ControllerAdr.empty());
    // A different address in the object makes an unwanted write visible: with false, the file must
    // keep the address it had.
    gp.ControllerAdr = "AA:BB:CC:DD:EE:FF";
    gp.Write(*f, false);
    EXPECT_EQ(Entry(*f, "ControllerAdr"), "00:11:22:33:44:55");

    // In a file without the key, false must not even create an empty entry, hence the check for
    // line -1 and not for an empty value. With true the same object writes its address.
    auto empty = FileWith(dir, "e.txt", "");
    gp.Write(*empty, false);
    EXPECT_EQ(LineOf(*empty, "ControllerAdr"), -1);
    gp.Write(*empty, true);
    EXPECT_EQ(Entry(*empty, "ControllerAdr"), "AA:BB:CC:DD:EE:FF");
}

TEST_F(ParamsTest, GeneralWriteOrderAndWrittenOnlyKeys)
{
    auto f = FileWith(dir, "p.txt", "");
    GeneralParams gp;
    // An entry takes one line of the file, so a line break inside a value is stored as a backslash
    // and an "n" and turned back into a break on reading. Written raw, "lines" would end up as a
    // line of its own.
    gp.MachineDescr = "two\nlines";
    gp.AtcKeepoutMin = Point3(1, 2, 3);
    gp.Write(*f, true);
    EXPECT_EQ(f->GetLine(0), "Language=");
    EXPECT_EQ(f->GetLine(1), "MachineType=0");
    EXPECT_EQ(f->GetLine(2), "MachineDescr=two\\nlines");
    EXPECT_EQ(Entry(*f, "Version"), Constants::VersionText().utf8_string());
    EXPECT_EQ(Entry(*f, "AppName"), "Quorvane2");
    EXPECT_EQ(f->GetLine(f->GetLineCount() - 1), "MistNozzles=0");
    // Keep-out limits alternate Min, Max per index.
    int first = LineOf(*f, "AtcKeepoutMin_00");
    // Stops the test here if the key is missing, because the line numbers below are counted from
    // first and would mean nothing when it is -1.
    ASSERT_GE(first, 0);
    const char* order[] = {"AtcKeepoutMin_00", "AtcKeepoutMax_00", "AtcKeepoutMin_01",
                           "AtcKeepoutMax_01", "AtcKeepoutMin_02", "AtcKeepoutMax_02"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f->GetLine(first + i).BeforeFirst('='), order[i]);
    // Two lines per index put the minimum of index 2 at offset 4. Its value is the z of Point3(1,
    // 2, 3), and a whole number is written with one decimal, "3.0".
    EXPECT_EQ(f->GetLine(first + 4), "AtcKeepoutMin_02=3.0");

    // Version and AppName change nothing when read.
    f->SetEntry("Version", "V0");
    GeneralParams back;
    back.Read(*f, true);
    EXPECT_EQ(back.MachineDescr, "two\nlines");
    EXPECT_DOUBLE_EQ(back.AtcKeepoutMin[1], 2);
}

TEST_F(ParamsTest, GeneralRoundTripOfEveryField)
{
    // The values are chosen to get through the clamps unchanged: ThcDivider and ThcJogSpeed are at
    // least 1, and ReplacePerm is on, since DoReplaceS would otherwise come back as false. A new
    // value outside the limits would fail here through clamping and not through a lost field.
    GeneralParams gp;
    gp.Language = "de";
    gp.MachineType = 3;
    gp.MaxStopAngle = 12.5;
    gp.ThcDivider = 50;
    gp.ThcJogSpeed = 3;
    gp.ThcAutoMode = 1;
    gp.ReplacePerm = true;
    gp.DoReplaceS = true;
    gp.ReplaceSby = 12000;
    gp.ControllerAdr = "00:0A:35:01:02:03";
    gp.DemoMode = 2;
    gp.MacroDir = "mymacros";
    gp.WatchFileDir = "/tmp/watch";
    gp.AtcKeepoutMax = Point3(-1, -2.25, 7);
    gp.AtcHasKeepout = true;
    gp.MaintPdfName = "maint.pdf";
    gp.LubePulsSecs = 2.5;
    gp.MistNozzles = 2;
    auto f = FileWith(dir, "p.txt", "");
    gp.Write(*f, true);
    GeneralParams back;
    back.Read(*f, true);
    EXPECT_EQ(back.Language, "de");
    EXPECT_EQ(back.MachineType, 3);
    EXPECT_DOUBLE_EQ(back.MaxStopAngle, 12.5);
    EXPECT_DOUBLE_EQ(back.ThcDivider, 50);
    EXPECT_EQ(back.ThcAutoMode, 1);
    EXPECT_TRUE(back.DoReplaceS);
    EXPECT_DOUBLE_EQ(back.ReplaceSby, 12000);
    EXPECT_EQ(back.ControllerAdr, "00:0A:35:01:02:03");
    EXPECT_EQ(back.DemoMode, 2);
    EXPECT_EQ(back.MacroDir, "mymacros");
    // IconDir is not set above, so this checks that an untouched folder name still comes back as
    // its default after a write and a read.
    EXPECT_EQ(back.IconDir, "icons");
    EXPECT_EQ(back.WatchFileDir, "/tmp/watch");
    EXPECT_DOUBLE_EQ(back.AtcKeepoutMax[1], -2.25);
    EXPECT_TRUE(back.AtcHasKeepout);
    EXPECT_EQ(back.MaintPdfName, "maint.pdf");
    EXPECT_DOUBLE_EQ(back.LubePulsSecs, 2.5);
    EXPECT_EQ(back.MistNozzles, 2);
}

// --- machine parameter set ---------------------------------------------------------

TEST_F(ParamsTest, AxesOfAnEmptyFileAreClamped)
{
    // With no entries at all, what remains are the least values ReadAxes allows for an axis, so no
    // resolution, speed or acceleration is left at zero, where it could end up as a divisor.
    auto f = FileWith(dir, "p.txt", "");
    MachineParams mp;
    mp.ReadAxes(*f);
    for (const AxisParams& a : mp.Axis) {
        EXPECT_DOUBLE_EQ(a.Resolution, 1);
        EXPECT_DOUBLE_EQ(a.MaxVelocity, 0.1);
        EXPECT_DOUBLE_EQ(a.RefVelocity, 0.01);
        EXPECT_DOUBLE_EQ(a.WorkAcceler, 0.1);
        EXPECT_DOUBLE_EQ(a.StopAcceler, 0.1);
        EXPECT_DOUBLE_EQ(a.MinPosition, 0);
        EXPECT_DOUBLE_EQ(a.HomePosition, 0);
    }
    // These values are derived from the axes. MaxFeed equals the highest axis speed, here 0.1, and
    // PositionEpsilon is half a step of the finest axis: 0.5 / 1 step per mm = 0.5.
    EXPECT_DOUBLE_EQ(mp.MinFeed, 0.01);
    EXPECT_DOUBLE_EQ(mp.MaxFeed, 0.1);
    EXPECT_DOUBLE_EQ(mp.PositionEpsilon, 0.5);
    EXPECT_DOUBLE_EQ(mp.JogSpeed[0], 100);
    EXPECT_DOUBLE_EQ(mp.JogStep[0], 1);
    EXPECT_DOUBLE_EQ(mp.WheelAccFactor, 50);
}

TEST_F(ParamsTest, SingleKeysAreClampedOnlyByTheNextClamp)
{
    // Reading takes these three entries as they stand, even 0 and a negative step. Code that uses
    // the fields straight after ReadAxes can therefore meet values outside their limits.
    auto f = FileWith(dir, "p.txt", "JogSpeed_00=0\nJogStep_01=-3\nWheelAccFactor=0\n");
    MachineParams mp;
    mp.ReadAxes(*f);
    EXPECT_DOUBLE_EQ(mp.JogSpeed[0], 0);
    EXPECT_DOUBLE_EQ(mp.JogStep[1], -3);
    // WriteAxes clamps before it writes, so the file gets corrected values. A jog speed of 0 and a
    // wheel factor of 0 go back to 100 and 50, while a step of -3 becomes 0 and not the 1 an empty
    // file gives.
    mp.WriteAxes(*f);
    EXPECT_EQ(Entry(*f, "JogSpeed_00"), "100.0");
    EXPECT_EQ(Entry(*f, "JogStep_01"), "0.0");
    EXPECT_EQ(Entry(*f, "WheelAccFactor"), "50.0");
}

TEST_F(ParamsTest, AxisClampCases)
{
    MachineParams mp;
    // A travel that ends before it starts is closed up at its start: the maximum of 5 is raised to
    // the minimum of 10, and the home position of 20 is then limited to 10. The home position
    // depends on the corrected maximum, so the two have to be clamped in that order.
    mp.Axis[0].MinPosition = 10;
    mp.Axis[0].MaxPosition = 5;
    mp.Axis[0].HomePosition = 20;
    // Neither acceleration may be a smaller number than the axis speed, so 50 and 100 are both
    // raised to 200.
    mp.Axis[1].MaxVelocity = 200;
    mp.Axis[1].WorkAcceler = 50;
    mp.Axis[1].StopAcceler = 100;
    // Two axes with different resolutions show that the finest one counts: 0.5 / 1000 = 0.0005,
    // where axis 0 alone would give 0.5 / 200 = 0.0025.
    mp.Axis[0].Resolution = 200;
    mp.Axis[2].Resolution = 1000;
    mp.ClampAxes();
    EXPECT_DOUBLE_EQ(mp.Axis[0].MaxPosition, 10);
    EXPECT_DOUBLE_EQ(mp.Axis[0].HomePosition, 10);
    EXPECT_DOUBLE_EQ(mp.Axis[1].WorkAcceler, 200);
    EXPECT_DOUBLE_EQ(mp.Axis[1].StopAcceler, 200);
    EXPECT_DOUBLE_EQ(mp.PositionEpsilon, 0.0005);
}

// Values no configuration dialog would take: a value that is no finite
// number is refused (the field keeps what it had), a resolution, speed,
// acceleration or travel of an axis in use outside the dialog's ranges (or
// the controller's step frequency and ramp limits) takes the value it had
// (brought into the range where that one is not in it, never the end of the
// range the damaged value lies beyond),
// and a travel that would end at or below its start keeps the ends it had.
// Each is named with its key, its value and what is used instead.
struct DamagedCase {
    const char* name;
    const char* text;
    // A pointer to a member lets each row choose the field it checks, so one test body serves
    // every kind of damage; axis is the index into MachineParams::Axis.
    double AxisParams::*field;
    int axis;
    double want;
    // The notes are compared by position, so they must be listed in the order the read reports
    // them. An empty list means the read has nothing to report.
    std::vector<std::pair<const char*, double>> notes; // key, used
};
// Googletest finds this overload by the argument's type and prints the case name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// Deriving from ParamsTest brings along the reset in SetUp and the temporary folder; the second
// base supplies GetParam().
class DamagedParameters : public ParamsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedParameters, AreRefusedOrBroughtIntoRangeAndNamed)
{
    const DamagedCase& c = GetParam();
    auto f = FileWith(dir, "ParameterTable.txt", c.text);
    MachineParams mp;
    // Only axis 1 gets a travel beforehand. Rows on that axis can tell a kept end (400) from a
    // plain zero, while for the other axes the value before the read is 0.
    mp.Axis[1].MinPosition = 0; // the set before the read: Y 0..400
    mp.Axis[1].MaxPosition = 400;
    mp.ReadAxes(*f);
    EXPECT_DOUBLE_EQ(mp.Axis[c.axis].*c.field, c.want);
    // Whatever the row damages, every axis has to end up with finite travel ends, a speed within
    // the dialog's limit and an acceleration above zero, because these hold for the whole set and
    // not just the field under test.
    for (const AxisParams& a : mp.Axis) {
        EXPECT_TRUE(std::isfinite(a.MinPosition) && std::isfinite(a.MaxPosition));
        EXPECT_TRUE(std::isfinite(a.MaxVelocity) && a.MaxVelocity <= AxisPageRanges::MaxVelocity);
        EXPECT_TRUE(std::isfinite(a.WorkAcceler) && a.WorkAcceler > 0);
    }
    const auto& notes = LastParameterReadNotes();
    // Must be an ASSERT: the loop below indexes both lists by the same i, and a shorter c.notes
    // would be read past its end.
    ASSERT_EQ(notes.size(), c.notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].key, c.notes[i].first);
        EXPECT_DOUBLE_EQ(notes[i].used, c.notes[i].second) << notes[i].key;
    }
    // The message is built from the notes of the last read and only takes the file name as an
    // argument, so it has to be fetched before another read replaces them. Without notes it is
    // empty, not a heading with nothing under it.
    const wxString text = ParameterReadNotesText(f->GetName());
    if (!c.notes.empty()) {
        EXPECT_TRUE(text.Contains(f->GetName())) << text;
        EXPECT_TRUE(text.Contains(wxString(c.notes[0].first) + "=")) << text;
        EXPECT_TRUE(text.Contains("is used instead")) << text;
    } else {
        EXPECT_TRUE(text.empty()) << text;
    }
}

// The name function gives each test its row's name, so names must be unique and use only letters
// and digits. In "BothEndsTurnedRoundKeepTheEnd" the minimum of 10 is accepted and only the
// maximum of 5 is refused, leaving 400. At 10^6 steps/mm a signed 32-bit count reaches about 2147
// mm, so -2000 passes while 3000, -3000 and -2500 are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedParameters,
    ::testing::Values(
        DamagedCase{"MinusInfinityMinimum", "MinPosition_01=-inf\n", &AxisParams::MinPosition, 1, 0,
                    {{"MinPosition_01", 0}}},
        DamagedCase{"NanMaximum", "MinPosition_00=-10\nMaxPosition_00=nan\n", &AxisParams::MaxPosition, 0, 0,
                    {{"MaxPosition_00", 0}}},
        DamagedCase{"MaximumBelowMinimumKeepsTheTravel", "MaxPosition_01=-50\n", &AxisParams::MaxPosition, 1, 400,
                    {{"MaxPosition_01", 400}}},
        DamagedCase{"BothEndsTurnedRoundKeepTheEnd", "MinPosition_01=10\nMaxPosition_01=5\n",
                    &AxisParams::MaxPosition, 1, 400, {{"MaxPosition_01", 400}}},
        DamagedCase{"TravelBeyondTheDialog", "MinPosition_02=-2e7\nMaxPosition_02=100\n", &AxisParams::MinPosition, 2,
                    0, {{"MinPosition_02", 0}}},
        // 1e12 mm/s and a negative acceleration: the values before the read
        // (0) brought into the dialog's ranges and to the machine's least
        // speed, never the 100000 mm/s end of the range.
        DamagedCase{"SpeedAndNegativeAcceleration",
                    "Resolution_00=1600\nMaxVelocity_00=1e12\nWorkAcceler_00=-5\nStopAcceler_00=2000\n",
                    &AxisParams::MaxVelocity, 0, 0.1,
                    {{"MaxVelocity_00", 0.1}, {"WorkAcceler_00", 1}}},
        // Within the dialog's range, beyond the step frequency (1.6 MHz at
        // 1600 steps/mm): the highest speed the controller allows.
        DamagedCase{"SpeedBeyondTheStepFrequency",
                    "Resolution_00=1600\nMaxVelocity_00=5000\nWorkAcceler_00=10000\nStopAcceler_00=20000\n",
                    &AxisParams::MaxVelocity, 0, 1000, {{"MaxVelocity_00", 1000}}},
        // Within the dialog's ranges, beyond the controller's 32-bit step
        // count (3000 mm at 10^6 steps/mm is 3e9 steps): the value before
        // the read (0), which the count holds.
        DamagedCase{"TravelBeyondTheStepCount",
                    "Resolution_00=1000000\nMinPosition_00=-2000\nMaxPosition_00=3000\n",
                    &AxisParams::MaxPosition, 0, 0, {{"MaxPosition_00", 0}}},
        DamagedCase{"HomeBeyondTheStepCount",
                    "Resolution_00=1000000\nMinPosition_00=-3000\nMaxPosition_00=1000\nHomePosition_00=-2500\n",
                    &AxisParams::HomePosition, 0, 0, {{"MinPosition_00", 0}, {"HomePosition_00", 0}}},
        DamagedCase{"InfiniteSpeed", "Resolution_00=1600\nMaxVelocity_00=inf\nWorkAcceler_00=1000\n",
                    &AxisParams::MaxVelocity, 0, 0.1, {{"MaxVelocity_00", 0.1}}},
        DamagedCase{"HomingSpeed", "MaxVelocity_01=100\nWorkAcceler_01=1000\nRefVelocity_01=5000\n",
                    &AxisParams::RefVelocity, 1, 0.01, {{"RefVelocity_01", 0.01}}},
        // The written form of an axis not in use is no damage.
        DamagedCase{"AxisNotInUse", "MaxVelocity_03=0.1\nWorkAcceler_03=0.1\nMinPosition_03=0\nMaxPosition_03=0\n",
                    &AxisParams::WorkAcceler, 3, 0.1, {}},
        DamagedCase{"InfiniteValueOfAnAxisNotInUse", "MaxPosition_04=inf\n", &AxisParams::MaxPosition, 4, 0,
                    {{"MaxPosition_04", 0}}},
        DamagedCase{"InfiniteSafeLevelAndJogSpeed", "SafeZLevel=inf\nJogSpeed_01=nan\nMaxVelocity_00=50\nWorkAcceler_00=500\n",
                    &AxisParams::MaxVelocity, 0, 50, {{"JogSpeed_01", 0}, {"SafeZLevel", 0}}}),
    [](const ::testing::TestParamInfo<DamagedCase>& i) { return std::string(i.param.name); });

// Maps the key name used in the file to the matching axis field. Every name without a branch of
// its own selects MaxPosition, so a key added to the list in the test below needs a branch here as
// well.
double AxisParams::*Field(const std::string& key)
{
    return key == "Resolution"    ? &AxisParams::Resolution
           : key == "MaxVelocity" ? &AxisParams::MaxVelocity
           : key == "WorkAcceler" ? &AxisParams::WorkAcceler
           : key == "StopAcceler" ? &AxisParams::StopAcceler
                                  : &AxisParams::MaxPosition;
}
// Writes a number in its short form, 160 as "160" and not "160.000000". Ten significant digits
// with sign, point and exponent fit easily into the 40 characters.
std::string Num(double v)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// With the shipped set the machine comes from, a damaged value takes that
// set's value (when it is in the range), and the note says so: the travel,
// the speeds and the safe level stay those of the set.
TEST_F(ParamsTest, DamagedValuesTakeTheShippedSetsValue)
{
    // All axes get the same values, which is why the file text below can take axis 0 for both
    // axes. None of the values is zero, so they cannot be confused with those of a fresh
    // AxisParams.
    MachineParams shipped;
    for (AxisParams& a : shipped.Axis) {
        a.Resolution = 160;
        a.MaxVelocity = 100;
        a.StopAcceler = 3000;
        a.WorkAcceler = 1500;
        a.MaxPosition = 600;
    }
    shipped.SafeZLevel = 5;
    const struct {
        const char* text;
        const char* key;
        // Exactly one of single and field is set in each row, and the other is nullptr. The check
        // below tests single first and never follows the empty one.
        double MachineParams::*single;  // or the field of axis 0/1
        double AxisParams::*field;
        int axis;
        double want;
        const char* line;  // of the start's message
    } cases[] = {
        {"MaxPosition_00=1e12\n", "MaxPosition_00", nullptr, &AxisParams::MaxPosition, 0, 600,
         "- MaxPosition_00=1e12 (outside -10000000 to 10000000): 600 is used instead, the value of the shipped set "
         "Router 600x400."},
        {"MaxPosition_00=nan\n", "MaxPosition_00", nullptr, &AxisParams::MaxPosition, 0, 600,
         "- MaxPosition_00=nan (not a finite number): 600 is used instead, the value of the shipped set Router "
         "600x400."},
        {"MaxVelocity_01=1e12\n", "MaxVelocity_01", nullptr, &AxisParams::MaxVelocity, 1, 100,
         "- MaxVelocity_01=1e12 (outside 0.001 to 100000): 100 is used instead, the value of the shipped set Router "
         "600x400."},
        {"WorkAcceler_01=1e12\n", "WorkAcceler_01", nullptr, &AxisParams::WorkAcceler, 1, 1500,
         "- WorkAcceler_01=1e12 (outside 1 to 100000): 1500 is used instead, the value of the shipped set Router "
         "600x400."},
        {"SafeZLevel=nan\n", "SafeZLevel", &MachineParams::SafeZLevel, nullptr, 0, 5,
         "- SafeZLevel=nan (not a finite number): 5 is used instead, the value of the shipped set Router 600x400."},
        // Beyond the step frequency at 160 steps/mm (10000 mm/s).
        {"MaxVelocity_00=20000\nWorkAcceler_00=100000\nStopAcceler_00=100000\n", "MaxVelocity_00", nullptr,
         &AxisParams::MaxVelocity, 0, 100,
         "- MaxVelocity_00=20000 (above the step frequency of the controller at Resolution_00=160): 100 is used "
         "instead, the value of the shipped set Router 600x400."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The set's own values as the file holds them, the case's in place
        // of theirs.
        std::string file = c.text;
        // Adds the set's own entries for axes 0 and 1 so that the damaged value is the only thing
        // to report. The search skips a key the case already holds: "MaxPosition_00=1e12" stays
        // alone, and MaxPosition_01=600 is added. A second entry for the same key would leave it
        // open which one is read.
        for (const char* key : {"Resolution", "MaxVelocity", "WorkAcceler", "StopAcceler", "MaxPosition"})
            for (const char* axis : {"_00=", "_01="})
                if (file.find(std::string(key) + axis) == std::string::npos)
                    file += std::string(key) + axis + Num(shipped.Axis[0].*Field(key)) + "\n";
        auto f = FileWith(dir, "ParameterTable.txt", file);
        MachineParams mp = shipped;
        // The safe level and all axes are put back to zero or their initial state, so a result of
        // 5 or 600 can only have come from the shipped set passed to ReadAxes.
        mp.SafeZLevel = 0;
        for (AxisParams& a : mp.Axis)
            a = AxisParams();  // the machine's values before the first read
        // The second argument is the set to fall back on, the third the name that the message
        // shows for it. Both may be left out, as at the end of this test.
        mp.ReadAxes(*f, &shipped, "Router 600x400");
        // In the step frequency row the result is the set's 100 mm/s and not the 10000 mm/s the
        // controller would allow at 160 steps/mm. The highest allowed speed is only used when
        // there is no shipped set, as in "SpeedBeyondTheStepFrequency".
        EXPECT_DOUBLE_EQ(c.single ? mp.*c.single : mp.Axis[c.axis].*c.field, c.want);
        const auto& notes = LastParameterReadNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].key, c.key);
        EXPECT_DOUBLE_EQ(notes[0].used, c.want);
        const wxString text = ParameterReadNotesText(f->GetName());
        EXPECT_TRUE(text.Contains(c.line)) << text;
    }
    // Without a shipped set the value before the read stands, and the note
    // says that.
    auto f = FileWith(dir, "ParameterTable.txt", "MaxPosition_00=1e12\n");
    MachineParams mp;
    // 450 differs from both zero and the 600 of the shipped set, so the result shows which source
    // was used.
    mp.Axis[0].MaxPosition = 450;
    mp.ReadAxes(*f);
    EXPECT_DOUBLE_EQ(mp.Axis[0].MaxPosition, 450);
    EXPECT_TRUE(ParameterReadNotesText(f->GetName())
                    .Contains("- MaxPosition_00=1e12 (outside -10000000 to 10000000): 450 is used instead, the value "
                              "in force before the file was read."));
}

TEST_F(ParamsTest, OffsetsParkPositionAndSafeLevelThatAreNoFiniteNumberAreRefused)
{
    // The travel of -100 to 100 contains the park position of 5 set below, so fitting it into the
    // travel does not change it and the check shows the refusal alone.
    auto f = FileWith(dir, "ParameterTable.txt",
                      "MinPosition_01=-100\nMaxPosition_01=100\nOffsetG54_00=inf\nOffsetG54_01=12\n"
                      "ParkPos_01=nan\nSafeZLevel=-inf\n");
    MachineParams& mp = GetMachineParams(); // the park position is fitted into its travel
    mp.SafeZLevel = 30;
    mp.ParkPos[1] = 5;
    mp.ReadAxes(*f);
    mp.ReadOffsets(*f);
    EXPECT_EQ(mp.WorkOffset[0][0], 0);
    EXPECT_EQ(mp.WorkOffset[0][1], 12);
    EXPECT_EQ(mp.ParkPos[1], 5);
    EXPECT_EQ(mp.SafeZLevel, 30);
    std::vector<std::string> keys;
    // ReadOffsets adds its notes to those of ReadAxes instead of starting a new list, so the
    // message covers both reads. SafeZLevel appears once, ahead of the offsets, although
    // ReadOffsets reads that key too. The text is the value exactly as it stood in the file.
    for (const ParameterReadNote& n : LastParameterReadNotes())
        keys.push_back(std::string(n.key.utf8_str()) + "=" + std::string(n.text.utf8_str()));
    EXPECT_EQ(keys, (std::vector<std::string>{"SafeZLevel=-inf", "OffsetG54_00=inf", "ParkPos_01=nan"}));
}

// The shipped parameter sets have nothing to correct.
TEST_F(ParamsTest, TheShippedSetsReadWithoutANote)
{
    int sets = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(QV_SOURCE_DIR) /
                                                                         "resources/defaults")) {
        if (e.path().extension() != ".ini")
            continue;
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open(e.path().string()));
        // SetUp runs once per test and not once per file, so the reset is repeated here to keep
        // one set's data from influencing how the next is read.
        mtest::ResetMachineData();
        MachineParams mp;
        mp.ReadAxes(f);
        EXPECT_EQ(ParameterReadNotesText(f.GetName()), "") << e.path();
        ++sets;
    }
    // Without a lower limit the test would also pass if the folder held no .ini files and the loop
    // checked nothing.
    EXPECT_GT(sets, 5);
}

TEST_F(ParamsTest, MaxFeedLeavesOutTheKnifeAxis)
{
    MachineParams mp;
    // Speeds run from 50 to 58, then axis 1 is raised to 100 and axis 5 to 500. The result
    // therefore tells which axis set the limit.
    for (int n = 0; n < 9; ++n)
        mp.Axis[n].MaxVelocity = 50 + n;
    mp.Axis[1].MaxVelocity = 100;
    mp.Axis[5].MaxVelocity = 500;
    // ClampAxes takes the machine type from the general parameters, not from the set it is called
    // on. With type 3 axis 5 is left out and axis 1 gives 100; with type 0 axis 5 counts and gives
    // 500. After a change of type MaxFeed is out of date until the next clamp.
    GetGeneralParams().MachineType = 3;
    mp.ClampAxes();
    EXPECT_DOUBLE_EQ(mp.MaxFeed, 100);
    GetGeneralParams().MachineType = 0;
    mp.ClampAxes();
    EXPECT_DOUBLE_EQ(mp.MaxFeed, 500);
}

TEST_F(ParamsTest, HomingSequences)
{
    MachineParams mp;
    // seq lists the axis that MapAxis returns for each step s. Every row holds each axis from 0 to
    // 8 exactly once, so none is homed twice or left out. With order 5, step 0 gives axis 0, step
    // 1 axis 2 and step 2 axis 8. Orders 0 and 4 give the same sequence.
    struct {
        int order;
        int seq[9];
    } cases[] = {
        {0, {2, 8, 0, 1, 3, 4, 5, 6, 7}}, {1, {2, 8, 1, 0, 3, 4, 5, 6, 7}}, {2, {2, 8, 3, 4, 5, 0, 1, 6, 7}},
        {3, {0, 1, 3, 4, 5, 2, 6, 7, 8}}, {4, {2, 8, 0, 1, 3, 4, 5, 6, 7}}, {5, {0, 2, 8, 1, 3, 4, 5, 6, 7}},
    };
    for (auto& c : cases) {
        mp.HomingOrder = c.order;
        for (int s = 0; s < 9; ++s)
            EXPECT_EQ(mp.MapAxis(s), c.seq[s]) << c.order << " " << s;
    }
    // A number outside 0 to 5, as a damaged file may hold, falls back to plain axis order, so each
    // axis still gets its turn.
    for (int order : {6, -1, 99}) {
        mp.HomingOrder = order;
        for (int s = 0; s < 9; ++s)
            EXPECT_EQ(mp.MapAxis(s), s);
    }
}

TEST_F(ParamsTest, AxesWriteOrderAndRoundTrip)
{
    MachineParams mp;
    mp.Axis[0].Resolution = 400;
    mp.Axis[0].MaxVelocity = 25;
    mp.Axis[0].DirInverted = true;
    mp.Axis[2].HomeSwitchMode = 3;
    mp.Axis[8].SignalType = 1;
    mp.Axis[4].RefInching = 0.5;
    mp.HomingOrder = 5;
    mp.AxisSetIndex = 2;
    mp.DrumPos = Point3(1, 2, 3);
    mp.WheelRotStep2v = 0.125;
    mp.WheelFilterTime = 40;
    auto f = FileWith(dir, "p.txt", "");
    mp.WriteAxes(*f);
    EXPECT_EQ(f->GetLine(0), "Resolution_00=400.0");
    EXPECT_EQ(f->GetLine(20), "SignalType_00=0");
    EXPECT_EQ(f->GetLine(21), "Resolution_01=1.0");
    EXPECT_EQ(f->GetLine(9 * 21), "HomingOrder=5");
    EXPECT_EQ(f->GetLine(9 * 21 + 3), "DisplayPrecision=0");
    // The key in the file is AxisConfig, while the field that holds the value is AxisSetIndex.
    EXPECT_EQ(f->GetLine(9 * 21 + 4), "AxisConfig=2");
    EXPECT_EQ(f->GetLine(9 * 21 + 6), "JogSpeed_00=100.0");
    EXPECT_EQ(f->GetLine(9 * 21 + 7), "JogStep_00=1.0");
    EXPECT_EQ(Entry(*f, "DirInverted_00"), "1");

    MachineParams back;
    back.ReadAxes(*f);
    EXPECT_DOUBLE_EQ(back.Axis[0].Resolution, 400);
    EXPECT_TRUE(back.Axis[0].DirInverted);
    EXPECT_EQ(back.Axis[2].HomeSwitchMode, 3);
    EXPECT_EQ(back.Axis[8].SignalType, 1);
    EXPECT_DOUBLE_EQ(back.Axis[4].RefInching, 0.5);
    // The default inching speed is independent of the stored one: it stays at 0.001 although
    // RefInching of the same axis is 0.5.
    EXPECT_DOUBLE_EQ(back.Axis[4].DefaultRefInching(), 0.001);
    EXPECT_EQ(back.HomingOrder, 5);
    EXPECT_DOUBLE_EQ(back.DrumPos.z, 3);
    EXPECT_DOUBLE_EQ(back.WheelRotStep2v, 0.125);
    EXPECT_EQ(back.WheelFilterTime, 40);
}

TEST_F(ParamsTest, CopyKeepsTagsAndDerivedValues)
{
    MachineParams mp;
    // The clamp fills in the derived values of the source. The copy is never clamped itself, so
    // the assignment has to bring them over.
    mp.ClampAxes();
    MachineParams copy;
    copy = mp;
    // The tags tell the transformations of a set apart: 0 for the base, -1 for the axis
    // compensation and 1 to 6 for the work offsets. The last test expects the same tag after a
    // read.
    EXPECT_EQ(copy.BaseTransformation.GetTag(), 0);
    EXPECT_EQ(copy.AxisCompensation.GetTag(), -1);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(copy.WorkTransformation[k].GetTag(), k + 1);
    EXPECT_DOUBLE_EQ(copy.MinFeed, 0.01);
    EXPECT_DOUBLE_EQ(copy.PositionEpsilon, 0.5);
}

// --- offsets and park position -----------------------------------------------------

TEST_F(ParamsTest, OffsetsOfAxesNotInUseReadAsZero)
{
    // The travel has to be set before ReadOffsets, which limits the park position to it: 5000
    // becomes 800.
    GetMachineParams().Axis[1].MaxPosition = 800;
    auto f = FileWith(dir, "p.txt",
                      "OffsetG54_00=1.5\nOffsetG54_03=7\nOffsetG92_02=-2\n"
                      "ParkPos_01=5000\nParkPos_04=33\nSafeZLevel=12\nCommentG55=first\\nsecond\n");
    MachineParams& mp = GetMachineParams();
    mp.ReadOffsets(*f);
    EXPECT_DOUBLE_EQ(mp.WorkOffset[0][0], 1.5);
    EXPECT_DOUBLE_EQ(mp.WorkOffset[0][3], 0); // A is not in use
    EXPECT_DOUBLE_EQ(mp.WorkOffset[OffsetG92][2], -2);
    EXPECT_DOUBLE_EQ(mp.ParkPos[1], 800);
    EXPECT_DOUBLE_EQ(mp.ParkPos[4], 0);
    EXPECT_DOUBLE_EQ(mp.SafeZLevel, 12);
    EXPECT_EQ(mp.OffsetComment[1], "first\nsecond");
    // The file has no transformation entries, yet the G54 transformation holds the offset.
    // ReadOffsets hands it on, so the two agree after a read.
    EXPECT_EQ(mp.WorkTransformation[0].GetTotalOffset()[0], 1.5);
}

TEST_F(ParamsTest, OffsetsWriteAllNineAxes)
{
    MachineParams& mp = GetMachineParams();
    // Index 2 is G56, as the key OffsetG56_08 below shows; the indices count up from G54 at 0.
    // Axis 8 is the last one, so its entry shows that no axis is skipped, whether in use or not.
    mp.WorkOffset[2][8] = 4.25;
    mp.WorkOffset[OffsetG92][0] = -1;
    mp.OffsetComment[0] = "a\nb";
    mp.ParkPos[2] = 3;
    auto f = FileWith(dir, "p.txt", "");
    mp.WriteOffsets(*f);
    EXPECT_EQ(f->GetLine(0), "CommentG54=a\\nb");
    EXPECT_EQ(f->GetLine(1), "OffsetG54_00=0.0");
    EXPECT_EQ(Entry(*f, "OffsetG56_08"), "4.25");
    EXPECT_EQ(Entry(*f, "OffsetG92_00"), "-1.0");
    EXPECT_EQ(Entry(*f, "OffsetG92_08"), "0.0");
    EXPECT_EQ(LineOf(*f, "CommentG92"), -1);
    EXPECT_EQ(Entry(*f, "ParkPos_02"), "3.0");
    EXPECT_EQ(f->GetLine(f->GetLineCount() - 1), "SafeZLevel=0.0");
    // The G92 offset has no transformation keys.
    for (size_t i = 0; i < f->GetLineCount(); ++i)
        EXPECT_FALSE(f->GetLine(i).StartsWith("G92")) << f->GetLine(i);
}

TEST_F(ParamsTest, TransformationsTravelWithAxesAndOffsets)
{
    MachineParams& mp = GetMachineParams();
    mp.WorkOffset[0][0] = 100;
    // Changing WorkOffset in memory does not update the transformation, so the offset is passed on
    // by hand here.
    mp.WorkTransformation[0].SetOffset(mp.WorkOffset[0]);
    mp.WorkTransformation[0].SetRotation(2, 30, Point3(10, 0, 0));
    // Just one entry is changed, and its index 1 is the number at the end of the key
    // G53TransOpMatrix_01.
    Matrix3 m;
    m.SetEntry(1, 0.001);
    mp.AxisCompensation.SetMatrix(m);
    auto f = FileWith(dir, "p.txt", "");
    // Both calls write into the same file object, and the second must leave the entries of the
    // first in place.
    mp.WriteAxes(*f);
    mp.WriteOffsets(*f);
    EXPECT_EQ(Entry(*f, "G54TransNumOps"), "1");
    EXPECT_EQ(Entry(*f, "G53TransOpMatrix_01"), "0.001");

    // A separate set is used for reading, so nothing can be left over in it from the one that was
    // written. Both reads are needed, as the data was written by both calls.
    MachineParams back;
    back.ReadAxes(*f);
    back.ReadOffsets(*f);
    EXPECT_TRUE(back.WorkTransformation[0].IsRotated());
    EXPECT_NEAR(back.WorkTransformation[0].MapAngle(0), 30, 1e-6); // 9 decimals stored
    EXPECT_DOUBLE_EQ(back.WorkTransformation[0].GetTotalOffset()[0], 100);
    EXPECT_EQ(back.WorkTransformation[0].GetTag(), 1);
    EXPECT_NEAR(back.AxisCompensation.GetMatrix().GetEntry(1), 0.001, 1e-12);
    // The G54 offset of 100 must not leak into the axis compensation, nor its rotation into G55,
    // which the last check covers.
    EXPECT_DOUBLE_EQ(back.AxisCompensation.GetTotalOffset()[0], 0);
    EXPECT_FALSE(back.WorkTransformation[1].IsRotated());
}
