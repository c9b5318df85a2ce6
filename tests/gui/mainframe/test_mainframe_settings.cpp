// The main window's settings commands in demo mode, driven through the
// frame's own handlers with their real dialogs answered by a script: the
// tool list, the work offsets, the hot keys, the export and import of the
// settings, the language, the GUI settings and the trajectory button; the
// rights asked when a command runs and the input suspension balanced on
// every path.
#include "gui/mainframe/framerights.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/input/hotkeydialog.h"
#include "gui/widgets/richtextdisplay.h"
#include "gui/machine/parafiledialog.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/operation/offsetdialog.h"
#include "gui/state/guiparameters.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/settings/guisettings.h"
#include "gui/settings/spindlemapdialog.h"
#include "gui/settings/trajectorydialog.h"
#include "gui/tools/toollistdialog.h"
#include "gui/users/usermanagementgui.h"
#include "input/hotkeys.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/spindlemapping.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/config/mofile.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/gui/mainframe/ownlanguage.h"
#include "tests/gui/mainframe/runloop.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/choicdlg.h>
#include <wx/grid.h>
#include <wx/clrpicker.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gtest_machine::ModalScript;
using gtest_machine::OpenModal;
using qvtest::BoxShown;
using qvtest::g_boxes;

// Searched for by BoxShown in the messages gathered in g_boxes, so the wording has to follow the
// text that the frame shows on a refusal.
const wxString NoRights = "You have no rights for this operation";

// A script step that ends whatever modal dialog is open with `answer`.
std::function<void()> EndAnyModal(int answer)
{
    // The answer is captured by value because the step runs later, inside the modal loop, when
    // this call has long returned.
    return [answer] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                // Only the first modal dialog found is ended, and the loop is left at once, so one
                // step answers one dialog. A second dialog needs a step of its own in the script.
                // With no modal dialog open the step does nothing.
                d->EndModal(answer);
                return;
            }
    };
}

// Fixture that lends the frame its own user management and hot keys and puts the global state back
// afterwards. BeforeFrame copies the global parameters and installs the two objects, AfterFrame
// logs in a superuser so that a test starts with no right missing, and AfterClose undoes it all.
// Tests run a command with Choose while a ModalScript answers its dialog, then compare memory, the
// files on disk and the suspend count.
class SettingsFrame : public qvtest::DemoFrameTest<Quorvane2Frame> {
protected:
    void BeforeFrame() override
    {
        savedGeneral = GetGeneralParams();
        // A full copy on the heap. AfterClose assigns it back over the live object, so references
        // to GetMachineParams() stay valid.
        savedMachine = std::make_unique<MachineParams>(GetMachineParams());
        savedTools = GetToolTable().GetAll();
        savedGui = guiParameters;
        users = std::make_unique<UserManagementGui>();
        // The global setter gets a bare pointer while the fixture keeps the ownership, so the
        // object has to live until the setter is called with null in AfterClose. The hot keys are
        // handled the same way.
        SetUserManagement(users.get());
        hotkeys = std::make_unique<Hotkeys>();
        SetHotkeys(hotkeys.get());
    }
    // Logging in also refreshes the menus through the frame pointer, so it can't be done before
    // the frame exists.
    void AfterFrame() override { LogInAsSuperuser(); }
    void AfterClose() override
    {
        // The global pointer is cleared before the object is destroyed, so that nothing can reach
        // a dead object through it in between. Keep this order for the hot keys too.
        SetUserManagement(nullptr);
        users.reset();
        SetHotkeys(nullptr);
        hotkeys.reset();
        GetGeneralParams() = savedGeneral;
        GetMachineParams() = *savedMachine;
        // The table is emptied first, otherwise the tools a test added would stay beside the saved
        // ones.
        GetToolTable().Clear();
        for (const ToolRecord& t : savedTools)
            GetToolTable().AddTool(t);
        guiParameters = savedGui;
        // Tests change the GUI settings in memory and in the file, so the restored values are
        // passed to GuiSettingsFile as well.
        guiParameters.Write(GuiSettingsFile);
        LoadLanguage("");
    }
    void LogInWith(const std::vector<int>& rights, int level = User)
    {
        qvtest::LogInWith(*users, rights, level);
        // A new login alone leaves the menu as it was drawn for the previous user. This call makes
        // the entries follow the rights of the new one.
        frame->UpdateAccessRights();
    }
    void LogInAsSuperuser() { LogInWith({}, Superuser); }
    // The menu entry as the operator chooses it.
    void Choose(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        // The event goes straight to the frame's handlers and doesn't pass through the menu, so a
        // command runs even when its entry is disabled. The refusal tests depend on that. The call
        // is synchronous: it returns after the command's dialogs have ended, which is why the
        // ModalScript has to exist before Choose is called.
        frame->ProcessWindowEvent(e);
    }
    // Reads the file on disk by the name the ParaFile holds, so a change that was made in memory
    // and not yet written doesn't show up here.
    static std::string FileText(ParaFile& file) { return qvtest::ReadFile(file.GetName().utf8_string()); }

