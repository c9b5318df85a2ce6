// The machine-wide store of the run-timer copy and the run-time,
// lubrication and maintenance counters on an injected clock.
#include "machine/machinetimer.h"
#include "machinetest.h"
#include "platform/storeregistry.h"

#include "config/encryptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

// --- store ---------------------------------------------------------------------------

class StoreTest : public ::testing::Test {
protected:
    // The tests count on the store directory being "machine" inside this temporary directory while
    // the fixture lives.
    qvtest::TempDir dir;
    StoreRegistry store;
    // A key is a directory and its value a file in it, here both of the same name. The path is
    // worked out at each call, so it follows a changed store directory.
    fs::path Value() { return fs::path(StoreRegistry::GetStoreDir().utf8_string()) / "ZuvIve" / "ZuvIve"; }
};

TEST_F(StoreTest, LivesOutsideTheConfiguration)
{
    EXPECT_EQ(StoreRegistry::GetStoreDir().utf8_string(), (dir / "machine").string());
    StoreRegistry::SetStoreDir(wxString::FromUTF8((dir / "other").string()));
    EXPECT_EQ(StoreRegistry::GetStoreDir().utf8_string(), (dir / "other").string());
    // The directory is set through a static function and not held by the fixture's store, so the
    // path chosen above must not stay in force for later tests.
    StoreRegistry::SetStoreDir(wxString());
}

TEST_F(StoreTest, ReadWithoutKeyCreatesNothing)
{
    // The preset text shows that a read without a key empties its argument instead of leaving the
    // caller's old content in place.
    wxString text = "stale";
    store.ReadRunTimer(text);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(fs::exists(dir / "machine"));
}

TEST_F(StoreTest, WriteCreatesKeyAndValue)
{
    ASSERT_TRUE(store.WriteRunTimer("abc=="));
    EXPECT_TRUE(fs::is_directory(dir / "machine" / "ZuvIve"));
    wxString text;
    store.ReadRunTimer(text);
    EXPECT_EQ(text, "abc==");
    // An empty text is a valid value: the write succeeds and leaves a file of zero bytes, which
    // reads the same as a missing key.
    ASSERT_TRUE(store.WriteRunTimer(""));
    EXPECT_EQ(fs::file_size(Value()), 0u);
    store.ReadRunTimer(text);
    EXPECT_TRUE(text.empty());
}

TEST_F(StoreTest, LongTextsReadEmpty)
{
    // The length limit acts on reading. 99 characters come back whole; 120 are written without
    // complaint but read as nothing, not as a shortened text that could be decrypted to a wrong
    // time.
    ASSERT_TRUE(store.WriteRunTimer(wxString('x', 99)));
    wxString text;
    store.ReadRunTimer(text);
    EXPECT_EQ(text.length(), 99u);
    ASSERT_TRUE(store.WriteRunTimer(wxString('x', 120)));
    store.ReadRunTimer(text);
    EXPECT_TRUE(text.empty());
}

TEST_F(StoreTest, FailuresAreSilent)
{
    // The key's place is taken by a file: neither read nor write works.
    fs::create_directories(dir / "machine");
    qvtest::WriteFile(dir / "machine" / "ZuvIve", "blocker");
    EXPECT_FALSE(store.WriteRunTimer("abc"));
    // A failed read also clears the argument, so a caller sees no difference between a blocked and
    // a missing key.
    wxString text = "x";
    store.ReadRunTimer(text);
    EXPECT_TRUE(text.empty());
}

