// The firmware update dialog: what it shows for a module, the file it
// proposes, when it lets the update start, and the boxes of a failed and a
// successful update.  No adapter is opened: the dialog's driver is null, so
// a file that passes the checks fails at opening the module.
#include "gui/driver/VantuUpdate.h"

#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/driver/firmwarefiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds the description a dialog is tested with. strncpy stops one byte short of each array and
// pads the rest with zeros, so a text shorter than that is terminated here. The handle matters to
// the tests: with 0 the dialog still shows and proposes files but keeps its update button
// disabled, and any other value used here enables it once a file is chosen.
ModuleDescription Module(const char* hw, const char* product = "CncVantu", uint32_t handle = 0x44332211)
{
    ModuleDescription d;
    d.handle = handle;
    strncpy(d.hardware, hw, sizeof d.hardware - 1);
    strncpy(d.software, "Sw V1.35", sizeof d.software - 1);
    strncpy(d.product, product, sizeof d.product - 1);
    const uint8_t mac[6] = {0x00, 0x1A, 0x11, 0x22, 0x33, 0x44};
    memcpy(d.mac, mac, 6);
    return d;
}

// One recorded message box. The style is kept so that a test can tell a question from a plain
// notice.
struct Box {
    wxString text, caption;
    long style;
};

// Answers the message boxes and the file dialog from the test.
class TestUpdate : public VantuUpdate {
public:
    // The dialog gets no parent and receives the description before any test code runs. The tests
    // declare the description ahead of the dialog, so it is destroyed after it and the pointer
    // stays valid for the dialog's whole life.
    explicit TestUpdate(ModuleDescription* desc) : VantuUpdate(nullptr)
    {
        SetModuleDescription(desc);
    }

    std::vector<Box> boxes;
    // Given to every box that offers Yes or No. The default lets RunUpdate pass the warning, so
    // only tests about refusing have to set it.
    int warningAnswer = wxYES;
    // Path handed back by the file dialog; empty: cancelled.
    wxString chosen;
    // Counts cancelled calls too, so a test can tell a cancelled chooser from one that never
    // opened.
    int chooserShown = 0;
    wxString chooserFolder;
    // Replaces the transfer when set (the real one needs a module).
    std::function<bool(FirmwareUpdate&, const wxString&, const std::function<void(int)>&)> transfer;

    const Box* Find(const wxString& caption) const
    {
        for (const Box& b : boxes)
            if (b.caption == caption)
                return &b;
        return nullptr;
    }

protected:
    // Records the box before answering, and opens no window, so RunUpdate runs to its end without
    // an operator. The order in boxes is the order in which the dialog asked: the warning is at 0
    // and the result, if there is one, at 1.
    int ShowMessage(const wxString& text, const wxString& caption, long style) override
    {
        boxes.push_back({text, caption, style});
        if (style & wxYES_NO)
            return warningAnswer;
        return wxOK;
    }
    // The path is written even for a cancelled choice, and only the return value says so. Browse
    // must therefore go by the result and leave the file field as it was when it gets false.
    bool ChooseFile(const wxString& folder, wxString& path) override
    {
        ++chooserShown;
        chooserFolder = folder;
        path = chosen;
        return !chosen.empty();
    }
    QuorvDriver* Driver() override { return nullptr; }
    bool PerformUpdate(FirmwareUpdate& core, const wxString& path, const std::function<void(int)>& progress) override
    {
        if (transfer)
            return transfer(core, path, progress);
        return VantuUpdate::PerformUpdate(core, path, progress);
    }
};

class VantuUpdateTest : public ::testing::Test {
protected:
    // The resources folder exists in the test folder, so that the update
    // folder lies there too and not beside the program.
    void SetUp() override
    {
        fs::create_directories(home / "resources" / "update");
        // Both sides need the trailing separator, because "update" and "update/" are different
        // paths even when normalised; the empty last element adds it on the right. A failure here
        // keeps the test body from running, so no test puts files into some other folder.
        ASSERT_EQ(UpdateDir().lexically_normal(), (home / "resources" / "update" / "").lexically_normal());
    }
    fs::path UpdateDir() const { return fs::path(Paths::GetUpdateDir().utf8_string()); }
    // Returns the full path in the form the file field shows it, ready to be compared with the
    // field or handed to the chooser.
    wxString Put(const std::string& name, const std::string& bytes)
    {
        qvtest::WriteFile(UpdateDir() / name, bytes);
        return wxString::FromUTF8((UpdateDir() / name).string());
    }

