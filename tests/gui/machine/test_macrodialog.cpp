// The macro dialog: the slot list, editing and saving a macro file, and
// storing the macro and icon folders.
#include "gui/machine/macrodialog.h"
#include "guitest.h"

#include "gui/widgets/richtextdisplay.h"
#include "gui/operation/gcodeeditor.h"

#include "machine/macros.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <deque>
#include <filesystem>

namespace fs = std::filesystem;
using gtest_machine::ModalScript;

namespace {

// The editor is answered by the test: each entry is the text typed and the
// button that closes the editor.
class TestMacroDialog : public MacroDialog {
public:
    TestMacroDialog() : MacroDialog(nullptr) {}
    struct Edit {
        wxString text; // typed into the editor (empty: leave as loaded)
        int result;
    };
    // Used from the front, one entry per editor shown. When none is left ShowEditor cancels, so a
    // case without entries still ends.
    std::deque<Edit> edits;
    // loaded gets one entry per editor shown, holding what the dialog had put into it; errors
    // holds the messages that would otherwise need a person to close them.
    std::vector<wxString> loaded, errors;
    int editorShown = 0;
    wxString title; // of the editor shown last

    // Setting the state makes the list report the selection as a click would; the yield lets
    // pending events run before the case looks at the result.
    void Select(int row)
    {
        GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxYield();
    }

protected:
    int ShowEditor(GCodeEditor& editor) override
    {
        ++editorShown;
        title = editor.GetTitle();
        // Recorded before the scripted text replaces it, so a case can tell what was loaded from
        // what was typed.
        loaded.push_back(editor.editor->GetText());
        if (edits.empty())
            return wxID_CANCEL;
        Edit e = edits.front();
        edits.pop_front();
        if (!e.text.empty())
            editor.editor->SetText(e.text);
        return e.result;
    }
    void ShowError(const wxString& message, const wxString&) override { errors.push_back(message); }
};

} // namespace

// dir is constructed before SetUp and destroyed after TearDown, so the parameter files are closed
// while it still exists.
class MacroDialogTest : public ::testing::Test {
protected:
    void SetUp() override { gtest_machine::OpenConfiguration(); }
    void TearDown() override { gtest_machine::CloseConfiguration(); }
    fs::path Macros() { return fs::path(Paths::GetMacroDir().utf8_string()); }
    qvtest::TempDir dir;
};

TEST_F(MacroDialogTest, ListsEverySlot)
{
    // Written before the dialog is built, because the descriptions are checked without any
    // refresh.
    qvtest::WriteFile(Macros() / "M6.txt", "#LABEL my tool change\r\n");
    TestMacroDialog d;
    MacroListCtrl* list = d.GetList();
    // Rows 0 to 35 are the named slots and rows 36 to 55 the twenty user macros, 56 in all.
    ASSERT_EQ(list->GetItemCount(), 56);
    EXPECT_EQ(list->GetItemText(0, 0), "M3");
    EXPECT_EQ(list->GetItemText(35, 0), "PrgResume");
    EXPECT_EQ(list->GetItemText(36, 0), "User01");
    EXPECT_EQ(list->GetItemText(55, 0), "User20");
    // Row 3 is M6 and takes its description from the #LABEL line of its file. Row 4 has no file
    // and shows the built-in text. For user macros the number is the row minus 35: row 40 gives
    // #5.
    EXPECT_EQ(list->GetItemText(3, 1), "my tool change");
    EXPECT_EQ(list->GetItemText(4, 1), "Mist coolant on");
    EXPECT_EQ(list->GetItemText(40, 1), "User defined macro #5");
    EXPECT_EQ(d.GetMacroPathField()->GetValue(), "macros");
    EXPECT_EQ(d.GetIconPathField()->GetValue(), "icons");
}

TEST_F(MacroDialogTest, EditButtonFollowsTheSelection)
{
    TestMacroDialog d;
    EXPECT_FALSE(d.GetEditButton()->IsEnabled());
    d.Select(3);
    EXPECT_EQ(d.GetList()->selected, 3);
    EXPECT_TRUE(d.GetEditButton()->IsEnabled());
    // A state of 0 with the selected mask clears just the selection, after which the list's
    // selected must be -1.
    d.GetList()->SetItemState(3, 0, wxLIST_STATE_SELECTED);
    wxYield();
    EXPECT_EQ(d.GetList()->selected, -1);
    EXPECT_FALSE(d.GetEditButton()->IsEnabled());
    d.EditMacro(); // nothing selected: nothing happens
    EXPECT_EQ(d.editorShown, 0);
}

