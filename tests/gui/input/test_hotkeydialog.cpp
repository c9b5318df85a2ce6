// The hot-key configuration dialog, driven through its handlers under Xvfb.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/button.h>

#include "QuorvRC/usb_handwheel.h"
#include "gui/input/hotkeydialog.h"
#include "io/iomapping.h"
#include "tests/common/screenshot.h"
#include "tests/gui/input/guiinput.h"

using namespace qvtest;

namespace {

// Replaces the dialog's three prompts, which would otherwise wait for a user. Messages, questions
// and offered lines are recorded, and the replies come from answer and choose, which a test sets
// before calling a handler.
class TestDialog : public HotKeyDialog {
public:
    using HotKeyDialog::HotKeyDialog;
    std::vector<wxString> told, asked;
    std::vector<wxArrayString> choices;
    int answer = wxID_YES;
    // Index into the lines offered to ChooseSignal. It isn't checked against their number, so a
    // test has to keep it in range.
    int choose = 0;

protected:
    void Tell(const wxString& m) override { told.push_back(m); }
    int Ask(const wxString& q) override
    {
        asked.push_back(q);
        return answer;
    }
    int ChooseSignal(const wxArrayString& lines) override
    {
        choices.push_back(lines);
        // An empty list has no valid index, so -1 stands for no choice.
        return lines.empty() ? -1 : choose;
    }
};

// A pendant that only keeps its receiver list.
class ListWheel : public USB_HandWheel {
public:
    RCReceiverList list;
    // Read through IsOk. It must be set before the dialog opens to have it start as "connected".
    bool ok = false;
    // The reset list already counts one entry: the tests expect a size of 2 with the dialog
    // entered and 1 after it has gone.
    ListWheel() { list.Reset(nullptr); }
    int AddTarget(wxEvtHandler* h) override { return list.Add(h); }
    bool RemoveTargetAt(int p) override { return list.RemoveAt(p); }
    bool RemoveTarget(wxEvtHandler* h) override { return list.Remove(h); }
    void EnableTarget(bool e, wxEvtHandler* h) override { list.Enable(e, h); }
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return true; }
    bool IsSwitchedOn() override { return false; }
    bool IsOk() override { return ok; }
    bool Init() override { return true; }
    int GetKind() override { return 3; }
    void SetJogStep(double) override {}
};

// Handlers are called directly with hand-made events, so no event loop is needed. The fixture owns
// the dialog through a plain pointer and deletes it in TearDown unless a test has done so.
class HotKeyDialogTest : public InputGuiTest {
protected:
    // Call this after filling the table when the check marks matter, and once per dialog, since a
    // second call would overwrite the pointer without deleting the first.
    void Open(USB_HandWheel* wheel = nullptr)
    {
        dlg = new TestDialog(nullptr, wheel);
        dlg->Show();
    }
    void TearDown() override
    {
        // The dialog goes before the base class destroys the hot-key table it works on. Deleting
        // null is harmless, which covers tests that deleted the dialog themselves.
        delete dlg;
        InputGuiTest::TearDown();
    }
    void Select(int action)
    {
        // SetSelection sends no event in wxWidgets, so the handler has to be called by hand to
        // fill the fields.
        dlg->GetActionList()->SetSelection(action);
        wxCommandEvent e(wxEVT_LISTBOX);
        dlg->OnActionSelected(e);
    }
    // Builds the key event field by field. With shift set, the dialog sees modifier 4, the number
    // that appears in the assignment text and selects the Shift box.
    void Key(int code, int ch, bool shift = false)
    {
        wxKeyEvent k(wxEVT_CHAR_HOOK);
        k.m_keyCode = code;
        k.m_uniChar = wxChar(ch);
        k.SetShiftDown(shift);
        dlg->OnCharHook(k);
    }
    void Teach()
    {
        // SetValue only changes the button's state and sends no event, so the handler call below
        // is what starts the teaching.
        dlg->GetTeachKeyboard()->SetValue(true);
        wxCommandEvent e(wxEVT_TOGGLEBUTTON);
        dlg->OnTeachKeyboard(e);
    }
    // The event carries the button as its id and source, from which the handlers can tell which
    // row was clicked.
    wxCommandEvent Click(wxWindow* w)
    {
        wxCommandEvent e(wxEVT_BUTTON, w->GetId());
        e.SetEventObject(w);
        return e;
    }
    TestDialog* dlg = nullptr;
};

