// The first start: the language chooser and the predefined parameter sets
// of the program, answered in their real windows; the imported set lands in
// the parameter files, while its GUI settings are left for the main window.
#include <gtest/gtest.h>

#include "config/configfiles.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/app/firststart.h"
#include "gui/app/quorvane2app.h"
#include "gui/machine/parafiledialog.h"
#include "gui/state/guiparameters.h"
#include "gui/settings/treefiledialog.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/paraexport.h"
#include "machine/predefinedsets.h"
#include "config/transformation.h"
#include "motion/machinestate.h"
#include "tests/common/machineenv.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"

#include <filesystem>
#include <functional>
#include <wx/choicdlg.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

namespace fs = std::filesystem;

namespace {

[[maybe_unused]] ::testing::Environment* const s_env = qvtest::AddMachineEnvironment([] {});

// Runs `answer` on the first modal dialog of type T once it is up.  A timer
// looks for it every 20 ms: a look that posted itself again as a pending
// event would never let the pending events run empty, and a screenshot taken
// in another answer runs them until they do.
template <class T>
void AnswerModal(std::function<void(T&)> answer)
{
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [timer, answer](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* dlg = dynamic_cast<T*>(w); dlg && dlg->IsModal()) {
                timer->Stop();
                wxTheApp->CallAfter([timer] { delete timer; });
                answer(*dlg);
                return;
            }
        }
    });
    timer->Start(20);
}

wxTreeItemId FindItem(wxTreeCtrl* tree, wxTreeItemId parent, const wxString& text)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(c) == text)
            return c;
        if (wxTreeItemId found = FindItem(tree, c, text); found.IsOk())
            return found;
    }
    return wxTreeItemId();
}

fs::path ParameterDir() { return fs::path(Paths::GetParameterDir().utf8_string()); }

// The import dialog with the predefined set given by the test.
class FixedSetImporter : public ParaFileDialog {
public:
    explicit FixedSetImporter(const wxString& path) : ParaFileDialog(nullptr), m_path(path) {}

protected:
    wxString ChooseDefaultsFile() override { return m_path; }

private:
    wxString m_path;
};

} // namespace

TEST(FirstStart, TheLanguageAndThePredefinedSetAreChosenInTheirWindows)
{
    InstallPredefinedSets(wxString::FromUTF8(QV_SOURCE_DIR "/resources/defaults"), Paths::GetDefaultsDir());
    GetGeneralParams().Language.clear();
    wxString chooserTitle;
    AnswerModal<wxSingleChoiceDialog>([&](wxSingleChoiceDialog& d) {
        chooserTitle = d.GetTitle();
        qvtest::SaveScreenshot(&d, "firststart_language");
        d.EndModal(wxID_OK);
    });
    bool setOffered = false;
    AnswerModal<TreeFileDialog>([&](TreeFileDialog& d) {
        wxTreeCtrl* tree = d.GetTree();
        EXPECT_TRUE(FindItem(tree, tree->GetRootItem(), "Mill").IsOk());
        const wxTreeItemId item = FindItem(tree, tree->GetRootItem(), "Default");
        setOffered = item.IsOk();
        if (item.IsOk())
            tree->SelectItem(item);
        qvtest::SaveScreenshot(&d, "firststart_predefined_set");
        EXPECT_TRUE(d.GetOkButton()->IsEnabled());
        wxCommandEvent ok(wxEVT_BUTTON, d.GetOkButton()->GetId());
        d.OnOkClick(ok);
    });
    int splashClosed = 0;
    FirstStartChoices standard;
    const wxString chosen = RunLanguageAndFirstStart(false, standard, [&] { ++splashClosed; });

    EXPECT_EQ(chooserTitle, "Quorvane2 translation");
    EXPECT_EQ(splashClosed, 1);
    ASSERT_TRUE(setOffered);
    EXPECT_TRUE(chosen.EndsWith("Default.ini")) << chosen;
    // In memory and in the parameter file.
    EXPECT_DOUBLE_EQ(GetMachineParams().Axis[0].MaxPosition, 600.0);
    const std::string table = qvtest::ReadFile(ParameterDir() / "ParameterTable.txt");
    EXPECT_NE(table.find("MaxPosition_00=600"), std::string::npos) << table.substr(0, 2000);
}

TEST(FirstStart, NoQuestionWithFilesAndALoadableLanguageButAlwaysWithoutALanguage)
{
    GetGeneralParams().Language.clear();
    EXPECT_TRUE(LanguageQuestionNeeded(true));
    EXPECT_TRUE(LanguageQuestionNeeded(false));
    // A cancelled chooser writes nothing and imports nothing when the files
    // are there.
    struct Cancel : FirstStartChoices {
        int imports = 0;
        bool ChooseLanguage(const wxString&, wxString&) override { return false; }
        wxString ImportPredefinedSet() override
        {
            ++imports;
            return wxString();
        }
    } cancel;
    EXPECT_TRUE(RunLanguageAndFirstStart(true, cancel, {}).empty());
    EXPECT_EQ(cancel.imports, 0);
    EXPECT_TRUE(RunLanguageAndFirstStart(false, cancel, {}).empty());
    EXPECT_EQ(cancel.imports, 1);
}

