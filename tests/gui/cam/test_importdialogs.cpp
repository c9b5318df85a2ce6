// The import dialogs on their own under the X server: the Gerber dispenser
// options with their start texts and read-back, and a Gerber file imported
// through them.
#include <gtest/gtest.h>

#include <filesystem>
#include <wx/button.h>

#include "cam/gerber.h"
#include "gui/cam/GERBER_Import.h"
#include "gui/config/mytextctrl.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"

namespace {

namespace fs = std::filesystem;

GERBER_Import* OpenGerber()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<GERBER_Import*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

TEST(GerberDialog, StartTextsAndReadBack)
{
    GERBER_Import dialog(nullptr, -1);
    dialog.Fill(GerberSettings());
    const wxString want[] = {"1.600", "0.30", "0.210", "2.000", "20", "0", "3000", "100", "0"};
    myTextCtrl* fields[] = {dialog.m_pcbHeight,  dialog.m_needle,   dialog.m_zDispense,
                            dialog.m_zTravel,    dialog.m_dotSize,  dialog.m_dotRetract,
                            dialog.m_dotSpeed,   dialog.m_approach, dialog.m_retract};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(fields[i]->GetValue(), want[i]) << i;
    qvtest::SaveScreenshot(&dialog, "import_GERBER_Import");
    dialog.m_dotSize->SetValue("2.5");
    dialog.m_approach->SetValue("abc");
    dialog.m_needle->SetValue("0.4");
    GerberSettings s;
    dialog.Read(s);
    EXPECT_EQ(s.dotSize, 0);
    EXPECT_EQ(s.approach, 0);
    EXPECT_DOUBLE_EQ(s.needleDiameter, 0.4);
}

TEST(GerberDialog, ImportWithOkAndCancel)
{
    qvtest::TempDir dir;
    const fs::path file = dir / "paste.gbr";
    qvtest::WriteFile(file, "G04 paste*\n%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.500*%\nD10*\nX100000Y100000D03*\n"
                            "X200000Y100000D03*\nM02*\n");
    for (const bool ok : {true, false}) {
        Gerber_RS274X importer(wxString::FromUTF8(file.string()));
        ASSERT_EQ(importer.Detect(), 100);
        GerberOptions options(nullptr);
        gtest_machine::ModalScript script({[ok] {
            GERBER_Import* d = OpenGerber();
            ASSERT_NE(d, nullptr);
            d->EndModal(ok ? wxID_OK : wxID_CANCEL);
        }});
        EXPECT_EQ(importer.RunImport(options), ok);
        EXPECT_TRUE(script.Done());
        if (ok) {
            EXPECT_NEAR(importer.settings.zDispense, 1.81, 1e-9);
            EXPECT_NEAR(importer.settings.zTravel, 3.6, 1e-9);
            EXPECT_TRUE(fs::exists(dir / "paste.gbr.nc"));
            fs::remove(dir / "paste.gbr.nc");
        } else {
            EXPECT_FALSE(fs::exists(dir / "paste.gbr.nc"));
        }
    }
}

} // namespace
