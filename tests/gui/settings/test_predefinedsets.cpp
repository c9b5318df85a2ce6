// The predefined parameter sets that the program ships: one per machine
// type at least, each a parameter file that imports, and their installation
// into the parameter folder without touching sets the user changed.
#include "config/configfiles.h"
#include "config/paths.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/paraexport.h"
#include "machine/predefinedsets.h"
#include "machine/tooltable.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

fs::path Shipped() { return fs::path(QV_SOURCE_DIR) / "resources" / "defaults"; }

TEST(PredefinedSetsTest, EveryMachineTypeHasASetThatImports)
{
    qvtest::TempDir home;
    CloseParameterFiles();
    OpenParameterFiles();
    std::set<int> types;
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(Shipped())) {
        if (e.path().extension() != ".ini")
            continue;
        ++files;
        SCOPED_TRACE(e.path().string());
        GetGeneralParams() = GeneralParams();
        GetGeneralParams().MachineType = -1;
        int imported = 0;
        ASSERT_TRUE(ImportParameterFile(wxString::FromUTF8(e.path().string()), PARA_MACHINE | PARA_TOOLS, imported,
                                        nullptr));
        const GeneralParams& gp = GetGeneralParams();
        ASSERT_GE(gp.MachineType, 0);
        ASSERT_LE(gp.MachineType, 6);
        types.insert(gp.MachineType);
        EXPECT_GT(gp.MaxS, 0);
        EXPECT_GT(gp.DefaultFeed, 0);
        const MachineParams& mp = GetMachineParams();
        for (int n = 0; n < 3; ++n) {
            EXPECT_GE(mp.Axis[n].Resolution, 1);
            EXPECT_GT(mp.Axis[n].MaxVelocity, 0);
            EXPECT_LT(mp.Axis[n].MinPosition, mp.Axis[n].MaxPosition);
        }
    }
    EXPECT_EQ(types.size(), 7u);
    EXPECT_GE(files, 7);
    CloseParameterFiles();
}

TEST(PredefinedSetsTest, InstallCopiesMissingSetsOnly)
{
    qvtest::TempDir dir;
    const fs::path to = dir / "defaults";
    fs::create_directories(to / "Mill");
    qvtest::WriteFile(to / "Mill" / "Router 600x400.ini", "mine");
    bool ok = false;
    const int copied = InstallPredefinedSets(wxString::FromUTF8(Shipped().string()),
                                             wxString::FromUTF8(to.string()), &ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(copied, 7);
    EXPECT_EQ(qvtest::ReadFile(to / "Mill" / "Router 600x400.ini"), "mine");
    EXPECT_TRUE(fs::exists(to / "Plasma" / "Plasma table 1500x3000.ini"));
    for (const auto& e : fs::recursive_directory_iterator(to))
        EXPECT_NE(e.path().extension(), ".part");
    // Nothing left to copy the second time; a missing source copies nothing.
    EXPECT_EQ(InstallPredefinedSets(wxString::FromUTF8(Shipped().string()), wxString::FromUTF8(to.string())), 0);
    EXPECT_EQ(InstallPredefinedSets(wxString::FromUTF8((dir / "none").string()), wxString::FromUTF8(to.string()),
                                    &ok),
              0);
    EXPECT_TRUE(ok);
}

} // namespace

namespace {

fs::path Resources() { return fs::path(QV_SOURCE_DIR) / "resources"; }

} // namespace

// Every machine type brings the macros its runs call; a user's own file stays.
TEST(PredefinedSetsTest, EachMachineTypeHasAMacroSetThatKeepsTheUsersFiles)
{
    const char* const needed[] = {"M3.txt",       "M4.txt",       "M5.txt",       "M6.txt",      "M7.txt",
                                  "M8.txt",       "M9.txt",       "M66.txt",      "PrgStart.txt", "PrgEnd.txt",
                                  "PrgStop.txt",  "PrgResume.txt", "Startup.txt", "Shutdown.txt"};
    for (int type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        qvtest::TempDir dir;
        const fs::path to = dir / "macros";
        fs::create_directories(to);
        qvtest::WriteFile(to / "M3.txt", "mine");
        qvtest::WriteFile(to / "Startup.txt", "my start");
        bool ok = false;
        const int copied = InstallMacroSet(wxString::FromUTF8((Resources() / "macros").string()), type,
                                           wxString::FromUTF8(to.string()), &ok);
        EXPECT_TRUE(ok);
        EXPECT_GE(copied, 10);
        EXPECT_EQ(qvtest::ReadFile(to / "M3.txt"), "mine");
        EXPECT_EQ(qvtest::ReadFile(to / "Startup.txt"), "my start");
        for (const char* m : needed) {
            ASSERT_TRUE(fs::exists(to / m)) << m;
            if (std::string(m) != "M3.txt" && std::string(m) != "Startup.txt") {
                const std::string text = qvtest::ReadFile(to / m);
                EXPECT_EQ(text.rfind("#LABEL ", 0), 0u) << m;
                EXPECT_NE(text.find("\nSimulation\r\n"), std::string::npos) << m;
            }
        }
        EXPECT_EQ(InstallMacroSet(wxString::FromUTF8((Resources() / "macros").string()), type,
                                  wxString::FromUTF8(to.string())),
                  0);
    }
    bool ok = false;
    EXPECT_EQ(InstallMacroSet(wxString::FromUTF8((Resources() / "macros").string()), 7, "/nowhere", &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(MacroSetFolder(-1).empty());
    EXPECT_EQ(MacroSetFolder(4), "Foam");
}

// The help menu's manuals: PDF files, copied when missing or older.
TEST(PredefinedSetsTest, TheManualsAreInstalledAndRenewed)
{
    const fs::path help = Resources() / "help";
    for (const char* name : {"Quorvane2_UserManualEnglish.pdf", "Quorvane2_ReferenceManualEnglish.pdf",
                             "Quorvane2_Help.pdf"}) {
        const std::string pdf = qvtest::ReadFile(help / name);
        EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u) << name;
        EXPECT_NE(pdf.find("%%EOF"), std::string::npos) << name;
    }
    qvtest::TempDir dir;
    const fs::path to = dir / "Help";
    bool ok = false;
    EXPECT_EQ(InstallManuals(wxString::FromUTF8(help.string()), wxString::FromUTF8(to.string()), &ok), 3);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fs::exists(to / "source"));
    EXPECT_EQ(InstallManuals(wxString::FromUTF8(help.string()), wxString::FromUTF8(to.string())), 0);
    // An older copy is renewed.
    const fs::path copy = to / "Quorvane2_Help.pdf";
    fs::last_write_time(copy, fs::last_write_time(help / "Quorvane2_Help.pdf") - std::chrono::hours(24));
    EXPECT_EQ(InstallManuals(wxString::FromUTF8(help.string()), wxString::FromUTF8(to.string())), 1);
    EXPECT_EQ(qvtest::ReadFile(copy), qvtest::ReadFile(help / "Quorvane2_Help.pdf"));
}
