// Lead-screw pitch and backlash maps: the point checks, the tables and
// their lookups, and the keys in "SpindleMapping.txt" and in export files.
#include <gtest/gtest.h>

#include <cmath>

#include "config/configfiles.h"
#include "config/parafile.h"
#include "machine/paraexport.h"
#include "realmachine/spindlemapping.h"
#include "rmtest.h"
#include "tests/common/testutil.h"

namespace {

// A map over 0..100 with points every 10 mm: forward = drive + f(drive),
// backward = forward + lash.
void Fill(SpindleMapping& m, double (*err)(double), double lash, bool backlash)
{
    // Start from an empty map: AddPoint only adds, so filling a shared map that already holds
    // points would leave both sets in it.
    m.Clear();
    m.SetBacklashEnabled(backlash);
    for (int i = 0; i <= 10; ++i) {
        const double d = 10.0 * i;
        // Column order is drive, forward display, backward display. With Wavy and a lash of 0.01,
        // d = 20 gives about 20, 20.0486 and 20.0586.
        const double p[3] = {d, d + err(d), d + err(d) + lash};
        m.AddPoint(p);
    }
}

double NoError(double) { return 0; }
// Small and gentle enough to pass the point checks: at most 0.05 off, where 1 % of the range is 1
// mm, and a slope within about 0.0033 of 1 (0.05 / 15).
double Wavy(double x) { return 0.05 * std::sin(x / 15.0); }

// One row of the rule table. A badPoint of -1 means that no single point is to blame: a lone point
// gives code 4 without the test asking for its index.
struct CheckCase {
    const char* name;
    std::vector<std::array<double, 3>> points;
    bool backlash;
    int code;     // expected check code
    int badPoint; // index with that code, -1 none
};

TEST(SpindleMappingCheck, PointRulesGiveTheirCodes)
{
    // The range is 0..100, so 1 % is 1 mm. Rows are built to break one rule at a time where
    // possible: the 1.06 slope is (20.6 - 10) / 10, yet its deviation of 0.6 stays inside 1 mm;
    // the backlash row has 50.6 - 49.5 = 1.1 with a forward deviation of only 0.5.
    const std::vector<CheckCase> cases = {
        {"good", {{0, 0, 0}, {50, 50, 50}, {100, 100, 100}}, false, 0, -1},
        {"one point only", {{0, 0, 0}}, false, 4, -1},
        {"deviation above 1 % of the range", {{0, 0, 0}, {50, 51.5, 51.5}, {100, 100, 100}}, false, 2, 1},
        {"backward below forward", {{0, 0, 0.1}, {50, 50.2, 50.1}, {100, 100, 100.1}}, true, 5, 1},
        {"backlash above 1 % of the range", {{0, 0, 0.1}, {50, 49.5, 50.6}, {100, 100, 100.1}}, true, 5, 1},
        {"backlash and deviation above 1 %: the later rule wins", {{0, 0, 0.1}, {50, 50, 51.2}, {100, 100, 100.1}}, true, 5, 1},
        {"drive positions not increasing", {{0, 0, 0}, {50, 50, 50}, {50, 50.1, 50.1}, {100, 100, 100}}, false, 1, 2},
        {"slope 1.06 between two points", {{0, 0, 0}, {10, 10, 10}, {20, 20.6, 20.6}, {100, 100, 100}}, false, 3, 2},
        {"first point 15 % away from the start", {{15, 15, 15}, {50, 50, 50}, {100, 100, 100}}, false, 4, 0},
        {"last point 15 % short of the end", {{0, 0, 0}, {50, 50, 50}, {85, 85, 85}}, false, 4, 2},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        SpindleMapping m;
        m.SetBacklashEnabled(c.backlash);
        for (const auto& p : c.points)
            m.AddPoint(p.data());
        EXPECT_EQ(m.Check(0, 100), c.code == 0);
        EXPECT_EQ(m.GetCheckCode(), c.code);
        // The row's index is also the map's index because the rows list their points in drive
        // order, and an equal drive position is placed behind the earlier one. That is why the
        // second 50 is the bad point, index 2.
        if (c.badPoint >= 0) {
            EXPECT_EQ(m.GetPointCode(c.badPoint), c.code);
            EXPECT_DOUBLE_EQ(m.GetCheckPosition(), c.points[c.badPoint][0]);
        }
    }
}

TEST(SpindleMappingCheck, APointThatIsNoNumberFails)
{
    // Every comparison with "nan" is false: such a point passed every rule
    // and the table was built and used with positions that are no numbers.
    const double nan = std::nan(""), inf = HUGE_VAL;
    // k picks the value to spoil: drive, forward or backward. Both kinds of bad number are tried
    // in each place.
    for (int k = 0; k < 3; ++k) {
        for (double bad : {nan, inf}) {
            SCOPED_TRACE(testing::Message() << "value " << k << " " << bad);
            SpindleMapping m;
            m.SetBacklashEnabled(true);
            const double a[3] = {0, 0, 0.1}, c[3] = {100, 100, 100.1};
            // A plain midpoint with the same 0.1 backlash as its neighbours, so that only the
            // value replaced below can cause the refusal.
            double b[3] = {50, 50, 50.1};
            b[k] = bad;
            m.AddPoint(a);
            m.AddPoint(c);
            // Added last, so that for k = 0 a drive position of "nan" has to be sorted in among
            // two good points.
            m.AddPoint(b);
            EXPECT_FALSE(m.Check(0, 100));
            EXPECT_FALSE(m.Build(0, 100));
            EXPECT_FALSE(m.IsValid());
        }
    }
}

TEST(SpindleMappingCheck, RangeStartAfterItsEndFails)
{
    SpindleMapping m;
    // The points themselves are good; only the swapped range may cause the failure.
    Fill(m, NoError, 0, false);
    EXPECT_FALSE(m.Check(100, 0));
    EXPECT_EQ(m.GetCheckCode(), SpindleMapping::CheckRange);
    EXPECT_FALSE(m.Build(100, 0));
    EXPECT_FALSE(m.IsValid());
}

TEST(SpindleMappingTables, IdentityPointsGiveIdentityLookups)
{
    SpindleMapping m;
    Fill(m, NoError, 0, false);
    ASSERT_TRUE(m.Build(0, 100));
    // One entry every 0.1 mm and one for the end: 100 / 0.1 + 1 = 1001. Positions such as 0.05 and
    // 12.345 below fall between two entries.
    ASSERT_EQ(m.GetForwardTable().size(), 1001u);
    for (double x : {0.0, 0.05, 12.345, 50.0, 99.99, 100.0}) {
        EXPECT_NEAR(m.DriveToDisplay(x, true), x, 1e-9);
        EXPECT_NEAR(m.DisplayToDrive(x, true), x, 1e-9);
        EXPECT_NEAR(m.DriveToDisplay(x, false), x, 1e-9); // backlash off: the forward table
    }
}

TEST(SpindleMappingTables, LookupsInvertEachOtherAndExtrapolate)
{
    SpindleMapping m;
    // A constant lash, so the largest backlash and the gap between the two directions must both
    // come out as 0.02 over the whole range.
    Fill(m, Wavy, 0.02, true);
    ASSERT_TRUE(m.Build(0, 100)) << m.GetCheckCode();
    EXPECT_NEAR(m.GetMaxBacklash(), 0.02, 1e-6);
    for (double x = 0; x <= 100; x += 3.7) {
        // The direction flag must be the same both ways: going out forward and coming back
        // backward would miss x by about the lash.
        EXPECT_NEAR(m.DisplayToDrive(m.DriveToDisplay(x, true), true), x, 1e-9);
        EXPECT_NEAR(m.DisplayToDrive(m.DriveToDisplay(x, false), false), x, 1e-9);
        EXPECT_NEAR(m.DriveToDisplay(x, false) - m.DriveToDisplay(x, true), 0.02, 1e-6);
    }
    // 50 is one of the points entered, so the table has to meet it exactly, at about 49.9905.
    EXPECT_NEAR(m.DriveToDisplay(50, true), 50 + Wavy(50), 1e-9);
    // Below the range: the line through the first two table values.
    const auto& t = m.GetForwardTable();
    // -1 lies ten table steps below the start, so the result is t[0] less ten times the first
    // difference; 101 mirrors this at the other end.
    EXPECT_NEAR(m.DriveToDisplay(-1, true), t[0] + (t[1] - t[0]) * (-1 / 0.1), 1e-12);
    EXPECT_NEAR(m.DriveToDisplay(101, true), t[1000] + (t[1000] - t[999]) * (1 / 0.1), 1e-12);
}

TEST(SpindleMappingTables, ANotValidMapChangesNothingAndEditsInvalidate)
{
    SpindleMapping m;
    Fill(m, Wavy, 0, false);
    // Not built yet: a lookup hands the position back unchanged, without an error.
    EXPECT_DOUBLE_EQ(m.DriveToDisplay(33, true), 33);
    ASSERT_TRUE(m.Build(0, 100));
    double p[3] = {55, 55, 55};
    // Any added point makes the built tables stale, so the map stops being valid and lookups fall
    // back to the identity until the next Build.
    m.AddPoint(p);
    EXPECT_FALSE(m.IsValid());
    EXPECT_DOUBLE_EQ(m.DisplayToDrive(33, true), 33);
    // Points stay sorted by drive position, an equal one behind the others.
    double q[3];
    // The order is now 0, 10, ... 50, 55, 60, which puts 55 at index 6.
    m.GetPoint(6, q);
    EXPECT_DOUBLE_EQ(q[0], 55);
    m.RemovePoint(99); // ignored
    // 11 points from Fill plus the one added; the index out of range removed none.
    EXPECT_EQ(m.GetPointCount(), 12);
}

// --- files ------------------------------------------------------------------

class PitchMapFiles : public ::testing::Test {
protected:
    void SetUp() override { rmtest::ResetMachine(); }
    // The maps are shared by the whole program, so points left here would show up in the next
    // test.
    void TearDown() override
    {
        for (int c = 0; c < NumSpindleMappings; ++c)
            GetSpindleMapping(c).Clear();
    }
    qvtest::TempDir dir;
};

TEST_F(PitchMapFiles, SaveAndLoadKeepEveryPointAndFlag)
{
    Fill(GetSpindleMapping(1), Wavy, 0.01, true);
    GetSpindleMapping(1).SetMappingEnabled(true);
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Create((dir / "maps.txt").string()));
    SaveSpindleMappings(f);
    EXPECT_GE(f.FindEntry("Axis1EnableMapping"), 0);
    wxString v;
    ASSERT_TRUE(f.GetEntry("Axis1NumPoints", v));
    EXPECT_EQ(v, "11");
    // The index has two digits and counts from 00, so _02 is the point at drive 20: 20 + 0.0486 +
    // 0.01.
    ASSERT_TRUE(f.GetEntry("Axis1DispPosBack_02", v));
    EXPECT_NEAR(std::stod(v.ToStdString()), 20 + Wavy(20) + 0.01, 1e-9);
    ASSERT_TRUE(f.Write());