    qvtest::TempDir home;
};

} // namespace

TEST_F(VantuUpdateTest, WindowBeforeAndAfterStart)
{
    ModuleDescription desc = Module("Hw V1.10");
    TestUpdate dlg(&desc);
    EXPECT_EQ(dlg.GetTitle(), "Firmware Update");
    for (const char* name : {"ID_PANEL1", "ID_STATICTEXT3", "ID_STATICTEXT5", "ID_STATICTEXT4", "ID_TEXTCTRL1",
                             "ID_BUTTON2", "ID_BUTTON3"})
        EXPECT_NE(wxWindow::FindWindowByName(name, &dlg), nullptr) << name;
    EXPECT_EQ(wxWindow::FindWindowByName("ID_STATICTEXT5", &dlg), dlg.GetInfoText());
    EXPECT_EQ(wxWindow::FindWindowByName("ID_TEXTCTRL1", &dlg), dlg.GetFileField());
    EXPECT_EQ(wxWindow::FindWindowByName("ID_BUTTON2", &dlg), dlg.GetBrowseButton());
    EXPECT_EQ(wxWindow::FindWindowByName("ID_BUTTON3", &dlg), dlg.GetUpdateButton());
    EXPECT_NE(dlg.FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(dlg.GetBrowseButton()->GetLabel(), "...");
    EXPECT_EQ(dlg.GetUpdateButton()->GetLabel(), "Update");
    EXPECT_GE(dlg.GetInfoText()->GetSize().x, 150);
    EXPECT_GE(dlg.GetFileField()->GetSize().x, 200);

    // The description was already set in the constructor, yet only the bare headings appear and
    // both buttons are off. The values, the mask and the proposal come with the init event.
    EXPECT_EQ(dlg.GetInfoText()->GetLabel(), "Name:\nHardware:\nSoftware:\nMAC No:\n");
    EXPECT_FALSE(dlg.GetBrowseButton()->IsEnabled());
    EXPECT_FALSE(dlg.GetUpdateButton()->IsEnabled());
    // The chooser is made by "..." (the test over the network shows it).
    EXPECT_EQ(dlg.GetFileDialog(), nullptr);
    EXPECT_EQ(dlg.GetFileMask(), "*.rom");

    dlg.InitDialog();
    // The MAC bytes appear as two upper-case hex digits each, joined by colons, so 0x00 becomes 00
    // and 0x1A becomes 1A.
    EXPECT_EQ(dlg.GetInfoText()->GetLabel(),
              "Name: CncVantu\nHardware: Hw V1.10\nSoftware: Sw V1.35\nMAC No: 00:1A:11:22:33:44");
    EXPECT_TRUE(dlg.GetBrowseButton()->IsEnabled());
    EXPECT_EQ(dlg.GetFileMask(), "CncVantu*.rom");
    // nothing in the update folder: no file, no update
    EXPECT_EQ(dlg.GetFileField()->GetValue(), "");
    EXPECT_FALSE(dlg.IsFileChosen());
    EXPECT_FALSE(dlg.GetUpdateButton()->IsEnabled());
    qvtest::SaveScreenshot(&dlg, "driver_vantuupdate");
}

TEST_F(VantuUpdateTest, ProposesTheGreatestMatchingName)
{
    const std::string rom = drvtest::FirmwareFile();
    // V140 is written after V141, and V110 after V120, so taking the file written last would fail.
    // The V999 names are decoys: a wrong extension, a foreign product, and a product name that is
    // only the beginning of NetKarvoPlus.
    for (const char* name : {"CncVantu V135.rom", "CncVantu V141.rom", "CncVantu V140.rom", "CncVantu V999.bin",
                             "Other V999.rom", "NetKarvoPlus V120.rom", "NetKarvoPlus V110.rom",
                             "NetKarvo V999.rom"})
        Put(name, rom);
    // It fits the mask and sorts above V141, so it would be proposed if the search did not skip
    // folders.
    fs::create_directories(UpdateDir() / "CncVantu V999.rom"); // a folder, not a file

    struct Case {
        const char* product;
        uint32_t handle;
        const char* proposed; // empty: none
        const char* mask;
        bool enabled;
    };
    // The button needs both a file and a handle. The first two rows differ only in the handle, and
    // the last has a handle but no matching file.
    const Case cases[] = {
        {"CncVantu", 7, "CncVantu V141.rom", "CncVantu*.rom", true},
        {"CncVantu", 0, "CncVantu V141.rom", "CncVantu*.rom", false},
        // only the first 12 characters of a longer product name count
        {"NetKarvoPlus Ex", 7, "NetKarvoPlus V120.rom", "NetKarvoPlus*.rom", true},
        {"Zilmo", 7, "", "Zilmo*.rom", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product + std::string(" handle ") + std::to_string(c.handle));
        ModuleDescription desc = Module("Hw V1.10", c.product, c.handle);
        TestUpdate dlg(&desc);
        dlg.InitDialog();
        const wxString expected =
            *c.proposed ? wxString::FromUTF8((UpdateDir() / c.proposed).string()) : wxString();
        EXPECT_EQ(dlg.GetFileField()->GetValue(), expected);
        EXPECT_EQ(dlg.IsFileChosen(), *c.proposed != 0);
        EXPECT_EQ(dlg.GetFileMask(), c.mask);
        EXPECT_EQ(dlg.GetUpdateButton()->IsEnabled(), c.enabled);
    }
}

TEST_F(VantuUpdateTest, BrowseChoosesAFileOnlyWhenNotCancelled)
{
    // The picked file belongs to another product than the module's "Zilmo". It is therefore not
    // proposed at the start, but the operator may still choose it by hand.
    const wxString picked = Put("CncVantu V140.rom", drvtest::FirmwareFile());
    for (uint32_t handle : {7u, 0u}) {
        SCOPED_TRACE(handle);
        ModuleDescription desc = Module("Hw V1.10", "Zilmo", handle);
        TestUpdate dlg(&desc);
        dlg.InitDialog();
        ASSERT_FALSE(dlg.IsFileChosen());

        dlg.chosen = "";
        dlg.Browse(); // cancelled
        EXPECT_EQ(dlg.chooserShown, 1);
        EXPECT_FALSE(dlg.IsFileChosen());
        EXPECT_EQ(dlg.GetFileField()->GetValue(), "");
        EXPECT_FALSE(dlg.GetUpdateButton()->IsEnabled());
        // the dialog opens in the update folder with the module's mask
        EXPECT_EQ(dlg.chooserFolder, Paths::GetUpdateDir());
        EXPECT_EQ(dlg.GetFileMask(), "Zilmo*.rom");

        dlg.chosen = picked;
        dlg.Browse();
        EXPECT_TRUE(dlg.IsFileChosen());
        EXPECT_EQ(dlg.GetFileField()->GetValue(), picked);
        // The choice is accepted in both rounds; only the missing handle holds the button back.
        EXPECT_EQ(dlg.GetUpdateButton()->IsEnabled(), handle != 0);
    }
}

TEST_F(VantuUpdateTest, FailedUpdateShowsTheReasonAndStaysOpen)
{
    const std::string good = drvtest::FirmwareFile(3);
    std::string badCrc = good;
    // Flips a single bit and leaves the length alone, so only a check of the content can refuse
    // this file.
    badCrc[500] ^= 0x10;
    Put("CncVantu V135.rom", good);
    Put("CncVantu V141.rom", good);
    Put("CncVantu V142.rom", badCrc);
    Put("CncVantu V143.rom", good.substr(0, 32807));

    struct Case {
        const char* hardware;
        const char* file;
        const char* message;
    };
    // The rows show the order of the checks. V140 is never put into the folder, yet the answer is
    // about versions and not "File not found": the version is read from the file name and compared
    // with the hardware before the file is looked for. V150 passes that comparison and then is not
    // found, V142 and V143 exist but fail on their content, and V141 gets as far as opening the
    // module.
    const Case cases[] = {
        {"Hw V1.10", "CncVantu V135.rom",
         "Hardware version V1.10 and higher needs at\nleast firmware version V1.40 to work properly."},
        {"Hw V1.00", "CncVantu V140.rom",
         "Firmware version V1.40 is incompatible with\nhardware version V1.00. Please use V1.35 instead."},
        {"Hw V1.10", "CncVantu V150.rom", "File not found"},
        {"Hw V1.10", "CncVantu V142.rom", "Not a valid firmware update file"},
        {"Hw V1.10", "CncVantu V143.rom", "Not a valid firmware update file"},
        // a good file, but no module to open
        {"Hw V1.10", "CncVantu V141.rom", "Communication problem or power lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ModuleDescription desc = Module(c.hardware);
        TestUpdate dlg(&desc);
        dlg.Show(); // starts the dialog (its init event)
        dlg.chosen = wxString::FromUTF8((UpdateDir() / c.file).string());
        // Replaces the file proposed at the start, which would be V143, the greatest name in the
        // folder, for every row.
        dlg.Browse();
        // Sets a known value, so that the later check of the return code speaks about this run
        // only.
        dlg.SetReturnCode(0);
        // A chosen path and a handle are enough. Even the absent V150 enables the button, as the
        // file is judged only in RunUpdate.
        ASSERT_TRUE(dlg.GetUpdateButton()->IsEnabled());

        dlg.RunUpdate();
        ASSERT_EQ(dlg.boxes.size(), 2u);
        EXPECT_EQ(dlg.boxes[0].caption, "Update - Warning");
        EXPECT_TRUE(dlg.boxes[0].text.StartsWith("IMPORTANT NOTE!\nProgramming an obsolete"));
        EXPECT_TRUE(dlg.boxes[0].text.EndsWith("Do you still want to proceed with the update?"));
        // The mask drops the icon and other bits and compares the buttons alone.
        EXPECT_EQ(dlg.boxes[0].style & (wxYES_NO | wxOK), wxYES_NO);
        EXPECT_EQ(dlg.boxes[1].caption, "Update failed");
        EXPECT_EQ(dlg.boxes[1].text, c.message);
        EXPECT_EQ(dlg.boxes[1].style & (wxYES_NO | wxOK), wxOK);
        EXPECT_EQ(dlg.GetFailureMessage(), c.message);
        EXPECT_TRUE(dlg.IsShown());
        EXPECT_NE(dlg.GetReturnCode(), VantuUpdate::kUpdateDone);
        // the operator may try again with the same dialog
        EXPECT_TRUE(dlg.GetUpdateButton()->IsEnabled());
        dlg.Hide();
    }
}

TEST_F(VantuUpdateTest, AnythingButYesLeavesTheModuleAlone)
{
    Put("CncVantu V141.rom", drvtest::FirmwareFile());
    ModuleDescription desc = Module("Hw V1.10");
    for (int answer : {wxNO, wxCANCEL}) {
        TestUpdate dlg(&desc);
        dlg.InitDialog();
        dlg.warningAnswer = answer;
        bool transferred = false;
        // Would report success if it were called, which would also add a second box. One box and
        // an unset flag together show that RunUpdate ended at the warning.
        dlg.transfer = [&](FirmwareUpdate&, const wxString&, const std::function<void(int)>&) {
            transferred = true;
            return true;
        };
        dlg.RunUpdate();
        ASSERT_EQ(dlg.boxes.size(), 1u);
        EXPECT_EQ(dlg.boxes[0].caption, "Update - Warning");
        EXPECT_FALSE(transferred);
    }
}

TEST_F(VantuUpdateTest, SuccessShowsProgressAndEndsWithFour)
{
    const wxString path = Put("CncVantu V141.rom", drvtest::FirmwareFile());
    ModuleDescription desc = Module("Hw V1.10");
    TestUpdate dlg(&desc);

    struct Seen {
        wxString title, message;
        int range = 0, value = -1;
    };
    std::vector<Seen> seen;
    wxString transferredPath;
    dlg.transfer = [&](FirmwareUpdate& core, const wxString& p, const std::function<void(int)>& progress) {
        transferredPath = p;
        // the real file check still runs, so the image is the file's
        EXPECT_TRUE(core.CheckFile(p)) << core.GetMessage();
        // The last address is 146 * 224 = 32704, still below the range of 32800. The window is
        // looked up among the open top-level windows after each call, because it exists only while
        // the update runs.
        for (int address : {0, 224, 146 * 224}) {
            progress(address);
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* pd = dynamic_cast<wxProgressDialog*>(w))
                    seen.push_back({pd->GetTitle(), pd->GetMessage(), pd->GetRange(), pd->GetValue()});
        }
        return true;
    };
    // Queued first because ShowModal blocks: the modal loop picks the call up, and a successful
    // RunUpdate ends that loop with kUpdateDone.
    wxTheApp->CallAfter([&] { dlg.RunUpdate(); });
    EXPECT_EQ(dlg.ShowModal(), VantuUpdate::kUpdateDone);

    EXPECT_EQ(transferredPath, path);
    // Three calls and three entries mean exactly one progress window was open each time.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Firmware Update");
    EXPECT_EQ(seen[0].message, "Performing update...");
    EXPECT_EQ(seen[0].range, 32800);
    EXPECT_EQ(seen[0].value, 0);
    // The address is shown as it is, without scaling to percent.
    EXPECT_EQ(seen[2].value, 146 * 224);
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<wxProgressDialog*>(w), nullptr) << "the progress window is left open";

    ASSERT_EQ(dlg.boxes.size(), 2u);
    EXPECT_EQ(dlg.boxes[1].caption, "Update successful");
    EXPECT_EQ(dlg.boxes[1].text,
              "Please wait until the hardware module stops blinking\nwith both LEDs alternating or simply wait for "
              "10 seconds.\nThen cycle the power and wait again for at least 5\nseconds. After that, press OK.");
    EXPECT_EQ(dlg.boxes[1].style & (wxYES_NO | wxOK), wxOK);
}