// --- counters -----------------------------------------------------------------------

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mtest::ResetMachineData();
        storage = mtest::FileWith(dir, "storage.txt", "");
    }
    // The clock lambda reads `now` at each call, so a test moves time by changing the member. The
    // timer gets a bare pointer to the fixture's storage and must not outlive the fixture. A
    // second Make on the same storage plays the part of a program restart, since the counters are
    // loaded again.
    MachineTimer Make() { return MachineTimer([this] { return now; }, storage.get()); }
    std::string Stored(const char* key) { return mtest::Entry(*storage, key); }
    // Tests compare this text with the stored entry, which needs equal seconds to encrypt to equal
    // text.
    wxString Scrambled(int seconds) { return encryptions().Encrypt(MachineTimer::FormatTime(seconds)); }
    // Reads through a store object of its own, which works because the directory is shared by all
    // of them. Texts that hold no time come out as 0.
    int RegistrySeconds()
    {
        wxString text;
        StoreRegistry().ReadRunTimer(text);
        return MachineTimer::ParseTime(encryptions().Decrypt(text));
    }

    // Declared before `storage`, so it is destroyed after the ParaFile that was opened inside it.
    qvtest::TempDir dir;
    std::unique_ptr<ParaFile> storage;
    // Absolute time in seconds, used for the dates of lubrication and maintenance. Run time does
    // not depend on it: that grows by calls of Tick, even while this value stands still.
    long long now = 1700000000;
};

TEST_F(TimerTest, FormatAndParse)
{
    EXPECT_EQ(MachineTimer::FormatTime(0), "000-00:00:00  ");
    // 90061 = 86400 + 3600 + 60 + 1, one of each unit. Days are padded to three digits but may
    // grow longer, as 1234 below shows, and the two trailing blanks belong to the format.
    EXPECT_EQ(MachineTimer::FormatTime(90061), "001-01:01:01  ");
    EXPECT_EQ(MachineTimer::FormatTime(100 * 86400), "100-00:00:00  ");
    EXPECT_EQ(MachineTimer::FormatTime(1234 * 86400 + 59), "1234-00:00:59  ");
    for (int s : {0, 1, 59, 60, 3599, 3600, 86399, 86400, 90061, 8640000, 123456789})
        EXPECT_EQ(MachineTimer::ParseTime(MachineTimer::FormatTime(s)), s) << s;
    EXPECT_EQ(MachineTimer::ParseTime("garbage"), 0);
    // An unreadable field counts 0 and the others keep their value: 172800 + 0 + 180 + 4 = 172984.
    EXPECT_EQ(MachineTimer::ParseTime("2-xx:03:04"), 2 * 86400 + 3 * 60 + 4);
    // A crafted count past what an int holds is taken as missing, never as a
    // wrapped (negative or small) number.
    const struct {
        // 24855 days are 2147472000 s, and 03:14:07 adds 11647, which gives exactly the largest
        // int; one second more reads as 0. 49710-06:28:16 is 2^32 s, a count that would wrap
        // around in 32 bits.
        const char* text;
        int seconds;
    } edges[] = {{"24855-03:14:07", std::numeric_limits<int>::max()},
                 {"24855-03:14:08", 0},
                 {"24856-00:00:00", 0},
                 {"99999-00:00:00", 0},
                 {"49710-06:28:16", 0},
                 {"9999999999999-00:00:00", 0}};
    for (const auto& e : edges)
        EXPECT_EQ(MachineTimer::ParseTime(e.text), e.seconds) << e.text;
}

TEST_F(TimerTest, FirstTickSetsUpAFreshConfiguration)
{
    MachineTimer t = Make();
    // Loading happens in the first Tick and not in the constructor, so the other tests also begin
    // with an idle Tick before they look at a counter.
    t.Tick(false);
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(Stored("RunTime"), "0.0");
    EXPECT_FALSE(storage->IsDirty()); // written to disk
    EXPECT_NE(Stored("SysHiRooT"), "<missing>");
    EXPECT_EQ(t.GetRunTimer(), 0);
}