TEST_F(HotKeyDialogTest, OpensWithCheckMarksAndNoSelection)
{
    // One keyboard and one signal assignment, made before Open, show that either kind gives its
    // action a check mark.
    table->AssignKey(0, HotkeyAssignment::Key(WXK_UP, 0, "up"));
    table->AssignKey(48, HotkeyAssignment::Signal(60));
    Open();
    EXPECT_EQ(dlg->GetTitle(), "Hotkey Configuration");
    EXPECT_EQ(dlg->GetActionList()->GetCount(), 139u);
    EXPECT_EQ(dlg->GetActionList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dlg->GetAssignmentList()->GetCount(), 0u);
    EXPECT_TRUE(dlg->GetActionList()->IsChecked(0));
    EXPECT_TRUE(dlg->GetActionList()->IsChecked(48));
    EXPECT_FALSE(dlg->GetActionList()->IsChecked(1));
    EXPECT_EQ(dlg->GetStatusText()->GetLabel(), "disconnected");
    EXPECT_FALSE(dlg->GetTeachRemote()->IsEnabled());
    EXPECT_EQ(dlg->GetNotebook()->GetPageCount(), 4u);
    SaveScreenshot(dlg, "hotkeydialog_keyboard");
    dlg->GetNotebook()->SetSelection(3);
    SaveScreenshot(dlg, "hotkeydialog_buttons");
    // A check mark cannot be changed by a click.
    dlg->GetActionList()->Check(1, true);
    wxCommandEvent c(wxEVT_CHECKLISTBOX);
    c.SetInt(1);
    dlg->OnActionChecked(c);
    EXPECT_FALSE(dlg->GetActionList()->IsChecked(1));
}

TEST_F(HotKeyDialogTest, SelectingShowsTheFirstAssignment)
{
    IoMapping& map = GetIoMapping();
    // The I/O mapping is global and not rebuilt by the fixture, so input 150 is released at the
    // end of the test.
    map.AssignInput(150, IoPin(IoPin::KindNet, 7, 0, 0, 0), false, "door closed");
    table->AssignKey(0, HotkeyAssignment::Key(WXK_UP, 4, "up"));
    table->AssignKey(0, HotkeyAssignment::RemoteKey(9));
    table->AssignKey(48, HotkeyAssignment::Signal(150));
    table->AssignKey(49, HotkeyAssignment::Signal(1999));
    Open();
    Select(0);
    // The first assignment decides the page: a key opens page 0, while the remote key behind it
    // only appears in the list. Action 48 starts with a signal and opens page 1.
    EXPECT_EQ(dlg->GetNotebook()->GetSelection(), 0);
    EXPECT_EQ(dlg->GetKeyCodeField()->GetValue(), wxString::Format("%d", WXK_UP));
    EXPECT_EQ(dlg->GetCharField()->GetValue(), "up");
    EXPECT_TRUE(dlg->GetModifierBox(4)->GetValue());
    ASSERT_EQ(dlg->GetAssignmentList()->GetCount(), 2u);
    EXPECT_EQ(dlg->GetAssignmentList()->GetSelection(), 0);
    EXPECT_EQ(dlg->GetAssignmentList()->GetString(1), "USB-Remote: 9");
    Select(48);
    EXPECT_EQ(dlg->GetNotebook()->GetSelection(), 1);
    EXPECT_EQ(dlg->GetSignalNoField()->GetValue(), "150");
    EXPECT_EQ(dlg->GetSignalNameField()->GetValue(), "door closed");
    EXPECT_EQ(dlg->GetModuleField()->GetValue(), "");
    EXPECT_EQ(dlg->GetPinField()->GetValue(), "net #N7");
    SaveScreenshot(dlg, "hotkeydialog_hardware");
    Select(49); // an input that does not exist
    EXPECT_EQ(dlg->GetAssignmentList()->GetString(0), "Hardware Signal: 1999");
    Select(5); // nothing assigned: fields empty, page kept
    EXPECT_TRUE(dlg->GetSignalNoField()->GetValue().empty());
    EXPECT_EQ(dlg->GetNotebook()->GetSelection(), 1);
    map.ReleaseInput(150);
}