    std::unique_ptr<UserManagement> users;
    std::unique_ptr<Hotkeys> hotkeys;
    GeneralParams savedGeneral;
    std::unique_ptr<MachineParams> savedMachine;
    std::vector<ToolRecord> savedTools;
    GuiParameters savedGui;
};

// The entries this window has commands for, with the rights they need.
struct Command {
    const char* name;
    int id;
    int right;
};
// Shared by the test of the rights and the test with a busy machine. An entry added here is
// covered by both, and the right must be the one that the frame asks for that command.
const Command kCommands[] = {
    {"Import settings", Quorvane2Frame::ID_MENU_IMPORT_SETTINGS, 10010500},
    {"Export settings", Quorvane2Frame::ID_MENU_EXPORT_SETTINGS, 10010600},
    {"Offsets...", Quorvane2Frame::ID_MENU_OFFSETS, 10020200},
    {"Tools...", Quorvane2Frame::ID_MENU_TOOLS, 10020300},
    {"Hotkeys...", Quorvane2Frame::ID_MENU_HOTKEYS, 10020600},
    {"User...", Quorvane2Frame::ID_MENU_USERS, 10020800},
    {"Language...", Quorvane2Frame::ID_MENU_LANGUAGE, 10021000},
    {"GUI-Settings", Quorvane2Frame::ID_MENU_GUI_SETTINGS, 10021500},
    {"Check for Updates", Quorvane2Frame::ID_MENU_PROGRAM_UPDATE, 10040100},
    {"Spindle mapping", Quorvane2Frame::ID_MENU_SPINDLE_MAPPING, 10021300},
};

} // namespace

// --- rights and the suspension of the input ------------------------------------------

