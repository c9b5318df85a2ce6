#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <wx/debug.h>

#include "config/configfiles.h"
#include "config/parameters.h"
#include "config/paths.h"
#include "tests/common/testutil.h"

namespace fs = std::filesystem;

// The machine state module's spindle timer, as the variables see it.
namespace {
std::atomic<double> g_timerMinutes{0.0};
std::atomic<double> g_timerSetTo{-1.0};
} // namespace
double GetSpindleTimer() { return g_timerMinutes; }
void SetSpindleTimer(double minutes) { g_timerSetTo = minutes; }

namespace {

fs::path ConfigDir()
{
    return std::string(Paths::GetParameterDir().fn_str());
}

const char* const AllFiles[] = {"ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",  "MappingTable.txt",
                                "GuiSettings.txt",    "Users.txt",         "storage.txt",    "SpindleMapping.txt",
                                "LogicArray.txt",     "dealer.txt",        "ModbusTable.txt", "Hotkeys.txt"};

class ConfigTest : public ::testing::Test {
protected:
    qvtest::TempDir home;
    // Stands for the program's global machine states: while it lives the
    // file set stays open (the last view to go closes it).
    std::unique_ptr<Parameters> anchor;

    void SetUp() override
    {
        SetParaFileStartupDone(false);
        g_timerMinutes = 0;
        g_timerSetTo = -1;
        anchor = std::make_unique<Parameters>();
    }
    void TearDown() override
    {
        anchor.reset();
        CloseParameterFiles();
    }

    static void Put(const char* name, const std::string& bytes) { qvtest::WriteFile(ConfigDir() / name, bytes); }
    static std::string Disk(const char* name) { return qvtest::ReadFile(ConfigDir() / name); }