TEST_F(TimerTest, ASecondCountsOnlyBetweenTwoRunningTicks)
{
    MachineTimer t = Make();
    t.Tick(false);
    // The first running tick only opens an interval; the next two close one second each, which
    // makes 2.
    t.Tick(true);
    t.Tick(true);
    t.Tick(true);
    EXPECT_EQ(t.GetRunTimer(), 2);
    EXPECT_EQ(t.GetUserRunTimer(), 2);
    // An idle tick breaks the chain, so the running tick after it again only opens an interval and
    // the count stays at 2.
    t.Tick(false);
    t.Tick(true);
    EXPECT_EQ(t.GetRunTimer(), 2);
    EXPECT_EQ(t.GetUserRunTimeText(), "000-00:00:02  ");
}

TEST_F(TimerTest, CountersReachTheDiskEvery21Seconds)
{
    MachineTimer t = Make();
    t.Tick(false);
    t.Tick(true);
    t.AddTravel(12.5);
    // After the opening tick these 20 make 20 s, which are still held in memory only. The tick
    // after the loop reaches 21 and writes the user timer, the travel and both copies of the run
    // timer together.
    for (int i = 0; i < 20; ++i)
        t.Tick(true);
    EXPECT_EQ(Stored("RunTime"), "0.0");
    t.Tick(true);
    EXPECT_EQ(Stored("RunTime"), "21.0");
    EXPECT_EQ(Stored("TravelDistance"), "12.5");
    EXPECT_EQ(RegistrySeconds(), 21);
    EXPECT_EQ(Stored("SysHiRooT"), Scrambled(21).utf8_string());
}

TEST_F(TimerTest, TheLargerCopyWins)
{
    // The flags name the copy that lagged behind and must be brought up to the larger one. With
    // 5000 s in the file and 4000 s in the registry store, the store is rewritten to 5000; equal
    // copies both stay as they are.
    struct {
        int storageSecs, registrySecs;
        int expected;
        bool registryRewritten, storageRewritten;
    } cases[] = {
        {5000, 4000, 5000, true, false},
        {4000, 5000, 5000, false, true},
        {3000, 3000, 3000, false, false},
    };
    for (auto c : cases) {
        storage->Clear();
        storage->WriteText("SysHiRooT", Scrambled(c.storageSecs));
        // A user timer far below both copies shows that the expected value cannot have come from
        // it.
        storage->WriteDouble("RunTime", 10);
        ASSERT_TRUE(StoreRegistry().WriteRunTimer(Scrambled(c.registrySecs)));
        MachineTimer t = Make();
        t.Tick(false);
        EXPECT_EQ(t.GetRunTimer(), c.expected);
        EXPECT_EQ(RegistrySeconds(), c.registryRewritten ? c.storageSecs : c.registrySecs);
        EXPECT_EQ(Stored("SysHiRooT"),
                  Scrambled(c.storageRewritten ? c.registrySecs : c.storageSecs).utf8_string());
    }
}

TEST_F(TimerTest, DamagedCopiesCountZero)
{
    storage->WriteText("SysHiRooT", Scrambled(7200));
    storage->WriteDouble("RunTime", 10);
    // A text that does not decrypt to a time counts as 0, so the intact copy of 7200 s is the
    // larger one and replaces it. The user timer of 10 s is not consulted while one copy still
    // holds a time.
    ASSERT_TRUE(StoreRegistry().WriteRunTimer("not a record at all"));
    MachineTimer t = Make();
    t.Tick(false);
    EXPECT_EQ(t.GetRunTimer(), 7200);
    EXPECT_EQ(RegistrySeconds(), 7200);

    // Both lost: restart from the user timer, both copies written anew.
    storage->Clear();
    storage->WriteDouble("RunTime", 99);
    ASSERT_TRUE(StoreRegistry().WriteRunTimer(""));
    MachineTimer u = Make();
    u.Tick(false);
    EXPECT_EQ(u.GetRunTimer(), 99);
    EXPECT_EQ(RegistrySeconds(), 99);
    EXPECT_EQ(Stored("SysHiRooT"), Scrambled(99).utf8_string());
}

