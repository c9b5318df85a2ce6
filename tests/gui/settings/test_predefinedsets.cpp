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
