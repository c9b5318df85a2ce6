// The keyboard path: the application filter's hot-key part and the
// keyboard hook's translation, against a frame with a text field.
#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/srchctrl.h>
#include <wx/stc/stc.h>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/app.h>

#include <chrono>
#include <thread>

#include "gui/input/hotkeyfilter.h"
#include "gui/input/kbdhook.h"
#include "tests/gui/input/guiinput.h"
#include "tests/input/inputfakes.h"

using namespace qvtest;

namespace {

class KeyFilterTest : public InputGuiTest {
protected:
    void SetUp() override
    {
        InputGuiTest::SetUp();
        table->SetTargetWindow(&target);
        frame = new wxFrame(nullptr, wxID_ANY, "keys");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        button = new wxButton(frame, wxID_ANY, "button");
        text = new wxTextCtrl(frame, wxID_ANY);
        sizer->Add(button);
        sizer->Add(text);
        frame->SetSizer(sizer);
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        InputGuiTest::TearDown();
    }
    int Send(wxEventType type, int code, bool shift = false)
    {
        wxKeyEvent k(type);
        k.m_keyCode = code;
        k.SetShiftDown(shift);
        return HotkeyFilterEvent(k, memory, table.get());
    }
    RecordingTarget target;
    HotkeyFilterMemory memory;
    wxFrame* frame = nullptr;
    wxTextCtrl* text = nullptr;
    wxButton* button = nullptr;
    // Gives `w` the keyboard focus: the frame is raised and activated (the
    // test's own X server has no other client and no window manager, so the
    // request is granted) until the toolkit reports the focus on `w` or on a
    // child of it.  False only when that never comes.
    bool GiveFocus(wxWindow* w)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            frame->Raise();
            w->SetFocus();
            wxTheApp->Yield();
            for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent())
                if (f == w)
                    return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Focus on the button (not a text field).
    bool FocusButton() { return GiveFocus(button); }
};

TEST_F(KeyFilterTest, HeldKeyOnePressOneRelease)
{
    table->AssignKey(0, HotkeyAssignment::Key(WXK_UP, 0, "up"));
    ASSERT_TRUE(FocusButton());
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, WXK_UP), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Send(wxEVT_CHAR_HOOK, WXK_UP), 1); // auto-repeat swallowed
    EXPECT_EQ(Send(wxEVT_KEY_UP, WXK_UP), 1);
    int starts = 0, stops = 0;
    for (const auto& c : target.calls) {
        starts += c.rfind("JogStart", 0) == 0;
        stops += c == "JogStop";
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, 'Q'), -1); // no function: the key goes on
}

TEST_F(KeyFilterTest, TextFieldKeepsLettersButNotFunctionKeys)
{
    table->AssignKey(48, HotkeyAssignment::Key(WXK_F5, 0, "F5"));
    table->AssignKey(49, HotkeyAssignment::Key('R', 0, "\"r\""));
    ASSERT_TRUE(GiveFocus(text));
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, WXK_F5), 1);
    EXPECT_EQ(target.Last(), "FeedHold");
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, 'R'), -1);
    EXPECT_FALSE(target.Has("FeedResume"));
}

// Every control the operator types into keeps its letters from the hot keys,
// a read-only one does not.
TEST_F(KeyFilterTest, EveryEditableEntryKeepsItsKeys)
{
    table->AssignKey(49, HotkeyAssignment::Key('R', 0, "\"r\""));
    auto* combo = new wxComboBox(frame, wxID_ANY);
    auto* spin = new wxSpinCtrl(frame, wxID_ANY);
    auto* search = new wxSearchCtrl(frame, wxID_ANY);
    auto* editor = new wxStyledTextCtrl(frame, wxID_ANY);
    auto* readOnly = new wxStyledTextCtrl(frame, wxID_ANY);
    readOnly->SetReadOnly(true);
    frame->Layout();
    const struct {
        wxWindow* control;
        int expected;
    } cases[] = {{combo, -1}, {spin, -1}, {search, -1}, {editor, -1}, {readOnly, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(GiveFocus(c.control)) << c.control->GetClassInfo()->GetClassName();
        memory = HotkeyFilterMemory();
        EXPECT_EQ(Send(wxEVT_CHAR_HOOK, 'R'), c.expected) << c.control->GetClassInfo()->GetClassName();
        Send(wxEVT_KEY_UP, 'R');
    }
}

TEST_F(KeyFilterTest, ReleaseInATextFieldAndFocusLossEndTheJog)
{
    table->AssignKey(0, HotkeyAssignment::Key('J', 0, "\"j\""));
    ASSERT_TRUE(FocusButton());
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, 'J'), 1);
    ASSERT_TRUE(GiveFocus(text));
    // Released with Shift down, while a text field has the focus.
    EXPECT_EQ(Send(wxEVT_KEY_UP, 'J', true), 1);
    EXPECT_EQ(target.Last(), "JogStop");
    ASSERT_TRUE(FocusButton());
    Send(wxEVT_CHAR_HOOK, 'J');
    target.calls.clear();
    wxActivateEvent away(wxEVT_ACTIVATE_APP, false);
    EXPECT_EQ(HotkeyFilterEvent(away, memory, table.get()), -1);
    EXPECT_EQ(target.Last(), "JogStop");
    // Disabled: every key goes on unhandled.
    table->SetEnabled(false);
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, 'J'), -1);
}