    // Emptied first, and read through a second ParaFile, so that the points can only come from the
    // file on disk.
    GetSpindleMapping(1).Clear();
    ParaFile g(ParaFile::FindReplace);
    ASSERT_TRUE(g.Open((dir / "maps.txt").string()));
    LoadSpindleMappings(g);
    const SpindleMapping& m = GetSpindleMapping(1);
    EXPECT_TRUE(m.IsMappingEnabled());
    EXPECT_TRUE(m.IsBacklashEnabled());
    EXPECT_FALSE(m.IsValid()); // built by the machine's set-up
    ASSERT_EQ(m.GetPointCount(), 11);
    double p[3];
    m.GetPoint(3, p);
    EXPECT_NEAR(p[1], 30 + Wavy(30), 1e-9);
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 0);
}

TEST_F(PitchMapFiles, AMissingValueRepeatsTheOneBeforeIt)
{
    // Point 0 lacks its forward value and takes the drive value 1; point 1 lacks its backward
    // value and takes the forward value 6.
    qvtest::WriteFile(dir / "m.txt", "Axis2NumPoints=2\r\nAxis2DrivePos_00=1\r\nAxis2DispPosBack_00=3\r\n"
                                    "Axis2DrivePos_01=5\r\nAxis2DispPosForw_01=6\r\nAxis2NumPoints_bad=x\r\n");
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "m.txt").string()));
    LoadSpindleMappings(f);
    double p[3];
    GetSpindleMapping(2).GetPoint(0, p);
    EXPECT_DOUBLE_EQ(p[0], 1);
    EXPECT_DOUBLE_EQ(p[1], 1);
    EXPECT_DOUBLE_EQ(p[2], 3);
    GetSpindleMapping(2).GetPoint(1, p);
    EXPECT_DOUBLE_EQ(p[1], 6);
    EXPECT_DOUBLE_EQ(p[2], 6);
}