// The file field shows the whole path, the version at the end of the file
// name too, for the proposed file and for one chosen with "..."; the
// warning reaches the box as its heading and one paragraph, so that the
// box wraps it once (its written line breaks made it wrap every line twice).
TEST_F(VantuUpdateTest, TheFileFieldShowsTheWholeNameAndTheWarningWrapsOnce)
{
    Put("CncVantu V141.rom", drvtest::FirmwareFile());
    const wxString picked = Put("CncVantu V142 for the second machine.rom", drvtest::FirmwareFile());
    ModuleDescription desc = Module("Hw V1.10");
    TestUpdate dlg(&desc);
    dlg.InitDialog();
    dlg.Show();
    // Lets pending size and paint events run, so that the widths measured next are those of the
    // finished layout.
    wxTheApp->Yield(true);
    myTextCtrl* field = dlg.GetFileField();
    // An ASSERT in here leaves only the lambda, not the test. The field must be wide enough for
    // its text and must also end inside its parent and the dialog, since a wide field cut off by
    // the window would hide the version just the same.
    auto fits = [&](const char* what) {
        const wxString value = field->GetValue();
        ASSERT_FALSE(value.empty()) << what;
        // The text with the entry's padding and frame.
        EXPECT_GE(field->GetSize().x, field->GetTextExtent(value).x + field->FromDIP(20)) << what << ": " << value;
        EXPECT_LE(field->GetRect().GetRight(), field->GetParent()->GetClientSize().x) << what;
        EXPECT_GE(dlg.GetClientSize().x, field->GetRect().GetRight()) << what;
    };
    fits("proposed");
    qvtest::SaveScreenshot(&dlg, "driver_vantuupdate_file");
    dlg.chosen = picked;
    dlg.Browse();
    wxTheApp->Yield(true);
    fits("chosen");
    qvtest::SaveScreenshot(&dlg, "driver_vantuupdate_file_chosen");

    // Stops after the warning, so its text can be checked without any transfer.
    dlg.warningAnswer = wxNO;
    dlg.RunUpdate();
    ASSERT_EQ(dlg.boxes.size(), 1u);
    EXPECT_EQ(dlg.boxes[0].caption, "Update - Warning");
    // Compared letter for letter, spelling included, so a change to the dialog's wording has to be
    // made here as well. The only line break allowed is the one after the heading.
    EXPECT_EQ(dlg.boxes[0].text,
              "IMPORTANT NOTE!\nProgramming an obsolete or incompatible version or loss of power or connection "
              "during the update process can render the hardware inoperable or can even damage it. So always make "
              "sure that the firmware file you select is newer that the currently installed version and matches "
              "the hardware module type. DO NOT SWITCH POWER OFF and DO NOT DISCONNECT the network plug under any "
              "circumstance while the update is beeing performed. Do you still want to proceed with the update?");
    dlg.Hide();
}