TEST_F(TimerTest, LubricationByDistanceAndTime)
{
    GeneralParams& gp = GetGeneralParams();
    gp.LubeDistM = 2;
    MachineTimer t = Make();
    t.Tick(false);
    t.ClearLubeTimer();
    // The limit is in metres and the travel in millimetres: 2 m is 2000.0, and reaching it exactly
    // is not yet due. The extra 0.1 passes it.
    t.AddTravel(2000.0);
    EXPECT_FALSE(t.CheckLubeRequired());
    t.AddTravel(0.1);
    EXPECT_TRUE(t.CheckLubeRequired());
    // A check that finds lubrication due also restarts the counting: the travel goes back to 0 and
    // the current time is stored as the last lubrication.
    EXPECT_EQ(t.GetTravel(), 0);
    EXPECT_EQ(Stored("LastLubeAbsTime"), std::to_string(now) + ".0");

    // A limit of 0 turns the distance rule off, leaving the time rule alone. 10 minutes are 600 s
    // since the time stored above; again the limit itself is not due, 601 s is.
    gp.LubeDistM = 0;
    gp.LubeTotMins = 10;
    now += 600;
    EXPECT_FALSE(t.CheckLubeRequired());
    now += 1;
    EXPECT_TRUE(t.CheckLubeRequired());
}

TEST_F(TimerTest, FirstCheckAfterStart)
{
    GeneralParams& gp = GetGeneralParams();
    // A stored lubrication time in the future is due at the first check only.
    storage->WriteDouble("LastLubeAbsTime", static_cast<double>(now + 3600));
    MachineTimer t = Make();
    t.Tick(false);
    EXPECT_TRUE(t.CheckLubeRequired());
    // The due check has replaced the future date with the current time, so nothing is left to
    // report.
    EXPECT_FALSE(t.CheckLubeRequired());

    // The machine stood longer than one operating interval.
    gp.LubeOpMins = 30;
    storage->WriteDouble("LastLubeAbsTime", static_cast<double>(now - 1801));
    MachineTimer u = Make();
    u.Tick(false);
    EXPECT_TRUE(u.CheckLubeRequired());
    EXPECT_FALSE(u.CheckLubeRequired());
}

// Counters of "storage.txt" that are no finite number read as missing (0),
// and a lubrication that the file dates after the run timer's own reading
// counts as due at the first check, as one dated after the clock does: no
// damaged or lost value switches the lubrication or maintenance checks off,
// and the run-time texts show real times.
TEST_F(TimerTest, DamagedCountersDoNotSwitchTheChecksOff)
{
    GeneralParams& gp = GetGeneralParams();
    storage->WriteText("SysHiRooT", Scrambled(7200));
    ASSERT_TRUE(StoreRegistry().WriteRunTimer(Scrambled(7200)));
    // SetEntry puts the raw text into the file, which lets the test plant values that are not
    // numbers.
    storage->SetEntry("RunTime", "nan");
    storage->SetEntry("TravelDistance", "nan");
    storage->SetEntry("LastLubeRunTime", "inf");
    storage->SetEntry("LastMaintRunTime", "nan");
    storage->SetEntry("LastMaintAbsTime", "inf");
    MachineTimer t = Make();
    t.Tick(false);
    EXPECT_EQ(t.GetUserRunTimeText(), "000-00:00:00  ");
    EXPECT_EQ(t.GetTravel(), 0);
    gp.MaintOpHours = 1;
    EXPECT_TRUE(t.CheckMaintenance()); // 2 h run since a maintenance at 0
    gp.MaintOpHours = 0;
    gp.MaintTotDays = 1;
    EXPECT_TRUE(t.CheckMaintenance()); // no usable date: counted from 1970
    // A travel of nan would stay nan after any addition, and a comparison with nan is false, so
    // the check could not fire. Read as 0, the travel reaches 2000.1 mm and passes the 2 m limit.
    gp.LubeDistM = 2;
    t.AddTravel(2000.1);
    EXPECT_TRUE(t.CheckLubeRequired());

    // A lubrication at run-timer reading 50000 s while the run timer stands
    // at 7200 s (both copies restarted from the user timer, say): due.
    gp.LubeDistM = 0;
    gp.LubeOpMins = 30;
    storage->Clear();
    storage->WriteText("SysHiRooT", Scrambled(7200));
    storage->WriteDouble("RunTime", 10);
    // 7200 - 50000 is negative and would stay below the limit of 1800 s for a long run, so such a
    // reading is taken as due. The date of 60 s ago keeps the clock from being the cause.
    storage->WriteDouble("LastLubeRunTime", 50000);
    storage->WriteDouble("LastLubeAbsTime", static_cast<double>(now - 60));
    MachineTimer u = Make();
    u.Tick(false);
    EXPECT_TRUE(u.CheckLubeRequired());
    // The due check stores the present reading, from which the next interval counts normally.
    EXPECT_EQ(Stored("LastLubeRunTime"), "7200.0");
}

