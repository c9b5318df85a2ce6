// The GUI settings dialog under the test's X server: style rows and their
// mirror slots, the sliders' conversions, the editor choice and test (a
// real program started without a shell), the resets and the graphics test.
#include "gui/widgets/mytextctrl.h"
#include "gui/state/guiparameters.h"
#include "gui/settings/guisettings.h"
#include "platform/shellopen.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/notebook.h>
#include <wx/slider.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using gtest_machine::ModalScript;

namespace {

// Replaces the two steps that would wait for a user, the file chooser and the message box, with
// preset answers and a list of messages. By default the chooser acts as if it were cancelled.
class TestGuiSettings : public GUISettings {
public:
    TestGuiSettings() : GUISettings(nullptr) {}
    std::vector<wxString> told;
    bool chooserOk = false;
    wxString chosen;

protected:
    // The path is filled in even when the result is false, so the caller must go by the result and
    // not by the path.
    bool ChooseEditor(wxString& path) override
    {
        path = chosen;
        return chooserOk;
    }
    void Tell(const wxString& m) override { told.push_back(m); }
};

// guiParameters is global, so it is set back to its defaults on both sides of a test and no test
// depends on the order they run in.
class GuiSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gtest_machine::OpenConfiguration();
        guiParameters = GuiParameters();
    }
    void TearDown() override
    {
        guiParameters = GuiParameters();
        gtest_machine::CloseConfiguration();
    }
    // One handler serves the bold and italic boxes of all rows, so the event has to say which box
    // it came from.
    void Flag(GUISettings& d, wxCheckBox* box, bool value)
    {
        box->SetValue(value);
        wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
        ev.SetEventObject(box);
        d.OnStyleFlag(ev);
    }
    // Sets the picker as well as the event, so the control and the event agree on the colour
    // whichever the handler reads.
    void Pick(GUISettings& d, int row, const wxColour& c)
    {
        d.rowColour[row]->SetColour(c);
        wxColourPickerEvent ev(d.rowColour[row], d.rowColour[row]->GetId(), c);
        d.OnStyleColour(ev);
    }
    qvtest::TempDir dir;
};

TEST_F(GuiSettingsTest, StyleRowsShowAndWriteTheirSlots)
{
    TestGuiSettings d;
    const std::set<int> bold = {4, 7, 9, 10, 12, 14};  // rows of the table, 0-based
    const std::set<int> italic = {0, 15};
    for (int r = 0; r < GUISettings::kStyleRows; ++r) {
        EXPECT_EQ(d.rowBold[r]->GetValue(), bold.count(r) > 0) << r;
        EXPECT_EQ(d.rowItalic[r]->GetValue(), italic.count(r) > 0) << r;
    }
    EXPECT_EQ(d.rowLabel[0]->GetValue(), wxString("Comments"));
    qvtest::SaveScreenshot(&d, "gui_settings_lexer");

    // These three rows write a second slot along with their own, and both slots must hold the same
    // colour and style afterwards.
    struct Mirror {
        int row, primary, mirror;
    } mirrors[] = {{0, TextCOMMENT, TextDEFAULT}, {1, TextACTIVE, TextIDENTIFIER}, {9, TextKEYWORD1, TextKEYWORD2}};
    for (const Mirror& m : mirrors) {
        // The blue part differs per row (30, 31 and 39), so a colour left over from another row
        // cannot pass the check.
        Pick(d, m.row, wxColour(10, 20, 30 + m.row));
        EXPECT_EQ(guiParameters.TextColor[m.primary], wxColour(10, 20, 30 + m.row));
        EXPECT_EQ(guiParameters.TextColor[m.mirror], wxColour(10, 20, 30 + m.row));
        Flag(d, d.rowBold[m.row], true);
        Flag(d, d.rowItalic[m.row], true);
        // The style is a sum of flags: bold and italic together give 3, and taking bold away
        // leaves 1, so italic counts 1 and bold 2.
        EXPECT_EQ(guiParameters.TextStyle[m.primary], 3);
        EXPECT_EQ(guiParameters.TextStyle[m.mirror], 3);
        Flag(d, d.rowBold[m.row], false);
        EXPECT_EQ(guiParameters.TextStyle[m.mirror], 1);
    }
    // Other rows write one slot only.
    const wxColour before = guiParameters.TextColor[TextNUMBER + 1];
    Pick(d, 15, *wxRED);
    EXPECT_EQ(guiParameters.TextColor[TextNUMBER], *wxRED);
    EXPECT_EQ(guiParameters.TextColor[TextNUMBER + 1], before);
    // An unknown code shows neither box.
    wxCheckBox box(&d, wxID_ANY, "x");
    box.SetValue(true);
    GUISettings::ShowBoldFlag(&box, 7);
    EXPECT_TRUE(box.GetValue());
    EXPECT_TRUE(GUISettings::SampleProgram().StartsWith("Text before the % Startlabel was ignored\r"));
    EXPECT_TRUE(GUISettings::SampleProgram().Contains("(Comment after %)\nN300"));
}