// A dialog opened by a hot key switches the table off while the key is still
// down; its release goes to the dialog.  Once the table is on again, the next
// press of the same key is a new press, not a repeat of the one before.
TEST_F(KeyFilterTest, FirstPressAfterTheTableWasOffReachesIt)
{
    table->AssignKey(0, HotkeyAssignment::Key('J', 0, "\"j\""));
    ASSERT_TRUE(FocusButton());
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, 'J'), 1);
    table->SetEnabled(false); // ends the jog
    EXPECT_EQ(target.Last(), "JogStop");
    EXPECT_EQ(Send(wxEVT_KEY_UP, 'J'), -1); // released while off
    table->SetEnabled(true);
    target.calls.clear();
    EXPECT_EQ(Send(wxEVT_CHAR_HOOK, 'J'), 1);
    int starts = 0;
    for (const auto& c : target.calls)
        starts += c.rfind("JogStart", 0) == 0;
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(Send(wxEVT_KEY_UP, 'J'), 1);
    EXPECT_EQ(target.Last(), "JogStop");
}

TEST_F(KeyFilterTest, HookTranslatesRawKeys)
{
    kbdHook hook;
    EXPECT_FALSE(hook.IsInstalled());
    KbdHookState& st = HookKeyState();
    st = KbdHookState();
    table->AssignKey(55, HotkeyAssignment::Key('A', 4, "\"A\""));
    ASSERT_TRUE(FocusButton());
    KbdHookRecord shift{0xA0, 0x2A, 0, 0};
    EXPECT_EQ(KeyboardHookProc(0, KbdKeyDown, shift), 0); // Shift alone: no event
    EXPECT_TRUE(st.shift);
    KeyboardHookProc(0, KbdKeyUp, shift);
    EXPECT_FALSE(st.shift);
    // Caps Lock on: a plain letter counts as shifted.
    KbdHookRecord caps{0x14, 0x3A, 0, 0};
    KeyboardHookProc(0, KbdKeyDown, caps);
    KeyboardHookProc(0, KbdKeyUp, caps);
    EXPECT_TRUE(st.caps);
    KbdHookRecord a{'A', 0x1E, 0, 0};
    EXPECT_EQ(KeyboardHookProc(0, KbdKeyDown, a), 1);
    EXPECT_EQ(target.Last(), "Rewind");
    KeyboardHookProc(0, KbdKeyUp, a);
    ASSERT_TRUE(GiveFocus(text));
    EXPECT_EQ(KeyboardHookProc(0, KbdKeyDown, a), 0); // the text field keeps it
    // Alt+F is a system key: nothing dispatched.
    KbdHookRecord f{'F', 0x21, 0, 0};
    EXPECT_EQ(KeyboardHookProc(0, KbdSysKeyDown, f), 0);
    EXPECT_TRUE(st.alt);
    KeyboardHookProc(0, KbdSysKeyUp, f);
    EXPECT_EQ(KeyboardHookProc(1, KbdKeyDown, a), 0); // not an action
    EXPECT_EQ(HookKeyCode(0x68, true), WXK_NUMPAD8);
    EXPECT_EQ(HookKeyCode(0x26, false), WXK_UP);
    EXPECT_EQ(HookKeyCode(0x74, false), WXK_F5);
}

} // namespace
