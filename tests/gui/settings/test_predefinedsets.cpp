// The predefined parameter sets that the program ships: one per machine
// type at least, each a parameter file that imports, and their installation
// into the parameter folder without touching sets the user changed.
#include "cam/dxfsettings.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "machine/axisconfig.h"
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

// The first work offset G54 of each set, as the import of the set (a first
// start's, "Import settings"') reads it: on a machine with Z the safe level
// and the drawing import's safe height lie above it and inside the Z travel,
// the import's top of material and its contour and drill depths inside the
// travel too, the R plane of its holes above the top, and X and Y inside
// theirs.  A set without Z brings none.
TEST(PredefinedSetsTest, TheFirstWorkOffsetKeepsTheSetsHeightsInsideTheZTravel)
{
    qvtest::TempDir home;
    CloseParameterFiles();
    OpenParameterFiles();
    int files = 0;
    int withZ = 0;
    for (const auto& e : fs::recursive_directory_iterator(Shipped())) {
        if (e.path().extension() != ".ini")
            continue;
        ++files;
        const std::string name = fs::relative(e.path(), Shipped()).string();
        SCOPED_TRACE(name);
        const wxString path = wxString::FromUTF8(e.path().string());
        // A work offset the import must replace: far outside every travel.
        MachineParams& mp = GetMachineParams();
        for (int n = 0; n < NumAxes; ++n)
            mp.WorkOffset[0][n] = 1e6;
        int imported = 0;
        ASSERT_TRUE(ImportParameterFile(path, PARA_MACHINE | PARA_OFFSETS, imported, nullptr));
        const int z = GetAxisConfig().AxisOfLetter('Z');
        if (z < 0 || !GetAxisConfig().IsAxisEnabled(z)) {
            EXPECT_EQ(GetGeneralParams().MachineType, 4) << "only the hot wire has no Z";
            continue;
        }
        ++withZ;
        EXPECT_TRUE(imported & PARA_OFFSETS) << "no [Offsets] section";
        DxfImportSettings dxf;
        ParaFile file(ParaFile::ReadOnly);
        ASSERT_TRUE(file.OpenAtSection(path, "Importfilter"));
        ReadDxfImportSettings(dxf, file);
        file.Close();
        const AxisVector& g54 = mp.WorkOffset[0];
        for (int n : {0, 1}) {
            EXPECT_GE(g54[n], mp.Axis[n].MinPosition) << "axis " << n;
            EXPECT_LE(g54[n], mp.Axis[n].MaxPosition) << "axis " << n;
        }
        const double lo = mp.Axis[z].MinPosition;
        const double hi = mp.Axis[z].MaxPosition;
        const struct {
            const char* key;
            double height; // above the work zero
            bool above;    // a travel height: above the work zero
        } heights[] = {
            {"SafeZLevel", mp.SafeZLevel, true},      {"DXF_ZG0", dxf.safeZ, true},
            {"DXF_TopMat", dxf.materialTop, false},   {"DXF_ZTiefe", dxf.zDepth, false},
            {"DXF_DrillDepth", dxf.drillDepth, false}, {"DXF_DrillR", dxf.drillRetract, false},
        };
        for (const auto& h : heights) {
            if (h.above) {
                EXPECT_GT(h.height, 0) << h.key;
            }
            EXPECT_LE(g54[z] + h.height, hi) << name << ": " << h.key << " " << h.height << " over G54 Z " << g54[z];
            EXPECT_GE(g54[z] + h.height, lo) << name << ": " << h.key << " " << h.height << " over G54 Z " << g54[z];
        }
        EXPECT_GT(dxf.safeZ, dxf.materialTop);
        EXPECT_LT(dxf.zDepth, dxf.materialTop);
        // The drilled holes are joined at R: above the material, at most
        // the safe height.
        EXPECT_GT(dxf.drillRetract, dxf.materialTop) << name;
        EXPECT_LE(dxf.drillRetract, dxf.safeZ) << name;
    }
    EXPECT_GE(files, 9);
    EXPECT_GE(withZ, 8);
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