TEST(FirstStart, HighStartUpLoadWarnsAboveFortyFivePercentOnly)
{
    struct Case {
        double load;
        const char* shown; // nullptr: no warning
    };
    for (const Case& c : {Case{12.0, nullptr}, Case{45.0, nullptr}, Case{45.4, "45 percent"}, Case{80.6, "81 percent"}}) {
        const wxString w = Quorvane2App::CpuLoadWarning(c.load);
        if (!c.shown) {
            EXPECT_TRUE(w.empty()) << c.load;
        } else {
            EXPECT_TRUE(w.StartsWith("Warning!\nact. CPU-core load is: ")) << w;
            EXPECT_TRUE(w.Contains(c.shown)) << w;
        }
    }
}

TEST(FirstStart, ThePredefinedSetsGuiSettingsAreNotTakenButTheRestIs)
{
    // A set with machine parameters and GUI settings: the GUI section is
    // counted as imported, yet neither the settings in memory nor
    // "GuiSettings.txt" change (the main window owns them).
    const fs::path dir = ParameterDir() / "defaults" / "Test";
    fs::create_directories(dir);
    const fs::path set = dir / "WithGui.ini";
    qvtest::WriteFile(set, "[MachineParameters]\r\nMaxPosition_00=555.0\r\n"
                           "[GuiParameters]\r\nTool_Delay=4321\r\nPowerButtonShow=1\r\n");
    const int delay = guiParameters.ToolDelay;
    const bool power = guiParameters.PowerButtonShow;
    const std::string guiBefore = qvtest::ReadFile(ParameterDir() / "GuiSettings.txt");
    FixedSetImporter importer(wxString::FromUTF8(set.string()));
    ASSERT_TRUE(importer.ImportDefaults());
    EXPECT_TRUE(importer.GetImportedMask() & PARA_GUI);
    EXPECT_DOUBLE_EQ(GetMachineParams().Axis[0].MaxPosition, 555.0);
    EXPECT_EQ(guiParameters.ToolDelay, delay);
    EXPECT_EQ(guiParameters.PowerButtonShow, power);
    const std::string guiAfter = qvtest::ReadFile(ParameterDir() / "GuiSettings.txt");
    EXPECT_EQ(guiAfter, guiBefore);
    EXPECT_EQ(guiAfter.find("4321"), std::string::npos);
    fs::remove_all(dir);
}

TEST(FirstStart, ASetWithWorkOffsetsLeavesItsG54SelectedAndStored)
{
    // The set's first work offset is selected for the main window and kept
    // in the variable file; a set without work offsets leaves G53.
    struct Case {
        const char* name;
        const char* text;
        int selected; // work offset number afterwards (0 = G53)
        double z;     // the selected offset's Z
    };
    const Case cases[] = {
        {"WithOffsets", "[Offsets]\r\nOffsetG54_00=0.0\r\nOffsetG54_01=0.0\r\nOffsetG54_02=-42.0\r\n", 1, -42.0},
        {"WithoutOffsets", "[Notes]\r\nText=none\r\n", 0, 0.0},
    };
    qvtest::SetNineAxes();
    qvtest::SetWorkOffsets([](int) { return AxisVector(); });
    const fs::path dir = ParameterDir() / "defaults" / "Test";
    fs::create_directories(dir);
    for (const Case& c : cases) {
        const fs::path set = dir / (std::string(c.name) + ".ini");
        qvtest::WriteFile(set, c.text);
        struct Choices : FirstStartChoices {
            wxString path;
            bool ChooseLanguage(const wxString&, wxString&) override { return false; }
            wxString ImportPredefinedSet() override
            {
                FixedSetImporter importer(path);
                return importer.ImportDefaults() ? importer.GetFileName() : wxString();
            }
        } choices;
        choices.path = wxString::FromUTF8(set.string());
        RealState().SetCurrOffsetFromFile(0);
        RealState().StoreStateVars();
        ASSERT_FALSE(RunLanguageAndFirstStart(false, choices, {}).empty()) << c.name;
        EXPECT_EQ(RealState().GetCurrTransNum(), c.selected) << c.name;
        EXPECT_NEAR(RealState().GetActiveTransformation()->GetTotalOffset()[2], c.z, 1e-9) << c.name;
        wxString stored;
        double number = -1;
        EXPECT_TRUE(VariableTableFile.GetEntry("#909", stored) && stored.ToCDouble(&number)) << c.name;
        EXPECT_EQ(number, c.selected) << c.name << ": #909 in the variable file: " << stored;
    }
    RealState().SetCurrOffsetFromFile(0);
    fs::remove_all(dir);
}
