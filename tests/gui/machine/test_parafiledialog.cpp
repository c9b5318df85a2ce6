// The parameter export and import dialog, driven through its handlers
// under the test's X server.
#include "gui/machine/parafiledialog.h"
#include "guitest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include <deque>
#include <filesystem>

namespace fs = std::filesystem;
using gtest_machine::ModalScript;

namespace {

// Message boxes and choosers answered by the test.
class TestDialog : public ParaFileDialog {
public:
    // The null parent lets the dialog exist without a main window, so a test can build one on the
    // stack.
    TestDialog() : ParaFileDialog(nullptr) {}
    // Used up from the front, one entry a question. A test that queues nothing refuses every
    // question.
    std::deque<int> answers; // for Ask; empty: wxID_NO
    std::vector<wxString> asked, told;
    wxString chooserPath, defaultsPath;
    struct ChooserCall {
        bool exportChooser;
        wxString folder, path;
    };
    std::vector<ChooserCall> chooserCalls;

    // Runs CheckFile right after the field is set, so that the category boxes and the OK button
    // already match the path when the next expectation reads them.
    void SetPath(const fs::path& p)
    {
        GetFileField()->SetValue(wxString::FromUTF8(p.string()));
        CheckFile();
    }
    // Hands the event straight to the button's handler instead of moving a mouse. As a command
    // event it climbs to the dialog when the button leaves it unhandled, and everything it
    // triggers has run when this returns.
    void ClickOk()
    {
        wxCommandEvent ev(wxEVT_BUTTON, wxID_OK);
        ev.SetEventObject(GetOkButton());
        GetOkButton()->GetEventHandler()->ProcessEvent(ev);
    }
    // Ends the modal loop, which lets the RunExport or RunImport that opened the dialog return.
    void Cancel() { EndModal(wxID_CANCEL); }
    // Finds a category by its visible label, so the tests do not depend on the order of the boxes;
    // -1 when no box carries the label.
    int Box(const wxString& label) const
    {
        for (int i = 0; i < GetCategoryCount(); ++i)
            if (GetCategoryBox(i)->GetLabel() == label)
                return i;
        return -1;
    }
    wxCheckBox* BoxOf(const wxString& label) const { return GetCategoryBox(Box(label)); }

protected:
    // Notes the question before answering it, so `asked` also counts those answered by the default
    // No.
    int Ask(const wxString& message, const wxString&, long) override
    {
        asked.push_back(message);
        if (answers.empty())
            return wxID_NO;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(const wxString& message, const wxString&) override { told.push_back(message); }
    // Records what the dialog asked for, then plays the user: an empty chooserPath stands for a
    // cancelled chooser and gives false, any other path counts as picked.
    bool ChooseFile(bool exportChooser, const wxString& folder, const wxString& path, wxString& chosen) override
    {
        chooserCalls.push_back({exportChooser, folder, path});
        chosen = chooserPath;
        return !chosen.empty();
    }

    // An empty path means that no set was chosen; ImportDefaults then returns false.
    wxString ChooseDefaultsFile() override { return defaultsPath; }
};

} // namespace

class ParaFileDialogTest : public ::testing::Test {
protected:
    // LastParaFilePath is a global that outlives the dialogs, and a dialog fills its file field
    // from it. Clearing it keeps the path of one test out of the next.
    void SetUp() override
    {
        gtest_machine::OpenConfiguration();
        LastParaFilePath.clear();
    }
    void TearDown() override { gtest_machine::CloseConfiguration(); }
    qvtest::TempDir dir;
};

TEST_F(ParaFileDialogTest, ExportOnASimulatedMachineIsNotAFullExport)
{
    // In this mode the module box is disabled and unticked although RunExport is given PARA_ALL.
    // The export therefore lacks a category and must not set FullParameterExportDone.
    GetGeneralParams().DemoMode = 1;
    const fs::path p = dir / "sim.ini";
    {
        // The inner scope ends this dialog and its script before the second pair is built on the
        // same globals.
        TestDialog d;
        // The script has to be in place before RunExport, because that call blocks in the modal
        // loop until a step closes the dialog.
        ModalScript script({[&] {
            EXPECT_EQ(d.GetTitle(), "Export Parameters");
            EXPECT_EQ(d.GetOkButton()->GetLabel(), "Save");
            wxCheckBox* modules = d.BoxOf("Module addresses");
            EXPECT_FALSE(modules->IsEnabled());
            EXPECT_FALSE(modules->GetValue());
            // Doubly negated: the box has to be ticked.
            EXPECT_FALSE(d.BoxOf("Tool list")->GetValue() == false);
            d.SetPath(p);
            EXPECT_TRUE(d.GetOkButton()->IsEnabled());
            d.ClickOk();
        }});
        d.RunExport(PARA_ALL);
        EXPECT_FALSE(script.TimedOut());
    }
    EXPECT_TRUE(fs::exists(p));
    // A successful export leaves its path behind, which the second dialog below finds in its
    // field.
    EXPECT_EQ(LastParaFilePath.utf8_string(), p.string());
    EXPECT_FALSE(FullParameterExportDone);

    // With hardware every box can be ticked: a full export.
    GetGeneralParams().DemoMode = 2;
    TestDialog d;
    ModalScript script({[&] {
        EXPECT_EQ(d.GetFileField()->GetValue().utf8_string(), p.string()); // the last path
        // Ticked by hand, so that no category is left out when the export is judged to be full.
        d.BoxOf("Pitch compensation")->SetValue(true);
        d.SetPath(dir / "full.ini");
        d.ClickOk();
    }});
    d.RunExport(PARA_ALL);
    EXPECT_TRUE(fs::exists(dir / "full.ini"));
    EXPECT_TRUE(FullParameterExportDone);
}

TEST_F(ParaFileDialogTest, ATypedPathToAnExistingFileAsksBeforeOverwriting)
{
    const fs::path p = dir / "old.ini";
    qvtest::WriteFile(p, "keep");
    TestDialog d;
    // Both clicks happen within one showing of the dialog. The first finds the answer queue empty
    // and gets No, so the file is kept; the second takes the queued Yes, which makes two questions
    // in all.
    ModalScript script({[&] {
                            d.SetPath(p);
                            d.ClickOk(); // answered No: the dialog stays
                            EXPECT_TRUE(d.IsModal());
                            EXPECT_EQ(d.asked.size(), 1u);
                            d.answers.push_back(wxID_YES);
                            d.ClickOk();
                        }});
    d.RunExport(PARA_TOOLS);
    EXPECT_FALSE(script.TimedOut());
    // The old content is the marker: as long as the file still reads "keep", nothing was written.
    EXPECT_NE(qvtest::ReadFile(p), "keep");
    EXPECT_EQ(d.asked.size(), 2u);

    // A path confirmed in the chooser (which asked itself) is not asked again.
    qvtest::WriteFile(p, "keep");
    TestDialog e;
    e.chooserPath = wxString::FromUTF8(p.string());
    // OnBrowse puts chooserPath into the field as a confirmed path. No answer is queued, so an
    // unexpected question would get No and the file would still read "keep".
    ModalScript again({[&] {
        wxCommandEvent ev(wxEVT_BUTTON);
        e.OnBrowse(ev);
        e.ClickOk();
    }});
    e.RunExport(PARA_TOOLS);
    EXPECT_TRUE(e.asked.empty());
    EXPECT_NE(qvtest::ReadFile(p), "keep");
}

TEST_F(ParaFileDialogTest, FailedExportShowsTheDialogAgain)
{
    TestDialog d;
    int shown = 0;
    // One step for each showing of the dialog. The first provokes the failure, the second runs
    // only if the dialog comes back, so `shown` reaches 2 just when it was reopened.
    ModalScript script({[&] {
                            ++shown;
                            d.GetFileField()->SetValue(wxString::FromUTF8((dir / "no" / "x.ini").string()));
                            d.ClickOk(); // the folder is missing: export fails
                        },
                        [&] {
                            ++shown;
                            d.Cancel();
                        }});
    d.RunExport(PARA_TOOLS);
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(script.TimedOut());
    // ... and says why it came back.
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_EQ(d.told[0], wxString::Format("The file %s could not be written.",
                                          wxString::FromUTF8((dir / "no" / "x.ini").string())));
}

TEST_F(ParaFileDialogTest, ImportTicksTheCategoriesOfTheFile)
{
    const fs::path p = dir / "tools.ini";
    qvtest::WriteFile(p, "[ToolList]\r\nnumTools=1\r\nnumT_00=7\r\n[Icons]\r\n");
    // The dialog starts with this path in its field and reads the file on opening, so the script
    // needs no SetPath.
    LastParaFilePath = wxString::FromUTF8(p.string());
    TestDialog d;
    ModalScript script({[&] {
        EXPECT_EQ(d.GetTitle(), "Import Parameters");
        EXPECT_EQ(d.GetOkButton()->GetLabel(), "Open");
        // The file has two sections, yet the mask below has three bits: [ToolList] gives
        // PARA_TOOLS, while [Icons] ticks the "Macros" box, which stands for PARA_MACROS and
        // PARA_ICONS together.
        for (int i = 0; i < d.GetCategoryCount(); ++i) {
            wxCheckBox* b = d.GetCategoryBox(i);
            const bool expected = b->GetLabel() == "Tool list" || b->GetLabel() == "Macros";
            EXPECT_EQ(b->IsEnabled(), expected) << b->GetLabel();
            EXPECT_EQ(b->GetValue(), expected) << b->GetLabel();
        }
        EXPECT_EQ(d.GetMask(), PARA_TOOLS | PARA_MACROS | PARA_ICONS);
        d.ClickOk();
    }});
    d.RunImport();
    EXPECT_TRUE(d.ImportedToolList());
    // The ticked box is not enough: the file has icons but no macros, so none are reported as
    // imported.
    EXPECT_FALSE(d.ImportedMacros());
    EXPECT_EQ(GetToolTable().Count(), 1);
}

// "Import settings" of a shipped set: the offsets are ticked with the
// machine, and the set's G54 comes in below the top of the Z travel by at
// least the safe level.
TEST_F(ParaFileDialogTest, AShippedSetBringsItsFirstWorkOffset)
{
    const fs::path shipped = fs::path(QV_SOURCE_DIR) / "resources" / "defaults";
    int withZ = 0;
    for (const auto& e : fs::recursive_directory_iterator(shipped)) {
        if (e.path().extension() != ".ini")
            continue;
        SCOPED_TRACE(e.path().string());
        // Reset for each set, so that an offset left by the previous file cannot pass for one this
        // file brought.
        GetMachineParams().WorkOffset[0] = AxisVector();
        LastParaFilePath = wxString::FromUTF8(e.path().string());
        TestDialog d;
        // Only noted inside the script, because whether the box must be ticked depends on the Z
        // axis, which is known after the import.
        bool offsetsTicked = false;
        ModalScript script({[&] {
            offsetsTicked = d.BoxOf("Offset positions")->GetValue();
            EXPECT_TRUE(d.BoxOf("Machine parameters")->GetValue());
            d.ClickOk();
        }});
        d.RunImport();
        EXPECT_FALSE(script.TimedOut());
        // Asked after the import, since the axis configuration is then that of the imported set.
        const int z = GetAxisConfig().AxisOfLetter('Z');
        if (z < 0 || !GetAxisConfig().IsAxisEnabled(z))
            continue; // the hot wire
        ++withZ;
        EXPECT_TRUE(offsetsTicked);
        EXPECT_TRUE(d.ImportedOffsets());
        const MachineParams& mp = GetMachineParams();
        // With a Z top of 100 and a safe level of 5, for example, the offset may be 95 at most.
        EXPECT_LE(mp.WorkOffset[0][z] + mp.SafeZLevel, mp.Axis[z].MaxPosition);
        // Adds something only when the safe level is 0: an offset equal to the top would pass the
        // line above but fails here.
        EXPECT_LT(mp.WorkOffset[0][z], mp.Axis[z].MaxPosition);
        // and stays for the next start.
        wxString stored;
        double value = 0;
        // ToCDouble reads a decimal point whatever the locale, so the test does not depend on the
        // language of the machine it runs on.
        EXPECT_TRUE(ParameterTableFile.GetEntry("OffsetG54_02", stored) && stored.ToCDouble(&value));
        EXPECT_EQ(value, mp.WorkOffset[0][z]);
    }
    // Keeps the loop from passing without having checked anything, as with an empty folder. The
    // nine shipped sets less the hot wire leave 8.
    EXPECT_GE(withZ, 8);
}

TEST_F(ParaFileDialogTest, FilesWithoutSectionsOrWithModules)
{
    const fs::path text = dir / "plain.ini";
    qvtest::WriteFile(text, "just=text\r\n");
    // Never shown: CheckFile works on the controls of a dialog that is merely built, so no script
    // is needed.
    TestDialog d;
    d.SetPath(text);
    for (int i = 0; i < d.GetCategoryCount(); ++i)
        EXPECT_FALSE(d.GetCategoryBox(i)->IsEnabled());
    EXPECT_FALSE(d.GetOkButton()->IsEnabled());

    const fs::path mods = dir / "mods.ini";
    qvtest::WriteFile(mods, "[ioMapping]\r\nmoduleNum=2\r\n");
    // The one section [ioMapping] ticks two categories here, the pin mapping and the module
    // addresses.
    d.SetPath(mods);
    EXPECT_TRUE(d.BoxOf("Module addresses")->GetValue());
    EXPECT_TRUE(d.BoxOf("IO pin mapping")->GetValue());
    EXPECT_TRUE(d.GetOkButton()->IsEnabled());

    // The OK button was enabled by the file before, so this also shows that a bad path disables it
    // again.
    d.SetPath(dir / "missing" / "x.ini");
    EXPECT_FALSE(d.GetOkButton()->IsEnabled());
}

TEST_F(ParaFileDialogTest, SelectAllHasThreeStates)
{
    TestDialog d;
    // Makes these three the enabled boxes as well as the ticked ones; the later "select all"
    // brings back just them.
    d.SetMask(PARA_TOOLS | PARA_OFFSETS | PARA_GUI);
    EXPECT_EQ(d.GetSelectAllBox()->Get3StateValue(), wxCHK_UNDETERMINED);
    // SetValue on a check box sends no event, so the "select all" box learns nothing of these two
    // changes until a handler is called.
    d.BoxOf("Tool list")->SetValue(false);
    d.BoxOf("GUI parameters")->SetValue(false);
    wxCommandEvent ev(wxEVT_CHECKBOX);
    d.OnSelectAll(ev); // one ticked: all unticked
    EXPECT_EQ(d.GetMask(), 0);
    EXPECT_EQ(d.GetSelectAllBox()->Get3StateValue(), wxCHK_UNCHECKED);
    d.OnSelectAll(ev); // none ticked: every enabled box ticked
    EXPECT_EQ(d.GetMask(), PARA_TOOLS | PARA_OFFSETS | PARA_GUI);
    // The mask is the same as after SetMask above, where the box was undetermined. After
    // OnSelectAll it is checked, because every box that can be ticked is.
    EXPECT_EQ(d.GetSelectAllBox()->Get3StateValue(), wxCHK_CHECKED);
    d.BoxOf("Tool list")->SetValue(false);
    // Called by hand in place of the click event, to bring the "select all" box up to date.
    d.OnCategoryClicked(ev);
    EXPECT_EQ(d.GetSelectAllBox()->Get3StateValue(), wxCHK_UNDETERMINED);
    d.SetMask(PARA_ALL);
    EXPECT_EQ(d.GetSelectAllBox()->Get3StateValue(), wxCHK_CHECKED);
    // The icons have no box of their own: asking for them alone ticks "Macros", and reading the
    // mask back gives both bits.
    d.SetMask(PARA_ICONS);
    EXPECT_TRUE(d.BoxOf("Macros")->GetValue());
    EXPECT_EQ(d.GetMask(), PARA_MACROS | PARA_ICONS);
}

TEST_F(ParaFileDialogTest, ModuleQuestionOnImport)
{
    GetGeneralParams().DemoMode = 2;
    GetGeneralParams().ControllerAdr = "11:11:11:11:11:11";
    const fs::path p = dir / "m.ini";
    qvtest::WriteFile(p, "[MachineParameters]\r\nControllerAdr=22:22:22:22:22:22\r\n");
    TestDialog d;
    // Imports without showing the dialog. The queue is empty, so the module question gets No: the
    // address 11:... stays, while the rest of the machine parameters is still taken from the file.
    ASSERT_TRUE(d.ImportFile(wxString::FromUTF8(p.string()), PARA_MACHINE | PARA_MODULES));
    ASSERT_EQ(d.asked.size(), 1u);
    EXPECT_TRUE(d.asked[0].StartsWith("The file to import includes hardware module addresses."));
    EXPECT_FALSE(d.ImportedModuleAddresses());
    EXPECT_TRUE(d.ImportedMachineParameters());
    EXPECT_EQ(GetGeneralParams().ControllerAdr, "11:11:11:11:11:11");
}

TEST_F(ParaFileDialogTest, DefaultsAtAFirstStart)
{
    const fs::path p = dir / "set.ini";
    qvtest::WriteFile(p, "[ToolList]\r\nnumTools=1\r\nnumT_00=5\r\n");
    TestDialog d;
    d.defaultsPath = wxString::FromUTF8(p.string());
    EXPECT_TRUE(d.ImportDefaults());
    EXPECT_EQ(d.GetFileName(), d.defaultsPath);
    EXPECT_TRUE(d.ImportedToolList());
    // With no set chosen the import reports false, which is how a caller tells a declined choice
    // from an imported set.
    TestDialog none;
    EXPECT_FALSE(none.ImportDefaults());
}

TEST_F(ParaFileDialogTest, DesktopIcon)
{
    // The user data folder exists once the program has started.
    fs::create_directories(Paths::GetLogDir().utf8_string());
    fs::create_directories(Paths::GetDesktopDir().utf8_string());
    TestDialog d;
    // The icon's parameter file is exported with the categories ticked here.
    d.SetMask(PARA_TOOLS);
    d.GetIconNameField()->SetValue("my config");
    wxCommandEvent ev(wxEVT_BUTTON);
    d.OnCreateIcon(ev); // warning answered No
    EXPECT_TRUE(d.told.empty());
    d.answers.push_back(wxID_YES);
    d.OnCreateIcon(ev);
    // The blank became an underscore, and the field shows the name really used, which is also that
    // of the .ini file below.
    EXPECT_EQ(d.GetIconNameField()->GetValue(), "my_config");
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_EQ(d.told[0], "Icon file created successfully");
    const fs::path ini = fs::path(Paths::GetLogDir().utf8_string()) / "my_config.ini";
    EXPECT_TRUE(fs::exists(ini));
    bool found = false;
    // Looks for the launcher by its content, because its file name is up to the program: some file
    // on the desktop has to mention the exported .ini.
    for (const auto& e : fs::directory_iterator(Paths::GetDesktopDir().utf8_string())) {
        std::string text = qvtest::ReadFile(e.path());
        if (text.find(ini.string()) != std::string::npos)
            found = true;
    }
    EXPECT_TRUE(found);

    d.GetIconNameField()->SetValue("");
    // The Yes is for the warning, so that the test gets past it to the check of the name.
    d.answers.push_back(wxID_YES);
    d.OnCreateIcon(ev);
    EXPECT_EQ(d.told.back(), "Please provide a name for the icon");

    // A name that leads out of the folder is refused, and the folder above must not have received
    // the file either.
    d.GetIconNameField()->SetValue("../outside");
    d.answers.push_back(wxID_YES);
    d.OnCreateIcon(ev);
    EXPECT_EQ(d.told.back(), "Could not create icon file.");
    EXPECT_FALSE(fs::exists(fs::path(Paths::GetLogDir().utf8_string()).parent_path() / "outside.ini"));
}

// A name whose file the launcher could not name as one argument (a double
// quote, a tab, a line break in it): "created successfully" is said only
// when the launcher starts the program with the very file exported.
TEST_F(ParaFileDialogTest, AnIconIsReportedCreatedOnlyWhenItsLauncherNamesItsFile)
{
    fs::create_directories(Paths::GetLogDir().utf8_string());
    const fs::path desktop = Paths::GetDesktopDir().utf8_string();
    for (const char* name : {"my\"config", "my\tconfig", "my\nconfig"}) {
        SCOPED_TRACE(name);
        // Emptied for each name, so that a launcher from an earlier round cannot be found in place
        // of this one's.
        fs::remove_all(desktop);
        fs::create_directories(desktop);
        TestDialog d;
        d.SetMask(PARA_TOOLS);
        d.GetIconNameField()->SetValue(wxString::FromUTF8(name));
        d.answers.push_back(wxID_YES);
        wxCommandEvent ev(wxEVT_BUTTON);
        d.OnCreateIcon(ev);
        ASSERT_EQ(d.told.size(), 1u);
        // Either outcome is accepted, refusal or success, but a refusal must use this exact
        // message and a success has to pass the check below.
        if (d.told[0] != "Icon file created successfully") {
            EXPECT_EQ(d.told[0], "Could not create icon file.");
            continue;
        }
        // Built from the name exactly as typed. A launcher that holds it in an altered form does
        // not contain this text and fails the test.
        const std::string ini = (fs::path(Paths::GetLogDir().utf8_string()) / (std::string(name) + ".ini")).string();
        bool found = false;
        for (const auto& e : fs::directory_iterator(desktop))
            found = found || qvtest::ReadFile(e.path()).find(ini) != std::string::npos;
        EXPECT_TRUE(found && fs::exists(ini));
    }
}

TEST_F(ParaFileDialogTest, ChoosersOpenInTheirFolders)
{
    // chooserPath stays empty for the first two choosers, so both count as cancelled and
    // "typed.ini" is still in the field for the third.
    TestDialog d;
    d.GetFileField()->SetValue("typed.ini");
    wxCommandEvent ev(wxEVT_BUTTON);
    ev.SetEventObject(d.GetDefaultsButton());
    d.OnDefaultsButton(ev);
    ASSERT_EQ(d.chooserCalls.size(), 1u);
    EXPECT_FALSE(d.chooserCalls[0].exportChooser);
    EXPECT_EQ(d.chooserCalls[0].folder, Paths::GetDefaultsDir());
    EXPECT_TRUE(d.chooserCalls[0].path.empty());
    ev.SetEventObject(d.GetRestoreButton());
    d.OnRestore(ev);
    EXPECT_EQ(d.chooserCalls[1].folder, Paths::GetBackupDir());
    // The "..." button preselects the typed path; a chosen file is put in.
    d.chooserPath = wxString::FromUTF8((dir / "picked.ini").string());
    ev.SetEventObject(nullptr);
    d.OnBrowse(ev);
    EXPECT_EQ(d.chooserCalls[2].path, "typed.ini");
    EXPECT_EQ(d.GetFileField()->GetValue(), d.chooserPath);
    EXPECT_FALSE(d.GetOkButton()->IsEnabled()); // the picked file does not exist
}

// "Export settings" and "Import settings": the first chooser starts in the
// user's home on a fresh install (not in the working folder, the program's
// resources), then in the folder of the last file used.
TEST_F(ParaFileDialogTest, TheFirstChooserStartsAtHomeThenInTheLastFolderUsed)
{
    fs::create_directories(dir / "sets");
    // Only the folder of `last` matters: mine.ini is never created, "sets" exists and "gone" does
    // not, which sends the last case back to the home folder.
    const struct {
        const char* name;
        bool exportMode;
        wxString last;
        wxString folder;
    } cases[] = {
        {"export, fresh", true, wxString(), wxGetHomeDir()},
        {"import, fresh", false, wxString(), wxGetHomeDir()},
        {"export, after a file", true, wxString::FromUTF8((dir / "sets" / "mine.ini").string()),
         wxString::FromUTF8((dir / "sets").string())},
        {"export, its folder gone", true, wxString::FromUTF8((dir / "gone" / "mine.ini").string()), wxGetHomeDir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is built and run, as the last session would have left it.
        LastParaFilePath = c.last;
        TestDialog d;
        // The chooser is recorded and cancelled, then the dialog is too, so no case writes or
        // reads a parameter file.
        const auto browse = [&] {
            wxCommandEvent ev(wxEVT_BUTTON);
            d.OnBrowse(ev);
            d.Cancel();
        };
        if (c.exportMode) {
            // Declared in each branch, since the script has to live until the blocking call after
            // it returns.
            ModalScript script({browse});
            d.RunExport(PARA_ALL);
        } else {
            ModalScript script({browse});
            d.RunImport();
        }
        ASSERT_EQ(d.chooserCalls.size(), 1u);
        EXPECT_EQ(d.chooserCalls[0].exportChooser, c.exportMode);
        EXPECT_EQ(d.chooserCalls[0].folder, c.folder);
    }
    LastParaFilePath.clear();
}