TEST_F(HotKeyDialogTest, TeachingAKey)
{
    Open();
    Teach();
    EXPECT_EQ(dlg->told.size(), 1u); // no action selected
    Select(55);
    Teach();
    // A modifier alone ticks its box but is not taken as the key, so teaching stays on until F5
    // arrives.
    Key(WXK_SHIFT, 0, true);
    EXPECT_TRUE(dlg->GetModifierBox(4)->GetValue());
    EXPECT_TRUE(dlg->GetTeachKeyboard()->GetValue());
    Key(WXK_F5, 0, true);
    EXPECT_FALSE(dlg->GetTeachKeyboard()->GetValue());
    ASSERT_TRUE(table->HasAssignment(55));
    EXPECT_EQ(dlg->GetAssignmentList()->GetString(0), wxString::Format("Keyboard: F5 (%d, 4)", WXK_F5));
    // The same key on another function asks; No keeps it where it is.
    Select(56);
    Teach();
    // Answering No leaves the key with action 55. After Yes below, the key moves: 55 loses it and
    // 56 gets it, so one key never serves both.
    dlg->answer = wxID_NO;
    Key(WXK_F5, 0, true);
    ASSERT_EQ(dlg->asked.size(), 1u);
    EXPECT_TRUE(dlg->asked[0].Contains("Rewind"));
    EXPECT_TRUE(table->HasAssignment(55));
    EXPECT_FALSE(table->HasAssignment(56));
    dlg->answer = wxID_YES;
    Teach();
    Key(WXK_F5, 0, true);
    EXPECT_FALSE(table->HasAssignment(55));
    EXPECT_TRUE(table->HasAssignment(56));
    // Without Shift it is another key: no question.
    Teach();
    Key(WXK_F5, 0);
    // Still the two questions from the No and the Yes. F5 with modifier 0 differs from F5 with
    // modifier 4, so it is simply added and action 56 has two assignments.
    EXPECT_EQ(dlg->asked.size(), 2u);
    EXPECT_EQ(table->GetAssignmentList(56)->size(), 2u);
}

TEST_F(HotKeyDialogTest, KeyNames)
{
    struct Case {
        int code, ch;
        const char* name;
    };
    // Covers named keys, a key without a name, which gives "?", and a printable key, whose name is
    // the typed character in quotes: code 'A' with character 'a' gives "a" in lower case.
    for (const Case c : {Case{WXK_F5, 0, "F5"}, Case{WXK_F13, 0, "?"}, Case{WXK_NUMPAD7, 0, "numpad_7"},
                         Case{WXK_PAGEDOWN, 0, "page down"}, Case{'A', 'a', "\"a\""}, Case{WXK_RETURN, 0, "return"}})
        EXPECT_EQ(HotKeyDialog::KeyName(c.code, c.ch), c.name) << c.code;
}