TEST_F(MacroDialogTest, SavingCreatesTheFileAndRefreshesTheRow)
{
    TestMacroDialog d;
    d.Select(3);
    // Typed with bare line feeds; the file must hold CR LF, and the #LABEL text must reach the row
    // without the dialog being reopened.
    d.edits.push_back({"#LABEL Change tool\nM5\nG0 Z50\n", wxID_OK});
    d.EditMacro();
    EXPECT_EQ(d.loaded.at(0), ""); // no file yet: an empty editor
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M6.txt"), "#LABEL Change tool\r\nM5\r\nG0 Z50\r\n");
    EXPECT_EQ(d.GetList()->GetItemText(3, 1), "Change tool");
    EXPECT_TRUE(d.WasMacroEdited());

    // Editing again loads the file; cancelling writes nothing.
    d.edits.push_back({"changed", wxID_CANCEL});
    d.EditMacro();
    EXPECT_EQ(d.loaded.at(1), "#LABEL Change tool\r\nM5\r\nG0 Z50\r\n");
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M6.txt"), "#LABEL Change tool\r\nM5\r\nG0 Z50\r\n");
}

// The macro file is edited in the program editor, "GCode Editor", with the
// macro editor's own stored geometry.
TEST_F(MacroDialogTest, MacrosAreEditedInTheProgramEditor)
{
    TestMacroDialog d;
    d.Select(3);
    d.edits.push_back({"#LABEL in the editor\n", wxID_OK});
    d.EditMacro();
    EXPECT_EQ(d.title, "GCode Editor");
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M6.txt"), "#LABEL in the editor\r\n");
    EXPECT_EQ(d.GetList()->GetItemText(3, 1), "in the editor");
}

TEST_F(MacroDialogTest, CancelLeavesTheEditedFlag)
{
    TestMacroDialog d;
    d.Select(0);
    d.edits.push_back({"x", wxID_CANCEL});
    d.EditMacro();
    EXPECT_FALSE(d.WasMacroEdited());
    // Cancelling must not even create an empty file for a slot that had none.
    EXPECT_FALSE(fs::exists(Macros() / "M3.txt"));
}

TEST_F(MacroDialogTest, AFailedSaveKeepsTheEditorAndTheText)
{
    TestMacroDialog d;
    d.Select(0);
    // The field names a folder that does not exist: the save fails.
    const fs::path missing = dir / "no" / "such" / "folder";
    d.GetMacroPathField()->SetValue(wxString::FromUTF8(missing.string()));
    // Two answers are needed: the failed save after OK brings the editor up again, and the second
    // entry, with no text of its own, leaves the returned text alone and cancels.
    d.edits.push_back({"#LABEL precious\nG1 X1\n", wxID_OK});
    d.edits.push_back({"", wxID_CANCEL});
    d.EditMacro();
    EXPECT_EQ(d.editorShown, 2);
    ASSERT_EQ(d.errors.size(), 1u);
    // The editor came back with the typed text.
    EXPECT_EQ(d.loaded.at(1), "#LABEL precious\nG1 X1\n");
    // The flag is set once the editor has been closed with OK, even though this save failed and
    // the later cancel ended the edit.
    EXPECT_TRUE(d.WasMacroEdited());
    EXPECT_EQ(d.GetList()->GetItemText(0, 1), "Spindle start CW");

    // An existing file is never emptied by a failed save.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked);
    qvtest::WriteFile(blocked / "M3.txt", "old\r\n");
    // Called directly, without the dialog: it replaces the old content, turns LF into CR LF, and
    // reports false when the folder does not exist.
    EXPECT_TRUE(WriteMacroFile(wxString::FromUTF8((blocked / "M3.txt").string()), "new\n"));
    EXPECT_EQ(qvtest::ReadFile(blocked / "M3.txt"), "new\r\n");
    EXPECT_FALSE(WriteMacroFile(wxString::FromUTF8((dir / "none" / "M3.txt").string()), "x"));
}