TEST_F(SettingsFrame, EveryWiredEntryFollowsItsRightAndRefusesWithoutIt)
{
    wxMenuBar* bar = frame->GetMenuBar();
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(frame->HasMenuCommand(c.id));
        // The user has this one right and no other, so an entry tied to a different right would
        // stay disabled and fail here.
        LogInWith({c.right});
        EXPECT_TRUE(bar->IsEnabled(c.id));
        LogInWith({});
        EXPECT_FALSE(bar->IsEnabled(c.id));
        // The command asks its right again when it runs: refused with the
        // rights message, no dialog, the input as it was.
        bool opened = false;
        // The boxes of earlier commands stay in the list. Without the clearing, the refusal of the
        // previous entry would satisfy the check for this one.
        g_boxes.clear();
        {
            // The step is there for the failing case. If a dialog does open, it is noted and
            // cancelled, so the test reports a failure and doesn't hang in a modal loop.
            ModalScript script({[&] {
                opened = true;
                EndAnyModal(wxID_CANCEL)();
            }});
            Choose(c.id);
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(BoxShown(NoRights));
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    // The trajectory button is usable without a right of its own.
    EXPECT_TRUE(frame->GetPages().trajectoryButton->IsEnabled());
}

TEST_F(SettingsFrame, TheInputIsSuspendedWhileADialogIsOpenAndResumedAfterACancel)
{
    // Every dialog the commands open, cancelled; the count seen inside and
    // after.
    const int ids[] = {Quorvane2Frame::ID_MENU_OFFSETS, Quorvane2Frame::ID_MENU_TOOLS,
                       Quorvane2Frame::ID_MENU_HOTKEYS, Quorvane2Frame::ID_MENU_GUI_SETTINGS,
                       Quorvane2Frame::ID_MENU_EXPORT_SETTINGS, Quorvane2Frame::ID_MENU_IMPORT_SETTINGS};
    for (int id : ids) {
        SCOPED_TRACE(id);
        // Starts at a value that a suspend count doesn't have, so a dialog that never opened fails
        // the comparison with 1 below.
        int seen = -1;
        wxWindow* parent = nullptr;
        {
            ModalScript script({[&] {
                // Parent and count are read before the dialog is ended, since the dialog may be
                // gone and the input resumed as soon as the modal loop returns.
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                        parent = d->GetParent();
                seen = frame->GetInputSuspendCount();
                EndAnyModal(wxID_CANCEL)();
            }});
            Choose(id);
            // Asked inside the block, while the script object still exists.
            EXPECT_FALSE(script.TimedOut());
        }
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(parent, frame);
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    // The trajectory button too.
    int seen = -1;
    {
        ModalScript script({[&] {
            seen = frame->GetInputSuspendCount();
            EndAnyModal(wxID_CANCEL)();
        }});
        // The button has no menu entry, so Choose can't reach it and its handler is called
        // directly.
        wxCommandEvent e(wxEVT_BUTTON, MainPages::ID_BITMAPBUTTON1);
        frame->OnTrajectorySettings(e);
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(SettingsFrame, ARunningMachineRefusesEveryGuardedCommand)
{
    // A jog keeps the machine busy.
    frame->Hotkey_JogStart(0, true, -1, -1, false);
    // The jog needs some ticks of the frame before the back end reports it. The test stops here if
    // that doesn't happen, because with an idle machine the commands would open their dialogs. The
    // superuser from AfterFrame is still logged in, so a refusal below can't come from a missing
    // right.
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return frame->GetBackEnd()->IsBusy(); }));
    std::vector<int> ids;
    for (const Command& c : kCommands)
        ids.push_back(c.id);
    for (int id : ids) {
        SCOPED_TRACE(id);
        bool opened = false;
        g_boxes.clear();
        {
            ModalScript script({[&] {
                opened = true;
                EndAnyModal(wxID_CANCEL)();
            }});
            Choose(id);
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(BoxShown("Please stop the machine, first."));
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    g_boxes.clear();
    wxCommandEvent e(wxEVT_BUTTON, MainPages::ID_BITMAPBUTTON1);
    frame->OnTrajectorySettings(e);
    EXPECT_TRUE(BoxShown("Please stop the machine, first."));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    frame->Hotkey_JogStop();
    // The stop is only a request. The frame is ticked until the motion has ended, so that the
    // window doesn't close with a running jog.
    EXPECT_TRUE(qvtest::SettleFrame(frame));
}

TEST_F(SettingsFrame, AFileThatCannotBeWrittenIsNamed)
{
    // The file is created in a folder of its own, which is then removed. The ParaFile keeps its
    // name and entry, but the later write has no folder to go to.
    const fs::path folder = tmp / "gone";
    fs::create_directories(folder);
    ParaFile file(0);
    ASSERT_TRUE(file.Create(wxString::FromUTF8((folder / "Lost.txt").string())));
    file.WriteInt("x", 1);
    fs::remove_all(folder);
    g_boxes.clear();
    EXPECT_FALSE(frame->WriteParameterFile(file));
    EXPECT_TRUE(BoxShown("Lost.txt"));
    EXPECT_TRUE(BoxShown("could not be written"));
}

// "Import settings" with the variables while the variable file cannot be
// written (its name taken by a folder, as a full disk or a read-only folder
// would refuse it): the file is named once, not first by the variables'
// own write as well.
TEST_F(SettingsFrame, AnImportWhoseVariableFileCannotBeWrittenNamesItOnce)
{
    const fs::path import = tmp / "vars.ini";
    qvtest::WriteFile(import, "[UserVariables]\r\n#500=7\r\n");
    // The script answers the import dialog with OK and types no path, so the file to import has to
    // be set here beforehand.
    LastParaFilePath = wxString::FromUTF8(import.string());
    const fs::path vars(VariableTableFile.GetName().utf8_string());
    // Makes sure that the file exists on disk with the current content, because that content is
    // kept as text and put back at the end.
    ASSERT_TRUE(VariableTableFile.Write());
    const std::string kept = qvtest::ReadFile(vars);
    fs::remove(vars);
    // The folder that takes the file's name is not empty. An empty one could be removed or
    // replaced by the write, which would then succeed.
    fs::create_directories(vars / "inside");
    g_boxes.clear();
    {
        // The import dialog, then the note on the tool variables.
        ModalScript script({EndAnyModal(wxID_OK), EndAnyModal(wxID_OK)});
        Choose(Quorvane2Frame::ID_MENU_IMPORT_SETTINGS);
        EXPECT_TRUE(script.Done());
    }
    // Undone before the checks, so a failing check can't leave the folder in place for later
    // tests. The old text is written back and the file opened again, so that memory and disk
    // agree.
    fs::remove_all(vars);
    qvtest::WriteFile(vars, kept);
    ASSERT_TRUE(VariableTableFile.Open(VariableTableFile.GetName()));
    std::vector<std::string> naming;
    for (const wxString& b : g_boxes)
        if (b.Contains("VariableTable.txt"))
            naming.push_back(b.utf8_string());
    // An ASSERT, because the next line reads the first element. On a failure the gathered messages
    // are printed, which shows who reported the file.
    ASSERT_EQ(naming.size(), 1u) << ::testing::PrintToString(naming);
    EXPECT_NE(naming[0].find("could not be written"), std::string::npos) << naming[0];
}

TEST_F(SettingsFrame, TheCommonFrameResumesTheInputWhenItsBodyThrows)
{
    // The exception has to reach the caller and the count still has to return to 0. If the resume
    // were skipped on this path, the input would stay suspended for the rest of the session.
    EXPECT_THROW(frame->RunSettingsCommand({nullptr, 0, false, true}, [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    // Without a guard or a right the body runs, suspended once.
    int seen = -1;
    // The return value tells that the body was run. The count of 1 seen inside it and 0 afterwards
    // shows one suspension matched by one resume.
    EXPECT_TRUE(frame->RunSettingsCommand({nullptr, 0, false, true}, [&] { seen = frame->GetInputSuspendCount(); }));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// --- tools --------------------------------------------------------------------------

TEST_F(SettingsFrame, ToolsSaveWritesTheTableAndTheViewsShowItCancelReloads)
{
    ToolRecord probe;
    probe.number = 17;
    probe.place = 3;
    probe.name = "Probe tip";
    probe.dia1 = 6;
    {
        ModalScript script({[&] {
            ToolListDialog* d = OpenModal<ToolListDialog>();
            ASSERT_NE(d, nullptr);
            // What "Add" puts into the table, then the list rebuilt.
            GetToolTable().AddTool(probe);
            // The table was changed behind the dialog's back, so its list has to be rebuilt before
            // the screenshot.
            d->list->FillList();
            qvtest::SaveScreenshot(d, "mainframe_settings_tools");
            d->EndModal(wxID_OK);
        }});
        Choose(Quorvane2Frame::ID_MENU_TOOLS);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_NE(FileText(ToolTableFile).find("Probe tip"), std::string::npos);
    // FindTool searches by number and place together and gives an index, so 0 or more means found.
    EXPECT_GE(GetToolTable().FindTool(17, 3), 0);
    bool inView = false;
    // The preview keeps its own tool entries. Finding number 17 there shows that the save also
    // passed the table on to the view.
    for (const ToolEntry& t : frame->GetPreview()->GetToolEntries())
        inView = inView || t.number == 17;
    EXPECT_TRUE(inView);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // Cancel: the edits are gone, the file is untouched.
    const std::string before = FileText(ToolTableFile);
    {
        ModalScript script({[&] {
            ToolListDialog* d = OpenModal<ToolListDialog>();
            ASSERT_NE(d, nullptr);
            // The dialog works on the global table itself, so the tool is really gone at this
            // moment. Cancel can only undo this by loading the table again, which the search for
            // tool 17 at place 3 checks below.
            GetToolTable().RemoveTool(17, 3);
            d->EndModal(wxID_CANCEL);
        }});
        Choose(Quorvane2Frame::ID_MENU_TOOLS);
    }
    EXPECT_GE(GetToolTable().FindTool(17, 3), 0);
    EXPECT_EQ(FileText(ToolTableFile), before);
}

TEST_F(SettingsFrame, MoveAtcRunsM61ThroughTheWindowsMdiWithThePlaceInVariable0)
{
    ToolRecord probe;
    probe.number = 17;
    probe.place = 3;
    probe.name = "Probe tip";
    // Added before the dialog opens, so the list already contains it when it is built.
    GetToolTable().AddTool(probe);
    int action = -1;
    {
        ModalScript script({[&] {
            ToolListDialog* d = OpenModal<ToolListDialog>();
            ASSERT_NE(d, nullptr);
            // The row of the probe isn't assumed, as other tools may stand before it. Each row is
            // selected in turn and the loop stops at tool 17, which leaves that row selected for
            // OnMoveAtc.
            for (long row = 0; row < d->list->GetItemCount(); ++row) {
                d->list->m_selectedRow = static_cast<int>(row);
                int number = 0, place = 0;
                if (d->list->GetSelectedTool(number, place) && number == 17)
                    break;
            }
            wxCommandEvent e(wxEVT_BUTTON);
            d->OnMoveAtc(e);
            // Read right after the handler, while the dialog is still open, so it shows the action
            // that the button itself started.
            action = frame->GetManualAction();
            d->EndModal(wxID_CANCEL);
        }});
        Choose(Quorvane2Frame::ID_MENU_TOOLS);
        EXPECT_TRUE(script.Done());
    }
    // The probe sits at place 3, so variable 0 holds 3. Its tool number 17 would show that the
    // wrong value was handed over.
    EXPECT_DOUBLE_EQ(GetCurrentState()->GetVar(0), 3);
    EXPECT_EQ(action, 2); // the MDI run of the window
    // The MDI run outlives the dialog. It is allowed to finish before the frame is closed.
    EXPECT_TRUE(qvtest::SettleFrame(frame));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// --- offsets --------------------------------------------------------------------------

TEST_F(SettingsFrame, OffsetsSaveChangesG55AndTheSelectorsFollow)
{
    {
        ModalScript script({[&] {
            OffsetDialog* d = OpenModal<OffsetDialog>();
            ASSERT_NE(d, nullptr);
            d->SelectRow(1); // G55
            d->GetField(0)->SetValue("12.5");
            d->GetCommentField()->SetValue("Vise");
            qvtest::SaveScreenshot(d, "mainframe_settings_offsets");
            d->EndModal(wxID_OK);
        }});
        Choose(Quorvane2Frame::ID_MENU_OFFSETS);
        EXPECT_TRUE(script.Done());
    }
    // Row 1 of the dialog and index 1 of WorkOffset are both G55, and field 0 is index 0 of that
    // offset, so the 12.5 typed above is expected exactly here.
    EXPECT_DOUBLE_EQ(GetMachineParams().WorkOffset[1][0], 12.5);
    EXPECT_NE(FileText(ParameterTableFile).find("Vise"), std::string::npos);
    // The selector is looked up by window name below the frame. A missing window or one of another
    // type gives null, which the ASSERT catches before it is used.
    auto* selector = dynamic_cast<wxChoice*>(wxWindow::FindWindowByName("ID_CHOICE1", frame));
    ASSERT_NE(selector, nullptr);
    // The comment becomes part of the entry's text, so the selector must have been refilled after
    // the save.
    EXPECT_NE(selector->FindString("G55 (Vise)"), wxNOT_FOUND);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    qvtest::SaveScreenshot(frame, "mainframe_settings_after_offsets");
}

// --- hot keys ------------------------------------------------------------------------

TEST_F(SettingsFrame, HotkeysSaveStoresTheKeyCancelRestoresTheFile)
{
    Hotkeys* hk = GetHotkeys();
    ASSERT_NE(hk, nullptr);
    const HotkeyAssignment key = HotkeyAssignment::Key(WXK_F7, 0, "F7");
    {
        ModalScript script({[&] {
            HotKeyDialog* d = OpenModal<HotKeyDialog>();
            ASSERT_NE(d, nullptr);
            // What the teaching gives: F7 on "Jog X+".
            hk->AssignKey(0, key);
            d->UpdateView();
            qvtest::SaveScreenshot(d, "mainframe_settings_hotkeys");
            d->EndModal(wxID_OK);
        }});
        Choose(Quorvane2Frame::ID_MENU_HOTKEYS);
        EXPECT_TRUE(script.Done());
    }
    // The file stores the key as a decimal code, so the number is searched for and not the label
    // "F7". The text is kept to compare with after the cancelled change.
    const std::string saved = FileText(HotkeysFile);
    EXPECT_NE(saved.find(std::to_string(WXK_F7)), std::string::npos);
    // The key jogs.
    EXPECT_TRUE(hk->DispatchKey(WXK_F7, 0, true));
    // A manual action other than 0 means that the key press reached the frame and started the jog.
    // The release and JogStop then end it before the next dialog is opened.
    EXPECT_NE(frame->GetManualAction(), 0);
    hk->DispatchKey(WXK_F7, 0, false);
    frame->Hotkey_JogStop();

    // Cancel after a change: the file's assignments come back.
    {
        ModalScript script({[&] {
            HotKeyDialog* d = OpenModal<HotKeyDialog>();
            ASSERT_NE(d, nullptr);
            hk->AssignKey(1, HotkeyAssignment::Key(WXK_F8, 0, "F8"));
            d->EndModal(wxID_CANCEL);
        }});
        Choose(Quorvane2Frame::ID_MENU_HOTKEYS);
    }
    EXPECT_EQ(FileText(HotkeysFile), saved);
    // F8 was assigned in the live object, so it is unknown again only if Cancel restored the
    // assignments. F7 must still work, which shows that the saved keys came back and that the
    // table wasn't just emptied.
    EXPECT_FALSE(hk->DispatchKey(WXK_F8, 0, true));
    EXPECT_TRUE(hk->DispatchKey(WXK_F7, 0, true));
    hk->DispatchKey(WXK_F7, 0, false);
    frame->Hotkey_JogStop();
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// --- export and import ----------------------------------------------------------------

TEST_F(SettingsFrame, ExportThenImportRestoresAChangedValueAndKeepsForeignGuiKeys)
{
    const fs::path file = tmp / "settings.ini";
    ToolRecord drill;
    drill.number = 23;
    drill.name = "Exported drill";
    GetToolTable().AddTool(drill);
    GetMachineParams().WorkOffset[1][0] = 4.25;
    // Saving takes two steps: WriteOffsets puts the values into the ParaFile in memory, and Write
    // brings that to disk.
    GetMachineParams().WriteOffsets(ParameterTableFile);
    ASSERT_TRUE(ParameterTableFile.Write());
    {
        ModalScript script({[&] {
            ParaFileDialog* d = OpenModal<ParaFileDialog>();
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->IsExportMode());
            d->GetFileField()->SetValue(file.string());
            qvtest::SaveScreenshot(d, "mainframe_settings_export");
            d->EndModal(wxID_OK);
        }});
        Choose(Quorvane2Frame::ID_MENU_EXPORT_SETTINGS);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // A changed offset, and a key of another owner in "GuiSettings.txt".
    GetMachineParams().WorkOffset[1][0] = 99;
    // The drill is removed from memory and, below, from the file. After that only the import can
    // bring it back.
    GetToolTable().RemoveTool(23, 0);
    {
        auto lock = ToolTableFile.Lock();
        // The old entries are dropped before saving, so that the drill's can't survive in the
        // file. The lock covers the clearing and the refilling together and is released at the end
        // of the block, before Write.
        ToolTableFile.Clear();
        GetToolTable().Save(ToolTableFile);
    }
    ASSERT_TRUE(ToolTableFile.Write());
    ASSERT_EQ(FileText(ToolTableFile).find("Exported drill"), std::string::npos);
    GetMachineParams().WriteOffsets(ParameterTableFile);
    ASSERT_TRUE(ParameterTableFile.Write());
    // Written after the export, so the exported file can't be what brings it back. Finding 40 at
    // the end shows that the import left a key it doesn't own alone.
    GuiSettingsFile.WriteInt("HPGL_TestScale", 40);
    ASSERT_TRUE(GuiSettingsFile.Write());
    {
        // The import dialog, then the notes about the tool list and the
        // variables.
        ModalScript script({[&] {
                                ParaFileDialog* d = OpenModal<ParaFileDialog>();
                                ASSERT_NE(d, nullptr);
                                EXPECT_FALSE(d->IsExportMode());
                                d->GetFileField()->SetValue(file.string());
                                d->CheckFile();
                                qvtest::SaveScreenshot(d, "mainframe_settings_import");
                                d->EndModal(wxID_OK);
                            },
                            EndAnyModal(wxID_OK), EndAnyModal(wxID_OK)});
        Choose(Quorvane2Frame::ID_MENU_IMPORT_SETTINGS);
        EXPECT_FALSE(script.TimedOut());
    }
    // The exported 4.25 has replaced the 99 that was set in memory and on disk in between.
    EXPECT_DOUBLE_EQ(GetMachineParams().WorkOffset[1][0], 4.25);
    // The tool list is back, in memory and on disk.
    EXPECT_GE(GetToolTable().FindTool(23, 0), 0);
    EXPECT_NE(FileText(ToolTableFile).find("Exported drill"), std::string::npos);
    EXPECT_NE(FileText(GuiSettingsFile).find("HPGL_TestScale=40"), std::string::npos);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// --- language ---------------------------------------------------------------------------

TEST_F(SettingsFrame, LanguageStoresTheChosenNameAndTellsAboutTheRestart)
{
    // The catalogue goes into a resources folder of the test's own home
    // (the other folders are the installed ones), never into the installed
    // or the source tree's language folder.
    const qvtest::OwnLanguageFolder own;
    ASSERT_TRUE(own.Ready());
    const fs::path lang = own.Lang();
    // Checked before anything is written: if the language folder were not the test's own, the test
    // would stop here and leave the other folder untouched.
    ASSERT_TRUE(fs::equivalent(fs::path(Paths::GetLangDir().utf8_string()), lang));
    // The file name without its extension becomes the entry in the list, which is why "Deutsch" is
    // looked up there later.
    qvtest::WriteMoFile(lang / "Deutsch.mo", {{"Please choose a language:", "Bitte Sprache waehlen:"}});
    // Cancel writes nothing and says nothing.
    const wxString before = GetGeneralParams().Language;
    g_boxes.clear();
    {
        ModalScript script({EndAnyModal(wxID_CANCEL)});
        Choose(Quorvane2Frame::ID_MENU_LANGUAGE);
    }
    EXPECT_EQ(GetGeneralParams().Language, before);
    EXPECT_FALSE(BoxShown("The language has been changed"));

    wxString title;
    {
        ModalScript script({[&] {
            auto* d = OpenModal<wxSingleChoiceDialog>();
            ASSERT_NE(d, nullptr);
            title = d->GetTitle();
            // The dialog doesn't expose its list box, so it is found among the children by type.
            // The selection is then set through the dialog and not on the list alone, because
            // EndModal skips the handling that a click on OK would do.
            for (wxWindow* c : d->GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(c))
                    d->SetSelection(list->FindString("Deutsch"));
            qvtest::SaveScreenshot(d, "mainframe_settings_language");
            d->EndModal(wxID_OK);
        }});
        Choose(Quorvane2Frame::ID_MENU_LANGUAGE);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(title, "Quorvane2 translation");
    EXPECT_EQ(GetGeneralParams().Language, "Deutsch");
    EXPECT_NE(FileText(ParameterTableFile).find("Language=Deutsch"), std::string::npos);
    EXPECT_TRUE(BoxShown("The language has been changed"));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// --- GUI settings ---------------------------------------------------------------------

TEST_F(SettingsFrame, GuiSettingsSaveStoresAColourThatTheListingShows)
{
    const wxColour chosen(10, 200, 30);
    bool graphicsTest = false;
    {
        ModalScript script({[&] {
            GUISettings* d = OpenModal<GUISettings>();
            ASSERT_NE(d, nullptr);
            const int slot = GUISettings::PrimarySlot(0);
            // Setting the colour from code sends no event, so the event that a user's choice would
            // cause is built by hand and given to the handler.
            d->rowColour[0]->SetColour(chosen);
            wxColourPickerEvent e(d->rowColour[0], d->rowColour[0]->GetId(), chosen);
            d->OnStyleColour(e);
            qvtest::SaveScreenshot(d, "mainframe_settings_gui");
            // The choice is already in the global parameters while the dialog is open, before
            // anything is saved.
            EXPECT_EQ(guiParameters.TextColor[slot], chosen);
            d->powerButton->SetValue(true);
            d->EndModal(wxID_OK);
        }});
        Choose(Quorvane2Frame::ID_MENU_GUI_SETTINGS);
        EXPECT_TRUE(script.Done());
    }
    const int slot = GUISettings::PrimarySlot(0);
    EXPECT_EQ(CurrentListingLook().slots[slot].colour, chosen);
    // A fresh object filled from the settings file, so the checks see what was stored and not the
    // live values that the dialog changed.
    GuiParameters reread;
    reread.Read(GuiSettingsFile);
    EXPECT_EQ(reread.TextColor[slot], chosen);
    // The power-off button is shown, and "Quit" gives way to it.
    EXPECT_TRUE(reread.PowerButtonShow);
    EXPECT_TRUE(frame->GetPages().shutdownButton->IsShown());
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(wxID_EXIT));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // "Start grafic test" asks the 3-D view for its test and ends the dialog.
    {
        ModalScript script({[&] {
            GUISettings* d = OpenModal<GUISettings>();
            ASSERT_NE(d, nullptr);
            wxCommandEvent start(wxEVT_BUTTON);
            // No EndModal follows here, because the handler has to end the dialog itself. If it
            // didn't, the time-out check below would fail.
            d->OnStartGraphicsTest(start);
            graphicsTest = GCodeGrafic::IsGraphicsTestRequested();
        }});
        Choose(Quorvane2Frame::ID_MENU_GUI_SETTINGS);
        EXPECT_TRUE(script.Done());
        EXPECT_FALSE(script.TimedOut());
    }
    EXPECT_TRUE(graphicsTest);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// --- trajectory settings ----------------------------------------------------------------

TEST_F(SettingsFrame, TrajectoryButtonOpensTheDialogAndAReplacedFeedApplies)
{
    {
        ModalScript script({[&] {
            TrajectoryDialog* d = OpenModal<TrajectoryDialog>();
            ASSERT_NE(d, nullptr);
            d->replaceFBox->SetValue(true);
            d->replaceF->SetValue("1234");
            qvtest::SaveScreenshot(d, "mainframe_settings_trajectory");
            d->EndModal(wxID_OK);
        }});
        wxBitmapButton* button = frame->GetPages().trajectoryButton;
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        // Sent through the button itself, so the test also covers the wiring from the button to
        // the frame, which a direct call of OnTrajectorySettings would miss.
        button->GetEventHandler()->ProcessEvent(e);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_TRUE(GetGeneralParams().DoReplaceF);
    EXPECT_DOUBLE_EQ(GetGeneralParams().ReplaceFby, 1234);
    // The next run starts with the replaced feed.
    MachineState* state = GetCurrentState();
    ASSERT_NE(state, nullptr);
    // The feed lives in the variable that belongs to the letter F, so the replaced value must show
    // up in the current state without a program having been run.
    EXPECT_DOUBLE_EQ(state->GetVar(VarIndexOfAxisLetter('F')), 1234);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// --- lead-screw mapping ----------------------------------------------------------------

namespace {

// The value of a key as the file on disk holds it.
wxString StoredEntry(ParaFile& file, const char* key)
{
    // A second ParaFile is opened on the same name, so the value comes from disk and not from the
    // entries that the live object holds in memory.
    ParaFile disk(ParaFile::FindReplace);
    EXPECT_TRUE(disk.Open(file.GetName()));
    wxString v;
    disk.GetEntry(key, v);
    return v;
}

// Empties the maps in memory only. The file keeps its tables until SaveSpindleMappings and Write
// follow.
void ClearSpindleMaps()
{
    for (int c = 0; c < NumSpindleMappings; ++c)
        GetSpindleMapping(c).Clear();
}

} // namespace

TEST_F(SettingsFrame, SpindleMappingSaveWritesTheTablesAndCancelReloadsThem)
{
    const AxisConfig& ac = GetAxisConfig();
    // A channel without an axis gives a negative number, which must not be used as the index into
    // Axis below. Channel 1 is needed too, since the cancelled edit visits both.
    ASSERT_GE(ac.AxisOfChannel(0), 0);
    ASSERT_GE(ac.AxisOfChannel(1), 0);
    const AxisParams& x = GetMachineParams().Axis[ac.AxisOfChannel(0)];
    const double lo = x.MinPosition, hi = x.MaxPosition;
    ASSERT_LT(lo, hi);
    ClearSpindleMaps();
    SaveSpindleMappings(SpindleMappingFile);
    // Memory and disk both start without points, which is the state that Cancel has to return to.
    ASSERT_TRUE(SpindleMappingFile.Write());
    // Set to 0 so that the 3 expected after the save can only come from the save.
    GetMachineParams().BacklashEna = 0;
    const std::string before = FileText(SpindleMappingFile);

    // Cancel after edits on two channels: both tables as the file has them.
    {
        ModalScript script({[&] {
            SpindleMapDialog* d = OpenModal<SpindleMapDialog>();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(frame->GetInputSuspendCount(), 1);
            // The file holds no points for this channel. Opening the dialog has put the two
            // default points into the live map, so the table is changed even before a cell is
            // edited.
            EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 2) << "the default points";
            d->EnterCell(1, 1, "123");
            d->GetAxisChoice()->SetSelection(1);
            wxCommandEvent choose(wxEVT_CHOICE);
            // Changing the selection from code sends no event, so the handler is called by hand.
            // Switching to channel 1 gives that map its default points as well.
            d->OnAxisSelected(choose);
            EXPECT_EQ(GetSpindleMapping(1).GetPointCount(), 2);
            d->EndModal(wxID_CANCEL);
        }});
        Choose(Quorvane2Frame::ID_MENU_SPINDLE_MAPPING);
        EXPECT_TRUE(script.Done());
    }
    // Back to 0 and not 2: the default points are dropped along with the edits, on the channel
    // left earlier as well as on the one shown last.
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 0);
    EXPECT_EQ(GetSpindleMapping(1).GetPointCount(), 0);
    EXPECT_EQ(FileText(SpindleMappingFile), before) << "Cancel writes nothing";
    EXPECT_EQ(GetMachineParams().BacklashEna, 0);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // Save: a table with 0.02 of backlash, compensation on.
    {
        ModalScript script({[&] {
            SpindleMapDialog* d = OpenModal<SpindleMapDialog>();
            ASSERT_NE(d, nullptr);
            wxCommandEvent click(wxEVT_CHECKBOX);
            d->GetBacklashBox()->SetValue(true);
            d->OnEnableBacklash(click);
            // The fourth column appears with the backlash, so the box has to be set before column
            // 3 can be filled.
            EXPECT_EQ(d->GetGrid()->GetNumberCols(), 4);
            d->EnterCell(0, 3, "0.02");
            d->EnterCell(1, 3, "0.02");
            d->GetMappingBox()->SetValue(true);
            d->OnEnableMapping(click);
            EXPECT_TRUE(d->IsValid()) << d->GetErrorLine()->GetLabel();
            EXPECT_TRUE(d->GetMappingBox()->GetValue());
            qvtest::SaveScreenshot(d, "mainframe_spindle_mapping");
            d->EndModal(wxID_OK);
        }});
        Choose(Quorvane2Frame::ID_MENU_SPINDLE_MAPPING);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_EQ(StoredEntry(SpindleMappingFile, "Axis0EnableMapping"), "1");
    EXPECT_EQ(StoredEntry(SpindleMappingFile, "Axis0EnableBacklash"), "1");
    EXPECT_EQ(StoredEntry(SpindleMappingFile, "Axis0NumPoints"), "2");
    // The backlash is typed as a difference but stored as a position. Row 1 is the point at the
    // upper limit, so with a limit of 100 the typed 0.02 is stored as 100.02.
    EXPECT_EQ(ParseDouble(StoredEntry(SpindleMappingFile, "Axis0DispPosBack_01")), hi + 0.02);
    // Channel 1 wasn't selected this time, so it got no default points and is saved empty.
    EXPECT_EQ(StoredEntry(SpindleMappingFile, "Axis1NumPoints"), "0");
    // The machine takes the backlash from the maps.
    EXPECT_EQ(GetMachineParams().BacklashEna, 3);
    EXPECT_EQ(StoredEntry(ParameterTableFile, "BacklashEna"), "3");
    EXPECT_TRUE(IsSpindleMappingEnabled());
    EXPECT_NEAR(GetAxisBacklash(0), 0.02, 1e-9);
    // Both end points carry 0.02, so a position between them is shifted by the same amount. With
    // limits of 0 and 100, the drive position 50 is displayed as 50.02 in this direction.
    EXPECT_NEAR(GetSpindleMapping(0).DriveToDisplay((lo + hi) / 2, false) - (lo + hi) / 2, 0.02, 1e-9);

    // What was saved is what the next start loads.
    ClearSpindleMaps();
    // The maps were emptied just before, so the points and the enabled flag found below must have
    // come from the file.
    LoadSpindleMappings(SpindleMappingFile);
    EXPECT_TRUE(GetSpindleMapping(0).IsMappingEnabled());
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 2);
    ClearSpindleMaps();
    // The empty maps are written back as well, because the fixture doesn't restore this file and a
    // later test would otherwise load the compensation.
    SaveSpindleMappings(SpindleMappingFile);
    SpindleMappingFile.Write();
}

TEST_F(SettingsFrame, SpindleMappingWithoutAnAxisSaysSoAndOpensNothing)
{
    // The fixture doesn't save the axis configuration, so this test keeps its own copy and puts it
    // back before the first check.
    const AxisConfig saved = GetAxisConfig();
    const int none[NumChannels] = {};
    GetAxisConfig().Build(none);
    bool opened = false;
    g_boxes.clear();
    {
        ModalScript script({[&] {
            // Noted only for the mapping dialog itself. Whatever else might be open is still
            // cancelled, so that the test can go on.
            opened = OpenModal<SpindleMapDialog>() != nullptr;
            EndAnyModal(wxID_CANCEL)();
        }});
        Choose(Quorvane2Frame::ID_MENU_SPINDLE_MAPPING);
    }
    GetAxisConfig() = saved;
    EXPECT_FALSE(opened);
    EXPECT_TRUE(BoxShown("No motor channel drives an axis"));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}