TEST_F(HotKeyDialogTest, RemoteKeysFromThePendant)
{
    ListWheel wheel;
    wheel.ok = true;
    Open(&wheel);
    // One entry from the reset and one that the dialog made for itself when it opened.
    EXPECT_EQ(wheel.list.Size(), 2u);
    EXPECT_EQ(dlg->GetStatusText()->GetLabel(), "connected");
    EXPECT_TRUE(dlg->GetTeachRemote()->IsEnabled());
    // Status events change the label and the teach button while the dialog is open, in both
    // directions.
    RCEvent off(EVT_RC_EVENT, RC_STATUS_EVENT);
    off.SetConnectionState(0);
    dlg->OnRCEvent(off);
    EXPECT_EQ(dlg->GetStatusText()->GetLabel(), "disconnected");
    EXPECT_FALSE(dlg->GetTeachRemote()->IsEnabled());
    RCEvent on(EVT_RC_EVENT, RC_STATUS_EVENT);
    on.SetConnectionState(1);
    dlg->OnRCEvent(on);

    Select(0);
    RCEvent press(EVT_RC_EVENT, RC_DATA_EVENT);
    press.SetChangeMask(RC_KEY).SetKey(7).SetKeyDown(true);
    dlg->OnRCEvent(press); // Teach not pressed: only a hint in the log
    EXPECT_FALSE(table->HasAssignment(0));
    // No handler call is needed here, unlike for the keyboard: OnRCEvent looks at the button's
    // state when the event comes.
    dlg->GetTeachRemote()->SetValue(true);
    // A copy that differs only in the key state, so the outcome depends on press or release alone.
    RCEvent release(press);
    release.SetKeyDown(false);
    dlg->OnRCEvent(release); // a release ends the teaching
    EXPECT_FALSE(dlg->GetTeachRemote()->GetValue());
    EXPECT_FALSE(table->HasAssignment(0));
    dlg->GetTeachRemote()->SetValue(true);
    dlg->OnRCEvent(press);
    ASSERT_TRUE(table->HasAssignment(0));
    EXPECT_EQ(dlg->GetRemoteCodeField()->GetValue(), "7");
    // A handset function takes no remote key.
    Select(79);
    dlg->GetTeachRemote()->SetValue(true);
    dlg->OnRCEvent(press);
    EXPECT_FALSE(table->HasAssignment(79));
    EXPECT_EQ(dlg->told.back(), "This type of actions you can't assign.");
    // The wheel is local to this test and the dialog takes itself off the wheel's list when
    // destroyed, so it can't be left to TearDown, which runs after the wheel has gone. Clearing
    // the pointer prevents a second delete.
    delete dlg;
    dlg = nullptr;
    EXPECT_EQ(wheel.list.Size(), 1u);
}

// The dialog leaves the pendant's receiver list with its own entry, however
// the list changed while it was open.
TEST_F(HotKeyDialogTest, ClosingRemovesItsOwnReceiverFromAListThatChanged)
{
    struct Case {
        const char* what;
        bool otherBefore;  // another receiver entered before the dialog opened
        bool removeOther;  // ... and removed while it is open
        bool listMadeAgain; // the list emptied and the other entered
        size_t left;
    };
    // List sizes in the first case: 1 after the reset, 2 with the other, 3 with the dialog, 2
    // without the other, 1 after closing. In the second: 1, 2 with the dialog, 1 after the new
    // reset, 2 with the other, and still 2 after closing, as the dialog's entry was already gone.
    for (const Case& c : {Case{"a receiver before it removed", true, true, false, 1},
                          Case{"the list made again with another", false, false, true, 2}}) {
        ListWheel wheel;
        wxEvtHandler other;
        if (c.otherBefore)
            wheel.AddTarget(&other);
        Open(&wheel);
        if (c.removeOther)
            wheel.RemoveTarget(&other);
        if (c.listMadeAgain) {
            wheel.list.Reset(nullptr);
            wheel.AddTarget(&other);
        }
        delete dlg;
        dlg = nullptr;
        EXPECT_EQ(wheel.list.Size(), c.left) << c.what;
        // The other receiver is still there when it was left in.
        EXPECT_EQ(wheel.RemoveTarget(&other), c.listMadeAgain) << c.what;
    }
}

TEST_F(HotKeyDialogTest, FunctionButtonRows)
{
    Open();
    Select(0); // a jog: refused
    // The event only names the row; the action comes from the list's selection. That is why the
    // same event is refused for action 0 and accepted for 53.
    wxCommandEvent a1 = Click(dlg->GetAssignButton(1));
    dlg->OnAssignButton(a1);
    EXPECT_FALSE(table->HasAssignment(0));
    EXPECT_TRUE(dlg->told.back().StartsWith("The selected action is a moving command."));
    Select(53);
    dlg->OnAssignButton(a1);
    EXPECT_EQ(table->FindButtonFunction(1), 53);
    EXPECT_EQ(dlg->GetAssignmentList()->GetString(0), "Function Button: 1");
    wxCommandEvent c2 = Click(dlg->GetClearButton(2));
    // Remembered so that clearing an empty row can be shown to give no message.
    const size_t told = dlg->told.size();
    dlg->OnClearButton(c2); // nothing on button 2: nothing happens
    EXPECT_EQ(dlg->told.size(), told);
    wxCommandEvent c1 = Click(dlg->GetClearButton(1));
    dlg->OnClearButton(c1);
    // -1 means that no action is assigned to the button.
    EXPECT_EQ(table->FindButtonFunction(1), -1);
}