TEST_F(PitchMapFiles, ADamagedPointCountReadsNoEndlessList)
{
    // 2000000000 still fits a 32-bit int, so reading the number does not fail; the loader itself
    // has to limit the count. A negative count gives an empty map.
    qvtest::WriteFile(dir / "m.txt", "Axis0NumPoints=2000000000\r\nAxis4NumPoints=-3\r\n");
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "m.txt").string()));
    LoadSpindleMappings(f);
    EXPECT_LE(GetSpindleMapping(0).GetPointCount(), 10000);
    EXPECT_EQ(GetSpindleMapping(4).GetPointCount(), 0);
}

TEST_F(PitchMapFiles, AValueThatIsNoNumberLeavesTheMapUnbuilt)
{
    // Old code: the check passed, the tables were built from "nan" and every
    // position sent through the map became a number that is none.
    for (const char* bad : {"nan", "inf", "-inf"}) {
        SCOPED_TRACE(bad);
        // No backward values are given, so the bad forward value is repeated there too. The map is
        // switched on in the file, yet must stay unbuilt.
        qvtest::WriteFile(dir / "m.txt", std::string("Axis0EnableMapping=1\r\nAxis0NumPoints=3\r\n"
                                                     "Axis0DrivePos_00=0\r\nAxis0DispPosForw_00=0\r\n"
                                                     "Axis0DrivePos_01=50\r\nAxis0DispPosForw_01=") +
                                             bad + "\r\nAxis0DrivePos_02=100\r\nAxis0DispPosForw_02=100\r\n");
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open((dir / "m.txt").string()));
        LoadSpindleMappings(f);
        SpindleMapping& m = GetSpindleMapping(0);
        EXPECT_FALSE(m.Build(0, 100));
        EXPECT_NE(m.GetCheckCode(), SpindleMapping::CheckOk);
        EXPECT_DOUBLE_EQ(m.DriveToDisplay(25, true), 25);
        EXPECT_DOUBLE_EQ(m.DisplayToDrive(25, true), 25);
    }
}