TEST_F(GuiSettingsTest, SlidersAndFieldsRoundTrip)
{
    guiParameters.OptDist = 0.3;
    guiParameters.PreviewMaxLines = 123456;
    guiParameters.ToolPathMaxLines = 1000000;
    guiParameters.ToolDelay = 1500;
    {
        TestGuiSettings d;
        // The resolution slider counts in thousandths, so 0.3 shows as 300.
        EXPECT_EQ(d.resolution->GetValue(), 300);
        // The line sliders count in thousands and drop the rest: 123456 shows as 123 and comes
        // back as 123000, even if nobody moved the slider.
        EXPECT_EQ(d.previewLines->GetValue(), 123);
        EXPECT_EQ(d.toolPathLines->GetValue(), 1000);
        EXPECT_EQ(d.delay[0]->GetValue(), wxString("1500"));
        // Text that is no number is stored as 0, as the check on ToolAutoPop shows.
        d.delay[1]->ChangeValue("abc");
        d.StoreValues();
    }
    EXPECT_DOUBLE_EQ(guiParameters.OptDist, 0.3);
    EXPECT_EQ(guiParameters.PreviewMaxLines, 123000);
    EXPECT_EQ(guiParameters.ToolAutoPop, 0);
    // StoreValues also writes the settings file at once, so the rounded value must be there
    // already.
    const std::string file = qvtest::ReadFile(fs::path(Paths::GetParameterDir().utf8_string()) / "GuiSettings.txt");
    EXPECT_NE(file.find("PreviewMaxLines=123000"), std::string::npos);

    TestGuiSettings d;
    d.resolution->SetValue(1);
    d.StoreValues();
    EXPECT_DOUBLE_EQ(guiParameters.OptDist, 0.001);
    // Optimisation off: both controls off; auto on: only the slider off.
    d.optimization->SetValue(false);
    // Setting a check box from code sends no event, so the enabled states are updated by an
    // explicit call.
    d.UpdateResolutionControls();
    EXPECT_FALSE(d.autoOptimization->IsEnabled());
    EXPECT_FALSE(d.resolution->IsEnabled());
    d.optimization->SetValue(true);
    d.autoOptimization->SetValue(true);
    d.UpdateResolutionControls();
    EXPECT_TRUE(d.autoOptimization->IsEnabled());
    EXPECT_FALSE(d.resolution->IsEnabled());
    // Climbs three levels from the slider to the notebook. A change in the nesting makes the cast
    // return null, and the assertion stops the test before it is used.
    auto* book = dynamic_cast<wxNotebook*>(d.resolution->GetParent()->GetParent()->GetParent());
    ASSERT_NE(book, nullptr);
    const char* names[] = {"gui_settings_lexer", "gui_settings_grafic", "gui_settings_tooltips",
                           "gui_settings_screen"};
    // Starts at 1 because the first page's picture is taken by the style row test. The names are
    // indexed by page, so a fifth page would need a fifth name.
    for (size_t p = 1; p < book->GetPageCount(); ++p) {
        book->SetSelection(p);
        qvtest::SaveScreenshot(&d, names[p]);
    }
}