TEST_F(TimerTest, NothingIsDueWithoutThresholds)
{
    MachineTimer t = Make();
    t.Tick(false);
    t.ClearLubeTimer();
    t.ClearMaintenanceTimer();
    // Travel and elapsed days are far beyond any usual limit, so only thresholds that are switched
    // off can keep both checks quiet.
    t.AddTravel(1e9);
    now += 1000 * 86400;
    EXPECT_FALSE(t.CheckLubeRequired());
    EXPECT_FALSE(t.CheckMaintenance());
}

TEST_F(TimerTest, MaintenanceTexts)
{
    GeneralParams& gp = GetGeneralParams();
    gp.MaintOpHours = 100;
    storage->WriteDouble("RunTime", 0);
    // About 362160 s, just over the limit of 100 h. Clearing the maintenance timer stores this
    // reading as the last maintenance, so no hours have passed since and the first check stays
    // quiet.
    storage->WriteText("SysHiRooT", Scrambled(static_cast<int>(100.6 * 3600)));
    MachineTimer t = Make();
    t.Tick(false);
    t.ClearMaintenanceTimer();
    EXPECT_FALSE(t.CheckMaintenance());

    // Moves the last maintenance back to reading 0. The entry is picked up by a new timer, as `t`
    // has already loaded its counters.
    storage->WriteDouble("LastMaintRunTime", 0);
    MachineTimer u = Make();
    u.Tick(false);
    EXPECT_TRUE(u.CheckMaintenance());
    // The text gives the hours actually run, 100.6 rounded to 101, and not the limit of 100.
    EXPECT_TRUE(u.GetMaintenanceText().StartsWith("The machine has been operated for more than 101 hours\n"));

    // With the hour limit raised beyond 100.6, only the days can be the reason, and the text
    // changes to match. They count from the date that `t` stored when its maintenance timer was
    // cleared.
    gp.MaintOpHours = 1000;
    gp.MaintTotDays = 30;
    now += 45 * 86400 + 10;
    EXPECT_TRUE(u.CheckMaintenance());
    EXPECT_NEAR(u.DaysSinceMaintenance(), 45, 0.01);
    EXPECT_TRUE(u.GetMaintenanceText().StartsWith("The last maintenance was more than 45 days ago\n"));
}

TEST_F(TimerTest, ClearUserRunTimer)
{
    // Neither copy of the machine's run timer exists here, so it starts from the user timer's 500
    // s.
    storage->WriteDouble("RunTime", 500);
    MachineTimer t = Make();
    t.Tick(false);
    EXPECT_EQ(t.GetUserRunTimer(), 500);
    t.ClearUserRunTimer();
    EXPECT_EQ(t.GetUserRunTimer(), 0);
    EXPECT_EQ(Stored("RunTime"), "0.0");
    EXPECT_EQ(t.GetRunTimer(), 500); // the machine timer keeps its count
}