// Saving into the parameter file removes the lead-screw keys only: the
// surface map shares the file.
TEST_F(PitchMapFiles, SavingKeepsTheSurfaceMapKeys)
{
    qvtest::WriteFile(dir / "SpindleMapping.txt",
                      "SurfaceDimX=4\r\nSurfacePoint_00=1.5\r\nAxis0NumPoints=3\r\nAxis0DrivePos_00=1\r\n"
                      "Axis0DrivePos_01=2\r\nAxis0DrivePos_02=3\r\nAxis9Other=keep\r\n");
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open((dir / "SpindleMapping.txt").string()));
    Fill(GetSpindleMapping(0), NoError, 0, false);
    // Dropping index 10 leaves _09 as the last key, so any _10 in the file would be a leftover.
    GetSpindleMapping(0).RemovePoint(10); // 10 points now
    SaveSpindleMappings(f);
    ASSERT_TRUE(f.Write());
    const std::string text = qvtest::ReadFile(dir / "SpindleMapping.txt");
    EXPECT_NE(text.find("SurfaceDimX=4"), std::string::npos);
    EXPECT_NE(text.find("SurfacePoint_00=1.5"), std::string::npos);
    // Kept although it starts like a lead-screw key: "Other" is none of the map's fields.
    EXPECT_NE(text.find("Axis9Other=keep"), std::string::npos);
    EXPECT_NE(text.find("Axis0NumPoints=10"), std::string::npos);
    EXPECT_EQ(text.find("Axis0NumPoints=3"), std::string::npos);
    EXPECT_EQ(text.find("Axis0DrivePos_10"), std::string::npos);
    // An empty map still writes its count.
    EXPECT_NE(text.find("Axis8NumPoints=0"), std::string::npos);
}