TEST_F(GuiSettingsTest, EditorChoiceAndTestWithoutAShell)
{
    guiParameters.ExternEditorPath = "/usr/bin/editor-before";
    TestGuiSettings d;
    wxCommandEvent ev(wxEVT_BUTTON);
    // A cancelled chooser keeps the editor.
    d.OnSelectEditor(ev);
    EXPECT_EQ(d.editorPath->GetValue(), wxString("/usr/bin/editor-before"));
    EXPECT_FALSE(d.editorPath->IsEnabled());

    d.editorPath->ChangeValue("");
    d.OnTestEditor(ev);
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_TRUE(d.told[0].StartsWith("Please give a name"));

    // A path with shell characters is one program name, never a command.
    const fs::path marker = dir / "marker";
    // The file does not exist, so the start has to fail and give a message. A shell would instead
    // split the text at the semicolon and run the second part.
    d.chosen = wxString::FromUTF8((dir / "no such; touch marker").string());
    d.chooserOk = true;
    d.OnSelectEditor(ev);
    d.OnTestEditor(ev);
    ASSERT_EQ(d.told.size(), 2u);
    EXPECT_EQ(d.told[1], wxString("The given editor could not be startet."));
    EXPECT_FALSE(fs::exists(marker));

    // A real program that ends: no message.
    const fs::path editor = dir / "my editor";
    // The script writes its mark beside itself, found through $0, so the result does not depend on
    // the working directory. The space in its name checks that the path stays one argument.
    qvtest::WriteFile(editor, "#!/bin/sh\necho started > \"$(dirname \"$0\")/ran\"\n");
    // The file must be executable before it can be started as a program.
    chmod(editor.c_str(), 0755);
    d.chosen = wxString::FromUTF8(editor.string());
    d.OnSelectEditor(ev);
    d.OnTestEditor(ev);
    EXPECT_EQ(d.told.size(), 2u);
    // The mark is read right after the call, so OnTestEditor has to have waited for the script to
    // end.
    EXPECT_EQ(qvtest::ReadFile(dir / "ran"), "started\n");
    d.StoreValues();
    EXPECT_EQ(guiParameters.ExternEditorPath, d.chosen);
}

TEST(StartAndWaitTest, TheWaitIsBounded)
{
    qvtest::TempDir dir;
    const fs::path slow = dir / "slow";
    // exec replaces the shell, so the process started is the sleep itself. Its output is
    // redirected because it outlives the call and would otherwise keep the test's output open.
    qvtest::WriteFile(slow, "#!/bin/sh\nexec sleep 3 >/dev/null 2>&1\n");
    chmod(slow.c_str(), 0755);
    // The program needs 3 seconds and the wait ends after 100 ms, so the call returns while it is
    // still running.
    EXPECT_EQ(platform::StartAndWait({slow.string()}, 100), platform::WaitResult::StillRunning);
    // The limit is an upper bound and not a delay: a program that ends early ends the wait too.
    EXPECT_EQ(platform::StartAndWait({"true"}, 5000), platform::WaitResult::Ended);
    // A failed start is reported apart from a program that ended, and the system's error code
    // comes back through the last argument.
    int err = 0;
    EXPECT_EQ(platform::StartAndWait({(dir / "none").string()}, 100, &err), platform::WaitResult::NotStarted);
    EXPECT_EQ(err, ENOENT);
}

TEST_F(GuiSettingsTest, ResetsActAtOnceAndTheGraphicsTestEndsTheDialog)
{
    guiParameters.SetDontAnoyFlag(3, true);
    TestGuiSettings d;
    wxCommandEvent ev(wxEVT_BUTTON);
    // Takes effect on the global parameters directly, with no StoreValues in between.
    d.OnResetDontShowFlags(ev);
    EXPECT_FALSE(guiParameters.GetDontAnoyFlag(3));
    d.OnResetWindowGeometry(ev);
    // Each reset gives one message, so the second entry belongs to the window geometry.
    EXPECT_EQ(d.told.size(), 2u);
    EXPECT_EQ(d.told[1], wxString("All saved positions and sizes of windows have been cleared."));

    int started = 0;
    // A counter takes the place of the real graphics test, which shows that it is started exactly
    // once.
    d.SetGraphicsTestStarter([&] { ++started; });
    guiParameters.RefreshCut = 700;
    // The handler itself has to end the dialog, as nothing else in the script does and ShowModal
    // would go on waiting.
    ModalScript script({[&] {
        d.cutOff->SetValue(1200);
        d.OnStartGraphicsTest(ev);
    }});
    EXPECT_EQ(d.ShowModal(), 0);
    EXPECT_EQ(started, 1);
    // The slider was moved to 1200 before the start, but the parameter keeps 700, so starting the
    // test does not store the dialog's values.
    EXPECT_EQ(guiParameters.RefreshCut, 700);
}

} // namespace