TEST_F(MacroDialogTest, UnsavedFolderFieldIsUsedForTheFile)
{
    const fs::path other = fs::path(Paths::GetParameterDir().utf8_string()) / "other";
    fs::create_directories(other);
    qvtest::WriteFile(Macros() / "M4.txt", "#LABEL stored folder\r\n");
    TestMacroDialog d;
    d.Select(1);
    // Only the field changes, not the stored parameter. The relative name is resolved against the
    // parameter folder, so the file lands in the folder created above.
    d.GetMacroPathField()->SetValue("other");
    d.edits.push_back({"#LABEL new folder\n", wxID_OK});
    d.EditMacro();
    EXPECT_EQ(qvtest::ReadFile(other / "M4.txt"), "#LABEL new folder\r\n");
    // The row's description is read from the stored folder.
    EXPECT_EQ(d.GetList()->GetItemText(1, 1), "stored folder");
}

TEST_F(MacroDialogTest, SaveStoresTheFoldersCancelDoesNot)
{
    const fs::path config = fs::path(Paths::GetParameterDir().utf8_string());
    {
        TestMacroDialog d;
        // The script has to exist before ShowModal, which blocks: its timer waits until the dialog
        // is modal, then the step fills the field and closes it.
        ModalScript script({[&] {
            d.GetMacroPathField()->SetValue("elsewhere");
            d.EndModal(wxID_CANCEL);
        }});
        EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(GetGeneralParams().MacroDir, "macros");
        // Reading back an empty string shows that cancelling stored nothing.
        EXPECT_EQ(qvtest::ReadFile(config / "ParameterTable.txt"), "");
    }
    TestMacroDialog d;
    ModalScript script({[&] {
        // An absolute path inside the parameter folder is stored relative to it with forward
        // slashes: the folder's own part is cut off and "a/m2" remains.
        d.GetMacroPathField()->SetValue(wxString::FromUTF8((config / "a" / "m2").string()));
        d.EndModal(wxID_OK);
    }});
    EXPECT_EQ(d.ShowModal(), wxID_OK);
    // The watchdog ends a stuck dialog with cancel; this confirms that the script's own step
    // closed it.
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(GetGeneralParams().MacroDir, "a/m2");
    EXPECT_EQ(GetGeneralParams().IconDir, "icons");
    std::string stored = qvtest::ReadFile(config / "ParameterTable.txt");
    EXPECT_NE(stored.find("MacroDir=a/m2\r\n"), std::string::npos);
    EXPECT_NE(stored.find("IconDir=icons\r\n"), std::string::npos);
}

TEST_F(MacroDialogTest, HandwheelIsOffWhileEditing)
{
    std::vector<bool> calls;
    SetMacroDialogServices({[&](bool on) { calls.push_back(on); }});
    TestMacroDialog d;
    d.Select(2);
    // No answer is queued, so the editor is cancelled. The handwheel must go off before the editor
    // and come back on even then.
    d.EditMacro();
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    // The callback refers to the local vector calls, so it has to be removed before the case
    // returns.
    SetMacroDialogServices({});
}

TEST_F(MacroDialogTest, EditorLoadsWithEncodingDetection)
{
    const fs::path p = Macros() / "M9.txt";
    // FC on its own is not valid UTF-8, so the file must be read as Latin-1, where that byte is ü.
    // The CR LF stays in the editor's text.
    qvtest::WriteFile(p, "#LABEL K\xFChlung aus\r\n");
    TestMacroDialog d;
    d.Select(6); // M9
    d.EditMacro();
    ASSERT_EQ(d.loaded.size(), 1u);
    EXPECT_EQ(d.loaded[0].utf8_string(), "#LABEL Kühlung aus\r\n");
    d.Select(7); // no file: an empty editor
    d.EditMacro();
    ASSERT_EQ(d.loaded.size(), 2u);
    EXPECT_TRUE(d.loaded[1].empty());
}

TEST_F(MacroDialogTest, DoubleClickEditsTheSelectedMacro)
{
    TestMacroDialog d;
    d.Show();
    d.Select(5);
    d.edits.push_back({"#LABEL flood\n", wxID_OK});
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetEventObject(d.GetList());
    // The event goes straight to the list's handler without a real mouse, so the row has to be
    // selected beforehand.
    d.GetList()->GetEventHandler()->ProcessEvent(click);
    // Editing may start only from a later event, so up to ten yields are allowed; the loop stops
    // as soon as an editor has been shown.
    for (int i = 0; i < 10 && d.editorShown == 0; ++i)
        wxYield();
    EXPECT_EQ(d.editorShown, 1);
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M8.txt"), "#LABEL flood\r\n");
}