TEST(SpindleMappingKeys, KeyTemplatesAndRecognition)
{
    EXPECT_EQ(MakeAxisKey("Axis0DrivePos", 3), "Axis3DrivePos");
    EXPECT_TRUE(IsSpindleMappingKey("Axis3DrivePos_00"));
    EXPECT_TRUE(IsSpindleMappingKey("Axis8EnableBacklash"));
    EXPECT_TRUE(IsSpindleMappingKey("Axis0DispPosForw_123"));
    // The whole key has to match: an underscore needs digits after it, the field name may have
    // nothing extra, and the axis must be a digit.
    EXPECT_FALSE(IsSpindleMappingKey("Axis3DrivePos_"));
    EXPECT_FALSE(IsSpindleMappingKey("Axis3DrivePosX_01"));
    EXPECT_FALSE(IsSpindleMappingKey("AxisXNumPoints"));
    EXPECT_FALSE(IsSpindleMappingKey("Axis#3"));
}

TEST_F(PitchMapFiles, EnableFollowsActiveChannelsAndValidity)
{
    Fill(GetSpindleMapping(0), NoError, 0, false);
    Fill(GetSpindleMapping(7), NoError, 0, false); // channel 7 drives no axis
    ASSERT_TRUE(GetSpindleMapping(0).Build(0, 100));
    ASSERT_TRUE(GetSpindleMapping(7).Build(0, 100));
    // Needs the Build calls above: a map is switched on only if it is valid and its channel drives
    // an axis.
    EnableSpindleMapping(true);
    EXPECT_TRUE(GetSpindleMapping(0).IsMappingEnabled());
    EXPECT_FALSE(GetSpindleMapping(7).IsMappingEnabled());
    EXPECT_FALSE(GetSpindleMapping(1).IsMappingEnabled()); // not valid
    // One enabled map is enough for the overall answer.
    EXPECT_TRUE(IsSpindleMappingEnabled());
    EnableSpindleMapping(false);
    EXPECT_FALSE(IsSpindleMappingEnabled());
}

// The [PitchCompensation] section of an export file, and its import into
// the parameter file.
TEST_F(PitchMapFiles, ExportAndImportThePitchSection)
{
    RegisterPitchParaSection();
    ASSERT_TRUE(IsParaSectionRegistered(PARA_PITCH));
    Fill(GetSpindleMapping(2), Wavy, 0, false);
    GetSpindleMapping(2).SetMappingEnabled(true);
    const wxString path = (dir / "export.ini").string();
    ASSERT_TRUE(ExportParameters(path, PARA_PITCH));
    const std::string text = qvtest::ReadFile(dir / "export.ini");
    ASSERT_NE(text.find("[PitchCompensation]"), std::string::npos);
    EXPECT_NE(text.find("Axis2NumPoints=11"), std::string::npos);

    // Emptied so that the 11 points checked below can only come from the import.
    for (int c = 0; c < NumSpindleMappings; ++c)
        GetSpindleMapping(c).Clear();
    // A surface key put into the shared parameter file, which the import must leave alone.
    SpindleMappingFile.SetEntry("SurfaceDimY", "7");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(path, PARA_PITCH, imported, nullptr));
    EXPECT_TRUE(imported & PARA_PITCH);
    EXPECT_EQ(GetSpindleMapping(2).GetPointCount(), 11);
    EXPECT_TRUE(GetSpindleMapping(2).IsMappingEnabled());
    wxString v;
    // The import has to reach the parameter file as well as the maps in memory.
    EXPECT_TRUE(SpindleMappingFile.GetEntry("Axis2NumPoints", v));
    EXPECT_TRUE(SpindleMappingFile.GetEntry("SurfaceDimY", v));
    EXPECT_EQ(v, "7");
}

} // namespace