    // All twelve files present, the variable file with `vars`; the shared
    // variables start undefined.
    void OpenWithVars(const std::string& vars)
    {
        for (const char* f : AllFiles)
            Put(f, "");
        Put("VariableTable.txt", vars);
        ASSERT_TRUE(OpenParameterFiles());
        Parameters reset;
        ParaFile none(1);
        reset.LoadVars(none);
    }
};

// A first start that did not end (the program ended before it stored its
// files) is a first start again, with nothing called lost; once it ended,
// the files are there.
TEST_F(ConfigTest, FirstStartCreatesAllFiles)
{
    EXPECT_FALSE(OpenParameterFiles());
    for (const char* f : AllFiles)
        EXPECT_TRUE(fs::is_regular_file(ConfigDir() / f)) << f;
    CloseParameterFiles();
    Put("ParameterTable.txt", "Language=Deutsch\r\n");
    EXPECT_FALSE(OpenParameterFiles());
    EXPECT_FALSE(IsConfiguredHome());
    EXPECT_TRUE(LostParameterFiles().empty());
    EndFirstStart();
    CloseParameterFiles();
    EXPECT_TRUE(OpenParameterFiles()); // all there now
}

// One missing file is recreated and the others are read as they are; only a
// folder with none of the six core files is a first start.
TEST_F(ConfigTest, OnlyAMissingConfigurationIsAFirstStart)
{
    const char* const core[] = {"ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",
                                "MappingTable.txt",   "GuiSettings.txt",   "Users.txt"};
    for (const char* missing : AllFiles) {
        for (const char* f : AllFiles)
            Put(f, "x=1\r\n");
        fs::remove(ConfigDir() / missing);
        EXPECT_TRUE(OpenParameterFiles()) << missing;
        EXPECT_TRUE(fs::exists(ConfigDir() / missing)) << missing;
        int v = 0;
        EXPECT_TRUE(ParameterTableFile.ReadInt("x", &v) || std::string(missing) == "ParameterTable.txt") << missing;
        CloseParameterFiles();
        EXPECT_EQ(Disk("ParameterTable.txt"), std::string(missing) == "ParameterTable.txt" ? "" : "x=1\r\n");
    }
    // The other six alone are no configuration.
    fs::remove_all(ConfigDir());
    fs::create_directories(ConfigDir());
    for (const char* f : AllFiles)
        if (std::find_if(std::begin(core), std::end(core), [&](const char* c) { return std::string(c) == f; }) ==
            std::end(core))
            Put(f, "x=1\r\n");
    EXPECT_FALSE(OpenParameterFiles());
}

// "Users.txt" and "dealer.txt" hold passwords: owner-only from their
// creation and after every write, also when an older one was readable by all.
TEST_F(ConfigTest, PasswordFilesAreOwnerOnly)
{
    auto rights = [](const char* f) {
        return fs::status(ConfigDir() / f).permissions() & fs::perms::all;
    };
    EXPECT_FALSE(OpenParameterFiles());
    EXPECT_EQ(rights("Users.txt"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(rights("dealer.txt"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(rights("ParameterTable.txt") & fs::perms::group_read, fs::perms::none); // 0666 less the umask
    EndFirstStart();
    CloseParameterFiles();
    fs::permissions(ConfigDir() / "Users.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                   fs::perms::others_read);
    ASSERT_TRUE(OpenParameterFiles());
    UsersFile.WriteInt("k", 1);
    ASSERT_TRUE(UsersFile.Write());
    EXPECT_EQ(rights("Users.txt"), fs::perms::owner_read | fs::perms::owner_write);
}

// The temporary files of writes that a kill interrupted are removed at the
// start; the files themselves and anything else in the folder stay.
TEST_F(ConfigTest, LeftoverTemporaryFilesAreRemoved)
{
    for (const char* f : AllFiles)
        Put(f, "x=1\r\n");
    const char* const leftovers[] = {"storage.txt.tmp28151-3", "ParameterTable.txt.tmp1-0", "Users.txt.tmp77-12"};
    const char* const others[] = {"storage.txt.tmp", "notes.txt.tmp12-1", "ToolTable.txt.tmp12-x",
                                  "ToolTable.txt.unreadable", "storage.txt.tmp12-"};
    for (const char* f : leftovers)
        Put(f, "half");
    for (const char* f : others)
        Put(f, "keep");
    ASSERT_TRUE(OpenParameterFiles());
    for (const char* f : leftovers)
        EXPECT_FALSE(fs::exists(ConfigDir() / f)) << f;
    for (const char* f : others)
        EXPECT_TRUE(fs::exists(ConfigDir() / f)) << f;
    EXPECT_EQ(Disk("storage.txt"), "x=1\r\n");
}

TEST_F(ConfigTest, LastViewClosesTheSetAndWritesDirtyFiles)
{
    OpenWithVars("");
    ASSERT_EQ(Parameters::GetOpenCount(), 1);
    {
        Parameters a;
        Parameters b(a);
        EXPECT_EQ(Parameters::GetOpenCount(), 3);
        GuiSettingsFile.WriteInt("Left", 5); // an owner that never wrote
    }
    EXPECT_EQ(Parameters::GetOpenCount(), 1);
    EXPECT_TRUE(GuiSettingsFile.IsOpened());
    EXPECT_EQ(Disk("GuiSettings.txt"), "");
    anchor.reset();
    EXPECT_EQ(Parameters::GetOpenCount(), 0);
    EXPECT_FALSE(GuiSettingsFile.IsOpened());
    EXPECT_FALSE(VariableTableFile.IsOpened());
    EXPECT_EQ(Disk("GuiSettings.txt"), "Left=5\r\n");
}

TEST_F(ConfigTest, NewViewAndBounds)
{
    OpenWithVars("");
    Parameters v;
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(v.GetVar(n), n == 36 ? -1.0 : 0.0) << n;
    v.SetVar(1000, 5);
    v.SetVar(-1, 5);
    EXPECT_EQ(v.GetVar(1000), 0.0);
    EXPECT_EQ(v.GetVar(-1), 0.0);
}

TEST_F(ConfigTest, LettersAndWords)
{
    OpenWithVars("");
    struct C { char word; int number; int var; } words[] = {
        {'#', 50, -1}, {'#', 20, 20}, {'#', 29, 29}, {'#', 30, -1}, {'#', 99, -1}, {'#', 100, 100},
        {'#', 999, 999}, {'#', 1000, -1}, {'P', 3, 59}, {'P', 0, 56}, {'P', 9, 65}, {'P', 10, -1}, {'Q', 1, -1},
    };
    for (const auto& c : words)
        EXPECT_EQ(VarIndexOfWord(c.word, c.number), c.var) << c.word << c.number;
    EXPECT_EQ(VarIndexOfAxisLetter('A'), 30);
    EXPECT_EQ(VarIndexOfAxisLetter('T'), 49);
    EXPECT_EQ(VarIndexOfAxisLetter('G'), 36);
    EXPECT_EQ(VarIndexOfAxisLetter('Z'), 55);
    EXPECT_EQ(VarIndexOfAxisLetter('z'), 66);

    Parameters v;
    v.SetVar(20, 4);
    v.SetVarByWord('#', 50, 9); // ignored
    EXPECT_EQ(v.GetVar(50), 0.0);
    EXPECT_EQ(v.GetVarByWord('#', 50), 0.0);
    EXPECT_EQ(v.GetVarByWord('#', 20), 4.0);
    v.SetVarByWord('P', 3, 7);
    EXPECT_EQ(v.GetVar(59), 7.0);
    v.SetAxisVar('T', 12);
    EXPECT_EQ(v.GetVar(49), 12.0);
    EXPECT_EQ(v.GetAxisVar('G'), -1.0);
}

TEST_F(ConfigTest, SharedVariablesLoadOnFirstUse)
{
    OpenWithVars("#500=2.5\r\n#501=abc\r\n");
    Parameters v;
    EXPECT_EQ(v.GetVar(500), 2.5);
    VariableTableFile.SetEntry("#500", "9"); // memory, not disk: the value is held
    EXPECT_EQ(v.GetVar(500), 2.5);
    EXPECT_EQ(v.GetVar(501), 0.0); // not a number: 0, and defined from now on
    EXPECT_EQ(v.GetVar(502), 0.0); // missing
    VariableTableFile.SetEntry("#502", "3");
    EXPECT_EQ(v.GetVar(502), 0.0);
    VariableTableFile.Write();
}

TEST_F(ConfigTest, SaveChangedVarsWritesOnlyChanges)
{
    OpenWithVars("#500=2.5\r\n#600=1\r\n");
    Parameters v;
    v.SetVar(500, 1.25);
    v.SetVar(700, 5e9); // beyond the display limit: stored in full
    v.SaveChangedVars();
    EXPECT_EQ(Disk("VariableTable.txt"), "#500=1.25\r\n#600=1\r\n#700=5000000000.0\r\n");
    EXPECT_FALSE(VariableTableFile.IsDirty());

    // Nothing changed since: nothing is written.
    Put("VariableTable.txt", "changed on disk\r\n");
    v.SaveChangedVars();
    EXPECT_EQ(Disk("VariableTable.txt"), "changed on disk\r\n");

    // Reading back after a restart gives the same values.
    CloseParameterFiles();
    Put("VariableTable.txt", "#500=1.25\r\n#700=5000000000.0\r\n");
    OpenWithVars(Disk("VariableTable.txt"));
    Parameters w;
    w.LoadVars(VariableTableFile);
    EXPECT_EQ(w.GetVar(700), 5e9);
    EXPECT_EQ(w.GetVar(500), 1.25);
}

TEST_F(ConfigTest, SpindleTimerVariables)
{
    OpenWithVars("#929=12.5\r\n");
    Parameters v;
    v.LoadVars(VariableTableFile);
    EXPECT_EQ(g_timerSetTo.load(), 12.5); // handed to the timer as its start

    g_timerMinutes = 3.0;
    v.SetVar(929, 7);
    EXPECT_EQ(v.GetVar(929), 3.0); // always the timer, never the stored value

    // While #928 is set, #929 is refreshed before a save.
    v.SetVar(928, 1);
    g_timerMinutes = 4.5;
    v.SaveChangedVars();
    EXPECT_NE(Disk("VariableTable.txt").find("#929=4.5\r\n"), std::string::npos);
}

TEST_F(ConfigTest, ImportAfterStartupKeepsStateVariables)
{
    OpenWithVars("#920=7\r\n#100=1\r\n");
    Parameters real;
    real.LoadVars(VariableTableFile);
    EXPECT_EQ(real.GetVar(920), 7.0); // at start-up the file's value is loaded
    Parameters::SetStartupDone();

    const fs::path import = home / "import.ini";
    qvtest::WriteFile(import, "[MachineParameters]\r\n#100=55\r\n[UserVariables]\r\n#920=3\r\n#101=2\r\n");
    ParaFile in(1);
    ASSERT_TRUE(in.OpenAtSection(import.string(), "UserVariables"));
    real.LoadVars(in);
    EXPECT_EQ(real.GetVar(920), 7.0); // kept: read back from the variable file
    EXPECT_EQ(real.GetVar(101), 2.0);
    // #100 stands only in another section: not taken; it reads 0 and is not
    // defined, so the variable file's old line brings it back.
    EXPECT_EQ(real.GetVar(100), 1.0);

    real.SaveVars(VariableTableFile);
    const std::string disk = Disk("VariableTable.txt");
    SCOPED_TRACE(disk);
    EXPECT_NE(disk.find("#101=2.0\r\n"), std::string::npos);
    EXPECT_NE(disk.find("#920=7.0\r\n"), std::string::npos);
}

TEST_F(ConfigTest, SaveVarsIntoExportFile)
{
    OpenWithVars("");
    Parameters v;
    v.SetVar(150, 1.5);
    v.SetVar(999, -2);
    const fs::path out = home / "export.ini";
    ParaFile ex(2);
    ASSERT_TRUE(ex.Create(out.string()));
    ex.WriteSection("UserVariables");
    v.SaveVars(ex);
    ASSERT_TRUE(ex.Write());
    EXPECT_EQ(qvtest::ReadFile(out), "[UserVariables]\r\n#150=1.5\r\n#999=-2.0\r\n");
}

TEST_F(ConfigTest, CopyVars)
{
    OpenWithVars("");
    Parameters a, b;
    for (int n = 0; n < 1000; ++n)
        a.SetVar(n, n + 0.5);
    b.CopyVars(a, 30, 100);
    EXPECT_EQ(b.GetVar(29), 0.0);
    EXPECT_EQ(b.GetVar(30), 30.5);
    EXPECT_EQ(b.GetVar(99), 99.5);
    EXPECT_EQ(b.GetVar(500), 500.5);
    Parameters c(a);
    EXPECT_EQ(c.GetVar(0), 0.5);

    // A range violation is reported and copies nothing.
    static std::string seen;
    seen.clear();
    auto old = wxSetAssertHandler([](const wxString&, int, const wxString& func, const wxString& cond, const wxString&) {
        seen = std::string(func.utf8_str()) + "|" + std::string(cond.utf8_str());
    });
    Parameters d;
    d.CopyVars(a, 50, 101);
    wxSetAssertHandler(old);
    EXPECT_EQ(seen, "CopyVars|start >= 0 && start <= end && end <= MinGlobal");
    EXPECT_EQ(d.GetVar(60), 0.0);
}

// The interpreter's worker and the GUI thread use views and the variable
// file at the same time.
TEST_F(ConfigTest, ConcurrentViews)
{
    OpenWithVars("#300=1\r\n");
    Parameters real;
    std::thread worker([&] {
        Parameters mine(real);
        for (int i = 0; i < 3000; ++i) {
            mine.SetVar(100 + i % 400, i);
            if (i % 500 == 0)
                mine.SaveChangedVars();
        }
        mine.SaveChangedVars();
    });
    for (int i = 0; i < 3000; ++i) {
        real.GetVar(500 + i % 400);
        real.SetVar(920, i);
    }
    worker.join();
    real.SaveChangedVars();
    EXPECT_EQ(real.GetVar(920), 2999.0);
}

} // namespace