TEST_F(HotKeyDialogTest, ClearingOneKindAndSignals)
{
    table->AssignKey(0, HotkeyAssignment::Key(WXK_UP, 0, "up"));
    table->AssignKey(0, HotkeyAssignment::RemoteKey(3));
    table->AssignKey(48, HotkeyAssignment::Signal(60));
    table->AssignKey(53, HotkeyAssignment::FunctionButton(1));
    Open();
    wxCommandEvent e(wxEVT_BUTTON);
    dlg->answer = wxID_NO;
    // No action is selected yet, so this clears keyboard entries throughout the table rather than
    // for one action. On Yes, action 0 keeps its remote key, and the signal and function button of
    // the others stay.
    dlg->OnClearKeyboard(e);
    EXPECT_EQ(table->GetAssignmentList(0)->size(), 2u);
    dlg->answer = wxID_YES;
    dlg->OnClearKeyboard(e);
    EXPECT_EQ(table->GetAssignmentList(0)->size(), 1u);
    EXPECT_TRUE(table->HasAssignment(48));
    EXPECT_TRUE(table->HasAssignment(53));
    dlg->OnClearSignal(e);
    EXPECT_EQ(dlg->told.back(), "Please select an action and a signal, first.");
    Select(0);
    // What remains on action 0 is a remote key, so this removes the selected assignment whatever
    // its kind. It was the last one, and the check mark goes with it.
    dlg->OnClearSignal(e);
    EXPECT_FALSE(table->HasAssignment(0));
    EXPECT_FALSE(dlg->GetActionList()->IsChecked(0));
    Select(48);
    dlg->OnClearAllSignals(e);
    EXPECT_FALSE(table->HasAssignment(48));
}

TEST_F(HotKeyDialogTest, PickSignalListsUsedInputsOnly)
{
    IoMapping& map = GetIoMapping();
    map.AssignInput(150, IoPin(IoPin::KindNet, 7, 0, 0, 0), false, "door closed");
    // An input assigned with pin number 0 doesn't count as used, so only input 150 may be offered
    // below.
    map.AssignInputPin(151, 0, false, "unassigned");
    Open();
    wxCommandEvent e(wxEVT_BUTTON);
    dlg->OnPickSignal(e);
    EXPECT_EQ(dlg->told.back(), "Please select an action, first.");
    Select(48);
    dlg->OnPickSignal(e);
    // Just one list was offered: the first attempt, without a selected action, ended with the
    // message before any choice.
    ASSERT_EQ(dlg->choices.size(), 1u);
    ASSERT_EQ(dlg->choices[0].size(), 1u);
    EXPECT_EQ(dlg->choices[0][0], "#I150 door closed");
    // The chosen index 0 is translated back to the input behind that line, so signal 150 is stored
    // and not the index.
    EXPECT_EQ(table->GetAssignmentList(48)->at(0).signalNumber, 150);
    EXPECT_EQ(dlg->GetSignalNoField()->GetValue(), "150");
    map.ReleaseInput(150);
    map.ReleaseInput(151);
}

TEST_F(HotKeyDialogTest, SaveWritesTheTable)
{
    table->AssignKey(0, HotkeyAssignment::RemoteKey(3));
    SaveHotkeys();
    int v = 0;
    // The remote key number is stored under the action's index. Starting v at 0 makes sure the 3
    // really came from the file.
    EXPECT_TRUE(HotkeysFile.ReadIndexedInt("HK_Key", 0, &v));
    EXPECT_EQ(v, 3);
    // Cancel: the caller reloads the file and the dialog's changes go.
    Open();
    Select(0);
    wxCommandEvent e(wxEVT_BUTTON);
    // Changes the table in memory only. Reading the file again brings back the remote key saved
    // above, which is how cancelling undoes edits.
    dlg->OnClearAllSignals(e);
    table->ReadKeyFile(false, &HotkeysFile);
    EXPECT_TRUE(table->HasAssignment(0));
}

} // namespace
